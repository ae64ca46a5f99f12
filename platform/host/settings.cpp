// Host console settings taken from the MEADOW_* environment variables.
#include "platform/host/host_internal.h"
#include "platform/host/input_script.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace host::detail {

Settings gSettings;
std::atomic<bool> gSettingsLoaded{false};

namespace {

std::mutex gLoadMutex;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Spaces around a number are taken on both ends; a sign on neither (a frame count has none).
bool ParseCount(const std::string& text, uint64_t* out) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  const std::string digits = text.substr(first, last + 1 - first);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 10);
  if (errno != 0) return false;
  *out = value;
  return true;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The root when MEADOW_ROOT is unset, and where it came from, for a line that says it cannot be used.
void SetDefaultRoot(Settings* s) {
  const std::string state = Env("XDG_STATE_HOME");
  const std::string home = Env("HOME");
  const std::string temp = Env("TMPDIR");
  if (!state.empty() && state[0] == '/') {
    s->root = state + "/meadow-console";
    s->rootOrigin = "the default, from XDG_STATE_HOME";
  } else if (!home.empty() && home[0] == '/') {
    s->root = home + "/.local/state/meadow-console";
    s->rootOrigin = "the default, from HOME";
  } else if (!temp.empty() && temp[0] == '/') {
    s->root = temp + "/meadow-console";
    s->rootOrigin = "the default, from TMPDIR";
  } else {
    s->root = "/tmp/meadow-console";
    s->rootOrigin = "the default";
  }
}

// A setting the stand-in cannot use ends the program before anything starts: one line saying
// which, and a usage status, rather than a run that does something else than asked.
[[noreturn]] void Refuse(const char* variable, const std::string& value, const std::string& what) {
  std::fprintf(stderr, "%s=%s refused: %s\n", variable, value.c_str(), what.c_str());
  std::fflush(nullptr);
  _exit(2);
}

// A comma-separated list of frame numbers. An empty item (two commas in a row, or one at an end)
// is refused as any other that is no number: it is a number left out.
std::vector<uint64_t> FrameList(const char* variable) {
  std::vector<uint64_t> list;
  const std::string frames = Env(variable);
  if (frames.empty()) return list;
  for (size_t start = 0;;) {
    size_t comma = frames.find(',', start);
    const bool last = comma == std::string::npos;
    if (last) comma = frames.size();
    const std::string item = frames.substr(start, comma - start);
    uint64_t n = 0;
    if (item.empty()) Refuse(variable, frames, "an empty item is not a frame number (give numbers separated by commas)");
    if (!ParseCount(item, &n)) Refuse(variable, frames, "'" + item + "' is not a frame number");
    list.push_back(n);
    if (last) return list;
    start = comma + 1;
  }
}

// A relative value is named in a refusal as the path it was taken as, so that the line says where
// the stand-in looked.
std::string Where(const std::string& value, const std::string& path) {
  return value[0] == '/' ? std::string() : path + ": ";
}

// A folder the run writes into is made now and a file tried in it.
void CheckWritableFolder(const char* variable, const std::string& value, const std::string& dir) {
  if (dir.empty()) return;
  const std::string problem = WritableFolderProblem(dir);
  if (!problem.empty()) Refuse(variable, value, Where(value, dir) + problem);
}

// A script is text lines: one far larger than any run needs is a wrong file, refused before more is read.
constexpr size_t kMaxScriptBytes = 16u << 20;

[[noreturn]] void RefuseScript(const std::string& value, const std::string& path, const std::string& what) {
  Refuse("MEADOW_INPUT", value, Where(value, path) + what);
}

// The whole script is read now, so that one it cannot follow stops the run before it starts. Only a
// regular file is opened (a FIFO or a device could block or never end), and without blocking, in
// case another file takes its name in between.
std::vector<host::InputScriptLine> ReadScript(const std::string& value, const std::string& path) {
  std::vector<host::InputScriptLine> lines;
  if (path.empty()) return lines;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) RefuseScript(value, path, std::string("cannot be read (") + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) RefuseScript(value, path, "is a folder, not an input script");
  if (!S_ISREG(st.st_mode)) RefuseScript(value, path, "is not a regular file (a FIFO or a device): give a file that holds the script");
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RefuseScript(value, path, std::string("cannot be read (") + std::strerror(errno) + ")");
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      const int error = errno;
      close(fd);
      RefuseScript(value, path, std::string("cannot be read to its end (") + std::strerror(error) + ")");
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxScriptBytes) {
      close(fd);
      RefuseScript(value, path, "is larger than 16 MB: an input script is lines of text");
    }
  }
  close(fd);
  std::istringstream in(text);
  std::string error;
  if (!host::ParseInputScript(in, &lines, &error)) RefuseScript(value, path, error);
  return lines;
}

void Load() {
  Settings s;
  std::string video = Env("MEADOW_VIDEO");
  if (video == "window") s.video = Settings::Video::Window;
  else if (video == "headless") s.video = Settings::Video::Headless;
  else if (!video.empty()) Refuse("MEADOW_VIDEO", video, "not understood (window or headless, or unset to choose by DISPLAY)");

  std::string clock = Env("MEADOW_CLOCK");
  if (clock == "virtual") s.virtualClock = true;
  else if (!clock.empty() && clock != "real") Refuse("MEADOW_CLOCK", clock, "not understood (virtual or real)");

  // A player's window still opens with a wrong size or model: say what it opens with instead.
  uint64_t scale = 0;
  std::string scaleText = Env("MEADOW_SCALE");
  if (!scaleText.empty()) {
    if (ParseCount(scaleText, &scale) && scale >= 1 && scale <= 16) s.scale = static_cast<int>(scale);
    else std::fprintf(stderr, "MEADOW_SCALE=%s not understood (1 to 16): using %d\n", scaleText.c_str(), s.scale);
  }
  std::string model = Env("MEADOW_MODEL");
  if (model == "F100") s.touchModel = false;
  else if (!model.empty() && model != "F200")
    std::fprintf(stderr, "MEADOW_MODEL=%s not understood (F100 or F200): using F200\n", model.c_str());

  std::string exitText = Env("MEADOW_FRAMES");
  if (!exitText.empty() && !ParseCount(exitText, &s.exitAfterFrames))
    Refuse("MEADOW_FRAMES", exitText, "'" + exitText + "' is not a frame count (a whole number, 0 for no limit)");
  s.dumpFrames = FrameList("MEADOW_DUMP_FRAMES");
  s.heapFrames = FrameList("MEADOW_HEAP_FRAMES");

  // Relative paths name places in the starting directory: the system changes directory soon after.
  const std::string input = Env("MEADOW_INPUT");
  s.inputScript = Absolute(input);
  s.script = ReadScript(input, s.inputScript);
  const std::string dump = Env("MEADOW_DUMP");
  s.dumpDir = Absolute(dump);
  CheckWritableFolder("MEADOW_DUMP", dump, s.dumpDir);
  // Alone it changes nothing: a line, so that whoever set it learns why no frame comes.
  if (dump.empty() && !s.dumpFrames.empty())
    std::fprintf(stderr, "MEADOW_DUMP_FRAMES=%s ignored: frames are written only with MEADOW_DUMP, the folder to write "
                 "them into\n", Env("MEADOW_DUMP_FRAMES").c_str());

  // A root named by the player must hold saves and screenshots: refused now rather than at each save.
  // The default one, which nobody chose, is made when the console starts (PrepareConsoleRoot).
  std::string root = Env("MEADOW_ROOT");
  if (root.empty()) {
    SetDefaultRoot(&s);
  } else {
    s.root = Absolute(root);
    s.rootOrigin = "MEADOW_ROOT";
  }
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
  if (!root.empty()) CheckWritableFolder("MEADOW_ROOT", root, s.root);

  gSettings = s;
  gSettingsLoaded.store(true, std::memory_order_release);
}

}  // namespace

// Other threads (audio, network) reach the clock, so the first load is guarded.
const Settings& LoadSettingsOnce() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  if (!gSettingsLoaded.load(std::memory_order_relaxed)) Load();
  return gSettings;
}

namespace {
// Read before main, while the working directory is still the one the program started in.
const bool kSettingsLoadedAtStart = (GetSettings(), true);
}  // namespace

void ReloadSettings() {
  std::lock_guard<std::mutex> lock(gLoadMutex);
  Load();
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
  return S_ISDIR(st.st_mode);
}

// Whether a folder can be written only shows by writing: a check of the permissions says yes to
// the superuser on a read-only disk.
std::string WritableFolderProblem(const std::string& dir) {
  if (!MakeDirectories(dir)) return std::string("cannot be made a folder (") + std::strerror(errno) + ")";
  const std::string probe = dir + "/.meadow-probe-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  // The folder exists: what failed is the making of a file in it (in /proc, say, "No such file").
  if (fd < 0) return std::string("cannot be written (making a file in it fails: ") + std::strerror(errno) + ")";
  close(fd);
  unlink(probe.c_str());
  return std::string();
}

}  // namespace host::detail

// Host console settings taken from the MEADOW_* environment variables.
#include "platform/host/host_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace host::detail {
namespace {

Settings gSettings;
std::atomic<bool> gLoaded{false};
std::mutex gLoadMutex;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool ParseCount(const std::string& text, uint64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-') return false;
  *out = value;
  return true;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

std::string DefaultRoot() {
  std::string state = Env("XDG_STATE_HOME");
  if (!state.empty() && state[0] == '/') return state + "/meadow-console";
  std::string home = Env("HOME");
  if (!home.empty() && home[0] == '/') return home + "/.local/state/meadow-console";
  std::string temp = Env("TMPDIR");
  if (temp.empty() || temp[0] != '/') temp = "/tmp";
  return temp + "/meadow-console";
}

// A comma-separated list of frame numbers; items that are no number are reported and skipped.
std::vector<uint64_t> FrameList(const char* variable) {
  std::vector<uint64_t> list;
  std::string frames = Env(variable);
  size_t start = 0;
  while (start < frames.size()) {
    size_t comma = frames.find(',', start);
    if (comma == std::string::npos) comma = frames.size();
    std::string item = frames.substr(start, comma - start);
    uint64_t n = 0;
    if (ParseCount(item, &n)) list.push_back(n);
    else if (!item.empty()) std::fprintf(stderr, "%s: '%s' is not a frame number\n", variable, item.c_str());
    start = comma + 1;
  }
  return list;
}

void Load() {
  Settings s;
  std::string video = Env("MEADOW_VIDEO");
  if (video == "window") s.video = Settings::Video::Window;
  else if (video == "headless") s.video = Settings::Video::Headless;
  else if (!video.empty()) std::fprintf(stderr, "MEADOW_VIDEO=%s not understood (window or headless)\n", video.c_str());

  s.virtualClock = Env("MEADOW_CLOCK") == "virtual";

  uint64_t scale = 0;
  std::string scaleText = Env("MEADOW_SCALE");
  if (!scaleText.empty()) {
    if (ParseCount(scaleText, &scale) && scale >= 1 && scale <= 16) s.scale = static_cast<int>(scale);
    else std::fprintf(stderr, "MEADOW_SCALE=%s not understood (1 to 16)\n", scaleText.c_str());
  }

  // Relative paths name places in the starting directory: the system changes directory soon after.
  s.dumpDir = Absolute(Env("MEADOW_DUMP"));
  s.dumpFrames = FrameList("MEADOW_DUMP_FRAMES");
  s.heapFrames = FrameList("MEADOW_HEAP_FRAMES");

  std::string exitText = Env("MEADOW_FRAMES");
  if (!exitText.empty() && !ParseCount(exitText, &s.exitAfterFrames))
    std::fprintf(stderr, "MEADOW_FRAMES=%s not understood\n", exitText.c_str());

  s.inputScript = Absolute(Env("MEADOW_INPUT"));
  std::string model = Env("MEADOW_MODEL");
  if (model == "F100") s.touchModel = false;
  else if (!model.empty() && model != "F200") std::fprintf(stderr, "MEADOW_MODEL=%s not understood (F100 or F200)\n", model.c_str());

  std::string root = Env("MEADOW_ROOT");
  s.root = Absolute(root.empty() ? DefaultRoot() : root);
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();

  gSettings = s;
  gLoaded.store(true, std::memory_order_release);
}

}  // namespace

// Other threads (audio, network) reach the clock, so the first load is guarded.
const Settings& GetSettings() {
  if (!gLoaded.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(gLoadMutex);
    if (!gLoaded.load(std::memory_order_relaxed)) Load();
  }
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
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace host::detail

// End-to-end: a headless run of the game's executable on the virtual clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/golden.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines with their pointer values blanked, so that two runs compare.
std::string WithoutAddresses(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "0x") == 0) {
      out += "0x?";
      i += 2;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      --i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Runs in `dir` while it lives: the game takes relative paths from the folder it started in.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

class MeadowRun : public testing::Test {
 protected:
  void SetUp() override {
    if (GameDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR not set";
    base_ = fs::temp_directory_path() / ("meadow-run-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
  }
  void TearDown() override { fs::remove_all(base_); }

  GameRun RunWithDump(const std::string& name, int frames) {
    fs::create_directories(base_ / name);
    return RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_FRAMES=" + std::to_string(frames) +
                     " MEADOW_DUMP='" + (base_ / name).string() + "'");
  }

  // Writes an input script into the test's directory; returns its path.
  std::string Script(const std::string& name, const std::string& lines) {
    const fs::path path = base_ / name;
    std::ofstream(path) << lines;
    return path.string();
  }

  // Plays `script` with the extra settings `env`, dumping every presented frame into `name`.
  GameRun Play(const std::string& name, const std::string& script, const std::string& env) {
    fs::create_directories(base_ / name);
    return RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_INPUT='" + script + "' MEADOW_DUMP='" +
                     (base_ / name).string() + "' " + env);
  }

  bool Presented(const std::string& name, int frame) {
    return fs::exists(DumpedFrame((base_ / name).string(), frame));
  }

  fs::path base_;
};

// Past the splash, "New Game" and "Yes": level 0 starts at frame 33.
const char kIntoLevel[] = "3 START\n4\n15 START\n16\n26 UP\n27\n32 START\n33\n";

TEST_F(MeadowRun, StartsPresentsFramesAndEndsCleanly) {
  GameRun first = RunWithDump("a", 3);
  EXPECT_EQ(first.status, 0) << first.out;
  const char* expected[] = {"Got /dev/mem at", "Got blitter at:", "BackBuffer is", "chdir(\"", "Init OK", "shutdown",
                            "exit"};
  size_t at = 0;
  for (const char* line : expected) {
    const size_t found = first.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << first.out;
    at = found;
  }
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    EXPECT_TRUE(fs::exists(base_ / "a" / name)) << name;
  }
  EXPECT_FALSE(fs::exists(base_ / "a" / "frame-000004.png"));

  GameRun second = RunWithDump("b", 3);
  EXPECT_EQ(WithoutAddresses(first.out), WithoutAddresses(second.out));
  for (int i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    EXPECT_EQ(ReadFile(base_ / "a" / name), ReadFile(base_ / "b" / name)) << name;
  }
}

// Both console models start; only the F200 has a touch screen.
TEST_F(MeadowRun, BothModelsStart) {
  for (const char* model : {"F100", "F200"}) {
    GameRun run = RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_FRAMES=3 MEADOW_MODEL=" + model);
    EXPECT_EQ(run.status, 0) << model << "\n" << run.out;
    EXPECT_NE(run.out.find("Init OK"), std::string::npos) << model;
    const bool noTouch = run.out.find("wm97xx device not present") != std::string::npos;
    EXPECT_EQ(noTouch, std::string(model) == "F100") << run.out;
  }
}

// Start-up draws "Loading..." and presents it; without a font file beside the
// executable the built-in font draws it.
TEST_F(MeadowRun, StartupShowsLoadingInTheBuiltInFont) {
  const fs::path lonely = base_ / "lonely";
  fs::create_directories(lonely / "dump");
  fs::copy_file(fs::path(GameDir()) / "meadow", lonely / "meadow");
  const std::string command = "env -u DISPLAY MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy " +
                              std::string("MEADOW_ROOT='") + (base_ / "root").string() + "' MEADOW_FRAMES=2 " +
                              "MEADOW_DUMP_FRAMES=2 MEADOW_DUMP='" + (lonely / "dump").string() + "' '" +
                              (lonely / "meadow").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path actual = lonely / "dump" / "frame-000002.png";
  ASSERT_TRUE(fs::exists(actual));
  EXPECT_TRUE(MatchesGoldenFile("startup_loading_frame", actual.string()));
}

// The splash (frame 3) waits for a key without presenting a frame. Time passes in that wait, one
// run frame for each console frame of it, so a script's frame 4 reaches it.
TEST_F(MeadowRun, ScriptedInputReachesAWaitThatPresentsNothing) {
  const GameRun run = Play("late-key", Script("late-key.txt", "4 A\n6\n"), "MEADOW_FRAMES=40");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Presented("late-key", 3));
  EXPECT_FALSE(Presented("late-key", 4)) << "frame 4 passed in the wait";
  EXPECT_TRUE(Presented("late-key", 5));
  EXPECT_TRUE(Presented("late-key", 40));
  EXPECT_FALSE(Presented("late-key", 41)) << "the run ends at MEADOW_FRAMES";
  const std::string last = DumpedFrame((base_ / "late-key").string(), 40);
  EXPECT_TRUE(MatchesGoldenFile("playthrough_menu", last)) << "the splash was left for the menu";
}

// With nothing pressed the splash waits on; the frame count still ends the run.
TEST_F(MeadowRun, AWaitThatNothingAnswersEndsAtTheFrameCount) {
  const GameRun run = Play("no-key", "", "MEADOW_FRAMES=40 MEADOW_HEAP_FRAMES=40");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("MEADOW_HEAP frame 40: "), std::string::npos) << run.out;
  EXPECT_TRUE(Presented("no-key", 3));
  EXPECT_FALSE(Presented("no-key", 4));
}

// A headless run whose script is used up while the game waits for input ends after a minute of
// console time (2,400 frames), naming the frame where the input ran out.
TEST_F(MeadowRun, AHeadlessRunWithoutInputLeftEndsAfterAMinuteOfWaiting) {
  const GameRun run = Play("ran-out", Script("ran-out.txt", "3 START\n4\n"), "MEADOW_HEAP_FRAMES=2400,2500 MEADOW_DUMP_FRAMES=1");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("the input script ran out at frame 4 and 60 s have passed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("MEADOW_HEAP frame 2400: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("MEADOW_HEAP frame 2500: "), std::string::npos) << run.out;
}

// With no window to open and no headless run asked for, one line on the standard error says why
// and what to do, and the program stops with status 1 before anything else.
TEST_F(MeadowRun, WithoutAWindowItSaysWhyAndStops) {
  const struct {
    const char* env;
    const char* cause;
  } cases[] = {
      {"env -u DISPLAY -u MEADOW_VIDEO -u SDL_VIDEODRIVER", "DISPLAY is not set"},
      {"env -u DISPLAY -u SDL_VIDEODRIVER MEADOW_VIDEO=window", "DISPLAY is not set"},
      {"env -u DISPLAY -u MEADOW_VIDEO SDL_VIDEODRIVER=dummy", "DISPLAY is not set"},
      {"env -u MEADOW_VIDEO -u SDL_VIDEODRIVER DISPLAY=:4242", "the X display :4242 does not answer"},
      {"env -u MEADOW_VIDEO -u SDL_VIDEODRIVER DISPLAY=", "DISPLAY is empty"},
      // An empty driver name is no name.
      {"env -u DISPLAY -u MEADOW_VIDEO SDL_VIDEODRIVER=", "DISPLAY is not set"},
  };
  for (const auto& c : cases) {
    const fs::path out = base_ / "stdout.txt";
    const std::string command = std::string(c.env) + " MEADOW_ROOT='" + (base_ / "root").string() + "' '" +
                                GameDir() + "/meadow' 2>&1 >'" + out.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) err.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.env << "\n" << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    EXPECT_NE(err.find("set DISPLAY"), std::string::npos) << err;
    EXPECT_NE(err.find("MEADOW_VIDEO=headless"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(out), "") << "nothing started";
  }
}

// A setting the stand-in cannot follow stops the run before its first frame with one line naming
// it, its value and what is wrong, and status 2; a wrong window size or model is said and replaced.
// A script that has run out ends the run a minute of console time after its last line, whatever
// the game does (here A held cycles the menus), unless the frame count comes first.
TEST_F(MeadowRun, SettingsItCannotFollowAreRefusedBeforeAnyFrame) {
  const std::string dir = (base_ / "folder").string();
  fs::create_directories(dir);
  const std::string file = Script("file.txt", "");
  const std::string badLine = Script("bad-line.txt", "1 A\n2 JUMP\n");
  const std::string backwards = Script("backwards.txt", "5 A\n3 B\n");
  const std::string heldA = Script("held-a.txt", "3 START\n4\n10 A\n");
  const std::string fifo = (base_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it to read would block
  const std::string large = Script("large.txt", "");
  fs::resize_file(large, (16u << 20) + 1);
  // Bytes that would move a terminal's cursor, and a line longer than a refusal shows.
  const std::string binary = Script("binary.txt", "1 A\n2 \x01\x1b[2J" + std::string(100, 'B') + "\n");
  const std::string marked = Script("marked.txt", "\xEF\xBB\xBF" "3 START\n4\n");
  // Relative paths are taken from the folder the run starts in, and a refusal names them whole.
  const InFolder inBase(base_);
  const std::string here = fs::current_path().string();
  const struct {
    std::string env;
    int status;
    std::string says;  // for status 2 the whole of the output
  } cases[] = {
      {"MEADOW_INPUT=" + dir + "/none.txt", 2,
       "MEADOW_INPUT=" + dir + "/none.txt refused: cannot be read (No such file or directory)"},
      {"MEADOW_INPUT=none.txt", 2,
       "MEADOW_INPUT=none.txt refused: " + here + "/none.txt: cannot be read (No such file or directory)"},
      {"MEADOW_INPUT=" + dir, 2, "MEADOW_INPUT=" + dir + " refused: is a folder, not an input script"},
      {"MEADOW_INPUT=folder", 2, "MEADOW_INPUT=folder refused: " + here + "/folder: is a folder, not an input script"},
      {"MEADOW_INPUT=bad-line.txt", 2,
       "MEADOW_INPUT=bad-line.txt refused: " + here + "/bad-line.txt: line 2: unknown control 'JUMP': 2 JUMP"},
      {"MEADOW_INPUT=" + badLine, 2, "MEADOW_INPUT=" + badLine + " refused: line 2: unknown control 'JUMP': 2 JUMP"},
      {"MEADOW_INPUT=" + backwards, 2, "MEADOW_INPUT=" + backwards + " refused: line 2: frame 3 comes after frame 5: 3 B"},
      {"MEADOW_INPUT=" + fifo, 2, "MEADOW_INPUT=" + fifo + " refused: is not a regular file (a FIFO or a device)"},
      {"MEADOW_INPUT=/dev/zero", 2, "MEADOW_INPUT=/dev/zero refused: is not a regular file (a FIFO or a device)"},
      {"MEADOW_INPUT=" + large, 2, "MEADOW_INPUT=" + large + " refused: is larger than 16 MB: an input script is lines of text"},
      {"MEADOW_INPUT=/proc/self/mem", 2, "MEADOW_INPUT=/proc/self/mem refused: cannot be read to its end (Input/output error)"},
      {"MEADOW_INPUT=" + binary, 2,
       "MEADOW_INPUT=" + binary + " refused: line 2: unknown control '\\x01\\x1B[2J" + std::string(55, 'B') +
           "...': 2 \\x01\\x1B[2J" + std::string(53, 'B') + "...\n"},
      {"MEADOW_INPUT=" + marked + " MEADOW_FRAMES=5", 0, "\nexit\n"},
      {"MEADOW_FRAMES=abc", 2, "MEADOW_FRAMES=abc refused: 'abc' is not a frame count (a whole number, 0 for no limit)"},
      {"MEADOW_FRAMES=' '", 2, "MEADOW_FRAMES=  refused: ' ' is not a frame count (a whole number, 0 for no limit)"},
      {"MEADOW_CLOCK=foo", 2, "MEADOW_CLOCK=foo refused: not understood (virtual or real)"},
      {"MEADOW_VIDEO=tv", 2, "MEADOW_VIDEO=tv refused: not understood (window or headless, or unset to choose by DISPLAY)"},
      {"MEADOW_DUMP_FRAMES=1,x", 2, "MEADOW_DUMP_FRAMES=1,x refused: 'x' is not a frame number"},
      {"MEADOW_HEAP_FRAMES=-4", 2, "MEADOW_HEAP_FRAMES=-4 refused: '-4' is not a frame number"},
      // A sign is refused after spaces too, and spaces are taken on either end.
      {"MEADOW_FRAMES=' -5'", 2, "MEADOW_FRAMES= -5 refused: ' -5' is not a frame count (a whole number, 0 for no limit)"},
      {"MEADOW_FRAMES=+5", 2, "MEADOW_FRAMES=+5 refused: '+5' is not a frame count (a whole number, 0 for no limit)"},
      {"MEADOW_FRAMES=18446744073709551616", 2,
       "MEADOW_FRAMES=18446744073709551616 refused: '18446744073709551616' is not a frame count (a whole number, 0 for "
       "no limit)"},
      {"MEADOW_DUMP_FRAMES=' -1'", 2, "MEADOW_DUMP_FRAMES= -1 refused: ' -1' is not a frame number"},
      {"MEADOW_HEAP_FRAMES='1, -1'", 2, "MEADOW_HEAP_FRAMES=1, -1 refused: ' -1' is not a frame number"},
      {"MEADOW_DUMP_FRAMES=1,,3", 2,
       "MEADOW_DUMP_FRAMES=1,,3 refused: an empty item is not a frame number (give numbers separated by commas)"},
      {"MEADOW_HEAP_FRAMES=2,", 2,
       "MEADOW_HEAP_FRAMES=2, refused: an empty item is not a frame number (give numbers separated by commas)"},
      {"MEADOW_DUMP_FRAMES=,1", 2,
       "MEADOW_DUMP_FRAMES=,1 refused: an empty item is not a frame number (give numbers separated by commas)"},
      {"MEADOW_FRAMES='3 '", 0, "\nexit\n"},
      {"MEADOW_DUMP=" + file + "/dump", 2, "MEADOW_DUMP=" + file + "/dump refused: cannot be made a folder (Not a directory)"},
      {"MEADOW_DUMP=file.txt/dump", 2,
       "MEADOW_DUMP=file.txt/dump refused: " + here + "/file.txt/dump: cannot be made a folder (Not a directory)"},
      // Writable or not shows only by writing: the tests run as the superuser.
      {"MEADOW_DUMP=/proc/self", 2,
       "MEADOW_DUMP=/proc/self refused: cannot be written (making a file in it fails: No such file or directory)"},
      {"MEADOW_ROOT=" + file, 2, "MEADOW_ROOT=" + file + " refused: cannot be made a folder (Not a directory)"},
      {"MEADOW_ROOT=file.txt/", 2,
       "MEADOW_ROOT=file.txt/ refused: " + here + "/file.txt: cannot be made a folder (Not a directory)"},
      {"MEADOW_ROOT=/proc/self", 2,
       "MEADOW_ROOT=/proc/self refused: cannot be written (making a file in it fails: No such file or directory)"},
      {"MEADOW_FRAMES=3 MEADOW_SCALE=0", 0, "MEADOW_SCALE=0 not understood (1 to 16): using 3\n"},
      {"MEADOW_FRAMES=3 MEADOW_MODEL=F300", 0, "MEADOW_MODEL=F300 not understood (F100 or F200): using F200\n"},
      {"MEADOW_FRAMES=3 SDL_AUDIODRIVER=no-such-driver", 0,
       "SDL_AUDIODRIVER=no-such-driver: the sound device did not open (No available audio device): the game runs "
       "without sound (unset SDL_AUDIODRIVER to let the console choose)\n"},
      {"MEADOW_INPUT=" + heldA, 1, "host console: the input script ran out at frame 10 and 60 s have passed since (now frame "},
      {"MEADOW_INPUT=" + heldA + " MEADOW_FRAMES=500", 0, "\nexit\n"},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::string dump = (base_ / ("dump-" + std::to_string(row++))).string();
    fs::create_directories(dump);
    const bool dumpSet = c.env.find("MEADOW_DUMP=") != std::string::npos;
    const GameRun run = RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' " +
                                  (dumpSet ? "" : "MEADOW_DUMP='" + dump + "' MEADOW_DUMP_FRAMES=1,2400 ") + c.env);
    EXPECT_EQ(run.status, c.status) << c.env << "\n" << run.out;
    if (c.status == 2) {
      EXPECT_EQ(run.out.substr(0, c.says.size()), c.says) << c.env;
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
      EXPECT_FALSE(Presented("dump-" + std::to_string(row - 1), 1)) << c.env << ": a frame came";
    } else {
      EXPECT_NE(run.out.find(c.says), std::string::npos) << c.env << "\n" << run.out;
    }
  }
}

// ./run.sh changes into the clone to build: the settings that name a file or a folder, given relative
// to the caller's folder, are still read and written there. The script runs as it is, in a copy of
// the clone where the package install and the build are stood in for (the game is the built one),
// under the executable's name so that the bounded game run starts it.
TEST_F(MeadowRun, RunShTakesRelativePathsFromTheCallersFolder) {
  if (SourceDir().empty()) GTEST_SKIP() << "MEADOW_SOURCE_DIR not set";
  const fs::path clone = base_ / "clone";
  fs::create_directories(clone / "scripts");
  fs::create_directories(clone / "build");
  fs::create_directories(base_ / "bin");
  fs::create_directory_symlink(GameDir(), clone / "build" / "meadow-trail");
  fs::copy_file(fs::path(SourceDir()) / "run.sh", clone / "meadow");
  std::ofstream(clone / "scripts" / "deps.sh") << "#!/bin/sh\n";
  std::ofstream(base_ / "bin" / "cmake") << "#!/bin/sh\n";
  for (const fs::path& stub : {clone / "scripts" / "deps.sh", base_ / "bin" / "cmake"})
    fs::permissions(stub, fs::perms::owner_all);
  const fs::path caller = base_ / "caller";
  fs::create_directories(caller);
  const std::string keys = Script("caller/keys.txt", "3 START\n4\n");
  const std::string path = "PATH='" + (base_ / "bin").string() + ":" + std::getenv("PATH") + "' ";
  const InFolder inCaller(caller);

  GameRun run = RunMeadow(path + "MEADOW_INPUT=keys.txt MEADOW_DUMP=frames MEADOW_ROOT=root MEADOW_FRAMES=5",
                          clone.string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(fs::exists(DumpedFrame((caller / "frames").string(), 5))) << run.out;
  EXPECT_TRUE(fs::is_directory(caller / "root"));
  EXPECT_FALSE(fs::exists(clone / "frames"));
  EXPECT_FALSE(fs::exists(clone / "root"));

  // Absolute paths are left as they are, and an unset one stays unset.
  run = RunMeadow(path + "MEADOW_INPUT='" + keys + "' MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_FRAMES=5",
                  clone.string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(fs::exists(DumpedFrame(caller.string(), 1))) << "frames were dumped with no MEADOW_DUMP";
  EXPECT_FALSE(fs::exists(DumpedFrame(clone.string(), 1))) << "frames were dumped with no MEADOW_DUMP";
}

// "Continue" chosen with Enter held for 1, 8 or 40 frames: the menu closes and stays closed, so the
// level plays on alike in all three runs.
TEST_F(MeadowRun, TheKeyThatClosesTheMenuDoesNotOpenItAgain) {
  std::string after[3];
  const int holds[] = {1, 8, 40};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "hold-" + std::to_string(holds[i]);
    // START opens the menu at frame 50; its box reads keys from its eleventh pass, on "Continue".
    const std::string script = std::string(kIntoLevel) + "50 START\n51\n70 START\n" + std::to_string(70 + holds[i]) + "\n";
    const GameRun run = Play(name, Script(name + ".txt", script), "MEADOW_FRAMES=150 MEADOW_DUMP_FRAMES=60,150");
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(Presented(name, 150)) << name;
    after[i] = ReadFile(DumpedFrame((base_ / name).string(), 150));
    EXPECT_NE(after[i], ReadFile(DumpedFrame((base_ / name).string(), 60))) << name << ": frame 60 shows the menu";
  }
  EXPECT_EQ(after[1], after[0]) << "Enter held 8 frames opened the menu again";
  EXPECT_EQ(after[2], after[0]) << "Enter held 40 frames opened the menu again";
}

// A built-in map file missing from the game directory: the game names it on screen, waits for a
// tap and ends normally, without presenting another frame.
TEST_F(MeadowRun, AMissingBuiltInMapIsNamedAndTheGameEndsAfterATap) {
  const fs::path game = base_ / "game";
  fs::copy(GameDir(), game, fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(game / "elsoMap1BoundMapData.bnd"));
  fs::create_directories(base_ / "missing");
  const std::string script = Script("missing.txt", "3 START\n4\n20 touch 160 120\n22\n");
  const GameRun run = RunMeadow("MEADOW_ROOT='" + (base_ / "root").string() + "' MEADOW_INPUT='" + script +
                                    "' MEADOW_FRAMES=200 MEADOW_DUMP='" + (base_ / "missing").string() + "'",
                                game.string());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("exit"), std::string::npos) << "the program end ran\n" << run.out;
  int last = 0;
  for (int frame = 1; frame <= 200; ++frame) {
    if (Presented("missing", frame)) last = frame;
  }
  EXPECT_GT(last, 3) << run.out;
  EXPECT_LT(last, 20) << "frames went on after the tap";
  EXPECT_TRUE(MatchesGoldenFile("missing_built_in_map", DumpedFrame((base_ / "missing").string(), last)));
}

}  // namespace

// Input scripts: parsing table and the held state they give frame by frame.
#include "platform/host/input_script.h"
#include "tests/platform/host/host_fixture.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace {

TEST(InputScript, ParsesLinesAndReportsMalformedOnes) {
  struct Case {
    const char* line;
    bool ok;
    uint64_t frame;
    uint32_t buttons;
    bool touched;
    int x, y;
  };
  const Case cases[] = {
      {"0", true, 0, 0, false, 0, 0},
      {"12 RIGHT A", true, 12, (1u << 6) | (1u << 12), false, 0, 0},
      {"5 up upleft left downleft down downright right upright", true, 5, 0xFF, false, 0, 0},
      {"7 START SELECT L R A B X Y VOLUP VOLDOWN CLICK", true, 7, 0x7FF00, false, 0, 0},
      {"  30\tB   touch 319 239   # end", true, 30, 1u << 13, true, 319, 239},
      {"40 touch 0 0 X", true, 40, 1u << 14, true, 0, 0},
      {"# only a comment", true, 0, 0, false, 0, 0},
      {"", true, 0, 0, false, 0, 0},
      {"A 10", false, 0, 0, false, 0, 0},
      {"-1 A", false, 0, 0, false, 0, 0},
      {"10 JUMP", false, 0, 0, false, 0, 0},
      {"10 touch 5", false, 0, 0, false, 0, 0},
      {"10 touch x 5", false, 0, 0, false, 0, 0},
      {"10 touch 320 5", false, 0, 0, false, 0, 0},
      {"10 touch 5 240", false, 0, 0, false, 0, 0},
      {"10 touch 1 1 touch 2 2", false, 0, 0, false, 0, 0},
      {"1.5 A", false, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::istringstream in(c.line);
    std::vector<host::InputScriptLine> lines;
    std::string error;
    const bool ok = host::ParseInputScript(in, &lines, &error);
    bool blank = std::string(c.line).find_first_not_of(" ") == std::string::npos || c.line[0] == '#';
    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
      EXPECT_NE(error.find(c.line), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(error, "");
    if (blank) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].frame, c.frame);
    EXPECT_EQ(lines[0].buttons, c.buttons);
    EXPECT_EQ(lines[0].touched, c.touched);
    EXPECT_EQ(lines[0].x, c.x);
    EXPECT_EQ(lines[0].y, c.y);
  }
}

// A script is followed whole or not at all: the first wrong line, or a line that goes back in
// frames, stops the parse with its number.
TEST(InputScript, StopsAtTheFirstWrongLineNamingIt) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"10 A\n\n20 WHAT\n5 B\n", "line 3: unknown control 'WHAT': 20 WHAT"},
      {"5 A\n3 B\r\n", "line 2: frame 3 comes after frame 5: 3 B"},
      {"5 A\n5 B\n6\n", ""},
      // An editor's byte order mark before the first line is skipped; anywhere else it is wrong, and shown escaped.
      {"\xEF\xBB\xBF" "3 A\n4\n", ""},
      {"3 A\n\xEF\xBB\xBF" "4\n", "line 2: frame number expected: \\xEF\\xBB\\xBF4"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.script);
    std::vector<host::InputScriptLine> lines;
    std::string error;
    EXPECT_EQ(host::ParseInputScript(in, &lines, &error), *c.error == '\0') << c.script;
    EXPECT_EQ(error, c.error);
  }
  std::istringstream in("5 A\n5 B\n6\n");
  std::vector<host::InputScriptLine> lines;
  std::string error;
  ASSERT_TRUE(host::ParseInputScript(in, &lines, &error));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].buttons, host::kB);  // same frame: in order, so the last one wins
}

using InputScriptRun = HostTest;

TEST_F(InputScriptRun, StateFollowsPresentedFrames) {
  std::string path = root_ + "/script.txt";
  std::ofstream(path) << "2 RIGHT\n3 RIGHT A touch 100 50\n5\n";
  setenv("MEADOW_INPUT", path.c_str(), 1);
  host::Reset();
  int gpio = hw::OpenDevice("/dev/GPIO", 2);
  int touch = hw::OpenDevice("/dev/touchscreen/wm97xx", 0);
  auto buttons = [&] {
    uint32_t w = 0;
    hw::ReadDevice(gpio, &w, 4);
    return w;
  };
  auto pressure = [&] {
    uint16_t e[8] = {};
    hw::ReadDevice(touch, e, 16);
    return e[0];
  };
  const uint32_t expected[] = {0, 0, 1u << 6, (1u << 6) | (1u << 12), (1u << 6) | (1u << 12), 0, 0};
  const bool touched[] = {false, false, false, true, true, false, false};
  for (int frame = 0; frame < 7; ++frame) {
    EXPECT_EQ(buttons(), expected[frame]) << "frame " << frame;
    EXPECT_EQ(pressure() != 0, touched[frame]) << "frame " << frame;
    hw::Write16(regs_, 0x2914, 0x0310);
  }
  hw::CloseDevice(gpio);
  hw::CloseDevice(touch);
  unsetenv("MEADOW_INPUT");
}

// A program that polls the controls without presenting a frame: time passes, each console frame
// of it (1/40 s) is a run frame, and the script's lines for those frames take effect.
TEST_F(InputScriptRun, FramesPassWhileTheProgramPollsWithoutPresenting) {
  std::string path = root_ + "/script.txt";
  std::ofstream(path) << "2 A\n4\n";
  setenv("MEADOW_INPUT", path.c_str(), 1);
  host::Reset();
  unsetenv("MEADOW_INPUT");
  int gpio = hw::OpenDevice("/dev/GPIO", 2);
  uint32_t word = 0;
  hw::Write16(regs_, 0x2914, 0x0310);  // frame 1
  const timespec pause = {0, 1000000};
  std::vector<uint32_t> seen;  // the word at each run frame, from frame 1
  while (host::RunFrames() < 5) {
    hw::ReadDevice(gpio, &word, 4);
    if (seen.size() < host::RunFrames()) seen.push_back(word);
    hw::NanoSleep(&pause);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, host::kA, host::kA, 0, 0}));
  EXPECT_EQ(host::PresentedFrames(), 1u);
  // 25 ms a frame: the four frames after the first took waits of 1 ms and reads of 1 us each.
  EXPECT_GE(host::VirtualClockNanos(), 100000000u);
  EXPECT_LT(host::VirtualClockNanos(), 106000000u);
  hw::CloseDevice(gpio);
}

// On the virtual clock a program that has read the controls with nothing else between (sleeps
// aside) for a whole console frame reaches each next run frame in a few thousand reads: the clock
// steps to the frame's end, where the reads it skips would have left it, so the script's lines and
// the clock come out as at 1 us a read.
TEST_F(InputScriptRun, AWaitOfReadsAloneReachesEachNextFrameInAFewThousandReads) {
  std::string path = root_ + "/script.txt";
  std::ofstream(path) << "2 A\n4\n2000 B\n";
  setenv("MEADOW_INPUT", path.c_str(), 1);
  host::Reset();
  unsetenv("MEADOW_INPUT");
  int gpio = hw::OpenDevice("/dev/GPIO", 2);
  hw::Write16(regs_, 0x2914, 0x0310);  // frame 1
  const uint64_t start = host::VirtualClockNanos(), polls = host::InputPolls();
  std::vector<uint32_t> seen;  // the word at each run frame, from frame 1
  uint32_t word = 0;
  while (host::RunFrames() < 2401) {
    hw::ReadDevice(gpio, &word, 4);
    if (seen.size() < host::RunFrames()) seen.push_back(word);
  }
  ASSERT_EQ(seen.size(), 2401u);
  EXPECT_EQ((std::vector<uint32_t>(seen.begin(), seen.begin() + 5)), (std::vector<uint32_t>{0, host::kA, host::kA, 0, 0}));
  EXPECT_EQ(seen[1998], 0u);
  EXPECT_EQ(seen[1999], host::kB);
  EXPECT_EQ(host::VirtualClockNanos() - start, host::kInputPollNanos + 2400 * 25000000ull);
  // The first frame at 1 us a read, then kReadsPerWaitFrame a frame, where 1 us a read would take 60 million.
  EXPECT_LE(host::InputPolls() - polls, 25000u + 2399u * host::kReadsPerWaitFrame + 1u);
  hw::CloseDevice(gpio);
}

// A wait that reads the clock among its reads of the controls is timed: however long it lasts,
// the clock it reads runs on by the cost of each read, with no step to a frame's end, so it ends
// where its deadline falls and not at the next frame's end.
TEST_F(InputScriptRun, ATimedWaitSeesTheClockRunWithoutSteps) {
  int gpio = hw::OpenDevice("/dev/GPIO", 2);
  hw::Write16(regs_, 0x2914, 0x0310);  // frame 1
  auto now = [] {
    timeval t;
    hw::GetTimeOfDay(&t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_usec);
  };
  const uint64_t start = now();
  const uint64_t deadline = start + 90000;  // three and a half console frames
  uint64_t last = start, longestStep = 0, t = start;
  uint32_t word = 0;
  while (t < deadline) {
    for (int key = 0; key < 8; ++key) hw::ReadDevice(gpio, &word, 4);
    t = now();
    longestStep = std::max(longestStep, t - last);
    last = t;
  }
  EXPECT_GE(host::RunFrames(), 4u);
  // Eight reads of the controls and one of the clock: 18 us.
  EXPECT_LE(longestStep, 18u) << "microseconds between two reads of the clock";
  EXPECT_LE(t - deadline, 18u);
  hw::CloseDevice(gpio);
}

// Lines given while a run is under way count their frames from the current run frame, whatever
// the run's frame is then.
TEST_F(InputScriptRun, PlayedInputCountsFramesFromTheCurrentFrame) {
  for (int i = 0; i < 10; ++i) hw::Write16(regs_, 0x2914, 0x0310);
  ASSERT_EQ(host::RunFrames(), 10u);
  ASSERT_TRUE(host::PlayInput("0 B\n2 A\n3\n"));
  std::vector<uint32_t> held{host::Buttons()};
  for (int i = 0; i < 4; ++i) {
    hw::Write16(regs_, 0x2914, 0x0310);
    held.push_back(host::Buttons());
  }
  EXPECT_EQ(held, (std::vector<uint32_t>{host::kB, host::kB, host::kA, 0, 0}));
}

// A headless run whose script has run out ends a minute of console time after its last line,
// whatever the program does (here it presents frames with a button held); with no script, after
// a minute of waiting for input; at MEADOW_FRAMES when that comes first. A window that nobody can
// see (SDL's dummy driver) is no way for input to come either.
TEST_F(InputScriptRun, ARunWithNoInputLeftEnds) {
  const std::string path = root_ + "/held.txt";
  std::ofstream(path) << "2 A\n";
  const struct {
    const char* video;
    const char* frames;
    bool script;  // "2 A", and the program presents a frame every 1/60 s instead of waiting
    int status;
    const char* says;
  } cases[] = {{"headless", "", false, 1, "waited 60 s for input that will not come (no input script, now frame 2400)"},
               {"headless", "100", false, 0, ""},
               {"window", "", false, 1, "waited 60 s for input that will not come (no input script, now frame 2400)"},
               {"headless", "", true, 1, "the input script ran out at frame 2 and 60 s have passed since (now frame 3602)"},
               {"headless", "3000", true, 0, ""}};
  for (const auto& c : cases) {
    const ChildResult r = RunInChild([&] {
      dup2(STDOUT_FILENO, STDERR_FILENO);
      setenv("MEADOW_VIDEO", c.video, 1);
      setenv("MEADOW_FRAMES", c.frames, 1);
      if (c.script) setenv("MEADOW_INPUT", path.c_str(), 1);
      host::Reset();
      int gpio = hw::OpenDevice("/dev/GPIO", 2);
      const timespec pause = {0, 1000000};
      uint32_t word = 0;
      for (;;) {
        hw::ReadDevice(gpio, &word, 4);
        if (c.script) {
          host::AdvanceVirtualClock(1000000000 / 60);
          hw::Write16(regs_, 0x2914, 0x0310);
        } else {
          hw::NanoSleep(&pause);
        }
      }
    });
    ASSERT_TRUE(r.exited) << c.video << " " << c.frames;
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("host console:") != std::string::npos, c.status != 0) << r.out;
  }
}

}  // namespace

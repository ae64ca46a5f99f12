// Input scripts: parsing table and the held state they give frame by frame.
#include "platform/host/input_script.h"
#include "tests/platform/host/host_fixture.h"

#include <fstream>
#include <sstream>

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
    std::ostringstream warnings;
    auto lines = host::ParseInputScript(in, "script", warnings);
    bool blank = std::string(c.line).find_first_not_of(" ") == std::string::npos || c.line[0] == '#';
    if (!c.ok) {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(warnings.str().rfind("script:1: ", 0), 0u) << warnings.str();
      EXPECT_NE(warnings.str().find(c.line), std::string::npos);
      continue;
    }
    EXPECT_EQ(warnings.str(), "");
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

TEST(InputScript, NamesTheLineNumberAndKeepsTheRest) {
  std::istringstream in("10 A\n\n20 WHAT\n5 B\n");
  std::ostringstream warnings;
  auto lines = host::ParseInputScript(in, "demo.txt", warnings);
  EXPECT_EQ(warnings.str(), "demo.txt:3: unknown control 'WHAT': 20 WHAT\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].frame, 5u);  // ordered by frame
  EXPECT_EQ(lines[1].frame, 10u);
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

}  // namespace

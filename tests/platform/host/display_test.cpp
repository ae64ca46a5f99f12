// Presented frames: PNG dumps, the chosen dump frames, and ending after MEADOW_FRAMES frames.
#include "tests/platform/host/host_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace {

using DisplayTest = HostTest;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Sets the display address as two 16-bit halves, low word at 0x2912 first, because the write of
// the high word at 0x2914 is what presents the frame. For 0x3101000 the halves are 0x1000 and
// 0x0310.
void PresentBuffer(void* regs, uint32_t physical) {
  hw::Write16(regs, 0x2912, static_cast<uint16_t>(physical));
  hw::Write16(regs, 0x2914, static_cast<uint16_t>(physical >> 16));
}

TEST_F(DisplayTest, DumpWritesThePresentedFrameAsPng) {
  std::string dir = root_ + "/dump";
  setenv("MEADOW_DUMP", dir.c_str(), 1);
  host::Reset();
  uint16_t* frame = Pixel(0x3101000);
  frame[0] = 0xF800;                 // red
  frame[1] = 0x07E0;                 // green
  frame[320] = 0x001F;               // blue, second row
  frame[320 * 240 - 1] = 0xFFFF;     // white, last pixel
  // The expected values are each channel scaled to 0..255 and rounded: 16 of 31 gives 131.6, so
  // 132, and 32 of 63 gives 129.5, so 130.
  frame[5] = 0x8410;                 // 16,32,16 -> 132,130,132
  PresentBuffer(regs_, 0x3101000);
  int w = 0, h = 0;
  std::vector<uint8_t> rgb = ReadRgb(dir + "/frame-000001.png", &w, &h);
  unsetenv("MEADOW_DUMP");
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  // Three bytes a pixel and rows of 320, so index 320 is the first pixel of the second row.
  auto at = [&](int i) { return std::vector<int>{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]}; };
  EXPECT_EQ(at(0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(1), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(at(320), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(320 * 240 - 1), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(at(5), (std::vector<int>{132, 130, 132}));
  EXPECT_EQ(at(2), (std::vector<int>{0, 0, 0}));
}

TEST_F(DisplayTest, DumpFramesSelectsFrameNumbers) {
  std::string dir = root_ + "/dump";
  setenv("MEADOW_DUMP", dir.c_str(), 1);
  setenv("MEADOW_DUMP_FRAMES", "2,4", 1);
  host::Reset();
  // Frames are numbered from 1. Odd frames show 0x3101000, and the chosen frames 2 and 4 show
  // 0x3381000. Every present is counted, though only two are dumped.
  for (int i = 0; i < 5; ++i) PresentBuffer(regs_, i % 2 ? 0x3381000 : 0x3101000);
  unsetenv("MEADOW_DUMP");
  unsetenv("MEADOW_DUMP_FRAMES");
  EXPECT_EQ(host::PresentedFrames(), 5u);
  EXPECT_FALSE(Exists(dir + "/frame-000001.png"));
  EXPECT_TRUE(Exists(dir + "/frame-000002.png"));
  EXPECT_FALSE(Exists(dir + "/frame-000003.png"));
  EXPECT_TRUE(Exists(dir + "/frame-000004.png"));
  EXPECT_FALSE(Exists(dir + "/frame-000005.png"));
}

// A dump folder that cannot be made is refused when the settings are read, not once per frame.
TEST_F(DisplayTest, UnwritableDumpDirectoryIsRefusedAtStart) {
  // A plain file where the dump folder's parent should be, so .../file/dump cannot be made.
  std::string blocker = root_ + "/file";
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Runs in a child. The closing _exit(0) is reached only if nothing was refused, so status 2 with
  // the line shows the refusal.
  EXPECT_EXIT(
      {
        setenv("MEADOW_DUMP", (blocker + "/dump").c_str(), 1);
        host::Reset();
        PresentBuffer(regs_, 0x3101000);
        _exit(0);
      },
      ::testing::ExitedWithCode(2), "MEADOW_DUMP=.*/file/dump refused: cannot be made a folder");
}

// A video driver named by SDL_VIDEODRIVER that does not open is named in the line, with or without
// a display: setting DISPLAY would not help.
TEST_F(DisplayTest, AChosenDriverThatDoesNotOpenIsNamed) {
  // A display name and an empty DISPLAY must give the same line. The driver's own reason is
  // matched as any text without a closing parenthesis.
  for (const char* display : {":4242", ""}) {
    EXPECT_EXIT(
        {
          setenv("DISPLAY", display, 1);
          setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
          setenv("MEADOW_VIDEO", "window", 1);
          host::Reset();
          PresentBuffer(regs_, 0x3101000);
          _exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^host console: no window \\(SDL_VIDEODRIVER=nosuchdriver does not open: [^)]+\\): unset SDL_VIDEODRIVER or "
        "name a driver that works to play in a window, or run headless")
        << "DISPLAY=" << display;
  }
}

// Registered with atexit, so it prints only when the process ends through a normal exit.
void RecordFramesAtExit() { std::fprintf(stderr, "frames at exit: %d\n", static_cast<int>(host::PresentedFrames())); }

TEST_F(DisplayTest, EndsNormallyAfterTheLastFrame) {
  std::string dir = root_ + "/dump";
  // The third present ends the child with status 0 through a normal exit, so the atexit line shows
  // 3. The closing _exit(5) would skip that handler and give 5.
  EXPECT_EXIT(
      {
        setenv("MEADOW_FRAMES", "3", 1);
        setenv("MEADOW_DUMP", dir.c_str(), 1);
        host::Reset();
        std::atexit(RecordFramesAtExit);
        for (int i = 0; i < 10; ++i) PresentBuffer(regs_, 0x3101000);
        _exit(5);
      },
      ::testing::ExitedWithCode(0), "frames at exit: 3");
  // The dumps stay on disk after the child ends: frame 3 was written before the exit, frame 4
  // never.
  EXPECT_TRUE(Exists(dir + "/frame-000003.png"));
  EXPECT_FALSE(Exists(dir + "/frame-000004.png"));
}

}  // namespace

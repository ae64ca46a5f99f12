// Start-up and the frame flip on the console stand-in: order, timers, quit pair, waits.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "engine3d/world3d.h"
#include "platform/gp2x/input_device.h"
#include "platform/gp2x/screen_device.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/text_commands.h"
#include "runtime/spine/runtime.h"
#include "runtime/files/safe_save.h"
#include "runtime/gfx2d/graphics_device.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/runtime_start.h"

namespace {

// Start-up runs once per process, as in the game.
class Lifecycle : public testing::Test {
 protected:
  // Start-up runs once, before the suite's first test. Its printed output is kept on the heap for
  // every test, and the devices, world and globals it builds are shared by all tests that follow
  // in this process.
  static void SetUpTestSuite() {
    startupOutput_ = new std::string(StartRuntimeForTest());
  }
  static std::string* startupOutput_;
};
std::string* Lifecycle::startupOutput_ = nullptr;

TEST_F(Lifecycle, StartUpBuildsEveryEngineObjectAndPresentsTwice) {
  // These lines must appear in this order. Each search starts where the previous line was found,
  // so a line printed before its predecessor fails the test even though it is present.
  const char* order[] = {"Got /dev/mem at", "Got blitter at:", "BackBuffer is", "get pid", "chdir(\"", "Init OK"};
  size_t at = 0;
  for (const char* line : order) {
    at = startupOutput_->find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << *startupOutput_;
  }
  EXPECT_NE(gGraphicsDevice, nullptr);
  EXPECT_NE(gInputDevice, nullptr);
  EXPECT_NE(gWorld3D, nullptr);
  EXPECT_EQ(gCurrentFont, 0);
  EXPECT_STREQ(gAppName.CStr(), "2");
  // Start-up runs with pointer option 1, which leaves the flag at 0.
  EXPECT_EQ(gInputDevice->pointerFlag, 0);  // pointer option 1 clears it
  EXPECT_EQ(gGraphicsDevice->fullScreen, 1);
}

// One ShowFrame presents once, moves the frame time into the previous frame time, and resets the
// screen alpha, blend factor, 3D texture mode and world frame flag to their defaults.
TEST_F(Lifecycle, FrameFlipPresentsAndResetsTheDrawingState) {
  const uint64_t frames = host::PresentedFrames();
  const double before = gFrameTimeMs;
  gScreen.SetAlpha(-128);
  gGraphicsDevice->blendFactor = 0.25f;
  SetTextureMode3D(5.0);
  gWorld3D->frameFlag = 1;
  ShowFrame();
  EXPECT_EQ(host::PresentedFrames(), frames + 1);
  EXPECT_EQ(gPrevFrameTimeMs, before);
  EXPECT_GT(gFrameTimeMs, before);
  EXPECT_EQ(gScreen.alpha, 0);
  EXPECT_EQ(gGraphicsDevice->blendFactor, 1.0f);
  EXPECT_EQ(gTextureMode3D, 0);
  EXPECT_EQ(gWorld3D->frameFlag, 0);
  EXPECT_EQ(gGraphicsDevice->viewportW, 320);
}

TEST_F(Lifecycle, FramesKeepTheFrameRate) {
  // This flip first puts the baseline right after a frame boundary, so the 60 frames that follow
  // measure whole frame intervals.
  ShowFrame();
  const double start = gFrameTimeMs;
  for (int i = 0; i < 60; ++i) ShowFrame();
  // 60 frames at 60 per second on the virtual clock: one second, give or take a frame.
  EXPECT_NEAR(gFrameTimeMs - start, 1000.0, 17.0);
}

TEST_F(Lifecycle, QuitPairEndsTheProgramOnlyWhenBothAreHeldAndTheSwitchIsOn) {
  struct Case {
    uint32_t buttons;
    uint8_t quitSwitch;
    bool ends;
  } cases[] = {{host::kVolUp | host::kVolDown, 1, true},
               {host::kVolUp, 1, false},
               {host::kVolDown, 1, false},
               {host::kVolUp | host::kVolDown, 0, false}};
  for (const Case& c : cases) {
    const uint64_t frames = host::PresentedFrames();
    // Each case runs in a child because a quit ends the process. A quit exits with status 0 after
    // printing "shutdown". A frame that is presented and goes on reaches the explicit exit with
    // 50, and any other outcome gives 51.
    ChildResult r = RunInChild([&] {
      host::SetButtons(c.buttons);
      gQuitOnButtonPair = c.quitSwitch;
      ShowFrame();
      _exit(host::PresentedFrames() == frames + 1 ? 50 : 51);
    });
    ASSERT_TRUE(r.exited);
    if (c.ends) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("shutdown"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 50) << c.buttons << " " << int(c.quitSwitch);
    }
  }
  host::SetButtons(0);
}

TEST_F(Lifecycle, WaitsRunOnTheDeviceClock) {
  const double t0 = gGraphicsDevice->NowMs();
  // Zero and negative waits return at once, taking under 1 ms on the device clock together.
  BusyWaitMs(0.0);
  BusyWaitMs(-5.0);
  EXPECT_LT(gGraphicsDevice->NowMs() - t0, 1.0);
  BusyWaitMs(100.0);
  EXPECT_GE(gGraphicsDevice->NowMs() - t0, 100.0);

  const uint64_t n0 = host::VirtualClockNanos();
  // Sleeping moves the virtual clock forward: 1500 ms is at least 1,500,000,000 ns, while 0 ms
  // stays under 1,000,000 ns.
  SleepMs(1500);
  EXPECT_GE(host::VirtualClockNanos() - n0, 1500000000u);
  const uint64_t n1 = host::VirtualClockNanos();
  SleepMs(0);
  EXPECT_LT(host::VirtualClockNanos() - n1, 1000000u);
}

// Under a file-size limit the kernel's signal would end the program in the middle of a save
// and leave its temporary file; after start-up the save fails cleanly and the program goes on.
TEST_F(Lifecycle, SavesPastAFileSizeLimitFailInsteadOfEndingTheProgram) {
  TempDir dir{"meadow-lifecycle"};
  const std::string target = dir / "big.dat";
  // The file-size limit is process-wide, so it is set only in a child. With a 16-byte limit the
  // 100-byte save must overflow. Status 60 needs the save to report failure and leave no ".saving"
  // file; death by the signal makes exited false.
  const ChildResult r = RunInChild([&] {
    const rlimit limit = {16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string text(100, 'x');
    const bool saved = SaveFileAtomically(target.c_str(), text.data(), text.size());
    _exit(!saved && access((target + ".saving").c_str(), F_OK) != 0 ? 60 : 61);
  });
  EXPECT_TRUE(r.exited) << "ended by a signal";
  EXPECT_EQ(r.status, 60) << r.out;
}

TEST(ExecutableDirectory, CutAtTheLastSeparatorButNeverAtIndexZero) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {{"/usr/games/meadow", "/usr/games"}, {"/meadow", "/meadow"}, {"./", "."},
               {"/a/b/", "/a/b"},                   {"C:\\game\\m.exe", "C:\\game"}, {"meadow", "meadow"}};
  for (const Case& c : cases) {
    BasicString path(c.path);
    CutAtLastSeparator(path);
    EXPECT_STREQ(path.CStr(), c.directory) << c.path;
  }
}

}  // namespace

// A video driver that opens but cannot set the window's mode. SDL's dummy driver sets every mode,
// so this test's own SDL_SetVideoMode stands in for one that refuses (it takes the library's place
// for the stand-in linked into this test alone).
#include "tests/platform/host/host_fixture.h"

#include <SDL.h>

#include <cstdlib>

extern "C" SDL_Surface* SDL_SetVideoMode(int, int, int, Uint32) {
  SDL_SetError("no mode of that size");
  return nullptr;
}

namespace {

using VideoModeTest = HostTest;

// The line names the driver, the mode and SDL's reason: setting DISPLAY would not help.
TEST_F(VideoModeTest, AModeThatCannotBeSetIsNamed) {
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":4242", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("MEADOW_VIDEO", "window", 1);
        setenv("MEADOW_SCALE", "2", 1);
        host::Reset();
        hw::Write16(regs_, 0x2914, 0x0310);
        _exit(0);
      },
      ::testing::ExitedWithCode(1),
      "^host console: no window \\(the dummy driver opens but SDL_SetVideoMode\\(640x480\\) fails: no mode of that "
      "size\\): set a smaller MEADOW_SCALE or name another driver in SDL_VIDEODRIVER to play in a window, or run "
      "headless");
}

}  // namespace

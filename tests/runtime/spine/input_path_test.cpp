// The input path end to end: an input script or a window key, through the stand-in's
// GPIO device and the input device, to the frame flip and the key commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/runtime.h"
#include "tests/platform/host/window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/input_device.h"
#include "tests/support/temp_dir.h"

namespace {

// The run's own end: the exit handlers print how many frames were presented.
void PrintPresentedFrames() { std::printf("presented %llu\n", static_cast<unsigned long long>(host::PresentedFrames())); }

TEST(InputPath, ScriptedQuitPairEndsAHeadlessRunAtItsFrame) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  {
    std::ofstream script(dir / "quit.txt");
    script << "# the quit pair from frame 4 on\n2 A\n4 VOLUP VOLDOWN\n";
  }
  const ChildResult r = RunInChild([&] {
    setenv("MEADOW_INPUT", (dir / "quit.txt").c_str(), 1);
    host::Reset();
    std::atexit(PrintPresentedFrames);
    gScreenWidth = 320;
    gScreenHeight = 240;
    gFramesPerSecond = 60;
    InitRuntime(0, 0, nullptr, 0, "2");  // presents frame 1
    for (int i = 0; i < 100; ++i) ShowFrame();
    _exit(7);  // the run went on
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.out;
  // Frame 4 is presented with the pair held; the next frame flip sees it and ends the run.
  EXPECT_NE(r.out.find("Init OK\nshutdown\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("presented 4\n"), std::string::npos) << r.out;
}

class WindowKeys : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    OpenInputDeviceForTest();
  }
  void TearDown() override {
    CloseInputDeviceForTest();
    WindowTest::TearDown();
  }
};

TEST_F(WindowKeys, AKeyPressedInTheWindowReadsBackAsThatKey) {
  // The window's keys and the scan codes the runtime's key commands know them by.
  const struct {
    SDLKey key;
    int code;
  } keys[] = {{SDLK_ESCAPE, 1},  {SDLK_TAB, 15},    {SDLK_w, 17},       {SDLK_RETURN, 28},    {SDLK_LCTRL, 29},
              {SDLK_a, 30},      {SDLK_s, 31},      {SDLK_d, 32},       {SDLK_LSHIFT, 42},    {SDLK_z, 44},
              {SDLK_x, 45},      {SDLK_RSHIFT, 54}, {SDLK_SPACE, 57},   {SDLK_CAPSLOCK, 58},  {SDLK_UP, 200},
              {SDLK_PAGEUP, 201}, {SDLK_LEFT, 203}, {SDLK_RIGHT, 205},  {SDLK_DOWN, 208},     {SDLK_PAGEDOWN, 209}};
  for (const auto& k : keys) {
    EXPECT_EQ(KeyState(k.code), 0.0) << k.code;
    Key(k.key, true);
    Present();
    EXPECT_EQ(KeyState(k.code), 1.0) << "key " << k.key << " as scan code " << k.code;
    Present();  // held over two frames: released at once
    Key(k.key, false);
    Present();
    EXPECT_EQ(KeyState(k.code), 0.0) << k.code;
  }
}

}  // namespace

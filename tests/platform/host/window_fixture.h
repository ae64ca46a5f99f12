// Fixture of the tests in window mode on SDL's dummy video driver: the window is open,
// and keys go in as SDL events.
#pragma once

#include <SDL.h>

#include <cstdlib>

#include "tests/platform/host/host_fixture.h"

class WindowTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("MEADOW_VIDEO", "window", 1);
    host::Reset();
    gpio_ = hw::OpenDevice("/dev/GPIO", 2);
    touch_ = hw::OpenDevice("/dev/touchscreen/wm97xx", 0);
    Present();  // opens the window
  }
  void TearDown() override {
    hw::CloseDevice(gpio_);
    hw::CloseDevice(touch_);
    setenv("MEADOW_VIDEO", "headless", 1);
    host::Reset();
    HostTest::TearDown();
  }

  void Present() { hw::Write16(regs_, 0x2914, 0x0310); }

  static void Key(SDLKey key, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }

  // The left mouse button goes down or up, or the mouse moves, at window pixel (x, y).
  static void MouseButton(bool down, int x, int y) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    SDL_PushEvent(&e);
  }
  static void MouseMotion(int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    SDL_PushEvent(&e);
  }

  uint32_t Buttons() {
    uint32_t w = 0;
    hw::ReadDevice(gpio_, &w, 4);
    return w;
  }

  int gpio_ = -1;
  int touch_ = -1;
};

// Window mode on SDL's dummy video driver: the keyboard and mouse drive the GPIO word and the touch screen.
#include "tests/platform/host/host_fixture.h"

#include <SDL.h>

namespace {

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

  uint32_t Buttons() {
    uint32_t w = 0;
    hw::ReadDevice(gpio_, &w, 4);
    return w;
  }

  int gpio_ = -1;
  int touch_ = -1;
};

TEST_F(WindowTest, KeysHoldStickAndButtons) {
  ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  struct Case {
    std::vector<SDLKey> keys;
    uint32_t word;
  };
  const Case cases[] = {
      {{SDLK_UP}, host::kUp},
      {{SDLK_UP, SDLK_LEFT}, host::kUpLeft},
      {{SDLK_DOWN, SDLK_RIGHT}, host::kDownRight},
      {{SDLK_LEFT, SDLK_RIGHT}, 0},
      {{SDLK_UP, SDLK_DOWN, SDLK_RIGHT}, host::kRight},
      {{SDLK_KP9}, host::kUpRight},
      {{SDLK_RETURN, SDLK_TAB}, host::kStart | host::kSelect},
      {{SDLK_z, SDLK_x, SDLK_s, SDLK_w}, host::kA | host::kB | host::kX | host::kY},
      {{SDLK_LSHIFT, SDLK_RSHIFT, SDLK_SPACE}, host::kL | host::kR | host::kClick},
      {{SDLK_PAGEUP}, host::kVolUp},
      {{SDLK_ESCAPE}, host::kVolUp | host::kVolDown},
  };
  for (const Case& c : cases) {
    for (SDLKey k : c.keys) Key(k, true);
    Present();
    EXPECT_EQ(Buttons(), c.word) << "case with key " << c.keys[0];
    for (SDLKey k : c.keys) Key(k, false);
    Present();
    EXPECT_EQ(Buttons(), 0u);
  }
}

TEST_F(WindowTest, LeftMouseButtonTouchesTheScaledPixel) {
  SDL_Event e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 3 * 100 + 2;  // default scale 3
  e.button.y = 3 * 50 + 1;
  SDL_PushEvent(&e);
  Present();
  uint16_t event[8] = {};
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_NE(event[0], 0);
  EXPECT_EQ((6203 * event[1] - 1501397) >> 16, 100);
  EXPECT_EQ((-4200 * event[2] + 16132680) >> 16, 50);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  Present();
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_EQ(event[0], 0);
}

}  // namespace

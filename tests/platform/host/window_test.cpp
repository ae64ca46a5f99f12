// Window mode on SDL's dummy video driver: the keyboard and mouse drive the GPIO word and the touch screen.
#include "tests/platform/host/window_fixture.h"

namespace {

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
    Present();  // held over two frames: no longer a short press
    for (SDLKey k : c.keys) Key(k, false);
    Present();
    EXPECT_EQ(Buttons(), 0u);
  }
}

// A press that begins and ends between two reads is not lost: it reads as down until two frames
// have ended since it began, then up. The same holds for the mouse button on the touch screen.
TEST_F(WindowTest, ShortPressesLastUntilTheNextFrameHasSeenThem) {
  Key(SDLK_RETURN, true);
  Key(SDLK_RETURN, false);
  Present();  // both events arrive together
  EXPECT_EQ(Buttons(), host::kStart);
  EXPECT_EQ(Buttons(), host::kStart) << "every read of that frame sees it";
  Present();
  EXPECT_EQ(Buttons(), host::kStart) << "the frame after it began still sees it";
  Present();
  EXPECT_EQ(Buttons(), 0u);

  // Released in the frame after its press: down until that frame ends, held keys unchanged.
  Key(SDLK_LEFT, true);
  Present();
  Key(SDLK_z, true);
  Key(SDLK_LEFT, false);
  Present();
  EXPECT_EQ(Buttons(), host::kLeft | host::kA);
  Present();
  EXPECT_EQ(Buttons(), host::kA);
  Key(SDLK_z, false);
  Present();
  EXPECT_EQ(Buttons(), 0u);

  SDL_Event e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 3 * 40;
  e.button.y = 3 * 60;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  uint16_t event[8] = {};
  for (int frame = 1; frame <= 3; ++frame) {
    Present();
    ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
    EXPECT_EQ(event[0] != 0, frame < 3) << "frame " << frame;
    if (frame < 3) {
      EXPECT_EQ((6203 * event[1] - 1501397) >> 16, 40);
    }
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
  Present();  // held over two frames
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  Present();
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_EQ(event[0], 0);
}

}  // namespace

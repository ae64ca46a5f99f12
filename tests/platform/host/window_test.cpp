// Window mode on SDL's dummy video driver: the keyboard and mouse drive the GPIO word and the touch screen.
#include "tests/platform/host/window_fixture.h"

#include <signal.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/watchdog.h"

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

  MouseButton(true, 3 * 40, 3 * 60);
  MouseButton(false, 3 * 40, 3 * 60);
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
  MouseButton(true, 3 * 100 + 2, 3 * 50 + 1);  // default scale 3
  Present();
  uint16_t event[8] = {};
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_NE(event[0], 0);
  EXPECT_EQ((6203 * event[1] - 1501397) >> 16, 100);
  EXPECT_EQ((-4200 * event[2] + 16132680) >> 16, 50);
  Present();  // held over two frames
  MouseButton(false, 3 * 100 + 2, 3 * 50 + 1);
  Present();
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_EQ(event[0], 0);
}

// Dragging with the left button held moves the touch; moving with it up touches nothing.
TEST_F(WindowTest, DraggingWithTheButtonHeldMovesTheTouch) {
  MouseButton(true, 3 * 10, 3 * 20);
  Present();
  Present();  // held over two frames
  uint16_t event[8] = {};
  for (const int x : {60, 200, 319}) {
    MouseMotion(3 * x + 1, 3 * (x / 2) + 2);
    Present();
    ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
    EXPECT_NE(event[0], 0) << x;
    EXPECT_EQ((6203 * event[1] - 1501397) >> 16, x);
    EXPECT_EQ((-4200 * event[2] + 16132680) >> 16, x / 2);
  }
  MouseButton(false, 3 * 319 + 1, 3 * 159 + 2);
  Present();
  MouseMotion(3 * 100, 3 * 100);
  Present();
  ASSERT_EQ(hw::ReadDevice(touch_, event, 16), 16);
  EXPECT_EQ(event[0], 0) << "a move with the button up is no touch";
}

// F12 writes the last presented frame into the console root as screenshot-<run frame>.png and
// names the file on the standard error; the key goes to no control.
TEST_F(WindowTest, F12WritesTheFrameIntoTheConsoleRoot) {
  uint16_t* frame = Pixel(0x3100000);
  frame[0] = 0xF800;
  frame[320 * 240 - 1] = 0x001F;
  Present();  // frame 2
  Key(SDLK_F12, true);
  Key(SDLK_F12, false);
  testing::internal::CaptureStderr();
  Present();  // frame 3: the events come before the picture changes
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string path = root_ + "/screenshot-000003.png";
  EXPECT_EQ(err, "screenshot: " + path + "\n");
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = ReadRgb(path, &w, &h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(rgb[rgb.size() - 1], 255);
  EXPECT_EQ(rgb[rgb.size() - 3], 0);
  EXPECT_EQ(Buttons(), 0u);
}

// Without a console root (the default one could not be made), F12 says at each press why it takes
// no screenshot and what to set.
TEST_F(WindowTest, F12WithoutAConsoleRootSaysWhy) {
  const ScopedEnv state("XDG_STATE_HOME", "/proc/self");
  const ScopedEnv named("MEADOW_ROOT", nullptr);
  host::Reset();
  testing::internal::CaptureStderr();
  hw::CloseDevice(hw::OpenDevice("/dev/GPIO", 2));  // the console starts: its line about the root
  const std::string atStart = testing::internal::GetCapturedStderr();
  EXPECT_EQ(atStart.find("host console: the console root /proc/self/meadow-console "), 0u) << atStart;
  testing::internal::CaptureStderr();
  for (int press = 0; press < 2; ++press) {
    Key(SDLK_F12, true);
    Key(SDLK_F12, false);
    Present();
  }
  const std::string notTaken =
      "screenshot: not taken: the console root /proc/self/meadow-console cannot be made a folder (No such file or "
      "directory); set MEADOW_ROOT to a folder that can be written\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), notTaken + notTaken);
}

void SayFramesAtExit() { std::fprintf(stderr, "ended after frame %d\n", static_cast<int>(host::RunFrames())); }

// Fills SDL's event queue to its bound (127 events) with moves of the mouse, which touch nothing.
int FillEventQueue() {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  int queued = 0;
  while (SDL_PushEvent(&e) == 0) ++queued;
  return queued;
}

// A close of the window ends the program through its normal exit, with status 0, wherever it comes.
// On the dummy driver SIGTERM or SIGINT stands for the close button: SDL turns either into the same
// quit. A quit behind a queue full of input would be dropped if it were queued; while the program
// only polls the time of day (the frame limiter's wait), no frame comes to take it.
TEST_F(WindowTest, ACloseEndsTheProgramWhereverItComes) {
  const struct {
    const char* what;
    int signal;
    bool fullQueue;
    bool pollTheTime;
    const char* output;
  } cases[] = {
      {"SIGTERM before a frame", SIGTERM, false, false, "ended after frame 2"},
      {"SIGINT before a frame", SIGINT, false, false, "ended after frame 2"},
      {"SIGTERM behind a full queue", SIGTERM, true, false, "ended after frame 2"},
      {"SIGTERM while the time is polled", SIGTERM, false, true, "ended after frame 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          Watchdog dog(10, c.what);
          std::atexit(SayFramesAtExit);
          if (c.fullQueue && FillEventQueue() < 127) _exit(6);
          raise(c.signal);
          timeval now{};
          while (c.pollTheTime) hw::GetTimeOfDay(&now);
          Present();
          Present();
          _exit(5);
        },
        ::testing::ExitedWithCode(0), c.output)
        << c.what;
  }
}

// Window events are taken while the program only polls the time of day: a key pressed then reads
// as held without a frame or a read of the controls.
TEST_F(WindowTest, EventsAreTakenWhileTheTimeIsPolled) {
  Key(SDLK_RETURN, true);
  Watchdog dog(10, "a key taken while the time is polled");
  timeval now{};
  while (host::Buttons() != host::kStart) hw::GetTimeOfDay(&now);
  EXPECT_EQ(host::RunFrames(), 1u);
}

}  // namespace

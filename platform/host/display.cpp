// Presentation of frame buffers: PNG dumps, the SDL window and its events.
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace host::detail {
namespace {

// Window keys the presenter keeps for itself; every other key goes to the input.
constexpr SDLKey kScreenshotKey = SDLK_F12;

enum class Window { Untried, Open, Off };

uint64_t gPresented = 0;
uint32_t gLastPhysical = 0;
std::vector<uint16_t> gLastFrame(static_cast<size_t>(kScreenWidth) * kScreenHeight);
bool gClosing = false;
bool gDumpDirReady = false;

Window gWindow = Window::Untried;
SDL_Surface* gSurface = nullptr;
int gScale = 1;
bool gMouseDown = false;
uint64_t gLastPump = 0;
bool gExitHandlerSet = false;
std::vector<uint32_t> gWindowPixel;  // the window's pixel value of each RGB565 colour
bool gSeen = false;                  // the window is on a screen someone can see (not SDL's dummy)
// A close of the window, or SIGTERM or SIGINT, which SDL turns into the same quit. Set by the event
// filter, which may run inside SDL's signal handler: a lock-free flag and nothing more.
std::atomic<bool> gCloseAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

// SDL calls it before it queues an event. A quit is taken here, not queued: a queue full of input
// (127 events) would drop it for good.
int NoteQuit(const SDL_Event* event) {
  if (event->type != SDL_QUIT) return 1;
  gCloseAsked.store(true, std::memory_order_relaxed);
  return 0;
}

void CloseWindow() {
  if (gWindow == Window::Open && SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gWindow = Window::Off;
  gSurface = nullptr;
}

// Quits only the video subsystem: the sound device owns the rest of SDL.
void CloseWindowAtExit() { CloseWindow(); }

bool WindowUsable() {
  if (gWindow != Window::Open) return false;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {  // someone else shut SDL down
    gWindow = Window::Off;
    gSurface = nullptr;
    return false;
  }
  return true;
}

// Why no window opened, and what would open one.
struct NoWindow {
  std::string cause;
  const char* remedy = "set DISPLAY";
};

// Opens the window unless the run is headless; when none opens, why.
NoWindow OpenWindow() {
  const Settings& s = GetSettings();
  gWindow = Window::Off;
  if (s.video == Settings::Video::Headless) return {};
  // Unless told otherwise, a window on the X display and nothing else: when that fails SDL would
  // go on to other screens (a frame buffer, or the terminal drawn in characters).
  // An empty name is no name, as every empty setting is unset; SDL never sees it, as it is given x11
  // in its place below and the variable is gone after.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const bool driverChosen = driver != nullptr && *driver != '\0';
  // SDL's dummy driver shows nothing: only a window asked for by name may open on it (tests do).
  const bool dummy = driverChosen && std::strcmp(driver, "dummy") == 0;
  const char* display = std::getenv("DISPLAY");
  const bool noDisplay = display == nullptr || *display == '\0';
  if (noDisplay && (!driverChosen || (dummy && s.video == Settings::Video::Auto)))
    return {display == nullptr ? "DISPLAY is not set" : "DISPLAY is empty"};
  if (!driverChosen) setenv("SDL_VIDEODRIVER", "x11", 1);
  const int failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (!driverChosen) unsetenv("SDL_VIDEODRIVER");
  if (failed != 0) {
    if (driverChosen)
      return {std::string("SDL_VIDEODRIVER=") + driver + " does not open: " + SDL_GetError(),
              "unset SDL_VIDEODRIVER or name a driver that works"};
    return {std::string("the X display ") + display + " does not answer: " + SDL_GetError()};
  }
  // From now on SDL's signal handlers turn SIGTERM and SIGINT into quits.
  SDL_SetEventFilter(NoteQuit);
  gScale = s.scale;
  // The display's own depth: SDL then hands the pixels over as they are, with no conversion.
  const int width = kScreenWidth * gScale, height = kScreenHeight * gScale;
  gSurface = SDL_SetVideoMode(width, height, 0, SDL_SWSURFACE);
  if (!gSurface) {
    // The driver opened (a display answered): what failed is the window of this size on it.
    char name[32] = "";
    SDL_VideoDriverName(name, sizeof name);
    NoWindow why{std::string("the ") + name + " driver opens but SDL_SetVideoMode(" + std::to_string(width) + "x" +
                     std::to_string(height) + ") fails: " + SDL_GetError(),
                 "set a smaller MEADOW_SCALE or name another driver in SDL_VIDEODRIVER"};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return why;
  }
  gWindowPixel.resize(1u << 16);
  for (uint32_t c = 0; c < gWindowPixel.size(); ++c) {
    const unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    gWindowPixel[c] = SDL_MapRGB(gSurface->format, static_cast<Uint8>(r << 3 | r >> 2), static_cast<Uint8>(g << 2 | g >> 4),
                                 static_cast<Uint8>(b << 3 | b >> 2));
  }
  SDL_WM_SetCaption("Meadow Trail", "Meadow Trail");
  gWindow = Window::Open;
  char name[32] = "";
  gSeen = SDL_VideoDriverName(name, sizeof name) != nullptr && std::strcmp(name, "dummy") != 0;
  if (!gExitHandlerSet) {
    std::atexit(CloseWindowAtExit);
    gExitHandlerSet = true;
  }
  return {};
}

template <typename Pixel>
void ScaleRow(const uint16_t* source, uint8_t* row) {
  auto* out = reinterpret_cast<Pixel*>(row);
  for (int x = 0; x < kScreenWidth; ++x) {
    const auto pixel = static_cast<Pixel>(gWindowPixel[source[x]]);
    for (int k = 0; k < gScale; ++k) *out++ = pixel;
  }
}

void ScaleRowPacked(const uint16_t* source, uint8_t* row, int bytes) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const uint32_t pixel = gWindowPixel[source[x]];
    for (int k = 0; k < gScale; ++k, row += bytes) std::memcpy(row, &pixel, static_cast<size_t>(bytes));  // little-endian host
  }
}

// Each row of the frame becomes one scaled row of the window, copied down for the rest of the scale.
void Draw(const uint16_t* frame) {
  if (SDL_MUSTLOCK(gSurface) && SDL_LockSurface(gSurface) != 0) return;
  const int bytes = gSurface->format->BytesPerPixel;
  const size_t rowBytes = static_cast<size_t>(kScreenWidth) * gScale * bytes;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint16_t* source = frame + static_cast<size_t>(y) * kScreenWidth;
    auto* first = static_cast<uint8_t*>(gSurface->pixels) + static_cast<size_t>(y) * gScale * gSurface->pitch;
    if (bytes == 2) ScaleRow<uint16_t>(source, first);
    else if (bytes == 4) ScaleRow<uint32_t>(source, first);
    else ScaleRowPacked(source, first, bytes);
    for (int k = 1; k < gScale; ++k) std::memcpy(first + static_cast<size_t>(k) * gSurface->pitch, first, rowBytes);
  }
  if (SDL_MUSTLOCK(gSurface)) SDL_UnlockSurface(gSurface);
  SDL_UpdateRect(gSurface, 0, 0, 0, 0);
}

void Screenshot() {
  char name[64];
  std::snprintf(name, sizeof name, "/screenshot-%06" PRIu64 ".png", RunFrameCount());
  std::string path = GetSettings().root + name;
  const std::string& problem = PrepareConsoleRoot();
  if (!problem.empty()) {
    std::fprintf(stderr, "screenshot: not taken: the console root %s %s; set MEADOW_ROOT to a folder that can be written\n",
                 GetSettings().root.c_str(), problem.c_str());
    return;
  }
  if (WritePng565(path, gLastFrame.data(), kScreenWidth, kScreenHeight)) std::fprintf(stderr, "screenshot: %s\n", path.c_str());
  else std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
}

// Closing the window ends the program through its normal exit.
void CloseRequested() {
  if (gClosing) return;
  gClosing = true;
  std::exit(0);
}

void HandleEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.keysym.sym == kScreenshotKey) {
          if (e.type == SDL_KEYDOWN) Screenshot();
        } else {
          KeyChanged(e.key.keysym.sym, e.type == SDL_KEYDOWN);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          gMouseDown = true;
          MouseChanged(true, e.button.x / gScale, e.button.y / gScale);
        }
        break;
      case SDL_MOUSEMOTION:
        if (gMouseDown) MouseMoved(e.motion.x / gScale, e.motion.y / gScale);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          gMouseDown = false;
          MouseChanged(false, e.button.x / gScale, e.button.y / gScale);
        }
        break;
      default:
        break;
    }
  }
  if (gCloseAsked.load(std::memory_order_relaxed)) CloseRequested();
}

void Dump(uint64_t frame) {
  const Settings& s = GetSettings();
  if (s.dumpDir.empty()) return;
  if (!s.dumpFrames.empty()) {
    bool wanted = false;
    for (uint64_t n : s.dumpFrames) wanted = wanted || n == frame;
    if (!wanted) return;
  }
  if (!gDumpDirReady) gDumpDirReady = MakeDirectories(s.dumpDir);
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%06" PRIu64 ".png", frame);
  std::string path = s.dumpDir + name;
  if (!WritePng565(path, gLastFrame.data(), kScreenWidth, kScreenHeight))
    std::fprintf(stderr, "MEADOW_DUMP: cannot write %s\n", path.c_str());
}

}  // namespace

void Present(uint32_t physical, bool counted) {
  uint64_t frame = 0;
  if (counted) {
    ++gPresented;
    frame = StartPresentedFrame();
  }
  gLastPhysical = physical;
  uint8_t* pixels = PhysicalToHost(physical, kFrameBytes);
  if (pixels && physical >= hw::kUpperWindowPhys && physical - hw::kUpperWindowPhys < hw::kUpperWindowSize)
    // A row at a time: a row takes the C library's vector copy, the whole frame its
    // repeated-string instruction, which instruction counters count once per byte.
    for (int y = 0; y < kScreenHeight; ++y)
      std::memcpy(gLastFrame.data() + static_cast<size_t>(y) * kScreenWidth, pixels + y * kFramePitch, kFramePitch);
  else
    std::fill(gLastFrame.begin(), gLastFrame.end(), 0);
  if (counted) Dump(frame);
  EnsureDisplay();
  if (WindowUsable()) {
    Draw(gLastFrame.data());
    HandleEvents();
    gLastPump = RealNanos();
  }
  if (counted) EndPresentedFrame(frame);
}

void EnsureDisplay() {
  if (gWindow != Window::Untried) return;
  const NoWindow why = OpenWindow();
  if (why.cause.empty()) return;
  std::fprintf(stderr,
               "host console: no window (%s): %s to play in a window, or run headless with "
               "MEADOW_VIDEO=headless and an input script (MEADOW_INPUT) or a frame count (MEADOW_FRAMES)\n",
               why.cause.c_str(), why.remedy);
  // Nothing has started that needs an orderly end.
  std::fflush(nullptr);
  _exit(1);
}

bool WindowSeen() { return gWindow == Window::Open && gSeen; }

void PumpEvents() {
  if (!WindowUsable()) return;
  uint64_t now = RealNanos();
  if (now - gLastPump < 2000000) return;  // at most every 2 ms
  gLastPump = now;
  HandleEvents();
}

void ResetDisplay() {
  gPresented = 0;
  gLastPhysical = 0;
  std::fill(gLastFrame.begin(), gLastFrame.end(), 0);
  gClosing = false;
  gCloseAsked.store(false);
  gDumpDirReady = false;
  gMouseDown = false;
  if (GetSettings().video == Settings::Video::Headless) CloseWindow();
  if (gWindow == Window::Off) gWindow = Window::Untried;
}

uint64_t PresentedFrameCount() { return gPresented; }
uint32_t LastPresentedPhysical() { return gLastPhysical; }
const std::vector<uint16_t>& LastPresentedPixels() { return gLastFrame; }

}  // namespace host::detail

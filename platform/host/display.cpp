// Presentation of frame buffers: frame count, PNG dumps, the SDL window and its events, the frame hook.
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <SDL.h>
#include <malloc.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace host::detail {
namespace {

// Window keys the presenter keeps for itself; every other key goes to the input.
constexpr SDLKey kScreenshotKey = SDLK_F12;

enum class Window { Untried, Open, Off };

uint64_t gFrames = 0;
uint32_t gLastPhysical = 0;
std::vector<uint16_t> gLastFrame(static_cast<size_t>(kScreenWidth) * kScreenHeight);
bool gExiting = false;
bool gDumpDirReady = false;

Window gWindow = Window::Untried;
SDL_Surface* gSurface = nullptr;
int gScale = 1;
bool gMouseDown = false;
uint64_t gLastPump = 0;
bool gExitHandlerSet = false;
FrameHook gFrameHook = nullptr;

uint64_t RealNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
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

void OpenWindow() {
  const Settings& s = GetSettings();
  gWindow = Window::Off;
  if (s.video == Settings::Video::Headless) return;
  if (s.video == Settings::Video::Auto && !std::getenv("DISPLAY")) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (s.video == Settings::Video::Window) std::fprintf(stderr, "host console: no window: %s\n", SDL_GetError());
    return;
  }
  gScale = s.scale;
  gSurface = SDL_SetVideoMode(kScreenWidth * gScale, kScreenHeight * gScale, 16, SDL_SWSURFACE);
  if (!gSurface) {
    std::fprintf(stderr, "host console: no window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_WM_SetCaption("Meadow Trail", "Meadow Trail");
  gWindow = Window::Open;
  if (!gExitHandlerSet) {
    std::atexit(CloseWindowAtExit);
    gExitHandlerSet = true;
  }
}

void Draw(const uint16_t* frame) {
  if (SDL_MUSTLOCK(gSurface) && SDL_LockSurface(gSurface) != 0) return;
  const SDL_PixelFormat* f = gSurface->format;
  bool direct = f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
  for (int y = 0; y < kScreenHeight * gScale; ++y) {
    const uint16_t* src = frame + static_cast<size_t>(y / gScale) * kScreenWidth;
    auto* row = static_cast<uint8_t*>(gSurface->pixels) + static_cast<size_t>(y) * gSurface->pitch;
    for (int x = 0; x < kScreenWidth * gScale; ++x) {
      uint16_t c = src[x / gScale];
      if (direct) {
        std::memcpy(row + x * 2, &c, 2);
        continue;
      }
      unsigned r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
      Uint32 v = SDL_MapRGB(gSurface->format, static_cast<Uint8>(r << 3 | r >> 2), static_cast<Uint8>(g << 2 | g >> 4),
                            static_cast<Uint8>(b << 3 | b >> 2));
      std::memcpy(row + x * f->BytesPerPixel, &v, f->BytesPerPixel);  // little-endian host
    }
  }
  if (SDL_MUSTLOCK(gSurface)) SDL_UnlockSurface(gSurface);
  SDL_UpdateRect(gSurface, 0, 0, 0, 0);
}

void Screenshot() {
  char name[64];
  std::snprintf(name, sizeof name, "/screenshot-%06" PRIu64 ".png", gFrames);
  std::string path = GetSettings().root + name;
  MakeDirectories(GetSettings().root);
  if (WritePng565(path, gLastFrame.data(), kScreenWidth, kScreenHeight)) std::fprintf(stderr, "screenshot: %s\n", path.c_str());
  else std::fprintf(stderr, "screenshot: cannot write %s\n", path.c_str());
}

void ExitOnce() {
  if (gExiting) return;
  gExiting = true;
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
          SetTouchPoint(true, e.button.x / gScale, e.button.y / gScale);
        }
        break;
      case SDL_MOUSEMOTION:
        if (gMouseDown) SetTouchPoint(true, e.motion.x / gScale, e.motion.y / gScale);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) {
          gMouseDown = false;
          SetTouchPoint(false, 0, 0);
        }
        break;
      case SDL_QUIT:
        ExitOnce();
        break;
      default:
        break;
    }
  }
}

// Heap bytes in use: the sanitizer's count when it owns the heap, else the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// For soak runs: the heap at chosen frames, so that growth over a long run shows.
void ReportHeap() {
  for (uint64_t n : GetSettings().heapFrames)
    if (n == gFrames) std::fprintf(stderr, "MEADOW_HEAP frame %" PRIu64 ": %zu bytes in use\n", gFrames, HeapInUse());
}

void Dump() {
  const Settings& s = GetSettings();
  if (s.dumpDir.empty()) return;
  if (!s.dumpFrames.empty()) {
    bool wanted = false;
    for (uint64_t n : s.dumpFrames) wanted = wanted || n == gFrames;
    if (!wanted) return;
  }
  if (!gDumpDirReady) gDumpDirReady = MakeDirectories(s.dumpDir);
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%06" PRIu64 ".png", gFrames);
  std::string path = s.dumpDir + name;
  if (!WritePng565(path, gLastFrame.data(), kScreenWidth, kScreenHeight))
    std::fprintf(stderr, "MEADOW_DUMP: cannot write %s\n", path.c_str());
}

}  // namespace

void Present(uint32_t physical, bool counted) {
  if (counted) ++gFrames;
  gLastPhysical = physical;
  uint8_t* pixels = PhysicalToHost(physical, kFrameBytes);
  if (pixels && physical >= hw::kUpperWindowPhys && physical - hw::kUpperWindowPhys < hw::kUpperWindowSize)
    // A row at a time: a row takes the C library's vector copy, the whole frame its
    // repeated-string instruction, which instruction counters count once per byte.
    for (int y = 0; y < kScreenHeight; ++y)
      std::memcpy(gLastFrame.data() + static_cast<size_t>(y) * kScreenWidth, pixels + y * kFramePitch, kFramePitch);
  else
    std::fill(gLastFrame.begin(), gLastFrame.end(), 0);
  if (counted) {
    Dump();
    ReportHeap();
  }
  if (gWindow == Window::Untried) OpenWindow();
  if (WindowUsable()) {
    Draw(gLastFrame.data());
    HandleEvents();
    gLastPump = RealNanos();
  }
  if (!counted) return;
  if (gFrameHook != nullptr) gFrameHook(gFrames);
  uint64_t last = GetSettings().exitAfterFrames;
  if (last != 0 && gFrames >= last) ExitOnce();
}

void PumpEvents() {
  if (!WindowUsable()) return;
  uint64_t now = RealNanos();
  if (now - gLastPump < 2000000) return;  // at most every 2 ms
  gLastPump = now;
  HandleEvents();
}

void ResetDisplay() {
  gFrames = 0;
  gLastPhysical = 0;
  std::fill(gLastFrame.begin(), gLastFrame.end(), 0);
  gExiting = false;
  gDumpDirReady = false;
  gMouseDown = false;
  if (GetSettings().video == Settings::Video::Headless) CloseWindow();
  if (gWindow == Window::Off) gWindow = Window::Untried;
}

void SetFrameHook(FrameHook hook) { gFrameHook = hook; }

uint64_t PresentedFrameCount() { return gFrames; }
uint32_t LastPresentedPhysical() { return gLastPhysical; }
const std::vector<uint16_t>& LastPresentedPixels() { return gLastFrame; }

}  // namespace host::detail

// Presentation of frame buffers: frame count, PNG dumps, the SDL window and its keyboard and mouse.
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

// GPIO word bits.
constexpr uint32_t kStart = 1u << 8, kSelect = 1u << 9, kL = 1u << 10, kR = 1u << 11;
constexpr uint32_t kA = 1u << 12, kB = 1u << 13, kX = 1u << 14, kY = 1u << 15;
constexpr uint32_t kVolUp = 1u << 16, kVolDown = 1u << 17, kClick = 1u << 18;

// Keyboard layout of the window. The buttons follow the keys that the runtime's
// own key emulation reports for them, so a key pressed here reads back as itself:
//   arrows (two at once for diagonals), keypad 1-9: stick
//   Enter: START    Tab, Backspace: SELECT    Left Shift: L    Right Shift: R
//   Z, A: A         X, D: B                   S, Left Ctrl: X  W, Caps Lock: Y
//   Page Up, +: VOLUP    Page Down, -: VOLDOWN    Escape: VOLUP and VOLDOWN (the quit pair)
//   Space: CLICK    F12: screenshot    left mouse button: touch screen
struct KeyBinding {
  SDLKey key;
  uint32_t bits;
};
const KeyBinding kKeyBindings[] = {
    {SDLK_RETURN, kStart},   {SDLK_KP_ENTER, kStart},   {SDLK_TAB, kSelect},       {SDLK_BACKSPACE, kSelect},
    {SDLK_LSHIFT, kL},       {SDLK_RSHIFT, kR},         {SDLK_z, kA},              {SDLK_a, kA},
    {SDLK_x, kB},            {SDLK_d, kB},              {SDLK_s, kX},              {SDLK_LCTRL, kX},
    {SDLK_w, kY},            {SDLK_CAPSLOCK, kY},       {SDLK_PAGEUP, kVolUp},     {SDLK_KP_PLUS, kVolUp},
    {SDLK_EQUALS, kVolUp},   {SDLK_PAGEDOWN, kVolDown}, {SDLK_KP_MINUS, kVolDown}, {SDLK_MINUS, kVolDown},
    {SDLK_ESCAPE, kVolUp | kVolDown}, {SDLK_SPACE, kClick},
};
// Keypad keys give one stick direction each (bit number).
const KeyBinding kKeypadStick[] = {
    {SDLK_KP8, 0}, {SDLK_KP7, 1}, {SDLK_KP4, 2}, {SDLK_KP1, 3},
    {SDLK_KP2, 4}, {SDLK_KP3, 5}, {SDLK_KP6, 6}, {SDLK_KP9, 7},
};

enum class Window { Untried, Open, Off };

uint64_t gFrames = 0;
uint32_t gLastPhysical = 0;
std::vector<uint16_t> gLastFrame(static_cast<size_t>(kScreenWidth) * kScreenHeight);
bool gExiting = false;
bool gDumpDirReady = false;

Window gWindow = Window::Untried;
SDL_Surface* gSurface = nullptr;
int gScale = 1;
bool gHeld[SDLK_LAST] = {};
bool gMouseDown = false;
uint64_t gLastPump = 0;
bool gExitHandlerSet = false;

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

void UpdateButtonsFromKeys() {
  uint32_t word = 0;
  for (const KeyBinding& k : kKeyBindings)
    if (gHeld[k.key]) word |= k.bits;
  for (const KeyBinding& k : kKeypadStick)
    if (gHeld[k.key]) word |= 1u << k.bits;
  int dx = (gHeld[SDLK_RIGHT] ? 1 : 0) - (gHeld[SDLK_LEFT] ? 1 : 0);
  int dy = (gHeld[SDLK_DOWN] ? 1 : 0) - (gHeld[SDLK_UP] ? 1 : 0);
  // One bit per direction, counter-clockwise from up, indexed by (dy + 1) * 3 + dx + 1.
  static const int kDirection[9] = {1, 0, 7, 2, -1, 6, 3, 4, 5};
  int bit = kDirection[(dy + 1) * 3 + dx + 1];
  if (bit >= 0) word |= 1u << bit;
  SetButtonWord(word);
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
        if (e.key.keysym.sym == SDLK_F12) {
          if (e.type == SDL_KEYDOWN) Screenshot();
        } else if (e.key.keysym.sym > 0 && e.key.keysym.sym < SDLK_LAST) {
          gHeld[e.key.keysym.sym] = e.type == SDL_KEYDOWN;
          UpdateButtonsFromKeys();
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
    std::memcpy(gLastFrame.data(), pixels, kFrameBytes);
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
  ApplyInputScript(gFrames);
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
  std::memset(gHeld, 0, sizeof gHeld);
  gMouseDown = false;
  if (GetSettings().video == Settings::Video::Headless) CloseWindow();
  if (gWindow == Window::Off) gWindow = Window::Untried;
}

uint64_t PresentedFrameCount() { return gFrames; }
uint32_t LastPresentedPhysical() { return gLastPhysical; }
const std::vector<uint16_t>& LastPresentedPixels() { return gLastFrame; }

}  // namespace host::detail

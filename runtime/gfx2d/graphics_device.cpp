// The 2D graphics device: slots, screen set-up, viewport and the frame limiter.
#include "runtime/gfx2d/graphics_device.h"

#include <algorithm>
#include <cstring>
#include <sys/time.h>

#include "gl/sgl.h"
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/screen_device.h"

OpenGLArcwell* gGraphicsDevice = nullptr;

namespace {
constexpr double kFallbackFrameTime = 2.0;
// ShowScreen writes this byte over width * 2 bytes of each row of the second buffer.
constexpr uint8_t kDepthClearByte = 0xFF;

// Polls the device time until it passes `time`; returns the last time read. Out of line, so that
// instruction counts can leave out the polls in which the processor only waits.
[[gnu::noinline]] double WaitForFrameTime(const OpenGLArcwell& device, double time) {
  double now;
  // Runs until a reading is strictly past `time`; when that moment has already gone by, a single
  // reading is made and returned.
  do {
    now = device.NowMs();
  } while (time >= now);
  return now;
}
}  // namespace

OpenGLArcwell::OpenGLArcwell()
    : spriteInfo(nullptr),
      blendFactor(0.0f),
      screenTargets{},
      currentTarget(-1),
      screenWidth(0),
      screenHeight(0),
      modeA(0),
      modeB(0),
      fullScreen(0),
      viewportX(0),
      viewportY(0),
      viewportW(0),
      viewportH(0),
      spriteColourKey(kDefaultSpriteKey),
      fontColourKey(0),
      screenSet(0),
      nextFrameTime(0.0),
      frameTime(0.0),
      clockBaseSeconds(0),
      clockBaseMicros(0) {
  // The records start zeroed; FreeSprite then marks each slot empty with texture size -1 and, as
  // screenSet is still 0, leaves the handles at the zero given here.
  spriteInfo = new SpriteInfo[kSpriteSlots]();
  for (int n = 0; n < kSpriteSlots; ++n) FreeSprite(n);
  for (SpriteSurface& background : backgrounds) background.Free();
}

OpenGLArcwell::~OpenGLArcwell() {
  // Left first, while the sprites still exist: an off-screen screen keeps its pixels in a sprite
  // slot.
  LeaveScreen();
  FreeAllSprites();
  delete[] spriteInfo;
  spriteInfo = nullptr;
  // The members then go in reverse order: fonts 31..0, backgrounds, sprites.
}

int OpenGLArcwell::SetScreen(int width, int height, int modeAValue, int framesPerSecond, int modeBValue) {
  // Order matters: the frame time is set before nextFrameTime starts the schedule, gScreen.Init
  // fills the buffers and size before SglReset and SetViewport read them, and screenSet goes to 1
  // last.
  SetFrameRate(framesPerSecond);
  modeB = modeBValue;
  modeA = modeAValue;
  screenHeight = height;
  screenWidth = width;
  fullScreen = 0;
  gScreen.Init(0, width, height, 0);
  SglReset(gScreen.backBuffer, gScreen.secondBuffer, gScreen.width, gScreen.height);
  nextFrameTime = NowMs();
  SetViewport(0, 0, 0, 0);
  screenSet = 1;
  return 1;
}

double OpenGLArcwell::ShowScreen() {
  LeaveScreen();
  gScreen.Flip();
  SglSetTargetBuffers(gScreen.backBuffer, gScreen.secondBuffer);
  // A background loaded into slot 0 has a non-zero height.
  if (backgrounds[0].height != 0) backgrounds[0].Present();
  else gScreen.Clear();
  // Without upper memory for it there is no depth buffer to reset.
  // Row by row: the same bytes, through the C library's vector loop rather than its
  // string instruction.
  if (gScreen.secondBuffer != nullptr)
    for (int y = 0; y < gScreen.height; ++y)
      std::memset(gScreen.secondBuffer + static_cast<size_t>(y) * gScreen.width, kDepthClearByte,
                  static_cast<size_t>(gScreen.width) * 2);

  const double start = NowMs();
  const double now = WaitForFrameTime(*this, nextFrameTime);
  // Stay on whole frame times; slots already missed are skipped, not caught up.
  nextFrameTime += frameTime;
  // With frameTime 0, as the constructor leaves it before any SetFrameRate, the loop below would
  // never end.
  if (frameTime > 0.0) {
    while (now > nextFrameTime) nextFrameTime += frameTime;
  }
  return now - start + 1.0;
}

void OpenGLArcwell::SetFrameRate(int framesPerSecond) {
  frameTime = framesPerSecond > 0 ? 1000.0 / framesPerSecond : kFallbackFrameTime;
}

double OpenGLArcwell::NowMs() const {
  timeval now{};
  hw::GetTimeOfDay(&now);
  // Each part is narrowed on its own and may be negative: a base of 10 s 900000 us and a reading
  // of 12 s 100000 us give 2 * 1000 + -800000 / 1000 = 1200 ms.
  const auto seconds = static_cast<int32_t>(static_cast<int64_t>(now.tv_sec) - clockBaseSeconds);
  const auto micros = static_cast<int32_t>(static_cast<int64_t>(now.tv_usec) - clockBaseMicros);
  return seconds * 1000.0 + micros / 1000.0;
}

void OpenGLArcwell::ResetClock() {
  timeval now{};
  hw::GetTimeOfDay(&now);
  clockBaseSeconds = static_cast<int32_t>(now.tv_sec);
  clockBaseMicros = static_cast<int32_t>(now.tv_usec);
}

void OpenGLArcwell::SetViewport(int x, int y, int w, int h) {
  const bool fullScreenView = !(w > 0 && h > 0);
  if (fullScreenView) {
    w = gScreen.width;
    h = gScreen.height;
  }
  viewportX = x;
  viewportY = y;
  viewportW = w;
  viewportH = h;

  if (fullScreenView) {
    gScreen.originX = 0;
    gScreen.originY = 0;
    gScreen.clipWidth = gScreen.width;
    gScreen.clipHeight = gScreen.height;
  } else {
    // A negative corner puts the origin at 0 but keeps w; the trim below then cuts the clip to the
    // screen, so on a 320-wide screen x = 300, w = 50 leaves a clip width of 20.
    gScreen.originX = std::max(x, 0);
    gScreen.originY = std::max(y, 0);
    gScreen.clipWidth = w;
    gScreen.clipHeight = h;
  }
  // Summed in 64 bits so that a huge w cannot overflow the comparison.
  if (static_cast<int64_t>(gScreen.originX) + gScreen.clipWidth > gScreen.width)
    gScreen.clipWidth = gScreen.width - gScreen.originX;
  if (static_cast<int64_t>(gScreen.originY) + gScreen.clipHeight > gScreen.height)
    gScreen.clipHeight = gScreen.height - gScreen.originY;

  SglCullFace(kSglFront);
  SglLoadIdentity();
  SglSetDepthTest(0);
  SglViewport(x, y, w, h);
  // Top 0 and bottom h make y grow downward, as the 2D pixel coordinates do.
  SglOrtho(0, w, h, 0, -1.0f, 1.0f);
}

void OpenGLArcwell::SetScreenSize(int w, int h) {
  screenWidth = w;
  screenHeight = h;
  SetViewport(0, 0, 0, 0);
}

void OpenGLArcwell::SetColourKey(uint32_t colour) {
  spriteColourKey = colour;
  fontColourKey = colour;
}

void OpenGLArcwell::FreeSprite(int n) {
  if (!IsSpriteSlot(n)) return;
  SpriteInfo& info = spriteInfo[n];
  if (screenSet == 1) {
    info.textureHandleA = 0;
    info.textureHandleB = 0;
  }
  info.textureWidth = info.textureHeight = -1;
  info.imageWidth = info.imageHeight = 0;
  sprites[n].Free();
}

void OpenGLArcwell::FreeAllSprites() {
  for (int n = 0; n < kSpriteSlots; ++n) FreeSprite(n);
  for (SpriteSurface& background : backgrounds) background.Free();
}

void OpenGLArcwell::GetSpriteSize(int n, int& width, int& height) const {
  if (!IsSpriteSlot(n)) {
    width = height = 0;
    return;
  }
  width = sprites[n].width;
  height = sprites[n].height;
}

void OpenGLArcwell::FreeBackground(int n) {
  if (IsBackground(n)) backgrounds[n].Free();
}

void OpenGLArcwell::DrawBackground(int n) {
  if (!IsBackground(n)) return;
  const SpriteSurface& background = backgrounds[n];
  background.Blit(0, 0, 0, 0, background.width, background.height);
}

void OpenGLArcwell::GrabBackground(int n) {
  if (!IsBackground(n)) return;
  // Grabs screenWidth x screenHeight, the size given to SetScreen or SetScreenSize.
  backgrounds[n].GrabRect(0, 0, screenWidth, screenHeight, spriteColourKey);
}

int OpenGLArcwell::SetFullScreenFlag() {
  fullScreen = 1;
  return 1;
}

int OpenGLArcwell::ClearFullScreenFlag() {
  fullScreen = 0;
  return 1;
}

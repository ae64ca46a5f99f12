// The 2D command wrappers over gGraphicsDevice and the screen device.
#include "runtime/gfx2d/graphics_commands.h"

#include <algorithm>
#include <cmath>

#include "platform/gp2x/screen_device.h"
#include "runtime/core/convert.h"
#include "runtime/gfx2d/graphics_device.h"

double gFrameTimeMs = 0.0;
double gPrevFrameTimeMs = 0.0;
double gStartTimeMs = 0.0;

namespace {

// The strongest alpha either way: the ends of the -1..1 range scaled by 255.
constexpr int kMostAlpha = 255;

// Every wrapper narrows its numbers through these three, so all commands convert a BASIC number
// the same way.
int Int(double v) { return ToInt32Sat(v); }
float Float(double v) { return static_cast<float>(v); }
uint32_t Colour(double v) { return ToUint32Sat(v); }

}  // namespace

void ClearBackground() {
  gGraphicsDevice->FreeBackground(0);
  gScreen.Clear();
}

void SetAlphaMode(double value) {
  const float f = Float(value);
  // Only an exact single-precision zero selects opaque stores; a double too small for a float,
  // such as 1e-50, also lands here.
  if (f == 0.0f) {
    gScreen.SetAlpha(0);
    gGraphicsDevice->blendFactor = 1.0f;
    return;
  }
  // Clamped before the screen device narrows it to 16 bits, so large values cannot wrap.
  int alpha = std::clamp(ToInt32Sat(f * 255.0f), -kMostAlpha, kMostAlpha);
  // Keeps a small non-zero value from turning into opaque mode: 0.001 gives 0.255, which becomes 0
  // as an int and is raised to 1; -0.001 likewise becomes -1.
  alpha = f < 0.0f ? std::min(alpha, -1) : std::max(alpha, 1);
  gScreen.SetAlpha(alpha);
  // The polygon alpha takes the strength without its sign and at most 1, so 3.0 and -3.0 give
  // alpha 255 and -255 and both give factor 1.
  gGraphicsDevice->blendFactor = std::fmin(std::fabs(f), 1.0f);
}

void DrawSprite(double n, double x, double y) { gGraphicsDevice->DrawSprite(Int(n), Float(x), Float(y)); }

void StretchSprite(double n, double x, double y, double w, double h) {
  gGraphicsDevice->StretchSprite(Int(n), Float(x), Float(y), Float(w), Float(h));
}

void ZoomSprite(double n, double x, double y, double zoomX, double zoomY) {
  const int slot = Int(n);
  // Out-of-table slots return here, since the sprite record is read directly below.
  if (!OpenGLArcwell::IsSpriteSlot(slot)) return;
  const SpriteInfo& info = gGraphicsDevice->spriteInfo[slot];
  // An empty slot has image size 0, so the stretch gets a 0 x 0 area.
  const double w = info.imageWidth * zoomX, h = info.imageHeight * zoomY;
  // Moves the corner so the centre stays put: a 32-pixel-wide image at x = 10 with zoomX 2 gives w
  // = 64 and left = (64 - 32) * -0.5 + 10 = -6, so the centre is 26 in both.
  const double left = (w - info.imageWidth) * -0.5 + x;
  const double top = (h - info.imageHeight) * -0.5 + y;
  gGraphicsDevice->StretchSprite(slot, Float(left), Float(top), Float(w), Float(h));
}

void DrawSpriteRotated(double n, double x, double y, double angle) {
  gGraphicsDevice->DrawSpriteRotoZoom(Int(n), Float(x), Float(y), Float(angle), 1.0f);
}

void DrawSpriteRotoZoom(double n, double x, double y, double angle, double zoom) {
  gGraphicsDevice->DrawSpriteRotoZoom(Int(n), Float(x), Float(y), Float(angle), Float(zoom));
}

void DrawAnimFrame(double n, double frame, double x, double y) {
  gGraphicsDevice->DrawAnimFrame(Int(n), Int(frame), Float(x), Float(y));
}

void DrawAnimFrameRotoZoom(double n, double frame, double x, double y, double angle, double zoom) {
  gGraphicsDevice->DrawAnimFrameRotoZoom(Int(n), Int(frame), Float(x), Float(y), Float(angle), Float(zoom));
}

void DrawAnimFrameScaled(double n, double frame, double x, double y, double w, double h) {
  gGraphicsDevice->DrawAnimFrameScaled(Int(n), Int(frame), Float(x), Float(y), Float(w), Float(h));
}

// The command takes each sprite with its position; the device takes both sprites first.
double SpritesCollide(double s1, double x1, double y1, double s2, double x2, double y2) {
  return gGraphicsDevice->SpritesCollide(Int(s1), Int(s2), Int(x1), Int(y1), Int(x2), Int(y2)) ? 1.0 : 0.0;
}

double AnimFramesCollide(double s1, double f1, double x1, double y1, double s2, double f2, double x2, double y2) {
  return gGraphicsDevice->SpritesCollideAnim(Int(s1), Int(f1), Int(x1), Int(y1), Int(s2), Int(f2), Int(x2),
                                             Int(y2))
             ? 1.0
             : 0.0;
}

// The device's int answer is returned as a BASIC number.
double GrabSprite(double n, double x, double y, double w, double h) {
  return gGraphicsDevice->GrabSprite(Int(n), Int(x), Int(y), Int(w), Int(h));
}

void GrabBackground() { gGraphicsDevice->GrabBackground(0); }

void GetSpriteSize(double n, double& width, double& height) {
  const int slot = Int(n);
  int w = 0, h = 0;
  // Out-of-table numbers never reach the device, and the outputs then read 0 x 0.
  if (OpenGLArcwell::IsSpriteSlot(slot)) gGraphicsDevice->GetSpriteSize(slot, w, h);
  width = w;
  height = h;
}

int GetSpriteTextureHandle(int n) {
  // Out-of-table numbers answer 0 instead of indexing the record.
  if (!OpenGLArcwell::IsSpriteSlot(n)) return 0;
  return static_cast<int>(gGraphicsDevice->spriteInfo[n].textureHandleA);
}

void GetScreenSize(double& width, double& height) {
  width = gGraphicsDevice->screenWidth;
  height = gGraphicsDevice->screenHeight;
}

void DrawLine(double x1, double y1, double x2, double y2, double colour) {
  gGraphicsDevice->DrawLine(Float(x1), Float(y1), Float(x2), Float(y2), Colour(colour));
}

void SetPixel(double x, double y, double colour) {
  gGraphicsDevice->SetPixel(Float(x), Float(y), Colour(colour));
}

void DrawRect(double x, double y, double w, double h, double colour) {
  gGraphicsDevice->DrawRect(Float(x), Float(y), Float(w), Float(h), Colour(colour));
}

double GetPixel(double x, double y) { return gGraphicsDevice->GetPixel(Int(x), Int(y)); }

void SetViewport(double x, double y, double w, double h) {
  gGraphicsDevice->SetViewport(Int(x), Int(y), Int(w), Int(h));
}

void CreateScreen(double n, double slot, double w, double h) {
  gGraphicsDevice->CreateScreen(Int(n), Int(slot), Int(w), Int(h));
}

// The test is on the number itself: -0.5 leaves, 0.5 uses screen 0.
void UseScreen(double n) {
  if (n < 0) gGraphicsDevice->LeaveScreen();
  else gGraphicsDevice->UseScreen(Int(n));
}

void StartPolygon(double n) { gGraphicsDevice->StartPolygon(Int(n)); }

void AddPolygonVertex(double x, double y, double u, double v, double colour) {
  gGraphicsDevice->AddPolygonVertex(Int(x), Int(y), Float(u), Float(v), Colour(colour));
}

void EndPolygon() { gGraphicsDevice->EndPolygon(); }

void SetFrameRate(double framesPerSecond) { gGraphicsDevice->SetFrameRate(Int(framesPerSecond)); }

double IsFullScreen() { return gGraphicsDevice->fullScreen ? 1.0 : 0.0; }

double GetFrameTime() {
  const double elapsed = gFrameTimeMs - gPrevFrameTimeMs;
  return elapsed > 0.0 ? elapsed : 1.0;
}

double GetRunningTimeMs() { return gGraphicsDevice->NowMs() - gStartTimeMs; }

// Any non-zero number, a fraction such as 0.5 included, sets the flag.
void SetDrawingFlag(double value) { gGraphicsDevice->SetDrawingFlag(value != 0); }

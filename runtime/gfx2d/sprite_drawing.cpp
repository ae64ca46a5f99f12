// Sprite and shape drawing of the 2D device: sprites, animation frames, pixels, lines, rectangles, collisions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/gp2x/screen_device.h"
#include "runtime/core/convert.h"
#include "runtime/gfx2d/graphics_device.h"

namespace {

// Device coordinates are floats truncated toward zero; beyond int they saturate.
int Pixel(float v) { return ToInt32Sat(v); }

int Saturate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// No surface is wider or higher than the upper window has pixels (2^24), so two that lie
// this far apart cannot touch.
constexpr int64_t kFarApart = int64_t{1} << 25;

// A rectangle of a surface's pixels.
struct PartRect {
  int x, y, w, h;
};

// Frame f of an animation strip, or false when none can be drawn: no frame size, a picture
// narrower than one frame (a freed slot keeps its frame size but has width 0), a negative
// frame number or one past the picture's last row. A frame at the picture's edge is cut
// by the surface. Inlined: a map draws hundreds of frames a picture.
[[gnu::always_inline]] inline bool FindFrame(const SpriteInfo& info, const SpriteSurface& surface, int f, PartRect& frame) {
  const int fw = info.frameWidth, fh = info.frameHeight;
  if (fw <= 0 || fh <= 0 || f < 0) return false;
  const int cols = info.imageWidth / fw;
  if (cols <= 0) return false;
  const int64_t x = static_cast<int64_t>(f % cols) * fw;
  const int64_t y = static_cast<int64_t>(f / cols) * fh;
  if (x >= surface.width || y >= surface.height) return false;
  frame = {static_cast<int>(x), static_cast<int>(y), fw, fh};
  return true;
}

// The part of a sprite that collides: its frame when it has a frame width, else its whole
// image; cut to the surface so that the pixel test never reads past it. False when
// nothing of it is left.
bool CollisionPart(const SpriteInfo& info, const SpriteSurface& surface, int f, PartRect& part) {
  if (info.frameWidth != 0) {
    if (!FindFrame(info, surface, f, part)) return false;
  } else {
    part = {0, 0, info.imageWidth, info.imageHeight};
  }
  part.w = std::min(part.w, surface.width - part.x);
  part.h = std::min(part.h, surface.height - part.y);
  return part.w > 0 && part.h > 0 && surface.pixels != nullptr;
}

}  // namespace

void OpenGLArcwell::DrawSprite(int n, float x, float y) {
  if (!IsSpriteSlot(n)) return;
  const SpriteSurface& sprite = sprites[n];
  sprite.Blit(Pixel(x), Pixel(y), 0, 0, sprite.width, sprite.height);
}

void OpenGLArcwell::StretchSprite(int n, float x, float y, float w, float h) {
  if (!IsSpriteSlot(n)) return;
  sprites[n].StretchBlit(Pixel(x), Pixel(y), Pixel(x + w), Pixel(y + h));
}

void OpenGLArcwell::DrawAnimFrame(int n, int f, float x, float y) {
  if (!IsSpriteSlot(n)) return;
  PartRect frame;
  if (!FindFrame(spriteInfo[n], sprites[n], f, frame)) return;
  sprites[n].Blit(Pixel(x), Pixel(y), frame.x, frame.y, frame.x + frame.w, frame.y + frame.h);
}

void OpenGLArcwell::SetAnimFrameSize(int n, int frameWidth, int frameHeight) {
  if (!IsSpriteSlot(n)) return;
  spriteInfo[n].frameWidth = static_cast<int16_t>(frameWidth);
  spriteInfo[n].frameHeight = static_cast<int16_t>(frameHeight);
}

void OpenGLArcwell::DrawSpriteRotoZoom(int n, float x, float y, float angle, float zoom) {
  if (!IsSpriteSlot(n)) return;
  const SpriteSurface& sprite = sprites[n];
  SpriteSurface turned;
  sprite.RotateInto(angle, turned);
  if (turned.pixels == nullptr) return;
  const int tw = turned.width, th = turned.height;
  const int w = sprite.width, h = sprite.height;
  if (zoom == 1.0f) {
    const int left = Saturate(static_cast<int64_t>(Pixel(x)) - (tw - w) / 2);
    const int top = Saturate(static_cast<int64_t>(Pixel(y)) - (th - h) / 2);
    turned.Blit(left, top, 0, 0, tw, th);
    return;
  }
  const float zw = std::fabs(zoom * static_cast<float>(tw));
  const float zh = std::fabs(zoom * static_cast<float>(th));
  const int left = Pixel((zw - static_cast<float>(w)) * -0.5f + x);
  const int top = Pixel((zh - static_cast<float>(h)) * -0.5f + y);
  turned.StretchBlit(left, top, Saturate(static_cast<int64_t>(left) + Pixel(zw)),
                     Saturate(static_cast<int64_t>(top) + Pixel(zh)));
}

void OpenGLArcwell::SetPixel(float x, float y, uint32_t colour) {
  const int64_t px = static_cast<int64_t>(Pixel(x)) + gScreen.originX;
  const int64_t py = static_cast<int64_t>(Pixel(y)) + gScreen.originY;
  if (px < 0 || px >= gScreen.width || py < 0 || py >= gScreen.height) return;
  gScreen.WritePixel(gScreen.backBuffer + py * gScreen.width + px, Rgb565FromColour(colour));
}

uint32_t OpenGLArcwell::GetPixel(int x, int y) const {
  const Rgb888 c = ExpandRgb565(gScreen.PeekPixel(x, y));  // 0 outside the screen
  return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16;
}

void OpenGLArcwell::DrawLine(float x1, float y1, float x2, float y2, uint32_t colour) {
  gScreen.DrawLine(Pixel(x1), Pixel(y1), Pixel(x2), Pixel(y2), Rgb565FromColour(colour));
}

void OpenGLArcwell::DrawRect(float x, float y, float w, float h, uint32_t colour) {
  if (w < 0) {
    x += w + 1;
    w = -w;
  }
  if (h < 0) {
    y += h + 1;
    h = -h;
  }
  gScreen.FillRect(Pixel(x), Pixel(y), Pixel(w), Pixel(h), Rgb565FromColour(colour));
}

// Both tests move the first sprite to (0, 0): overlap does not depend on where the pair
// lies, and positions near the ends of int cannot overflow the rectangle sums.
int OpenGLArcwell::SpritesCollide(int s1, int s2, int x1, int y1, int x2, int y2) const {
  if (!IsSpriteSlot(s1) || !IsSpriteSlot(s2)) return 0;
  const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
  if (std::llabs(dx) >= kFarApart || std::llabs(dy) >= kFarApart) return 0;
  return sprites[s1].Collides(0, 0, sprites[s2], static_cast<int>(dx), static_cast<int>(dy));
}

int OpenGLArcwell::SpritesCollideAnim(int s1, int f1, int x1, int y1, int s2, int f2, int x2, int y2) const {
  if (!IsSpriteSlot(s1) || !IsSpriteSlot(s2)) return 0;
  PartRect a, b;
  if (!CollisionPart(spriteInfo[s1], sprites[s1], f1, a) || !CollisionPart(spriteInfo[s2], sprites[s2], f2, b))
    return 0;
  const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
  if (std::llabs(dx) >= kFarApart || std::llabs(dy) >= kFarApart) return 0;
  return sprites[s1].CollidesPart(0, 0, a.x, a.y, a.w, a.h, sprites[s2], static_cast<int>(dx), static_cast<int>(dy),
                                  b.x, b.y, b.w, b.h);
}

int OpenGLArcwell::GrabSprite(int n, int x, int y, int w, int h) {
  if (!IsSpriteSlot(n)) return 0;
  // An empty rectangle empties the slot without asking upper memory for 0 bytes.
  if (w == 0 || h == 0) sprites[n].Free();
  else
    sprites[n].GrabRect(x, y, Saturate(static_cast<int64_t>(x) + w), Saturate(static_cast<int64_t>(y) + h),
                        spriteColourKey);
  SpriteInfo& info = spriteInfo[n];
  info.textureWidth = info.imageWidth = static_cast<int16_t>(w);
  info.textureHeight = info.imageHeight = static_cast<int16_t>(h);
  return 1;
}

// The 2D device's drawing through the GL front end: rotated, zoomed or scaled animation
// frames and textured, coloured polygons, all as triangle fans.
#include <cmath>

#include "gl/sgl.h"
#include "runtime/core/growable_array.h"
#include "runtime/gfx2d/graphics_device.h"

int gBoundSprite = -1;

namespace {

// A polygon vertex as the front end reads it: position, texture position, colour; the
// alpha is kept for the record and not drawn.
struct PolygonVertex {
  float x, y;
  float s, t;
  float r, g, b, a;
};
static_assert(sizeof(PolygonVertex) == 8 * sizeof(float), "read by the front end as eight floats a vertex");

GrowableArray<PolygonVertex> gPolygonBuffer{128, 512};

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kFloatsPerCorner = 4;  // x, y, u, v

// Texture rectangle of frame f: texture positions run left to right and bottom to top.
struct FrameTexture {
  int fw, fh;
  float uLeft, uRight, vBottom, vTop;
};

// False when the sprite has no frame to draw from: no frame size, or a picture narrower
// than one frame.
bool FindFrameTexture(const SpriteInfo& info, int f, FrameTexture& out) {
  const int fw = info.frameWidth, fh = info.frameHeight;
  if (fw == 0 || fh == 0) return false;
  const int cols = info.imageWidth / fw;
  if (cols <= 0) return false;
  const int row = f / cols, col = f % cols;
  const float textureWidth = info.textureWidth, textureHeight = info.textureHeight;
  const float du = static_cast<float>(fw) / textureWidth;
  out.fw = fw;
  out.fh = fh;
  out.uLeft = du * static_cast<float>(col);
  out.uRight = du + out.uLeft;
  out.vBottom = static_cast<float>(info.imageHeight - (row * fh + fh)) / textureHeight;
  out.vTop = static_cast<float>(fh) / textureHeight + out.vBottom;
  return true;
}

// Top-left, bottom-left, bottom-right, top-right, as a fan without depth or colours.
void SubmitQuad(const float corners[4 * kFloatsPerCorner]) {
  SglSubmitPrimitives(kSglTriangleFan, 4, corners, 0, 0, 1, 0, 0);
}

}  // namespace

void OpenGLArcwell::BindSpriteTexture(int n) {
  gBoundSprite = n;
  if (!IsSpriteSlot(n)) {
    SglBindTexture(nullptr, 0, 0);
    return;
  }
  const SpriteSurface& surface = sprites[n];
  SglBindTexture(surface.pixels, surface.width, surface.height);
  SglSetColourKey(surface.colourKey, surface.keyed);
}

void OpenGLArcwell::DrawAnimFrameRotoZoom(int n, int f, float x, float y, float angle, float zoom) {
  FrameTexture frame;
  if (!IsSpriteSlot(n) || !FindFrameTexture(spriteInfo[n], f, frame)) return;
  const float half = zoom * 0.5f;
  const float hw = static_cast<float>(frame.fw) * half, hh = static_cast<float>(frame.fh) * half;
  const float cx = static_cast<float>(frame.fw / 2) + x, cy = static_cast<float>(frame.fh / 2) + y;
  const float a = angle * kDegreesToRadians;
  const float s = std::sin(a), c = std::cos(a);
  BindSpriteTexture(n);
  const float corners[4 * kFloatsPerCorner] = {
      std::ceil(cx - hw * c - hh * s), std::ceil(cy - hh * c + hw * s), frame.uLeft,  frame.vTop,
      std::ceil(cx - hw * c + hh * s), std::ceil(cy + hh * c + hw * s), frame.uLeft,  frame.vBottom,
      std::ceil(cx + hw * c + hh * s), std::ceil(cy + hh * c - hw * s), frame.uRight, frame.vBottom,
      std::ceil(cx + hw * c - hh * s), std::ceil(cy - hh * c - hw * s), frame.uRight, frame.vTop,
  };
  SubmitQuad(corners);
}

void OpenGLArcwell::DrawAnimFrameScaled(int n, int f, float x, float y, float w, float h) {
  FrameTexture frame;
  if (!IsSpriteSlot(n) || !FindFrameTexture(spriteInfo[n], f, frame)) return;
  // The right and bottom edges reach a tenth past the last pixel, so that it is covered.
  const float x0 = std::ceil(x), y0 = std::ceil(y);
  const float x1 = x0 + std::ceil(w) + 0.1f, y1 = y0 + std::ceil(h) + 0.1f;
  BindSpriteTexture(n);
  const float corners[4 * kFloatsPerCorner] = {
      x0, y0, frame.uLeft,  frame.vTop,    x0, y1, frame.uLeft,  frame.vBottom,
      x1, y1, frame.uRight, frame.vBottom, x1, y0, frame.uRight, frame.vTop,
  };
  SubmitQuad(corners);
}

void OpenGLArcwell::StartPolygon(int n) {
  BindSpriteTexture(n);
  if (gPolygonBuffer.Capacity() <= 8) gPolygonBuffer.Reserve(8);
  gPolygonBuffer.Clear();
}

void OpenGLArcwell::AddPolygonVertex(int x, int y, float u, float v, uint32_t colour) {
  PolygonVertex p{};
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  if (IsSpriteSlot(gBoundSprite)) {
    const SpriteInfo& info = spriteInfo[gBoundSprite];
    p.s = u / static_cast<float>(info.textureWidth);
    p.t = (static_cast<float>(info.imageHeight) - v) / static_cast<float>(info.textureHeight);
  }
  p.r = static_cast<float>(colour & 0xFF) / 255.0f;
  p.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  p.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
  p.a = colour == spriteColourKey ? 0.0f : blendFactor;
  gPolygonBuffer.Append(p);
}

void OpenGLArcwell::EndPolygon() {
  SglSubmitPrimitives(kSglTriangleFan, gPolygonBuffer.Count(), reinterpret_cast<const float*>(gPolygonBuffer.Data()),
                      0, 0, IsSpriteSlot(gBoundSprite) ? 1 : 0, 1, 0);
}

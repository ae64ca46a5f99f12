// The front end's global state, its static set-up, reset, targets, texture and display lists.
#include "gl/sgl_state.h"

#include <algorithm>
#include <new>

#include "gl/sgl.h"

// Zero until the first reset: no targets, stack index 0, lighting off, no texture, no lists.
SglState gSglState;
swr::RasterizerSubdivAffine gRasterizer;
// The geometry stage is built with the rasterizer's address. gRasterizer is defined above it in
// this file, so it is constructed first.
GeometryStage gGeometryStage(&gRasterizer);

namespace {

constexpr uint16_t kDefaultTextureKey = 0xF810;

// The viewport cut to the target buffers, so that no primitive writes outside them.
void ApplyClipRect() {
  const int32_t* v = gSglState.viewport;
  // The viewport sets the rectangle first; the maxima are then only lowered to the target size. A
  // 0, 0, 800, 600 viewport on a 640 × 480 target clips at 640 and 480. With no colour buffer both
  // maxima become 0.
  gRasterizer.SetClipRect(v[0], v[1], v[2], v[3]);
  const RendererTargets& targets = gRasterizer.targets;
  const int32_t columns = targets.colourBuffer != nullptr ? std::max(targets.width, 0) : 0;
  const int32_t rows = targets.colourBuffer != nullptr ? std::max(targets.height, 0) : 0;
  gRasterizer.clipMaxX = std::min(gRasterizer.clipMaxX, columns);
  gRasterizer.clipMaxY = std::min(gRasterizer.clipMaxY, rows);
}

// The rasterizer samples its own copy of the bound texture and key.
void MirrorTexture() {
  gRasterizer.texture = RasterTexture{gSglState.texturePixels, gSglState.textureWidth, gSglState.textureHeight,
                                      gSglState.colourKey, gSglState.colourKeyEnabled};
}

// The 64-bit parameter lets SglCallLists pass first + k without wrapping before the range check.
bool IsList(int64_t list) { return list >= 0 && list < gSglState.lists.Count(); }

}  // namespace

void SglReset(uint16_t* colourBuffer, uint16_t* depthBuffer, int32_t pitch, int32_t height) {
  gSglState.colourKey = kDefaultTextureKey;
  gSglState.colourKeyEnabled = 1;
  gSglState.currentList = -1;
  gRasterizer.targets = RendererTargets{depthBuffer, colourBuffer, pitch, pitch, height};
  gSglState.depthTest = 0;
  // Every display list is destroyed. Numbers handed out earlier fail IsList until SglGenLists
  // appends again.
  gSglState.lists.Free();
  gRasterizer.perspectiveCorrect = 0;
  // The mirror and the clip rectangle are refreshed after the key and targets change, since the
  // rasterizer reads only its own copies.
  MirrorTexture();
  ApplyClipRect();
}

void SglSetTargetBuffers(uint16_t* colourBuffer, uint16_t* depthBuffer) {
  gRasterizer.targets.colourBuffer = colourBuffer;
  gRasterizer.targets.depthBuffer = depthBuffer;
  // The size is kept, but the clip is recomputed because a null colour buffer shrinks it to
  // nothing.
  ApplyClipRect();
}

void SglSetDepthTest(int32_t value) { gSglState.depthTest = value != 0 ? 1 : 0; }

void SglCullFace(int32_t face) {
  int32_t cull = GeometryStage::kCullNone;
  // Any value other than the two face constants turns culling off.
  if (face == kSglFront) cull = GeometryStage::kCullWinding2;
  else if (face == kSglBack) cull = GeometryStage::kCullWinding1;
  gGeometryStage.SetCullMode(cull);
}

void SglViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  gGeometryStage.SetViewport(x, y, w, h);
  // The viewport is stored before ApplyClipRect, which reads it from gSglState.
  gSglState.viewport[0] = x;
  gSglState.viewport[1] = y;
  gSglState.viewport[2] = w;
  gSglState.viewport[3] = h;
  ApplyClipRect();
}

void SglBindTexture(const uint16_t* pixels, int32_t width, int32_t height) {
  gSglState.texturePixels = pixels;
  // A null pointer zeroes the size, so SglTextureBound is false whatever width and height were
  // passed.
  gSglState.textureWidth = pixels != nullptr ? width : 0;
  gSglState.textureHeight = pixels != nullptr ? height : 0;
  MirrorTexture();
}

void SglSetColourKey(uint16_t key, uint8_t enabled) {
  gSglState.colourKey = key;
  gSglState.colourKeyEnabled = enabled;
  MirrorTexture();
}

int32_t SglGenLists(int32_t n) {
  const int32_t first = gSglState.lists.Count();
  if (n <= 0) return first;
  // A table that cannot be counted cannot be allocated either.
  if (n > INT32_MAX / 2 - first) throw std::bad_alloc();
  gSglState.lists.Resize(first + n);
  return first;
}

int32_t SglNewList(int32_t list) {
  // An unknown number leaves the current recording as it was and returns the number unchanged.
  if (!IsList(list)) return list;
  DisplayList& target = gSglState.lists[list];
  target.vertices.Clear();
  target.indices.Clear();
  // Submissions now go into this list instead of being drawn, until SglEndList.
  gSglState.currentList = list;
  return list;
}

int32_t SglEndList(int32_t value) {
  gSglState.currentList = -1;
  return value;
}

void SglCallLists(int32_t first, int32_t count) {
  // A count of 0 or below draws nothing; the 64-bit counter and sum keep first + k from wrapping.
  for (int64_t k = 0; k < count; ++k) {
    const int64_t list = first + k;
    if (IsList(list)) gSglState.lists[static_cast<int32_t>(list)].Draw();
  }
}

// The front end's global state, its static set-up, reset and target calls.
#include "gl/sgl_state.h"

#include "gl/sgl.h"

// Zero until the first reset: no targets, stack index 0, lighting off, no texture, no lists.
SglState gSglState;
swr::RasterizerSubdivAffine gRasterizer;
GeometryStage gGeometryStage(&gRasterizer);

namespace {
constexpr uint16_t kDefaultTextureKey = 0xF810;
}  // namespace

void SglReset(uint16_t* colourBuffer, uint16_t* depthBuffer, int32_t pitch) {
  gSglState.colourKey = kDefaultTextureKey;
  gSglState.colourKeyEnabled = 1;
  gSglState.currentList = -1;
  gRasterizer.targets = RendererTargets{depthBuffer, colourBuffer, pitch};
  gSglState.depthTest = 0;
  gSglState.lists.Free();
  gRasterizer.perspectiveCorrect = 0;
}

void SglSetTargetBuffers(uint16_t* colourBuffer, uint16_t* depthBuffer) {
  gRasterizer.targets.colourBuffer = colourBuffer;
  gRasterizer.targets.depthBuffer = depthBuffer;
}

void SglSetDepthTest(int32_t value) { gSglState.depthTest = value != 0 ? 1 : 0; }

void SglCullFace(int32_t mode) {
  int32_t cull = GeometryStage::kCullNone;
  if (mode == kSglCullBack) cull = GeometryStage::kCullWinding2;
  else if (mode == kSglCullFront) cull = GeometryStage::kCullWinding1;
  gGeometryStage.SetCullMode(cull);
}

void SglViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  gGeometryStage.SetViewport(x, y, w, h);
  gRasterizer.SetClipRect(x, y, w, h);
}

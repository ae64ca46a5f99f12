// The GL front end's global state and its two workers; the targets live in the rasterizer.
#pragma once

#include <cstdint>

#include "gl/display_list.h"
#include "gl/fixed_math.h"
#include "gl/geometry_stage.h"
#include "raster/rasterizer.h"

struct SglState {
  static constexpr int kStackDepth = 16;

  // Row-major matrices: a clip vertex is projection x (x, y, z, 1) as a column.
  Fixed16 projection[16];
  Fixed16 modelview[kStackDepth][16];
  Fixed16 combined[16];  // projection x top, computed at every list draw
  Fixed16 lightDirection[3];
  int32_t lighting;  // no call sets it: the lit variants stay unused
  int32_t depthTest;
  int32_t stackIndex;
  int32_t currentList;  // list being recorded, -1 for none
  GrowableArray<DisplayList> lists{128, 512};
  const uint16_t* texturePixels;  // RGB565 rows; null: no texture
  uint16_t colourKey;
  uint8_t colourKeyEnabled;  // 1: texels equal to the key are skipped
  int32_t textureWidth;
  int32_t textureHeight;
  // The viewport as last given: the clip rectangle is its part inside the targets.
  int32_t viewport[4];

  Fixed16* Top() { return modelview[stackIndex]; }
};

extern SglState gSglState;
extern swr::RasterizerSubdivAffine gRasterizer;
extern GeometryStage gGeometryStage;

// The depth test takes effect only while a depth buffer exists: a screen set up with
// upper memory exhausted has none, and drawing then goes on without depth.
inline bool SglDepthTestActive() { return gSglState.depthTest != 0 && gRasterizer.targets.depthBuffer != nullptr; }

inline bool SglTextureBound() {
  return gSglState.texturePixels != nullptr && gSglState.textureWidth > 0 && gSglState.textureHeight > 0;
}

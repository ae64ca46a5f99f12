// The buffers a rasterizer draws into.
#pragma once

#include <cstdint>

// Pixel (x, y) is element y * pitch + x of both buffers. The depth buffer holds unsigned
// 16-bit depths (smaller is nearer) and may be null: drawing then goes on without depth.
// `width` and `height` are the buffers' extent in pixels: the rasterizer never writes
// outside it, whatever its clip rectangle (0 x 0, the default, draws nothing).
struct RendererTargets {
  uint16_t* depthBuffer = nullptr;
  uint16_t* colourBuffer = nullptr;  // RGB565
  int32_t pitch = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The texture the textured variants sample: RGB565 rows of `width` texels, row 0 first.
// Texels equal to `colourKey` are not drawn while `colourKeyEnabled` is non-zero. Null
// pixels or a size below 1 means no texture.
struct RasterTexture {
  const uint16_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t colourKey = 0;
  uint8_t colourKeyEnabled = 0;
};

// The buffers a rasterizer draws into.
#pragma once

#include <cstdint>

// Pixel (x, y) is element y * pitch + x of both buffers. The depth buffer holds unsigned
// 16-bit depths (smaller is nearer) and may be null: drawing then goes on without depth.
struct RendererTargets {
  uint16_t* depthBuffer = nullptr;
  uint16_t* colourBuffer = nullptr;  // RGB565
  int32_t pitch = 0;
};

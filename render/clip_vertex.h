// The vertex record that the geometry stage hands to the rasterizer.
#pragma once

#include "render/fixed16.h"

// Clip-space x, y, z, w (16.16); after projection x and y are 28.4 screen pixels with
// y growing downwards, z the depth and w still the clip w. The shader variant's
// varyings fill the first slots in the order u, v, r, g, b, light.
struct ClipVertex {
  Fixed16 x;
  Fixed16 y;
  Fixed16 z;
  Fixed16 w;
  Fixed16 varyings[8];
};

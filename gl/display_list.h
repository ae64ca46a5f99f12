// Display lists: the recorded vertices and triangles of the front end.
#pragma once

#include <cstdint>

#include "gl/fixed_math.h"
#include "runtime/core/growable_array.h"

// Vertex of a display list, all 16.16; colours run from 0 to 1.0.
struct FixedVertex {
  Fixed16 x, y, z;
  Fixed16 nx, ny, nz;
  Fixed16 r, g, b;
  Fixed16 u, v;
};

struct DisplayList {
  // Draws the triangles with the shader variant that the list and the state select:
  // Tex with texture coordinates and a bound texture, Col with colours, Lit with normals
  // and lighting on, Depth with the depth test on. Each triangle is a batch of its own.
  void Draw() const;

  GrowableArray<FixedVertex> vertices{128, 512};
  GrowableArray<int32_t> indices{128, 512};  // three vertex numbers per triangle
  int32_t hasTexCoords = 0;
  int32_t hasColours = 0;
  int32_t hasNormals = 0;
};

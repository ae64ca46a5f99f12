// The vertex stage: transforms, shades and caches the vertices of a batch for the geometry
// stage. One loop per vertex key (the shader variant without Depth).
#pragma once

#include <cstdint>

#include "gl/display_list.h"
#include "gl/geometry_stage.h"
#include "raster/rasterizer.h"

// Clip position of `in` through the row-major `matrix`, and the varyings of the key's
// variant packed u, v, r, g, b, light. Light = (0.5 + 0.5 x (normal . light)) x 31.
template <swr::ShaderVariant Key>
void ShadeVertex(const FixedVertex& in, ClipVertex& out, const Fixed16 matrix[16], const Fixed16 light[3]) {
  const auto row = [&in, matrix](int r) {
    const Fixed16* m = matrix + 4 * r;
    return FixedDot4(m[0], in.x, m[1], in.y, m[2], in.z, m[3], kFixedOne);
  };
  out.x = row(0);
  out.y = row(1);
  out.z = row(2);
  out.w = row(3);
  int slot = 0;
  if constexpr ((Key & swr::kVariantTex) != 0) {
    out.varyings[slot++] = in.u;
    out.varyings[slot++] = in.v;
  }
  if constexpr ((Key & swr::kVariantCol) != 0) {
    out.varyings[slot++] = in.r;
    out.varyings[slot++] = in.g;
    out.varyings[slot++] = in.b;
  }
  if constexpr ((Key & swr::kVariantLit) != 0) {
    const Fixed16 d = FixedDot4(in.nx, light[0], in.ny, light[1], in.nz, light[2], 0, 0);
    const uint32_t half = static_cast<uint32_t>(kFixedOne / 2 + FixedMul(kFixedOne / 2, d));
    out.varyings[slot++] = static_cast<Fixed16>(half * 31u);
  }
}

// The vertex loop of a variant's key (its Depth bit is ignored).
GeometryStage::VertexLoop VertexLoopOf(swr::ShaderVariant variant);
inline void BindVertexLoop(GeometryStage& stage, swr::ShaderVariant variant) { stage.vertexLoop = VertexLoopOf(variant); }

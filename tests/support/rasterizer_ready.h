// Whether the rasterizer's routines are in: golden pictures of GL scenes need them.
#pragma once

#include "raster/rasterizer.h"

inline bool RasterizerDraws() {
  swr::RasterizerSubdivAffine probe;
  swr::BindRasterizer(probe, 0);
  return probe.triangleRoutine != nullptr;
}

// A small drawing target for rasterizer tests: buffers fenced by guard words, the object, vertices.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "raster/rasterizer.h"

namespace raster_test {

constexpr uint16_t kGuardWord = 0xA5A5;
constexpr int kGuardWords = 256;

// Colour and depth buffers of width x height with guard words on both sides, bound to a
// rasterizer whose clip rectangle is the whole canvas.
struct Canvas {
  int width;
  int height;
  std::vector<uint16_t> colourStore;
  std::vector<uint16_t> depthStore;
  swr::RasterizerSubdivAffine r;

  Canvas(int w, int h, uint16_t colour = 0, uint16_t depth = 0xFFFF)
      : width(w),
        height(h),
        colourStore(static_cast<size_t>(w) * h + 2 * kGuardWords, kGuardWord),
        depthStore(static_cast<size_t>(w) * h + 2 * kGuardWords, kGuardWord) {
    Fill(colour, depth);
    r.targets = RendererTargets{depthStore.data() + kGuardWords, colourStore.data() + kGuardWords, w, w, h};
    r.SetClipRect(0, 0, w, h);
    r.perspectiveCorrect = 0;
  }

  void Fill(uint16_t colour, uint16_t depth) {
    std::fill(colourStore.begin() + kGuardWords, colourStore.end() - kGuardWords, colour);
    std::fill(depthStore.begin() + kGuardWords, depthStore.end() - kGuardWords, depth);
  }
  uint16_t& Colour(int x, int y) { return colourStore[kGuardWords + static_cast<size_t>(y) * width + x]; }
  uint16_t& Depth(int x, int y) { return depthStore[kGuardWords + static_cast<size_t>(y) * width + x]; }
  const uint16_t* Pixels() const { return colourStore.data() + kGuardWords; }

  bool GuardsIntact() const {
    for (const auto* store : {&colourStore, &depthStore}) {
      for (int i = 0; i < kGuardWords; ++i) {
        if ((*store)[i] != kGuardWord || (*store)[store->size() - 1 - i] != kGuardWord) return false;
      }
    }
    return true;
  }

  // Number of pixels whose colour differs from `background`.
  int CountNot(uint16_t background) {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += Colour(x, y) != background;
    return n;
  }

  void Bind(swr::ShaderVariant v) { swr::BindRasterizer(r, v); }
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) { r.DrawTriangle(&a, &b, &c); }
  void Line(const ClipVertex& a, const ClipVertex& b) { r.DrawLine(&a, &b); }
  void Point(const ClipVertex& a) { r.DrawPoint(&a); }
};

// A projected vertex at x, y in 28.4 units, depth z, w 1.0, with the given varyings.
inline ClipVertex Vertex28(int32_t x, int32_t y, int32_t z = 0, std::initializer_list<int32_t> varyings = {}) {
  ClipVertex v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = 0x10000;
  int i = 0;
  for (int32_t value : varyings) v.varyings[i++] = value;
  return v;
}

// The same at whole pixel x, y (the pixel's sample point).
inline ClipVertex Pixel(int32_t x, int32_t y, int32_t z = 0, std::initializer_list<int32_t> varyings = {}) {
  return Vertex28(x * 16, y * 16, z, varyings);
}

constexpr int32_t kOne = 0x10000;

// The exact reference: pixel sample (16 px, 16 py) lies inside when every edge function is
// positive, or zero on a left edge or a top edge (y grows downwards).
inline bool Covers(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, int px, int py) {
  const int64_t sx = 16 * static_cast<int64_t>(px), sy = 16 * static_cast<int64_t>(py);
  const ClipVertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const ClipVertex& p0 = *v[i];
    const ClipVertex& p1 = *v[(i + 1) % 3];
    const int64_t dx = static_cast<int64_t>(p1.x) - p0.x, dy = static_cast<int64_t>(p1.y) - p0.y;
    const int64_t f = dy * (sx - p0.x) - dx * (sy - p0.y);
    if (f < 0) return false;
    if (f == 0 && !(dy > 0 || (dy == 0 && dx < 0))) return false;
  }
  return true;
}

inline int64_t Area2(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  return (static_cast<int64_t>(c.y) - a.y) * (a.x - b.x) - (static_cast<int64_t>(a.y) - b.y) * (c.x - a.x);
}

}  // namespace raster_test

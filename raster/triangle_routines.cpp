// The triangle and perspective span routines of the sixteen variants, each from one template.
#include <algorithm>
#include <cstdlib>

#include "raster/pixel_stage.h"
#include "raster/routine_tables.h"

namespace swr {
namespace {

// Positions beyond this many 28.4 units (2^22 pixels) are no screen position: such
// triangles are dropped, which keeps every product and step of the set-up inside 64 bits.
constexpr int32_t kMaxTriangleCoordinate = 1 << 26;
// Doubled areas of 15 or less (28.4 units squared) are degenerate or of the other winding.
constexpr int64_t kMinArea2 = 16;
constexpr int kBlock = 16;

bool InTriangleRange(const ClipVertex* p) {
  return std::abs(static_cast<int64_t>(p->x)) < kMaxTriangleCoordinate &&
         std::abs(static_cast<int64_t>(p->y)) < kMaxTriangleCoordinate;
}

// The slots a triangle interpolates: q (1/w, perspective fill with varyings only), z
// (Depth), then the varyings in ClipVertex order.
template <ShaderVariant V, bool Perspective>
struct Slots {
  using K = VariantKeys<V>;
  static constexpr int kQ = (Perspective && K::kVaryings > 0) ? 0 : -1;
  static constexpr int kZ = K::kDepth ? kQ + 1 : -1;
  static constexpr int kFirstVarying = (kQ + 1) + (K::kDepth ? 1 : 0);
  static constexpr int kCount = kFirstVarying + K::kVaryings;
  static constexpr int kStorage = kCount > 0 ? kCount : 1;

  static PixelValues Named(const int32_t* s) {
    return NamedValues<V>(K::kDepth ? s[kZ] : 0, s + kFirstVarying);
  }
};

// One edge from an upper vertex U to a lower vertex L, walked one pixel row at a time: x is
// the first column whose sample lies on or right of the edge.
template <int kSlots>
struct Edge {
  int32_t x = 0;
  int32_t xStep = 0;
  int64_t errorStep = 0;
  int64_t denominator = 0;
  int64_t error = 0;
  int32_t y = 0;
  int32_t rowsLeft = 0;
  int32_t values[kSlots] = {};
  int32_t steps[kSlots] = {};

  // Sets up the walk; the slot values only when `slotCount` > 0 (the edge is a left edge).
  void Setup(const ClipVertex& u, const ClipVertex& l, const int32_t* upperSlots, const int32_t* dx,
             const int32_t* dy, int slotCount) {
    const int64_t y0 = (static_cast<int64_t>(u.y) + 15) >> 4;
    const int64_t y1 = (static_cast<int64_t>(l.y) + 15) >> 4;
    y = static_cast<int32_t>(y0);
    rowsLeft = static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0));
    if (rowsLeft == 0) return;
    const int64_t dX = static_cast<int64_t>(l.x) - u.x;
    const int64_t dY = static_cast<int64_t>(l.y) - u.y;
    denominator = 16 * dY;
    // ceiling of (U.x dY + dX (16 y0 - U.y)) / (16 dY): the edge's x on row y0, rounded up.
    const int64_t n = 16 * y0 * dX - dX * u.y + static_cast<int64_t>(u.x) * dY + 16 * dY - 1;
    const int64_t q = FloorDiv64(n, denominator);
    x = static_cast<int32_t>(q);
    error = n - q * denominator;
    const int64_t stepQ = FloorDiv64(16 * dX, denominator);
    xStep = static_cast<int32_t>(stepQ);
    errorStep = 16 * dX - stepQ * denominator;
    const int32_t offsetX = Wrap32(16 * static_cast<int64_t>(x) - u.x);
    const int32_t offsetY = Wrap32(16 * y0 - u.y);
    for (int k = 0; k < slotCount; ++k) {
      values[k] = AddWrap(AddWrap(upperSlots[k], MulWrap(dx[k], offsetX) >> 4), MulWrap(dy[k], offsetY) >> 4);
      steps[k] = AddWrap(MulWrap(dx[k], xStep), dy[k]);
    }
  }

  // Steps `rows` rows at once, exactly as that many single steps would.
  void Advance(int32_t rows, const int32_t* dx, int slotCount) {
    const int64_t total = error + static_cast<int64_t>(rows) * errorStep;
    const int64_t carries = total / denominator;
    error = total - carries * denominator;
    x = Wrap32(x + static_cast<int64_t>(rows) * xStep + carries);
    y += rows;
    rowsLeft -= rows;
    for (int k = 0; k < slotCount; ++k) {
      values[k] = AddWrap(values[k], AddWrap(MulWrap(steps[k], rows), MulWrap(dx[k], Wrap32(carries))));
    }
  }

  void Step(const int32_t* dx, int slotCount) {
    x += xStep;
    error += errorStep;
    ++y;
    --rowsLeft;
    const bool carry = error >= denominator;
    if (carry) {
      ++x;
      error -= denominator;
    }
    for (int k = 0; k < slotCount; ++k) {
      values[k] = AddWrap(values[k], steps[k]);
      if (carry) values[k] = AddWrap(values[k], dx[k]);
    }
  }
};

// Change of one slot per pixel along x and per row along y, from its three vertex values
// and R = 2^32 / doubled area.
struct Gradient {
  int32_t dx;
  int32_t dy;
};
inline Gradient GradientOf(int32_t qa, int32_t qb, int32_t qc, const ClipVertex& a, const ClipVertex& b,
                           const ClipVertex& c, int32_t reciprocal) {
  const int64_t ca = Wrap32(static_cast<int64_t>(qc) - qa);
  const int64_t ab = Wrap32(static_cast<int64_t>(qa) - qb);
  const int64_t aybY = Wrap32(static_cast<int64_t>(a.y) - b.y), cyaY = Wrap32(static_cast<int64_t>(c.y) - a.y);
  const int64_t cxaX = Wrap32(static_cast<int64_t>(c.x) - a.x), axbX = Wrap32(static_cast<int64_t>(a.x) - b.x);
  const uint64_t minusR = static_cast<uint64_t>(-static_cast<int64_t>(reciprocal));
  const uint64_t nx = static_cast<uint64_t>(ca * aybY - cyaY * ab) * minusR;
  const uint64_t ny = static_cast<uint64_t>(cxaX * ab - axbX * ca) * minusR;
  return {Wrap32(static_cast<int64_t>(nx) >> 28), Wrap32(static_cast<int64_t>(ny) >> 28)};
}

}  // namespace

template <ShaderVariant V>
void RasterizerSubdivAffine::DrawTriangleVariant(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    if (targets.depthBuffer == nullptr) return DrawTriangleVariant<K::kWithoutDepth>(a, b, c);
  }
  if constexpr (K::kTex) {
    if (!TexelSampler().Prepare(texture)) return;
  }
  const Bounds bounds = WritableBounds();
  const int32_t minX = std::min({a->x, b->x, c->x}) >> 4, maxX = std::max({a->x, b->x, c->x}) >> 4;
  const int32_t minY = std::min({a->y, b->y, c->y}) >> 4, maxY = std::max({a->y, b->y, c->y}) >> 4;
  if (minX >= bounds.maxX || minY >= bounds.maxY || maxX < bounds.minX || maxY < bounds.minY) return;
  if (!InTriangleRange(a) || !InTriangleRange(b) || !InTriangleRange(c)) return;
  const int64_t area2 = (static_cast<int64_t>(c->y) - a->y) * (static_cast<int64_t>(a->x) - b->x) -
                        (static_cast<int64_t>(a->y) - b->y) * (static_cast<int64_t>(c->x) - a->x);
  // Areas beyond 32 bits are far larger than any screen; the set-up's reciprocal needs 32.
  if (area2 < kMinArea2 || area2 > INT32_MAX) return;
  if (perspectiveCorrect != 0 && area2 >= perspectiveMinArea) {
    FillTriangle<V, true>(a, b, c, static_cast<int32_t>(area2));
  } else {
    FillTriangle<V, false>(a, b, c, static_cast<int32_t>(area2));
  }
}

template <ShaderVariant V, bool Perspective>
void RasterizerSubdivAffine::FillTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c,
                                          int32_t area2) {
  using K = VariantKeys<V>;
  using S = Slots<V, Perspective>;
  constexpr int kCount = S::kCount;

  // Slot values at the three vertices.
  const ClipVertex* vertices[3] = {a, b, c};
  int32_t slots[3][S::kStorage] = {};
  for (int i = 0; i < 3; ++i) {
    const ClipVertex& p = *vertices[i];
    int32_t q = kFixedOne;
    if constexpr (S::kQ >= 0) {
      q = FixedReciprocal(p.w);
      slots[i][S::kQ] = q;
    }
    if constexpr (S::kZ >= 0) slots[i][S::kZ] = p.z;
    for (int j = 0; j < K::kVaryings; ++j) {
      slots[i][S::kFirstVarying + j] =
          Perspective ? Wrap32((static_cast<int64_t>(p.varyings[j]) * q) >> 16) : p.varyings[j];
    }
  }
  int32_t dx[S::kStorage] = {};
  int32_t dy[S::kStorage] = {};
  if constexpr (kCount > 0) {
    const int32_t reciprocal = FixedReciprocal24(area2);
    for (int k = 0; k < kCount; ++k) {
      const Gradient g = GradientOf(slots[0][k], slots[1][k], slots[2][k], *a, *b, *c, reciprocal);
      dx[k] = g.dx;
      dy[k] = g.dy;
    }
  }

  // Sort by y into top, middle, bottom; the middle vertex lies left of the long edge exactly
  // when the sorted order is a rotation of the argument order.
  int top, middle, bottom;
  bool middleOnLeft;
  if (a->y < b->y) {
    if (a->y < c->y) {
      if (b->y < c->y) {
        top = 0, middle = 1, bottom = 2, middleOnLeft = true;
      } else {
        top = 0, middle = 2, bottom = 1, middleOnLeft = false;
      }
    } else {
      top = 2, middle = 0, bottom = 1, middleOnLeft = true;
    }
  } else if (b->y < c->y) {
    if (a->y < c->y) {
      top = 1, middle = 0, bottom = 2, middleOnLeft = false;
    } else {
      top = 1, middle = 2, bottom = 0, middleOnLeft = true;
    }
  } else {
    top = 2, middle = 1, bottom = 0, middleOnLeft = false;
  }

  Edge<S::kStorage> upper, lower, longEdge;
  const int shortSlots = middleOnLeft ? kCount : 0;
  const int longSlots = middleOnLeft ? 0 : kCount;
  longEdge.Setup(*vertices[top], *vertices[bottom], slots[top], dx, dy, longSlots);
  if (longEdge.rowsLeft == 0) return;
  upper.Setup(*vertices[top], *vertices[middle], slots[top], dx, dy, shortSlots);
  lower.Setup(*vertices[middle], *vertices[bottom], slots[middle], dx, dy, shortSlots);

  const Bounds bounds = WritableBounds();
  uint16_t* const colour = targets.colourBuffer;
  uint16_t* const depth = targets.depthBuffer;
  const size_t pitch = static_cast<size_t>(targets.pitch);
  TexelSampler sampler;
  if constexpr (K::kTex) sampler.Prepare(texture);
  PixelValues rowStep;
  SpanGradients spanGradients;
  if constexpr (Perspective) {
    if constexpr (S::kQ >= 0) spanGradients.dq = dx[S::kQ];
    if constexpr (S::kZ >= 0) spanGradients.dz = dx[S::kZ];
    for (int j = 0; j < K::kVaryings; ++j) spanGradients.dv[j] = dx[S::kFirstVarying + j];
  } else {
    rowStep = S::Named(dx);
  }

  for (int half = 0; half < 2; ++half) {
    auto& shortEdge = half == 0 ? upper : lower;
    auto& left = middleOnLeft ? shortEdge : longEdge;
    auto& right = middleOnLeft ? longEdge : shortEdge;
    int32_t rows = shortEdge.rowsLeft;
    if (rows <= 0) continue;
    // Rows above the writable rectangle are stepped over in one go, rows below end the fill.
    const int32_t skip = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(bounds.minY) - left.y, 0, rows));
    if (skip > 0) {
      left.Advance(skip, dx, kCount);
      right.Advance(skip, dx, 0);
      rows -= skip;
    }
    for (; rows > 0; --rows) {
      const int32_t y = left.y;
      if (y >= bounds.maxY) return;
      if (!RowSkipped(y)) {
        if constexpr (Perspective) {
          SpanEdge l;
          l.x = left.x;
          l.y = y;
          if constexpr (S::kQ >= 0) l.q = left.values[S::kQ];
          if constexpr (S::kZ >= 0) l.z = left.values[S::kZ];
          for (int j = 0; j < K::kVaryings; ++j) l.v[j] = left.values[S::kFirstVarying + j];
          l.gradients = &spanGradients;
          SpanEdge r;
          r.x = right.x;
          DrawSpanVariant<V>(l, r, bounds.minX, bounds.maxX);
        } else {
          int32_t xs = left.x;
          const int32_t xe = std::min(right.x, bounds.maxX);
          int32_t running[S::kStorage];
          std::copy(left.values, left.values + S::kStorage, running);
          if (xs < bounds.minX) {
            const int32_t k = bounds.minX - xs;
            for (int s = 0; s < kCount; ++s) running[s] = AddWrap(running[s], MulWrap(dx[s], k));
            xs = bounds.minX;
          }
          if (xs < xe) {
            uint16_t* const colourRow = colour + static_cast<size_t>(y) * pitch;
            uint16_t* depthRow = nullptr;
            if constexpr (K::kDepth) depthRow = depth + static_cast<size_t>(y) * pitch;
            PixelValues p = S::Named(running);
            for (int32_t x = xs; x < xe; ++x) {
              ShadePixel<V>(colourRow, depthRow, x, sampler, p);
              StepValues<V>(p, rowStep);
            }
          }
        }
      }
      left.Step(dx, kCount);
      right.Step(dx, 0);
    }
  }
}

// Perspective-correct span: exact varyings (to the reciprocal's precision) at both ends of
// every block of 16 pixels, linear inside; the last block of fewer pixels likewise over its
// own length. Depth is linear in screen space and needs no division.
template <ShaderVariant V>
void RasterizerSubdivAffine::DrawSpanVariant(const SpanEdge& left, const SpanEdge& right, int32_t minX, int32_t maxX) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    if (targets.depthBuffer == nullptr) return DrawSpanVariant<K::kWithoutDepth>(left, right, minX, maxX);
  }
  TexelSampler sampler;
  if constexpr (K::kTex) {
    if (!sampler.Prepare(texture)) return;
  }
  const Bounds bounds = WritableBounds();
  // The triangle routines clip the row; direct callers get the same guarantee.
  if (left.y < bounds.minY || left.y >= bounds.maxY) return;
  minX = std::max(minX, bounds.minX);
  maxX = std::min(maxX, bounds.maxX);
  const SpanGradients g = left.gradients != nullptr ? *left.gradients : SpanGradients();
  constexpr int kVaryings = K::kVaryings;

  const int32_t end = std::min(right.x, maxX);
  int32_t x = left.x;
  int32_t q = left.q, z = left.z;
  int32_t vq[kVaryings > 0 ? kVaryings : 1] = {};
  for (int j = 0; j < kVaryings; ++j) vq[j] = left.v[j];
  if (x < minX) {
    const int32_t k = Wrap32(static_cast<int64_t>(minX) - x);
    q = AddWrap(q, MulWrap(k, g.dq));
    z = AddWrap(z, MulWrap(k, g.dz));
    for (int j = 0; j < kVaryings; ++j) vq[j] = AddWrap(vq[j], MulWrap(k, g.dv[j]));
    x = minX;
  }

  uint16_t* const colourRow = targets.colourBuffer + static_cast<size_t>(left.y) * static_cast<size_t>(targets.pitch);
  uint16_t* depthRow = nullptr;
  if constexpr (K::kDepth) depthRow = targets.depthBuffer + static_cast<size_t>(left.y) * static_cast<size_t>(targets.pitch);

  // `count` pixels from x: varyings from their values a at x and their steps, z by dz.
  auto block = [&](int32_t count, const int32_t* start, const int32_t* step, int32_t zStep) {
    int32_t running[kVaryings > 0 ? kVaryings : 1];
    std::copy(start, start + (kVaryings > 0 ? kVaryings : 1), running);
    PixelValues p = NamedValues<V>(z, running);
    PixelValues d = NamedValues<V>(zStep, step);
    for (int32_t i = 0; i < count; ++i) {
      ShadePixel<V>(colourRow, depthRow, x + i, sampler, p);
      StepValues<V>(p, d);
    }
  };
  // Values at both ends of a block of n pixels and the per-pixel steps between them.
  auto ends = [&](int32_t n, int32_t* start, int32_t* step, bool lastBlock, int32_t reciprocalN) {
    const int32_t w0 = FixedReciprocal(q);
    const int32_t w1 = FixedReciprocal(AddWrap(q, MulWrap(n, g.dq)));
    for (int j = 0; j < kVaryings; ++j) {
      start[j] = FixedMul(vq[j], w0);
      const int32_t endValue = FixedMul(AddWrap(vq[j], MulWrap(n, g.dv[j])), w1);
      const int32_t difference = Wrap32(static_cast<int64_t>(endValue) - start[j]);
      step[j] = lastBlock ? FixedMul(difference, reciprocalN) : difference / kBlock;
    }
  };
  auto advance = [&](int32_t n) {
    q = AddWrap(q, MulWrap(n, g.dq));
    z = AddWrap(z, MulWrap(n, g.dz));
    for (int j = 0; j < kVaryings; ++j) vq[j] = AddWrap(vq[j], MulWrap(n, g.dv[j]));
    x += n;
  };

  int32_t start[kVaryings > 0 ? kVaryings : 1] = {};
  int32_t step[kVaryings > 0 ? kVaryings : 1] = {};
  while (static_cast<int64_t>(end) - x >= kBlock) {
    if constexpr (kVaryings > 0) ends(kBlock, start, step, false, 0);
    block(kBlock, start, step, g.dz);
    advance(kBlock);
  }
  if (static_cast<int64_t>(end) - x <= 0) return;
  const int32_t n = end - x;
  const int32_t reciprocalN = FixedReciprocal(n * kFixedOne);
  if constexpr (kVaryings > 0) ends(n, start, step, true, reciprocalN);
  // n x dz in 64 bits: a steep depth must not wrap in the product.
  block(n, start, step, Wrap32((static_cast<int64_t>(n) * g.dz * reciprocalN) >> 16));
}

namespace detail {
namespace {
template <ShaderVariant V>
struct PickTriangle {
  static constexpr RasterizerSubdivAffine::TriangleRoutine kRoutine = &RasterizerSubdivAffine::DrawTriangleVariant<V>;
};
template <ShaderVariant V>
struct PickSpan {
  static constexpr RasterizerSubdivAffine::SpanRoutine kRoutine = &RasterizerSubdivAffine::DrawSpanVariant<V>;
};
}  // namespace

const std::array<RasterizerSubdivAffine::TriangleRoutine, kShaderVariantCount> kTriangleRoutines =
    MakeTable<RasterizerSubdivAffine::TriangleRoutine, PickTriangle>();
const std::array<RasterizerSubdivAffine::SpanRoutine, kShaderVariantCount> kSpanRoutines =
    MakeTable<RasterizerSubdivAffine::SpanRoutine, PickSpan>();
}  // namespace detail

}  // namespace swr

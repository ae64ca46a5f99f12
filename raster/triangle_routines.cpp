// The triangle and perspective span routines of the sixteen variants, each from one template.
#include <algorithm>
#include <cassert>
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
constexpr int32_t kShortRow = 8;
// Doubled areas (28.4 units squared) below this, 64 pixels, make a small triangle, when it
// also spans fewer than kSmallSpan units (64 pixels) across and down.
constexpr int32_t kSmallArea2 = 2 * 64 * 256;
constexpr int32_t kSmallSpan = 1024;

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
  // Slot k of a vertex, read from its own fields (an affine fill interpolates them as they are).
  static int32_t Of(const ClipVertex& p, int k) {
    static_assert(!Perspective, "perspective slots are scaled by q");
    return k == kZ ? p.z : p.varyings[k - kFirstVarying];
  }
};

// SmallReciprocal24 of every small triangle's doubled area, looked up: computed, its chain of
// dependent steps (leading zeros, table, two Newton steps) held up each small triangle's
// gradients, and so all of its fill, by about 8% of the triangle's time.
struct SmallReciprocals {
  int32_t of[kSmallArea2];
};
constexpr SmallReciprocals MakeSmallReciprocals() {
  SmallReciprocals t{};
  for (int32_t a = 16; a < kSmallArea2; ++a) t.of[a] = SmallReciprocal24(a);
  return t;
}
constexpr SmallReciprocals kSmallReciprocals = MakeSmallReciprocals();

// Of three values, taken by value: std::min's references make the compiler pick among the
// corners with branches.
inline int32_t Least(int32_t a, int32_t b, int32_t c) {
  const int32_t ab = a < b ? a : b;
  return ab < c ? ab : c;
}
inline int32_t Greatest(int32_t a, int32_t b, int32_t c) {
  const int32_t ab = a > b ? a : b;
  return ab > c ? ab : c;
}

// The doubled area, positive for the winding drawn. Inside 64 bits for corners below
// kMaxTriangleCoordinate, or within kSmallSpan of each other.
inline int64_t DoubledArea(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  return (static_cast<int64_t>(c.y) - a.y) * (static_cast<int64_t>(a.x) - b.x) -
         (static_cast<int64_t>(a.y) - b.y) * (static_cast<int64_t>(c.x) - a.x);
}

// Floor quotient and remainder, in 32 bits when the operands fit (the usual case, and the
// faster division), else in 64.
inline int64_t FloorDivRem(int64_t n, int64_t d, int64_t& remainder) {
  int64_t q;
  if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX) {
    const int32_t n32 = static_cast<int32_t>(n), d32 = static_cast<int32_t>(d);
    q = n32 / d32;
    if (n32 % d32 != 0 && n32 < 0) --q;
  } else {
    q = FloorDiv64(n, d);
  }
  remainder = n - q * d;
  return q;
}

// The values at pixel (x, y) of an edge that starts there and runs down from vertex u.
// upperSlot(k) is u's slot k.
template <int kCount, typename UpperSlot>
__attribute__((always_inline)) inline void StartValues(int32_t x, int32_t y, const ClipVertex& u, UpperSlot upperSlot,
                                                       const int32_t* dx, const int32_t* dy, int32_t* values) {
  const int32_t offsetX = Wrap32(16 * static_cast<int64_t>(x) - u.x);
  const int32_t offsetY = Wrap32(16 * static_cast<int64_t>(y) - u.y);
#pragma GCC unroll 10
  for (int k = 0; k < kCount; ++k) {
    values[k] = AddWrap(AddWrap(upperSlot(k), MulWrap(dx[k], offsetX) >> 4), MulWrap(dy[k], offsetY) >> 4);
  }
}

// One edge from an upper vertex U to a lower vertex L, walked one pixel row at a time: x is
// the first column whose sample lies on or right of the edge. Only a left edge carries the
// kCount slot values (its steps are per row, plus dx on a row where x carries).
template <int kCount>
struct Edge {
  static constexpr int kStorage = kCount > 0 ? kCount : 1;
  int32_t x = 0;
  int32_t xStep = 0;
  // 0 <= error, errorStep < denominator = 16 x the edge's height, below 2^31 in range.
  uint32_t error = 0;
  uint32_t errorStep = 0;
  uint32_t denominator = 1;
  int32_t y = 0;
  int32_t rowsLeft = 0;
  int32_t values[kStorage] = {};
  int32_t steps[kStorage] = {};

  __attribute__((always_inline)) void Setup(const ClipVertex& u, const ClipVertex& l, const int32_t* upperSlots, const int32_t* dx,
             const int32_t* dy, bool withValues) {
    const int64_t y0 = (static_cast<int64_t>(u.y) + 15) >> 4;
    const int64_t y1 = (static_cast<int64_t>(l.y) + 15) >> 4;
    y = static_cast<int32_t>(y0);
    rowsLeft = static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0));
    if (rowsLeft == 0) return;
    const int64_t dX = static_cast<int64_t>(l.x) - u.x;
    const int64_t dY = static_cast<int64_t>(l.y) - u.y;
    const int64_t den = 16 * dY;
    denominator = static_cast<uint32_t>(den);
    // x per row: dX = xStep dY + r with 0 <= r < dY, so errorStep = 16 r.
    int64_t remainder = 0;
    const int64_t stepQuotient = FloorDivRem(16 * dX, den, remainder);
    xStep = static_cast<int32_t>(stepQuotient);
    errorStep = static_cast<uint32_t>(remainder);
    // The edge's x on row y0 rounded up, floor(N / 16 dY) with N = U.x dY + dX f + 16 dY - 1
    // and f = 16 y0 - U.y in 0..15, without a second division: with A = U.x + xStep f =
    // 16 a + b, N = a 16 dY + T where T = b dY + r f + 16 dY - 1 lies below 3 x 16 dY.
    const int64_t f = 16 * y0 - u.y;
    const int64_t along = u.x + stepQuotient * f;
    int64_t t = (along & 15) * dY + static_cast<int64_t>(static_cast<uint64_t>(remainder) / 16) * f + den - 1;
    int64_t q = along >> 4;
    for (int i = 0; i < 2 && t >= den; ++i) {
      t -= den;
      ++q;
    }
    x = static_cast<int32_t>(q);
    error = static_cast<uint32_t>(t);
    if (!withValues) return;
    StartValues<kCount>(x, y, u, [upperSlots](int k) { return upperSlots[k]; }, dx, dy, values);
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) steps[k] = AddWrap(MulWrap(dx[k], xStep), dy[k]);
  }

  // One row down for a copy of x and error that a row loop keeps to itself; true when x
  // moved a column more than xStep.
  __attribute__((always_inline)) bool StepCopy(int32_t& atX, uint32_t& atError) const {
    atX += xStep;
    atError += errorStep;
    if (atError < denominator) return false;
    ++atX;
    atError -= denominator;
    return true;
  }

  // Steps `rows` rows at once, exactly as that many single steps would.
  template <bool kValues>
  void Advance(int32_t rows, const int32_t* dx) {
    const uint64_t total = error + static_cast<uint64_t>(rows) * errorStep;
    const uint64_t carries = total / denominator;
    error = static_cast<uint32_t>(total - carries * denominator);
    x = Wrap32(x + static_cast<int64_t>(rows) * xStep + static_cast<int64_t>(carries));
    y += rows;
    rowsLeft -= rows;
    if constexpr (kValues) {
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) {
        values[k] = AddWrap(values[k], AddWrap(MulWrap(steps[k], rows), MulWrap(dx[k], Wrap32(static_cast<int64_t>(carries)))));
      }
    }
  }

  // One row down; y and rowsLeft are left to the walker, which counts the rows itself.
  template <bool kValues>
  void Step(const int32_t* dx) {
    const bool carry = StepCopy(x, error);
    if constexpr (kValues) {
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) values[k] = AddWrap(values[k], carry ? AddWrap(steps[k], dx[k]) : steps[k]);
    }
  }
};

// Writes back the moving parts of a half's two edges, which a row loop walks in locals, with
// the row both edges have reached.
template <int kCount>
__attribute__((always_inline)) inline void PutBackEdges(Edge<kCount>& left, int32_t leftX, uint32_t leftError,
                                                        Edge<kCount>& right, int32_t rightX, uint32_t rightError,
                                                        int32_t y) {
  left.x = leftX;
  left.error = leftError;
  right.x = rightX;
  right.error = rightError;
  left.y = right.y = y;
}

// Steps both edges of a half over the rows above `minY` in one go; returns the rows left.
template <int kCount>
int32_t SkipRowsAbove(int32_t minY, Edge<kCount>& left, Edge<kCount>& right, int32_t rows, const int32_t* dx) {
  const int32_t skip =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(minY) - left.y, 0, std::max(rows, 0)));
  if (skip > 0) {
    left.template Advance<true>(skip, dx);
    right.template Advance<false>(skip, dx);
  }
  return rows - skip;
}

// The two halves of a triangle, upper then lower; the short edges lie left of the long one
// when the middle vertex does. walk(left, right, rows) returns false once past the bottom.
template <int kCount, typename Walk>
void WalkBothHalves(bool middleOnLeft, Edge<kCount>& upper, Edge<kCount>& lower, Edge<kCount>& longEdge, Walk walk) {
  if (middleOnLeft) {
    if (walk(upper, longEdge, upper.rowsLeft)) walk(lower, longEdge, lower.rowsLeft);
  } else {
    if (walk(longEdge, upper, upper.rowsLeft)) walk(longEdge, lower, lower.rowsLeft);
  }
}

// One edge of a small triangle from an upper vertex U to a lower vertex L, rows y to
// y + rows - 1. Its first column on or right of the edge on row y is floor(N / 16 dY), with
// N = U.x dY + dX (16 y - U.y) + 16 dY - 1 (as the edge walk has it), growing 16 dX a row.
// `at` holds that column less c, a column left of the triangle, as a number with 40 fraction
// bits stepped a row by one addition: the whole part of N' m, with N' = N - c 16 dY and
// m = ceil(2^40 / 16 dY). With m 16 dY = 2^40 + e, e < 16 dY, N' m overshoots N' 2^40 /
// (16 dY) by N' e / (16 dY), under 2^40 / (16 dY) while N' e < 2^40: N' is at most 66 x 16 dY
// (the triangle's columns) and 16 dY at most 16 kSmallSpan, so 66 (16 kSmallSpan)^2 < 2^40
// and the whole part is the walk's column less c exactly.
struct FixedEdge {
  int64_t at = 0, step = 0;
  int32_t y = 0, rows = 0;
  int32_t Column() const { return static_cast<int32_t>(at >> 40); }
};
struct FractionScales {
  uint64_t scale[kSmallSpan];
};
constexpr FractionScales MakeFractionScales() {
  FractionScales t{};
  for (uint64_t dY = 1; dY < kSmallSpan; ++dY) t.scale[dY] = ((uint64_t{1} << 40) + 16 * dY - 1) / (16 * dY);
  return t;
}
constexpr FractionScales kFractionScales = MakeFractionScales();
// `left` (c above) is a column no right of the triangle's leftmost corner.
__attribute__((always_inline)) inline FixedEdge FixedEdgeOf(const ClipVertex& u, const ClipVertex& l, int32_t left) {
  FixedEdge e;
  e.y = (u.y + 15) >> 4;
  e.rows = ((l.y + 15) >> 4) - e.y;
  if (e.rows <= 0) {
    e.rows = 0;
    return e;
  }
  const int64_t dX = static_cast<int64_t>(l.x) - u.x, dY = static_cast<int64_t>(l.y) - u.y;
  const int64_t m = static_cast<int64_t>(kFractionScales.scale[dY]);
  const int64_t n = (static_cast<int64_t>(u.x) - 16 * static_cast<int64_t>(left)) * dY +
                    dX * (16 * static_cast<int64_t>(e.y) - u.y) + 16 * dY - 1;
  // N' stays in 0..66 x 16 dY on every row (below 0 the overshoot would be an undershoot).
  assert(n >= 0 && n + 16 * dX * (e.rows - 1) >= 0);
  assert(n < 66 * 16 * dY && n + 16 * dX * (e.rows - 1) < 66 * 16 * dY);
  e.at = n * m;
  e.step = 16 * dX * m;
  return e;
}

// What every row of a triangle's fill shares, the packed uv step worked out once per triangle.
struct RowConstants {
  const TexelSampler* sampler;
  PixelValues step;
  uint64_t uvStep;

  RowConstants(const TexelSampler& s, const PixelValues& d)
      : sampler(&s),
        step(d),
        uvStep((static_cast<uint64_t>(static_cast<int64_t>(d.u) * s.widthMinus1) << 32) +
               static_cast<uint64_t>(static_cast<int64_t>(d.v) * s.heightMinus1)) {}
};

// As FillPackedPixels, one pixel a turn without a branch on the depth test: both buffers are
// written every pixel, with their old values where the test or the key keeps them
// (DepthAndColour). On small triangles, whose pixels pass and fail the test in no order a predictor
// could learn, the stores cost less than the mispredicted branches. (The same rules as
// ShadePixel's, written here in full: through a shared function GCC selects worse and the fill
// runs 15% slower.) At least one pixel: first < 0.
template <ShaderVariant V, typename Position, typename PositionStep, typename TexelAt>
__attribute__((always_inline)) inline void FillPackedPixelsSelecting(uint16_t* colourEnd, uint16_t* depthEnd,
                                                                     ptrdiff_t first, PixelValues p,
                                                                     const PixelValues& d, Position uv,
                                                                     const PositionStep& uvStep, uint32_t key,
                                                                     TexelAt texelAt) {
  ptrdiff_t i = first;
  do {
    const uint32_t texel = texelAt(uv);
    uint32_t depth = static_cast<uint32_t>(p.z) >> 16;
    const uint32_t colour =
        DepthAndColour(depthEnd[i], depth, texel, key, ColourOf<V>(texel, p), colourEnd[i]);
    depthEnd[i] = static_cast<uint16_t>(depth);
    colourEnd[i] = static_cast<uint16_t>(colour);
    StepValues<V & ~kVariantTex>(p, d);
    uv += uvStep;
  } while (++i != 0);
}

// Pixels first..-1 from the row's ends, the texel found by texelAt from the position uv, which
// each pixel steps by uvStep: packed into one word, the column scaled by W - 1 in the upper
// half and the row scaled by H - 1 in the lower, both known not to wrap over these pixels, or
// the fractions of u and v (TexelFractions).
template <ShaderVariant V, typename Position, typename PositionStep, typename TexelAt>
__attribute__((always_inline)) inline void FillPackedPixels(uint16_t* colourEnd, uint16_t* depthEnd, ptrdiff_t first,
                                                            PixelValues p, const PixelValues& d, Position uv,
                                                            const PositionStep& uvStep, uint32_t key,
                                                            TexelAt texelAt) {
  // Always inlined: at -O3 GCC would call it for the odd first pixel, with the row's values in memory.
  auto pixel = [&](ptrdiff_t i) __attribute__((always_inline)) {
    ShadePixel<V>(colourEnd, depthEnd, i, p, key, [&] { return texelAt(uv); });
    StepValues<V & ~kVariantTex>(p, d);
    uv += uvStep;
  };
  // Two pixels a turn, after one alone when the count is odd.
  ptrdiff_t i = first;
  if ((i & 1) != 0) pixel(i++);
  for (; i != 0; i += 2) {
    pixel(i);
    pixel(i + 1);
  }
}

// Pixels xs to xe - 1 of one row, the values starting at `start`. The index runs from
// -(xe - xs) up to 0 against the row's end, which saves a register and a compare.
template <ShaderVariant V>
__attribute__((always_inline)) inline void FillRow(uint16_t* colourRow, uint16_t* depthRow, int32_t xs,
                                                   int32_t xe, const RowConstants& c, const PixelValues& start) {
  using K = VariantKeys<V>;
  PixelValues p = start;
  const PixelValues& d = c.step;
  uint16_t* const colourEnd = colourRow + xe;
  uint16_t* depthEnd = nullptr;
  if constexpr (K::kDepth) depthEnd = depthRow + xe;
  const ptrdiff_t first = static_cast<ptrdiff_t>(xs) - xe;
  if constexpr (K::kTex) {
    // When neither u's nor v's fraction wraps along the row, the texel's column and row come
    // from the fractions scaled by W - 1 and H - 1 and stepped by addition. Both scaled
    // values stay inside 32 bits, so one 64-bit register holds u's above v's and one add
    // steps both exactly.
    const uint32_t uFraction = static_cast<uint32_t>(p.u) & 0xFFFF;
    const uint32_t vFraction = static_cast<uint32_t>(p.v) & 0xFFFF;
    const int64_t last = -first - 1;
    const uint64_t uEnd = static_cast<uint64_t>(uFraction + last * d.u);
    const uint64_t vEnd = static_cast<uint64_t>(vFraction + last * d.v);
    const TexelSampler& sampler = *c.sampler;
    if (sampler.scaledFetch && (uEnd | vEnd) <= 0xFFFF) {
      const uint64_t uv =
          (static_cast<uint64_t>(uFraction * sampler.widthMinus1) << 32) + vFraction * sampler.heightMinus1;
      const uint16_t* const lastRow = sampler.lastRow;
      const ptrdiff_t width = sampler.width;
      FillPackedPixels<V>(colourEnd, depthEnd, first, p, d, uv, c.uvStep, sampler.key, [lastRow, width](uint64_t at) {
        const ptrdiff_t column = static_cast<ptrdiff_t>(at >> 48);
        const ptrdiff_t up = static_cast<ptrdiff_t>(static_cast<uint32_t>(at) >> 16);
        return lastRow[column - up * width];
      });
      return;
    }
  }
  const TexelSampler local = *c.sampler;
  for (ptrdiff_t i = first; i != 0; ++i) {
    ShadePixel<V>(colourEnd, depthEnd, i, local, p);
    StepValues<V>(p, d);
  }
}

// What the rows of an affine triangle read besides their two edges.
struct AffineRows {
  uint16_t* colour;
  uint16_t* depth;
  size_t pitch;
  int32_t minX, minY, maxX, maxY;
  uint32_t skipPhase, skipMask;
  const int32_t* dx;
  RowConstants constants;
};

// A textured triangle drawn with its values as linear functions of the pixel's column and
// row. The edge walk steps every value by dy a row and dx a column, with 32-bit wrap, so the
// value at pixel (X, Y) is B + dx X + dy Y, where B depends only on the half's left edge.
// When u's and v's fractions wrap nowhere over the triangle, the packed texel position is
// such a function too: each row starts from its row's values and needs no wrap test, and
// the edges carry no values.
template <ShaderVariant V, int kCount>
struct PackedTriangle {
  using S = Slots<V, false>;
  using Position = Edge<0>;
  static constexpr int kU = S::kFirstVarying, kV = S::kFirstVarying + 1;
  static constexpr int kStorage = Edge<kCount>::kStorage;
  uint16_t* colour;
  uint16_t* depth;
  size_t pitch;
  int32_t minX, minY, maxX, maxY;
  const int32_t* dx;
  const int32_t* dy;
  const uint16_t* const* rowStarts;
  uint32_t key;
  uint32_t widthMinus1, heightMinus1;
  PixelValues step;
  uint64_t perColumn = 0, perRow = 0;
  // dx x + dy y of u and of v at the middle and the bottom corner less its value at the top
  // one (the corners on 28.4 positions, so 16 times a value's change from the top corner), and
  // the least and greatest of the three.
  int64_t atMiddle[2] = {}, lowest[2] = {}, highest[2] = {};

  void Prepare(const ClipVertex& t, const ClipVertex& m, const ClipVertex& b) {
    step = S::Named(dx);
    perColumn = Packed(dx[kU], dx[kV]);
    perRow = Packed(dy[kU], dy[kV]);
    const int64_t middleX = static_cast<int64_t>(m.x) - t.x, middleY = static_cast<int64_t>(m.y) - t.y;
    const int64_t bottomX = static_cast<int64_t>(b.x) - t.x, bottomY = static_cast<int64_t>(b.y) - t.y;
    for (int i = 0; i < 2; ++i) {
      const int64_t gx = dx[i == 0 ? kU : kV], gy = dy[i == 0 ? kU : kV];
      const int64_t atM = gx * middleX + gy * middleY, atB = gx * bottomX + gy * bottomY;
      atMiddle[i] = atM;
      lowest[i] = std::min<int64_t>(std::min(atM, atB), 0);
      highest[i] = std::max<int64_t>(std::max(atM, atB), 0);
    }
  }

  // u (W - 1) above v (H - 1), with u and v the fractions less their whole units: exact
  // where both lie in 0..65535, and linear mod 2^64 everywhere.
  uint64_t Packed(int64_t u, int64_t v) const {
    return ((static_cast<uint64_t>(u) * widthMinus1) << 32) + static_cast<uint64_t>(v) * heightMinus1;
  }

  // B of every slot but u and v (0 there), and the packed u and v at pixel (0, 0), for a left
  // edge starting at (x, y) below corner U, the top one, or the middle one when `fromMiddle`.
  // False when u's or v's whole units may change over the triangle: every pixel's sample lies
  // in it and the values are linear, so they lie between those the same function takes on the
  // corners. That function is s + dx (X - x) + dy (Y - y), s the start value, so 16 times it is
  // 16 s - dx (16 x - U.x) - dy (16 y - U.y) at U, in 64 bits: it differs from the walk's
  // wrapped values by whole multiples of 2^32, which move both ends of the test alike and
  // leave every fraction as it is.
  bool Base(int32_t x, int32_t y, const ClipVertex& u, bool fromMiddle, int32_t* base, uint64_t& origin) const {
    const int32_t offsetX = Wrap32(16 * static_cast<int64_t>(x) - u.x);
    const int32_t offsetY = Wrap32(16 * static_cast<int64_t>(y) - u.y);
    int64_t fraction[2];
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) {
      const int64_t alongX = static_cast<int64_t>(dx[k]) * offsetX, alongY = static_cast<int64_t>(dy[k]) * offsetY;
      // As StartValues has it.
      const int32_t start = AddWrap(AddWrap(S::Of(u, k), Wrap32(alongX) >> 4), Wrap32(alongY) >> 4);
      if (k == kU || k == kV) {
        const int i = k == kU ? 0 : 1;
        const int64_t atTop = 16 * static_cast<int64_t>(start) - alongX - alongY - (fromMiddle ? atMiddle[i] : 0);
        const int64_t whole = (atTop + lowest[i]) >> 20;
        if (whole != (atTop + highest[i]) >> 20) return false;
        fraction[i] = start - whole * 65536;
        base[k] = 0;
      } else {
        base[k] = AddWrap(start, -AddWrap(MulWrap(dx[k], x), MulWrap(dy[k], y)));
      }
    }
    origin = Packed(fraction[0], fraction[1]) - static_cast<uint64_t>(static_cast<int64_t>(x)) * perColumn -
             static_cast<uint64_t>(static_cast<int64_t>(y)) * perRow;
    return true;
  }

  // The rows of one half, from base and origin; false once past the bottom.
  __attribute__((always_inline)) bool Half(Position& leftEdge, Position& rightEdge, int32_t rows, const int32_t* base,
                                           uint64_t origin) const {
    if (leftEdge.y < minY) rows = SkipRowsAbove(minY, leftEdge, rightEdge, rows, dx);
    if (rows <= 0) return true;
    const int32_t y0 = leftEdge.y;
    if (y0 >= maxY) return false;
    const int32_t drawn = static_cast<int32_t>(std::min<int64_t>(rows, static_cast<int64_t>(maxY) - y0));
    uint64_t uvRow = origin + static_cast<uint64_t>(y0) * perRow;
    int32_t rowValues[kStorage];
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) rowValues[k] = AddWrap(base[k], MulWrap(dy[k], y0));
    const uint16_t* const* const starts = rowStarts;
    int32_t leftX = leftEdge.x, rightX = rightEdge.x;
    uint32_t leftError = leftEdge.error, rightError = rightEdge.error;
    uint16_t* colourRow = colour + static_cast<size_t>(y0) * pitch;
    uint16_t* depthRow = nullptr;
    if constexpr (VariantKeys<V>::kDepth) depthRow = depth + static_cast<size_t>(y0) * pitch;
    for (int32_t r = drawn; r > 0; --r) {
      const int32_t xs = std::max(leftX, minX), xe = std::min(rightX, maxX);
      if (xs < xe) {
        int32_t running[kStorage];
#pragma GCC unroll 10
        for (int k = 0; k < kCount; ++k) running[k] = AddWrap(rowValues[k], MulWrap(dx[k], xs));
        uint16_t* depthEnd = nullptr;
        if constexpr (VariantKeys<V>::kDepth) depthEnd = depthRow + xe;
        auto texelAt = [starts](uint64_t at) { return starts[PackedRow(at)][at >> 48]; };
        const uint64_t uv = uvRow + static_cast<uint64_t>(static_cast<int64_t>(xs)) * perColumn;
        FillPackedPixels<V>(colourRow + xe, depthEnd, static_cast<ptrdiff_t>(xs) - xe, S::Named(running), step, uv,
                            perColumn, key, texelAt);
      }
      leftEdge.StepCopy(leftX, leftError);
      rightEdge.StepCopy(rightX, rightError);
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) rowValues[k] = AddWrap(rowValues[k], dy[k]);
      uvRow += perRow;
      colourRow += pitch;
      if constexpr (VariantKeys<V>::kDepth) depthRow += pitch;
    }
    PutBackEdges(leftEdge, leftX, leftError, rightEdge, rightX, rightError, y0 + drawn);
    return drawn == rows;
  }

  // The whole triangle from its sorted corners, half by half; false, with nothing drawn, when
  // u or v may wrap on it. Kept out of line: inlined into the set-up, the rows' registers fare worse.
  __attribute__((noinline)) bool FillHalves(const ClipVertex* const* vertices, int top, int middle, int bottom,
                                            bool middleOnLeft) const {
    const ClipVertex &t = *vertices[top], &m = *vertices[middle], &b = *vertices[bottom];
    Position upper, lower, longEdge;
    longEdge.Setup(t, b, nullptr, nullptr, nullptr, false);
    if (longEdge.rowsLeft == 0) return true;
    upper.Setup(t, m, nullptr, nullptr, nullptr, false);
    lower.Setup(m, b, nullptr, nullptr, nullptr, false);
    int32_t first[kStorage] = {}, second[kStorage] = {};
    uint64_t firstOrigin = 0, secondOrigin = 0;
    if (middleOnLeft) {
      if (upper.rowsLeft > 0 && !Base(upper.x, upper.y, t, false, first, firstOrigin)) return false;
      if (lower.rowsLeft > 0 && !Base(lower.x, lower.y, m, true, second, secondOrigin)) return false;
      if (Half(upper, longEdge, upper.rowsLeft, first, firstOrigin)) {
        Half(lower, longEdge, lower.rowsLeft, second, secondOrigin);
      }
    } else {
      // The long edge is the left one of both halves and walks on from the first into the second.
      if (!Base(longEdge.x, longEdge.y, t, false, first, firstOrigin)) return false;
      if (Half(longEdge, upper, upper.rowsLeft, first, firstOrigin)) {
        Half(longEdge, lower, lower.rowsLeft, first, firstOrigin);
      }
    }
    return true;
  }
};

// A small textured triangle lying inside the writable rectangle, drawn from its rows' runs
// with no clipping: the runs first, then their pixels, which leaves the fill all the
// registers. Depth is tested without branches: the pixels of small triangles pass and fail in
// no order a predictor could learn. Columns count from `left`, a column no right of the
// leftmost corner.
//
// A texel depends on u and v only through their fractions, their low 16 bits, which step
// modulo 2^16 whatever repeats the triangle crosses, so the fill needs no test of repeats. The
// runs keep both fractions "spaced" in one word, u's in the top 16 bits and v's in the low 16,
// with 32 bits between that take v's carries, and step both with one addition. That is exact
// while no step is negative and the carries stay below u's field: a run's fractions are reached
// from its half's first row and column 0 by whole rows and columns, each a step of two
// non-negative fields under 2^16, at most 64 rows and 66 columns, so the carries stay under
// 2^24. The pixels step the fractions as TexelFractions.
template <ShaderVariant V>
struct SmallTriangle {
  using S = Slots<V, false>;
  static constexpr int kCount = S::kCount;
  static constexpr int kStorage = S::kStorage;
  static constexpr int kU = S::kFirstVarying, kV = S::kFirstVarying + 1;
  uint16_t* colour;
  uint16_t* depth;
  ptrdiff_t pitch;
  const uint16_t* const* rowStarts;
  uint32_t key;
  uint32_t widthMinus1, heightMinus1;
  const int32_t* dx;
  const int32_t* dy;
  int32_t left;
  PixelValues step = S::Named(dx);
  // The spaced fractions of dx and dy.
  uint64_t perColumn = Spaced(dx[kU], dx[kV]), perRow = Spaced(dy[kU], dy[kV]);

  static uint64_t Spaced(int32_t u, int32_t v) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(u) & 0xFFFF) << 48) + (static_cast<uint32_t>(v) & 0xFFFF);
  }

  // Every slot's value in column 0 of row y, u's and v's spaced in `origin`, for a left edge
  // starting at column x of row y below corner U (as StartValues has them).
  __attribute__((always_inline)) void Base(int32_t x, int32_t y, const ClipVertex& u, int32_t* base,
                                           uint64_t& origin) const {
    const int32_t offsetX = Wrap32(16 * (static_cast<int64_t>(x) + left) - u.x);
    const int32_t offsetY = Wrap32(16 * static_cast<int64_t>(y) - u.y);
    int32_t value[kStorage];
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) {
      const int32_t start = AddWrap(AddWrap(S::Of(u, k), MulWrap(dx[k], offsetX) >> 4), MulWrap(dy[k], offsetY) >> 4);
      value[k] = AddWrap(start, -MulWrap(dx[k], x));
      base[k] = (k != kU && k != kV) ? value[k] : 0;
    }
    origin = Spaced(value[kU], value[kV]);
  }

  // One row's pixels. A small triangle spans fewer than kSmallSpan units (28.4) across and
  // down, so at most kSmallSpan / 16 rows, each writing at most one run.
  struct Run {
    ptrdiff_t end;    // one past its last pixel, in both buffers
    ptrdiff_t first;  // its first pixel, from `end` (negative)
    uint64_t uv;      // the first pixel's spaced fractions of u and v
    int32_t values[kStorage];  // and its values (not u and v)
  };

  // The runs of rows y0 to y0 + rows - 1 between two edges, their values on row y0 B + dx x
  // from `base` and `origin` (as Base gives them), written from `out` on; returns where they
  // end. Empty rows leave no run (their slot is written, then reused). With kRightSwitches the
  // right edge is `rightAfter` from row y0 + switchRow on: both halves in one loop, the edge
  // chosen by a select rather than a branch whose row the predictor cannot know.
  template <bool kRightSwitches>
  __attribute__((always_inline)) Run* Runs(FixedEdge& leftEdge, FixedEdge& rightEdge, const FixedEdge& rightAfter,
                                           int32_t switchRow, int32_t y0, int32_t rows, const int32_t* base,
                                           uint64_t origin, Run* out) const {
    int64_t leftAt = leftEdge.at, right = rightEdge.at, rightStep = rightEdge.step;
    int32_t rowValues[kStorage];
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) rowValues[k] = (k != kU && k != kV) ? base[k] : 0;
    uint64_t uvRow = origin;
    ptrdiff_t row = static_cast<ptrdiff_t>(y0) * pitch + left;
    const int32_t switchAt = rows - switchRow;
    for (int32_t r = rows; r > 0; --r) {
      if constexpr (kRightSwitches) {
        const bool after = r == switchAt;
        right = after ? rightAfter.at : right;
        rightStep = after ? rightAfter.step : rightStep;
      }
      const int32_t xs = static_cast<int32_t>(leftAt >> 40), xe = static_cast<int32_t>(right >> 40);
      out->end = row + xe;
      out->first = static_cast<ptrdiff_t>(xs) - xe;
      out->uv = uvRow + static_cast<uint64_t>(xs) * perColumn;
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) {
        if (k != kU && k != kV) out->values[k] = AddWrap(rowValues[k], MulWrap(dx[k], xs));
      }
      out += xs < xe;
      leftAt += leftEdge.step;
      right += rightStep;
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) {
        if (k != kU && k != kV) rowValues[k] = AddWrap(rowValues[k], dy[k]);
      }
      uvRow += perRow;
      row += pitch;
    }
    leftEdge.at = leftAt;
    rightEdge.at = right;
    return out;
  }

  // The pixels of runs from..end - 1.
  __attribute__((always_inline)) void FillRunPixels(const Run* from, const Run* end) const {
    const uint16_t* const* const starts = rowStarts;
    const TexelFractions::Constants fractions(
        (static_cast<uint32_t>(dx[kU]) & 0xFFFF) | (static_cast<uint32_t>(dx[kV]) << 16),
        widthMinus1 | (heightMinus1 << 16));
    auto texelAt = [starts, &fractions](const TexelFractions& at) {
      uint32_t column, row;
      at.Texel(fractions, column, row);
      return starts[row][column];
    };
    for (const Run* run = from; run != end; ++run) {
      int32_t values[kStorage];
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) values[k] = (k != kU && k != kV) ? run->values[k] : 0;
      if constexpr (VariantKeys<V>::kDepth) {
        uint16_t* colourEnd = colour + run->end;
        uint16_t* depthEnd = depth + run->end;
        // Opaque to the optimiser, which would otherwise fold both into one offset from the
        // buffers' starts and compare it with the run's end at every pixel; from the ends the
        // index counts up to 0 and the step itself ends the run.
        __asm__("" : "+r"(colourEnd), "+r"(depthEnd));
        FillPackedPixelsSelecting<V>(colourEnd, depthEnd, run->first, S::Named(values), step,
                                     TexelFractions(run->uv), fractions, key, texelAt);
      } else {
        FillPackedPixels<V>(colour + run->end, nullptr, run->first, S::Named(values), step, TexelFractions(run->uv),
                            fractions, key, texelAt);
      }
    }
  }

  // The whole triangle from its sorted corners.
  __attribute__((always_inline)) void Fill(const ClipVertex& t, const ClipVertex& m, const ClipVertex& b,
                                           bool middleOnLeft) const {
    FixedEdge longEdge = FixedEdgeOf(t, b, left);
    if (longEdge.rows == 0) return;
    FixedEdge upper = FixedEdgeOf(t, m, left), lower = FixedEdgeOf(m, b, left);
    int32_t first[kStorage] = {}, second[kStorage] = {};
    uint64_t firstOrigin = 0, secondOrigin = 0;
    Run runs[kSmallSpan / 16];
    if (middleOnLeft) {
      if (upper.rows > 0) Base(upper.Column(), upper.y, t, first, firstOrigin);
      if (lower.rows > 0) Base(lower.Column(), lower.y, m, second, secondOrigin);
      Run* const middleRun = Runs<false>(upper, longEdge, longEdge, 0, upper.y, upper.rows, first, firstOrigin, runs);
      FillRunPixels(runs,
                    Runs<false>(lower, longEdge, longEdge, 0, lower.y, lower.rows, second, secondOrigin, middleRun));
    } else {
      // The long edge is the left one of both halves, which share its values.
      Base(longEdge.Column(), longEdge.y, t, first, firstOrigin);
      FillRunPixels(runs, Runs<true>(longEdge, upper, lower, upper.rows, longEdge.y, longEdge.rows, first,
                                     firstOrigin, runs));
    }
  }
};

// The rows of one half of an affine triangle, from the left edge to the right one; the left
// edge carries the values. Rows above the rectangle are stepped over in one go; false when
// the rows have passed its bottom.
template <ShaderVariant V, bool kPerspective, int kCount>
bool WalkAffineHalf(const AffineRows& w, Edge<kCount>& leftEdge, Edge<kCount>& rightEdge, int32_t rows) {
  using S = Slots<V, kPerspective>;
  const int32_t* const dx = w.dx;
  rows = SkipRowsAbove(w.minY, leftEdge, rightEdge, rows, dx);
  // The moving parts of both edges, walked in locals that the row fill cannot touch.
  int32_t leftX = leftEdge.x, rightX = rightEdge.x;
  uint32_t leftError = leftEdge.error, rightError = rightEdge.error;
  int32_t values[Edge<kCount>::kStorage], steps[Edge<kCount>::kStorage], carrySteps[Edge<kCount>::kStorage];
#pragma GCC unroll 10
  for (int k = 0; k < kCount; ++k) {
    values[k] = leftEdge.values[k];
    steps[k] = leftEdge.steps[k];
    carrySteps[k] = AddWrap(steps[k], dx[k]);
  }
  const RowConstants& constants = w.constants;
  bool more = true;
  int32_t y = leftEdge.y;
  // The row's offset in both buffers, stepped by the pitch rather than multiplied out.
  size_t row = static_cast<size_t>(y) * w.pitch;
  for (; rows > 0; --rows, ++y, row += w.pitch) {
    if (y >= w.maxY) {
      more = false;
      break;
    }
    if (((static_cast<uint32_t>(y) + w.skipPhase) & w.skipMask) == 0) {
      int32_t xs = leftX;
      const int32_t xe = std::min(rightX, w.maxX);
      int32_t running[Edge<kCount>::kStorage];
#pragma GCC unroll 10
      for (int k = 0; k < kCount; ++k) running[k] = values[k];
      if (xs < w.minX) {
        const int32_t k = w.minX - xs;
#pragma GCC unroll 10
        for (int s = 0; s < kCount; ++s) running[s] = AddWrap(running[s], MulWrap(dx[s], k));
        xs = w.minX;
      }
      if (xs < xe) {
        uint16_t* depthRow = nullptr;
        if constexpr (VariantKeys<V>::kDepth) depthRow = w.depth + row;
        PixelValues p = S::Named(running);
        if (xe - xs <= kShortRow) {
          // Short rows by the plain fetch: the packed texel set-up would cost more than their pixels.
          for (int32_t x = xs; x < xe; ++x) {
            ShadePixel<V>(w.colour + row, depthRow, x, *constants.sampler, p);
            StepValues<V>(p, constants.step);
          }
        } else {
          FillRow<V>(w.colour + row, depthRow, xs, xe, constants, p);
        }
      }
    }
    const bool carry = leftEdge.StepCopy(leftX, leftError);
#pragma GCC unroll 10
    for (int k = 0; k < kCount; ++k) values[k] = AddWrap(values[k], carry ? carrySteps[k] : steps[k]);
    rightEdge.StepCopy(rightX, rightError);
  }
  PutBackEdges(leftEdge, leftX, leftError, rightEdge, rightX, rightError, y);
#pragma GCC unroll 10
  for (int k = 0; k < kCount; ++k) leftEdge.values[k] = values[k];
  return more;
}

// WalkAffineHalf as WalkBothHalves calls it. A class of this file rather than a lambda: a
// lambda in the member template would be a class with linkage holding a type of this file.
template <ShaderVariant V, bool kPerspective>
struct AffineHalves {
  const AffineRows& rows;
  template <int kCount>
  bool operator()(Edge<kCount>& left, Edge<kCount>& right, int32_t count) const {
    return WalkAffineHalf<V, kPerspective>(rows, left, right, count);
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

// What every fill of a triangle starts from: the slot values at its corners, their gradients
// and the corners sorted by y.
template <ShaderVariant V, bool Perspective>
struct TriangleSetup {
  using K = VariantKeys<V>;
  using S = Slots<V, Perspective>;
  const ClipVertex* vertices[3];
  // Perspective slots, scaled by q; affine ones are read from the vertices (Slot).
  int32_t slots[3][Perspective ? S::kStorage : 1];
  int32_t dx[S::kStorage] = {};
  int32_t dy[S::kStorage] = {};
  int top, middle, bottom;
  // The middle vertex lies left of the long edge exactly when the sorted order is a rotation
  // of the argument order.
  bool middleOnLeft;
  // The sorted corners themselves, picked with the order rather than looked up by it.
  const ClipVertex *topVertex, *middleVertex, *bottomVertex;

  // `small`: area2 lies below kSmallArea2.
  __attribute__((always_inline)) TriangleSetup(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c,
                                               int32_t area2, bool small = false)
      : vertices{a, b, c} {
    if constexpr (Perspective) {
      for (int i = 0; i < 3; ++i) {
        const ClipVertex& p = *vertices[i];
        int32_t q = kFixedOne;
        if constexpr (S::kQ >= 0) {
          q = FixedReciprocal(p.w);
          slots[i][S::kQ] = q;
        }
        if constexpr (S::kZ >= 0) slots[i][S::kZ] = p.z;
        for (int j = 0; j < K::kVaryings; ++j) {
          slots[i][S::kFirstVarying + j] = Wrap32((static_cast<int64_t>(p.varyings[j]) * q) >> 16);
        }
      }
    }
    if constexpr (S::kCount > 0) {
      // Every caller has rejected doubled areas below kMinArea2.
      assert(area2 >= kMinArea2);
      const int32_t reciprocal = small ? kSmallReciprocals.of[area2] : PositiveReciprocal24(area2);
#pragma GCC unroll 10
      for (int k = 0; k < S::kCount; ++k) {
        const Gradient g = GradientOf(Slot(0, k), Slot(1, k), Slot(2, k), *a, *b, *c, reciprocal);
        dx[k] = g.dx;
        dy[k] = g.dy;
      }
    }
    if (a->y < b->y) {
      if (a->y < c->y) {
        if (b->y < c->y) {
          top = 0, middle = 1, bottom = 2, middleOnLeft = true, topVertex = a, middleVertex = b, bottomVertex = c;
        } else {
          top = 0, middle = 2, bottom = 1, middleOnLeft = false, topVertex = a, middleVertex = c, bottomVertex = b;
        }
      } else {
        top = 2, middle = 0, bottom = 1, middleOnLeft = true, topVertex = c, middleVertex = a, bottomVertex = b;
      }
    } else if (b->y < c->y) {
      if (a->y < c->y) {
        top = 1, middle = 0, bottom = 2, middleOnLeft = false, topVertex = b, middleVertex = a, bottomVertex = c;
      } else {
        top = 1, middle = 2, bottom = 0, middleOnLeft = true, topVertex = b, middleVertex = c, bottomVertex = a;
      }
    } else {
      top = 2, middle = 1, bottom = 0, middleOnLeft = false, topVertex = c, middleVertex = b, bottomVertex = a;
    }
  }

  int32_t Slot(int i, int k) const {
    if constexpr (Perspective) {
      return slots[i][k];
    } else {
      return S::Of(*vertices[i], k);
    }
  }
};

// The lean textured fill of a triangle, from its set-up, the rectangle it may write and the
// texture's kept record (of the rasterizer's own types: Bounds, TextureRows).
template <ShaderVariant V, int kCount, typename Bounds, typename Rows>
__attribute__((always_inline)) inline PackedTriangle<V, kCount> PackedTriangleOf(
    const RendererTargets& targets, const Bounds& bounds, const TriangleSetup<V, false>& setup, const Rows& rows) {
  PackedTriangle<V, kCount> packed{targets.colourBuffer,
                                   targets.depthBuffer,
                                   static_cast<size_t>(targets.pitch),
                                   bounds.minX,
                                   bounds.minY,
                                   bounds.maxX,
                                   bounds.maxY,
                                   setup.dx,
                                   setup.dy,
                                   rows.starts.data(),
                                   rows.key,
                                   rows.widthMinus1,
                                   rows.heightMinus1,
                                   {}};
  packed.Prepare(*setup.topVertex, *setup.middleVertex, *setup.bottomVertex);
  return packed;
}

}  // namespace

template <ShaderVariant V>
void RasterizerSubdivAffine::DrawTriangleVariant(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    if (targets.depthBuffer == nullptr) return DrawTriangleVariant<K::kWithoutDepth>(a, b, c);
  }
  const int32_t lowX = Least(a->x, b->x, c->x), highX = Greatest(a->x, b->x, c->x);
  const int32_t lowY = Least(a->y, b->y, c->y), highY = Greatest(a->y, b->y, c->y);
  if constexpr (K::kTex) {
    // Small triangles are tested first, with the fewest values at hand: most triangles of a
    // scene are small, and their set-up is most of their cost.
    if (static_cast<int64_t>(highX) - lowX < kSmallSpan && static_cast<int64_t>(highY) - lowY < kSmallSpan &&
        highX < kMaxTriangleCoordinate && highY < kMaxTriangleCoordinate && rowSkipMask == 0) {
      const int64_t area2 = DoubledArea(*a, *b, *c);
      if (area2 >= kMinArea2 && area2 < kSmallArea2 && (perspectiveCorrect == 0 || area2 < perspectiveMinArea)) {
        // Every pixel drawn lies in columns ceil(lowX / 16) to ceil(highX / 16) - 1 and rows
        // likewise (the edges' columns on a row lie between their corners'), so a triangle
        // within these bounds needs no clipping. Such a triangle passes the tests below, but for
        // one that lies between two sample columns or rows, which draws nothing either way.
        const Bounds bounds = WritableBounds();
        const bool inside = ((lowX + 15) >> 4) >= bounds.minX && ((highX + 15) >> 4) <= bounds.maxX &&
                            ((lowY + 15) >> 4) >= bounds.minY && ((highY + 15) >> 4) <= bounds.maxY;
        // A record only for a texture with texels to sample.
        if (inside && TextureRowsOf() != nullptr) return FillSmall<V>(a, b, c, static_cast<int32_t>(area2), lowX >> 4);
      }
    }
    if (texture.pixels == nullptr || texture.width < 1 || texture.height < 1) return;  // no texels to sample
  }
  const Bounds bounds = WritableBounds();
  if ((lowX >> 4) >= bounds.maxX || (lowY >> 4) >= bounds.maxY || (highX >> 4) < bounds.minX ||
      (highY >> 4) < bounds.minY) {
    return;
  }
  if (lowX <= -kMaxTriangleCoordinate || lowY <= -kMaxTriangleCoordinate || highX >= kMaxTriangleCoordinate ||
      highY >= kMaxTriangleCoordinate) {
    return;
  }
  const int64_t area2 = DoubledArea(*a, *b, *c);
  // Areas beyond 32 bits are far larger than any screen; the set-up's reciprocal needs 32.
  if (area2 < kMinArea2 || area2 > INT32_MAX) return;
  const bool perspective = perspectiveCorrect != 0 && area2 >= perspectiveMinArea;
  if (perspective) {
    FillTriangle<V, true>(a, b, c, static_cast<int32_t>(area2), bounds);
  } else {
    FillTriangle<V, false>(a, b, c, static_cast<int32_t>(area2), bounds);
  }
}

template <ShaderVariant V>
void RasterizerSubdivAffine::FillSmall(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, int32_t area2,
                                       int32_t left) {
  const TriangleSetup<V, false> setup(a, b, c, area2, true);
  const SmallTriangle<V> small{targets.colourBuffer,
                               targets.depthBuffer,
                               static_cast<ptrdiff_t>(targets.pitch),
                               textureRows.starts.data(),
                               textureRows.key,
                               textureRows.widthMinus1,
                               textureRows.heightMinus1,
                               setup.dx,
                               setup.dy,
                               left};
  small.Fill(*setup.topVertex, *setup.middleVertex, *setup.bottomVertex, setup.middleOnLeft);
}

template <ShaderVariant V, bool Perspective>
void RasterizerSubdivAffine::FillTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c,
                                          int32_t area2, const Bounds& bounds) {
  using K = VariantKeys<V>;
  using S = Slots<V, Perspective>;
  constexpr int kCount = S::kCount;
  const TriangleSetup<V, Perspective> setup(a, b, c, area2);
  const ClipVertex* const* vertices = setup.vertices;
  const int32_t* const dx = setup.dx;
  const int32_t* const dy = setup.dy;
  const int top = setup.top, middle = setup.middle, bottom = setup.bottom;
  const bool middleOnLeft = setup.middleOnLeft;

  if constexpr (K::kTex && !Perspective) {
    // Textures with a row table, and no rows skipped.
    if (rowSkipMask == 0) {
      if (const TextureRows* rows = TextureRowsOf()) {
        const auto packed = PackedTriangleOf<V, kCount>(targets, bounds, setup, *rows);
        if (packed.FillHalves(vertices, top, middle, bottom, middleOnLeft)) return;
      }
    }
  }

  TexelSampler sampler;
  if constexpr (K::kTex) sampler.Prepare(texture);
  // The edges' slot values at the corners: the set-up's own for perspective, the vertices' else.
  const int32_t(*slots)[S::kStorage];
  int32_t affineSlots[3][S::kStorage];
  if constexpr (Perspective) {
    slots = setup.slots;
  } else {
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < S::kStorage; ++k) affineSlots[i][k] = k < kCount ? setup.Slot(i, k) : 0;
    }
    slots = affineSlots;
  }
  Edge<kCount> upper, lower, longEdge;
  longEdge.Setup(*vertices[top], *vertices[bottom], slots[top], dx, dy, !middleOnLeft);
  if (longEdge.rowsLeft == 0) return;
  upper.Setup(*vertices[top], *vertices[middle], slots[top], dx, dy, middleOnLeft);
  lower.Setup(*vertices[middle], *vertices[bottom], slots[middle], dx, dy, middleOnLeft);

  PixelValues rowStep;
  SpanGradients spanGradients;
  if constexpr (Perspective) {
    if constexpr (S::kQ >= 0) spanGradients.dq = dx[S::kQ];
    if constexpr (S::kZ >= 0) spanGradients.dz = dx[S::kZ];
    for (int j = 0; j < K::kVaryings; ++j) spanGradients.dv[j] = dx[S::kFirstVarying + j];
  } else {
    rowStep = S::Named(dx);
  }

  if constexpr (!Perspective) {
    const AffineRows w{targets.colourBuffer,
                       targets.depthBuffer,
                       static_cast<size_t>(targets.pitch),
                       bounds.minX,
                       bounds.minY,
                       bounds.maxX,
                       bounds.maxY,
                       static_cast<uint32_t>(rowSkipPhase),
                       static_cast<uint32_t>(rowSkipMask),
                       dx,
                       RowConstants(sampler, rowStep)};
    WalkBothHalves(middleOnLeft, upper, lower, longEdge, AffineHalves<V, Perspective>{w});
    return;
  }

  // Perspective rows: each drawn row goes to the span routine.
  auto half = [&](Edge<kCount>& left, Edge<kCount>& right, int32_t rows) {
    rows = SkipRowsAbove(bounds.minY, left, right, rows, dx);
    for (; rows > 0; --rows, ++left.y, ++right.y) {
      if (left.y >= bounds.maxY) return false;
      if (!RowSkipped(left.y)) {
        SpanEdge l;
        l.x = left.x;
        l.y = left.y;
        if constexpr (S::kQ >= 0) l.q = left.values[S::kQ];
        if constexpr (S::kZ >= 0) l.z = left.values[S::kZ];
        for (int j = 0; j < K::kVaryings; ++j) l.v[j] = left.values[S::kFirstVarying + j];
        l.gradients = &spanGradients;
        SpanEdge r;
        r.x = right.x;
        DrawSpanVariant<V>(l, r, bounds.minX, bounds.maxX);
      }
      left.template Step<true>(dx);
      right.template Step<false>(dx);
    }
    return true;
  };
  WalkBothHalves(middleOnLeft, upper, lower, longEdge, half);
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

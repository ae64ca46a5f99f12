// The point and line routines of the sixteen variants, each from one template.
#include <algorithm>
#include <cstdlib>

#include "raster/pixel_stage.h"
#include "raster/routine_tables.h"

namespace swr {
namespace {

// Positions beyond this many 28.4 units (2^22 pixels) are no screen position: such lines
// are dropped, which keeps every step count and product of the set-up inside 64 bits.
constexpr int32_t kMaxLineCoordinate = 1 << 26;

bool InLineRange(const ClipVertex* p) {
  return std::abs(static_cast<int64_t>(p->x)) < kMaxLineCoordinate &&
         std::abs(static_cast<int64_t>(p->y)) < kMaxLineCoordinate;
}

// start + floor(k x delta / n) for k = first, first + 1, ..., stepped by a remainder counter.
struct LineCounter {
  int32_t value = 0;
  int32_t whole = 0;
  int64_t remainder = 0;
  int64_t error = 0;

  void Start(int32_t start, int64_t delta, int64_t n, int64_t first) {
    const int64_t q = FloorDiv64(delta, n);
    whole = Wrap32(q);
    remainder = delta - q * n;
    const int64_t sum = first * delta;
    const int64_t at = FloorDiv64(sum, n);
    value = Wrap32(static_cast<int64_t>(start) + at);
    error = sum - at * n;
  }
  void Step(int64_t n) {
    error += remainder;
    value = AddWrap(value, whole);
    if (error >= n) {
      value = AddWrap(value, 1);
      error -= n;
    }
  }
};

}  // namespace

template <ShaderVariant V>
void RasterizerTemplateShaderBase::DrawPointVariant(const ClipVertex* a) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    if (targets.depthBuffer == nullptr) return DrawPointVariant<K::kWithoutDepth>(a);
  }
  TexelSampler sampler;
  if constexpr (K::kTex) {
    if (!sampler.Prepare(texture)) return;
  }
  const Bounds b = WritableBounds();
  const int32_t px = a->x >> 4;
  const int32_t py = a->y >> 4;
  if (px < b.minX || px >= b.maxX || py < b.minY || py >= b.maxY || RowSkipped(py)) return;
  const size_t row = static_cast<size_t>(py) * static_cast<size_t>(targets.pitch);
  uint16_t* depthRow = nullptr;
  if constexpr (K::kDepth) depthRow = targets.depthBuffer + row;
  ShadePixel<V>(targets.colourBuffer + row, depthRow, px, sampler, NamedValues<V>(a->z, a->varyings));
}

// Whole-pixel DDA along the major axis: the start pixel is not drawn, the end pixel is, with
// exactly the end point's values. Only the steps whose major coordinate lies inside the
// writable rectangle are walked; the counters start there as if stepped from the start.
template <ShaderVariant V>
void RasterizerTemplateShaderBase::DrawLineVariant(const ClipVertex* a, const ClipVertex* b) {
  using K = VariantKeys<V>;
  if constexpr (K::kDepth) {
    if (targets.depthBuffer == nullptr) return DrawLineVariant<K::kWithoutDepth>(a, b);
  }
  TexelSampler sampler;
  if constexpr (K::kTex) {
    if (!sampler.Prepare(texture)) return;
  }
  const Bounds bounds = WritableBounds();
  if (bounds.minX >= bounds.maxX || bounds.minY >= bounds.maxY || !InLineRange(a) || !InLineRange(b)) return;

  const int64_t x0 = a->x >> 4, y0 = a->y >> 4;
  const int64_t dx = (b->x >> 4) - x0, dy = (b->y >> 4) - y0;
  if (dx == 0 && dy == 0) return;
  const bool xMajor = std::abs(dx) > std::abs(dy);
  const int64_t n = xMajor ? std::abs(dx) : std::abs(dy);
  const int64_t majorStart = xMajor ? x0 : y0;
  const int64_t direction = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t low = xMajor ? bounds.minX : bounds.minY;
  const int64_t high = (xMajor ? bounds.maxX : bounds.maxY) - 1;
  const int64_t first = std::max<int64_t>(1, direction > 0 ? low - majorStart : majorStart - high);
  const int64_t last = std::min<int64_t>(n, direction > 0 ? high - majorStart : majorStart - low);
  if (first > last) return;

  LineCounter minor;
  minor.Start(static_cast<int32_t>(xMajor ? y0 : x0), xMajor ? dy : dx, n, first - 1);
  // z first, then the varyings in ClipVertex order.
  constexpr int kCount = (K::kDepth ? 1 : 0) + K::kVaryings;
  LineCounter values[kCount > 0 ? kCount : 1];
  int32_t current[9] = {};
  for (int i = 0; i < kCount; ++i) {
    const int j = i - (K::kDepth ? 1 : 0);
    const int32_t from = j < 0 ? a->z : a->varyings[j];
    const int32_t to = j < 0 ? b->z : b->varyings[j];
    values[i].Start(from, static_cast<int64_t>(to) - from, n, first - 1);
  }

  int64_t major = majorStart + direction * (first - 1);
  for (int64_t k = first; k <= last; ++k) {
    major += direction;
    minor.Step(n);
    for (int i = 0; i < kCount; ++i) {
      values[i].Step(n);
      current[i] = values[i].value;
    }
    const int32_t x = static_cast<int32_t>(xMajor ? major : minor.value);
    const int32_t y = static_cast<int32_t>(xMajor ? minor.value : major);
    if (x < bounds.minX || x >= bounds.maxX || y < bounds.minY || y >= bounds.maxY || RowSkipped(y)) continue;
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(targets.pitch);
    uint16_t* depthRow = nullptr;
    if constexpr (K::kDepth) depthRow = targets.depthBuffer + row;
    const int32_t* varyings = current + (K::kDepth ? 1 : 0);
    ShadePixel<V>(targets.colourBuffer + row, depthRow, x, sampler, NamedValues<V>(K::kDepth ? current[0] : 0, varyings));
  }
}

namespace detail {
namespace {
template <ShaderVariant V>
struct PickPoint {
  static constexpr RasterizerTemplateShaderBase::PointRoutine kRoutine = &RasterizerTemplateShaderBase::DrawPointVariant<V>;
};
template <ShaderVariant V>
struct PickLine {
  static constexpr RasterizerTemplateShaderBase::LineRoutine kRoutine = &RasterizerTemplateShaderBase::DrawLineVariant<V>;
};
}  // namespace

const std::array<RasterizerTemplateShaderBase::PointRoutine, kShaderVariantCount> kPointRoutines =
    MakeTable<RasterizerTemplateShaderBase::PointRoutine, PickPoint>();
const std::array<RasterizerTemplateShaderBase::LineRoutine, kShaderVariantCount> kLineRoutines =
    MakeTable<RasterizerTemplateShaderBase::LineRoutine, PickLine>();
}  // namespace detail

}  // namespace swr

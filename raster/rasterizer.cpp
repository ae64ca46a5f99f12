// Dispatch of the rasterizer object to its bound routines.
#include "raster/rasterizer.h"

#include <algorithm>

namespace swr {
namespace {

// max(v, 0) of a 64-bit sum, kept inside int32.
int32_t NonNegative(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

void RasterizerTemplateShaderBase::SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  clipMinX = NonNegative(x);
  clipMinY = NonNegative(y);
  clipMaxX = NonNegative(static_cast<int64_t>(x) + w);
  clipMaxY = NonNegative(static_cast<int64_t>(y) + h);
}

void RasterizerTemplateShaderBase::DrawLine(const ClipVertex* a, const ClipVertex* b) {
  if (lineRoutine) (this->*lineRoutine)(a, b);
}

void RasterizerTemplateShaderBase::DrawPoint(const ClipVertex* a) {
  if (pointRoutine) (this->*pointRoutine)(a);
}

void RasterizerSubdivAffine::DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) {
  if (triangleRoutine) (this->*triangleRoutine)(a, b, c);
}

// Until the routines exist every variant binds none: primitives draw nothing.
void BindShaderBase(RasterizerTemplateShaderBase& rasterizer, ShaderVariant variant) {
  rasterizer.varyingCount = VaryingCountOf(variant);
  rasterizer.lineRoutine = nullptr;
  rasterizer.pointRoutine = nullptr;
}

void BindRasterizer(RasterizerSubdivAffine& rasterizer, ShaderVariant variant) {
  BindShaderBase(rasterizer, variant);
  rasterizer.triangleRoutine = nullptr;
}

}  // namespace swr

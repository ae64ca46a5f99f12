// Dispatch of the rasterizer object to its bound routines, and the binding of a variant.
#include "raster/rasterizer.h"

#include <algorithm>

#include "raster/routine_tables.h"

namespace swr {
namespace {

// max(v, 0) of a 64-bit sum, kept inside int32.
int32_t NonNegative(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

}  // namespace

// Indexed by variant number (Tex x 8 + Col x 4 + Lit x 2 + Depth), so kShaderVariantNames[v] names
// variant v.
const char* const kShaderVariantNames[kShaderVariantCount] = {
    "Plain", "PlainDepth", "Lit",    "LitDepth",    "Col",    "ColDepth",    "ColLit",    "ColLitDepth",
    "Tex",   "TexDepth",   "TexLit", "TexLitDepth", "TexCol", "TexColDepth", "TexColLit", "TexColLitDepth",
};

// The sums are taken in 64 bits so x + w cannot overflow, then cut to 0..INT32_MAX; for example x
// = -5, w = 10 gives clipMinX 0 and clipMaxX 5.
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

// The record is cleared first, so a failed build leaves a null bound, which TextureRowsOf never
// matches; it then rebuilds on each call until the texture qualifies. Sides are capped at 65536 so
// a 16-bit fraction times W - 1 fits 32 bits.
const RasterizerSubdivAffine::TextureRows* RasterizerSubdivAffine::BuildTextureRows() {
  const RasterTexture& t = texture;
  textureRows = TextureRows();
  if (t.pixels == nullptr || t.width < 1 || t.height < 1 || t.height > rowTableMostRows || t.width > 65536 ||
      t.height > 65536) {
    return nullptr;
  }
  textureRows.bound = t;
  textureRows.key = TexelKeyOf(t);
  textureRows.widthMinus1 = static_cast<uint32_t>(t.width) - 1;
  textureRows.heightMinus1 = static_cast<uint32_t>(t.height) - 1;
  textureRows.starts.resize(static_cast<size_t>(t.height));
  // Rows are listed upward from the last, matching Fetch's v = 0 at row H - 1: with H = 4,
  // starts[0] is row 3 and starts[3] is row 0.
  for (int32_t up = 0; up < t.height; ++up) {
    textureRows.starts[static_cast<size_t>(up)] = t.pixels + static_cast<ptrdiff_t>(t.height - 1 - up) * t.width;
  }
  return &textureRows;
}

VariantRoutines RoutinesOf(ShaderVariant variant) {
  // Masking by 15 keeps any variant value inside the tables; 17 selects variant 1.
  const size_t i = static_cast<size_t>(variant) & (kShaderVariantCount - 1);
  return {detail::kPointRoutines[i], detail::kLineRoutines[i], detail::kTriangleRoutines[i], detail::kSpanRoutines[i]};
}

void BindShaderBase(RasterizerTemplateShaderBase& rasterizer, ShaderVariant variant) {
  const VariantRoutines routines = RoutinesOf(variant);
  rasterizer.varyingCount = VaryingCountOf(variant);
  rasterizer.lineRoutine = routines.line;
  rasterizer.pointRoutine = routines.point;
}

// The span routine is not bound here; only the point, line and triangle routines are.
void BindRasterizer(RasterizerSubdivAffine& rasterizer, ShaderVariant variant) {
  BindShaderBase(rasterizer, variant);
  rasterizer.triangleRoutine = RoutinesOf(variant).triangle;
}

}  // namespace swr

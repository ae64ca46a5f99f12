// The rasterizer object: clip rectangle, row-skip pattern and the bound draw routines.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "render/clip_vertex.h"
#include "render/renderer_targets.h"

namespace swr {

// The sixteen shader variants, numbered Tex x 8 + Col x 4 + Lit x 2 + Depth, so that
// kVariantPlain is 0 and kVariantTexColLitDepth 15.
enum ShaderVariantKey : int32_t {
  kVariantDepth = 1,
  kVariantLit = 2,
  kVariantCol = 4,
  kVariantTex = 8,
};
using ShaderVariant = int32_t;
constexpr int kShaderVariantCount = 16;

// The value a texture's texels are compared with for the colour key: the key while it is on,
// else 0x10000, which no 16-bit texel equals.
inline uint32_t TexelKeyOf(const RasterTexture& t) { return t.colourKeyEnabled != 0 ? t.colourKey : 0x10000u; }

// Names in variant order: "Plain", "PlainDepth", "Lit", ... "TexColLitDepth".
extern const char* const kShaderVariantNames[kShaderVariantCount];

// Varyings of a variant: 2 x Tex + 3 x Col + 1 x Lit.
constexpr int32_t VaryingCountOf(ShaderVariant v) {
  return ((v & kVariantTex) ? 2 : 0) + ((v & kVariantCol) ? 3 : 0) + ((v & kVariantLit) ? 1 : 0);
}

// The increments per pixel step in x of a perspective triangle, constant over the triangle:
// q (1/w), depth, then each varying times q in the variant's order.
struct SpanGradients {
  int32_t dq = 0;
  int32_t dz = 0;
  int32_t dv[8] = {};
};

// One edge of a perspective triangle on one row. The left edge's x is the span's first
// pixel and carries q, the depth and the varyings times q there; the right edge's x is one
// past the span's last pixel (its other fields are not read).
struct SpanEdge {
  int32_t x = 0;
  int32_t y = 0;
  int32_t q = 0;
  int32_t z = 0;
  int32_t v[8] = {};
  const SpanGradients* gradients = nullptr;
};

class IRasterizer {
 public:
  virtual ~IRasterizer() = default;
  virtual int32_t GetVaryingCount() const = 0;
  virtual void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  virtual void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) = 0;
  virtual void DrawLine(const ClipVertex* a, const ClipVertex* b) = 0;
  virtual void DrawPoint(const ClipVertex* a) = 0;
};

class RasterizerTemplateShaderBase : public IRasterizer {
 public:
  using LineRoutine = void (RasterizerTemplateShaderBase::*)(const ClipVertex*, const ClipVertex*);
  using PointRoutine = void (RasterizerTemplateShaderBase::*)(const ClipVertex*);

  int32_t GetVaryingCount() const override { return varyingCount; }
  // Negative corners are cut to 0; the maxima are exclusive.
  void SetClipRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
  void DrawLine(const ClipVertex* a, const ClipVertex* b) override;
  void DrawPoint(const ClipVertex* a) override;

  // Pixel columns clipMinX..clipMaxX-1 and rows clipMinY..clipMaxY-1 may be written;
  // the rectangle must lie inside the target buffers.
  int32_t clipMinX = 0;
  int32_t clipMinY = 0;
  int32_t clipMaxX = 0;
  int32_t clipMaxY = 0;
  // Row y is written only when ((y + rowSkipPhase) & rowSkipMask) == 0.
  int32_t rowSkipPhase = 0;
  int32_t rowSkipMask = 0;
  int32_t varyingCount = 0;
  // The buffers every routine writes; the clip rectangle must lie inside them.
  RendererTargets targets;
  // The texture the textured variants read; the front end keeps it in step with its state.
  RasterTexture texture;
  LineRoutine lineRoutine = nullptr;    // null: lines draw nothing
  PointRoutine pointRoutine = nullptr;  // null: points draw nothing

  // The routines of one variant, bound through the variant tables (raster/routine_tables.h).
  template <ShaderVariant V>
  void DrawPointVariant(const ClipVertex* a);
  template <ShaderVariant V>
  void DrawLineVariant(const ClipVertex* a, const ClipVertex* b);

 protected:
  struct Bounds {
    int32_t minX, minY, maxX, maxY;
  };
  // The clip rectangle cut to the targets' extent; empty without a colour buffer.
  Bounds WritableBounds() const {
    if (targets.colourBuffer == nullptr) return {0, 0, 0, 0};
    const int32_t width = targets.width < targets.pitch ? targets.width : targets.pitch;
    // The clip rectangle must lie inside the targets; release builds cut it to them instead.
    assert(clipMinX >= clipMaxX || clipMinY >= clipMaxY ||
           (clipMinX >= 0 && clipMinY >= 0 && clipMaxX <= width && clipMaxY <= targets.height));
    return {clipMinX > 0 ? clipMinX : 0, clipMinY > 0 ? clipMinY : 0, clipMaxX < width ? clipMaxX : width,
            clipMaxY < targets.height ? clipMaxY : targets.height};
  }
  bool RowSkipped(int32_t y) const {
    return ((static_cast<uint32_t>(y) + static_cast<uint32_t>(rowSkipPhase)) & static_cast<uint32_t>(rowSkipMask)) != 0;
  }
};

class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
 public:
  using TriangleRoutine = void (RasterizerSubdivAffine::*)(const ClipVertex*, const ClipVertex*,
                                                           const ClipVertex*);

  using SpanRoutine = void (RasterizerSubdivAffine::*)(const SpanEdge&, const SpanEdge&, int32_t, int32_t);

  void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) override;

  TriangleRoutine triangleRoutine = nullptr;  // null: triangles draw nothing
  // Non-zero: triangles with a doubled area of at least perspectiveMinArea (28.4 units
  // squared) are filled through the perspective-correct span routines.
  uint8_t perspectiveCorrect = 1;
  int32_t perspectiveMinArea = 0;
  // Textures of up to this many rows get a table of where each row starts, which lets
  // textured triangles whose coordinates stay inside one repeat step rows without a wrap test.
  int32_t rowTableMostRows = 4096;

  template <ShaderVariant V>
  void DrawTriangleVariant(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c);
  // Row left.y from max(left.x, minX) to min(right.x, maxX) - 1, perspective-correct in
  // blocks of 16 pixels.
  template <ShaderVariant V>
  void DrawSpanVariant(const SpanEdge& left, const SpanEdge& right, int32_t minX, int32_t maxX);

 private:
  // The bound texture as the lean textured fill reads it: where each row starts, by rows up
  // from the last one, the scales of u and v, and the colour key (0x10000 while it is off).
  // Kept for the texture's pixels, size and key; rebuilt when any of them changes.
  struct TextureRows {
    RasterTexture bound;
    uint32_t key = 0x10000;
    uint32_t widthMinus1 = 0;
    uint32_t heightMinus1 = 0;
    std::vector<const uint16_t*> starts;
  };
  TextureRows textureRows;
  // The record of the bound texture, or null when it has no row table (no texture, more rows
  // than rowTableMostRows, or a side over 65536 texels, whose scaled fractions would not fit).
  __attribute__((always_inline)) const TextureRows* TextureRowsOf() {
    const RasterTexture& t = texture;
    const RasterTexture& b = textureRows.bound;
    if (b.pixels == t.pixels && b.width == t.width && b.height == t.height && b.colourKey == t.colourKey &&
        b.colourKeyEnabled == t.colourKeyEnabled && t.pixels != nullptr && t.height <= rowTableMostRows) {
      return &textureRows;
    }
    return BuildTextureRows();
  }
  const TextureRows* BuildTextureRows();

  // A small textured triangle that lies inside the writable rectangle, drawn from its rows'
  // runs with no clipping. `left` is the column of its leftmost corner, rounded down; the
  // texture's record must be current.
  template <ShaderVariant V>
  void FillSmall(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, int32_t area2, int32_t left);
  template <ShaderVariant V, bool Perspective>
  void FillTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, int32_t area2,
                    const Bounds& bounds);
};

// The four routines of a variant.
struct VariantRoutines {
  RasterizerTemplateShaderBase::PointRoutine point;
  RasterizerTemplateShaderBase::LineRoutine line;
  RasterizerSubdivAffine::TriangleRoutine triangle;
  RasterizerSubdivAffine::SpanRoutine span;
};
VariantRoutines RoutinesOf(ShaderVariant variant);

// Binds a variant's varying count and its point, line and triangle routines.
void BindRasterizer(RasterizerSubdivAffine& rasterizer, ShaderVariant variant);
// The same without the triangle routine, for the base object.
void BindShaderBase(RasterizerTemplateShaderBase& rasterizer, ShaderVariant variant);

}  // namespace swr

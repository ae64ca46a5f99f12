// Primitive submission into display lists, and the drawing of a list through the variant
// that the state selects.
#include "gl/display_list.h"

#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "gl/vertex_stage.h"

namespace {

// Floats of one source vertex by its layout.
int32_t SourceStride(bool hasZ, bool hasNormals, bool colourSlots) {
  // Positions and normals take three floats with Z and two without, texture coordinates always
  // take two, and a colour slot takes four: with Z, no normals and colours the stride is 3 + 0 + 2
  // + 4 = 9.
  const int32_t position = hasZ ? 3 : 2;
  const int32_t normal = hasNormals ? (hasZ ? 3 : 2) : 0;
  return position + normal + 2 + (colourSlots ? 4 : 0);
}

// Number of indices a mode makes of n vertices.
int32_t IndexCountOf(int32_t mode, int32_t n) {
  // A trailing part-triangle is dropped (7 vertices give 6 indices), strips and fans make n - 2
  // triangles (5 vertices give 9 indices), and any other mode gives 0 indices, which Draw then
  // ignores.
  if (mode == kSglTriangles) return n / 3 * 3;
  if (mode == kSglTriangleStrip || mode == kSglTriangleFan) return n >= 3 ? 3 * (n - 2) : 0;
  return 0;
}

void AppendTriangle(GrowableArray<int32_t>& indices, int32_t a, int32_t b, int32_t c) {
  indices.Append(a);
  indices.Append(b);
  indices.Append(c);
}

// One list is reused by every call of SglSubmitPrimitives, and each call clears its indices and
// resizes its vertices before filling it.
DisplayList& ImmediateList() {
  static DisplayList list;
  return list;
}

}  // namespace

void SglSubmitPrimitives(int32_t mode, int32_t count, const float* source, int32_t hasZ, int32_t hasNormals,
                         int32_t hasTexCoords, int32_t hasColours, int32_t colourSlots) {
  DisplayList& list = ImmediateList();
  // A null source or a count below 1 gives an empty list.
  const int32_t n = source != nullptr && count > 0 ? count : 0;
  list.indices.Clear();
  list.indices.Reserve(IndexCountOf(mode, n));
  list.vertices.Resize(n);
  list.hasTexCoords = hasTexCoords;
  list.hasColours = hasColours;
  list.hasNormals = hasNormals;

  // Colour slots widen the stride even when hasColours is 0, so the reader still steps over them.
  const int32_t stride = SourceStride(hasZ != 0, hasNormals != 0, hasColours != 0 || colourSlots != 0);
  const float* in = source;
  for (int32_t l = 0; l < n; ++l, in += stride) {
    // Each triangle is appended when its third vertex is reached.
    if (mode == kSglTriangles && l % 3 == 2) AppendTriangle(list.indices, l - 2, l - 1, l);
    // Odd strip triangles swap their first two vertices to keep the first one's winding.
    if (mode == kSglTriangleStrip && l >= 2) {
      if (l % 2 == 0) AppendTriangle(list.indices, l - 2, l - 1, l);
      else AppendTriangle(list.indices, l - 1, l - 2, l);
    }
    if (mode == kSglTriangleFan && l >= 2) AppendTriangle(list.indices, 0, l - 1, l);

    FixedVertex& v = list.vertices[l];
    const float* p = in;
    v.x = FloatToFixed(*p++);
    v.y = FloatToFixed(*p++);
    v.z = hasZ ? FloatToFixed(*p++) : 0;
    v.nx = v.ny = v.nz = v.u = v.v = 0;
    if (hasNormals) {
      v.nx = FloatToFixed(*p++);
      v.ny = FloatToFixed(*p++);
      v.nz = hasZ ? FloatToFixed(*p++) : 0;
    }
    if (hasTexCoords) {
      v.u = FloatToFixed(p[0]);
      v.v = FloatToFixed(p[1]);
    }
    p += 2;  // u and v stand in every vertex
    const bool colours = hasColours != 0;
    // Without colours each channel is 1.0, and the fourth float of a colour slot is never read.
    v.r = colours ? FloatToFixed(p[0]) : kFixedOne;
    v.g = colours ? FloatToFixed(p[1]) : kFixedOne;
    v.b = colours ? FloatToFixed(p[2]) : kFixedOne;
  }

  // With no list being recorded the primitives are drawn at once; otherwise they replace the
  // recorded list's vertices, indices and flags, and nothing is drawn.
  if (gSglState.currentList < 0 || gSglState.currentList >= gSglState.lists.Count()) {
    list.Draw();
    return;
  }
  DisplayList& recorded = gSglState.lists[gSglState.currentList];
  recorded.vertices = list.vertices;
  recorded.indices = list.indices;
  recorded.hasTexCoords = list.hasTexCoords;
  recorded.hasColours = list.hasColours;
  recorded.hasNormals = list.hasNormals;
}

void DisplayList::Draw() const {
  if (indices.Count() == 0) return;
  swr::ShaderVariant variant = 0;
  if (hasTexCoords != 0 && SglTextureBound()) variant |= swr::kVariantTex;
  if (hasColours != 0) variant |= swr::kVariantCol;
  if (hasNormals != 0 && gSglState.lighting != 0) variant |= swr::kVariantLit;
  if (SglDepthTestActive()) variant |= swr::kVariantDepth;

  BindVertexLoop(gGeometryStage, variant);
  swr::BindRasterizer(gRasterizer, variant);
  gGeometryStage.SetAttribute(0, sizeof(FixedVertex), vertices.Data());
  // The combined matrix is recomputed from the projection and the top matrix at every draw.
  FixedMatrixMultiply(gSglState.projection, gSglState.Top(), gSglState.combined);
  // A trailing index group shorter than three is skipped.
  for (int32_t i = 0; i + 3 <= indices.Count(); i += 3) gGeometryStage.DrawTriangles(3, &indices[i]);
}

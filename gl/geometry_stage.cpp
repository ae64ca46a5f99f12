// The geometry stage: clipping, projection, winding and culling of vertex batches.
#include "gl/geometry_stage.h"

#include <algorithm>
#include <cassert>

#include "raster/rasterizer.h"

namespace {

using fixed_detail::Low32;

// The planes follow the order of PlaneDistance and the outcode bits: x, -x, y, -y, z and -z
// against w.
constexpr int kPlaneCount = 6;
// Room for a triangle's polygon while it is clipped plane by plane.
constexpr int kMaxPolygon = 32;

// Clip parameter (24 fraction bits) of the point where the distance runs from dp to dq
// through zero, measured from the start p.
int32_t ClipParameter(Fixed16 dp, Fixed16 dq) {
  // This computes dp / (dp - dq): the 16.16 by 16.16 product has 32 fraction bits and the shift
  // leaves 24. For example, dp = 1.0 and dq = -1.0 give 65536 x 32768 >> 8 = 2^23, half of
  // kClipOne.
  return Low32((static_cast<int64_t>(dp) * FixedReciprocal2(FixedSub(dp, dq))) >> 8);
}

// The edge from a to b crosses the plane: one end strictly inside, the other not.
bool Crosses(Fixed16 da, Fixed16 db) { return (da > 0 && db <= 0) || (da <= 0 && db > 0); }

}  // namespace

Fixed16 PlaneDistance(const ClipVertex& v, int plane) {
  switch (plane) {
    case 0: return FixedSub(v.w, v.x);
    case 1: return FixedAdd(v.w, v.x);
    case 2: return FixedSub(v.w, v.y);
    case 3: return FixedAdd(v.w, v.y);
    case 4: return FixedSub(v.w, v.z);
    default: return FixedAdd(v.w, v.z);
  }
}

uint32_t Outcode(const ClipVertex& v) {
  // The sign bits of the six distances, without a branch a plane.
  const auto outside = [](Fixed16 distance, int plane) { return (static_cast<uint32_t>(distance) >> 31) << plane; };
  return outside(FixedSub(v.w, v.x), 0) | outside(FixedAdd(v.w, v.x), 1) | outside(FixedSub(v.w, v.y), 2) |
         outside(FixedAdd(v.w, v.y), 3) | outside(FixedSub(v.w, v.z), 4) | outside(FixedAdd(v.w, v.z), 5);
}

GeometryStage::GeometryStage(swr::IRasterizer* rasterizer) : rasterizer(rasterizer) {}

void GeometryStage::SetAttribute(int slot, int32_t stride, const void* pointer) {
  assert(slot >= 0 && slot < kAttributeSlots);
  attributes[slot] = Attribute{stride, pointer};
}

void GeometryStage::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  halfWidth = w / 2;
  halfHeight = h / 2;
  // A viewport of 0, 0, 320, 240 gives half sizes 160 and 120 and the centre (160, 120) in 16.16;
  // the sums wrap instead of overflowing.
  centreX = IntToFixed(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(halfWidth)));
  centreY = IntToFixed(static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(halfHeight)));
}

void GeometryStage::SetDepthRange(Fixed16 nearValue, Fixed16 farValue) {
  // Both values are taken in 64 bits so the sum cannot overflow. Near 0 and far 1.0 give centre
  // 0.5 and half range 0.5, mapping z from -1 to 1 onto 0 to 1.
  depthCentre = Low32((static_cast<int64_t>(nearValue) + farValue) / 2);
  depthHalfRange = Low32((static_cast<int64_t>(farValue) - nearValue) / 2);
}

void GeometryStage::Run(int32_t mode, int32_t count, const int32_t* indexList) {
  // The mode is set before the loop runs because AddIndex reads it for the batch limit and Flush
  // for the primitive kind. Without an installed loop nothing is drawn.
  primitiveMode = mode;
  if (vertexLoop != nullptr) vertexLoop(*this, count, indexList);
}

void GeometryStage::DrawTriangles(int32_t count, const int32_t* indexList) { Run(kTriangles, count, indexList); }
void GeometryStage::DrawLines(int32_t count, const int32_t* indexList) { Run(kLines, count, indexList); }
void GeometryStage::DrawPoints(int32_t count, const int32_t* indexList) { Run(kPoints, count, indexList); }

void GeometryStage::Flush() {
  switch (primitiveMode) {
    case kTriangles: FlushTriangles(); break;
    case kLines: FlushLines(); break;
    default: FlushPoints(); break;
  }
}

int32_t GeometryStage::InterpolateVertex(int32_t t, int32_t a, int32_t b) {
  // A full vertex array gives -1, and the clipping code then drops the primitive.
  if (clipVertexCount >= kMaxClipVertices) return -1;
  const int32_t slot = clipVertexCount++;
  const ClipVertex& va = clipVertices[a];
  const ClipVertex& vb = clipVertices[b];
  ClipVertex& out = clipVertices[slot];
  const auto lerp = [t](Fixed16 ca, Fixed16 cb) {
    // t = kClipOne / 2 gives the midpoint of each coordinate.
    return Low32(ca + ((static_cast<int64_t>(t) * (static_cast<int64_t>(cb) - ca)) >> 24));
  };
  out.x = lerp(va.x, vb.x);
  out.y = lerp(va.y, vb.y);
  out.z = lerp(va.z, vb.z);
  out.w = lerp(va.w, vb.w);
  // At most 8 varyings are interpolated, whatever the rasterizer reports.
  const int32_t varyings = std::clamp<int32_t>(rasterizer->GetVaryingCount(), 0, 8);
  for (int32_t k = 0; k < varyings; ++k) out.varyings[k] = lerp(va.varyings[k], vb.varyings[k]);
  return slot;
}

uint32_t GeometryStage::ComputeOutcodes() {
  // Mostly every vertex lies inside every plane, which the sign of the OR of all their
  // distances tells at once; the outcodes themselves are read only when some vertex does not.
  uint32_t signs = 0;
  for (int32_t i = 0; i < clipVertexCount; ++i) {
    const ClipVertex& v = clipVertices[i];
    // A negative distance on any plane sets bit 31 of this OR.
    signs |= static_cast<uint32_t>(FixedSub(v.w, v.x) | FixedAdd(v.w, v.x) | FixedSub(v.w, v.y) |
                                   FixedAdd(v.w, v.y) | FixedSub(v.w, v.z) | FixedAdd(v.w, v.z));
  }
  // When every vertex is inside, outcodes_ is not written; the callers return before reading it.
  if ((signs >> 31) == 0) return 0;
  uint32_t all = 0;
  for (int32_t i = 0; i < clipVertexCount; ++i) {
    outcodes_[i] = static_cast<uint8_t>(Outcode(clipVertices[i]));
    all |= outcodes_[i];
  }
  return all;
}

void GeometryStage::ClipTriangles() {
  const uint32_t all = ComputeOutcodes();
  if (all == 0) return;
  // Triples appended here are fans of clipped polygons: they are not visited again.
  const int32_t original = indexCount - indexCount % 3;
  for (int32_t i = 0; i < original; i += 3) {
    if (indices[i] < 0) continue;
    int32_t polygon[kMaxPolygon] = {indices[i], indices[i + 1], indices[i + 2]};
    int n = 3;
    // The triangle is marked dropped first and is rewritten only if at least three vertices
    // survive every plane.
    indices[i] = indices[i + 1] = indices[i + 2] = -1;
    for (int plane = 0; plane < kPlaneCount && n >= 3; ++plane) {
      // Planes that no vertex of the batch lies outside are skipped.
      if (!(all & (1u << plane))) continue;
      int32_t out[kMaxPolygon];
      int m = 0;
      for (int j = 0; j < n && m >= 0; ++j) {
        const int32_t a = polygon[j], b = polygon[(j + 1) % n];
        const Fixed16 da = PlaneDistance(clipVertices[a], plane);
        const Fixed16 db = PlaneDistance(clipVertices[b], plane);
        if (m + 2 > kMaxPolygon) m = -1;  // cannot happen for a convex polygon; drop it
        if (m < 0) break;
        // Each start vertex on or inside the plane is kept, and a crossing edge adds its
        // intersection point, so the polygon is cut one plane at a time.
        if (da >= 0) out[m++] = a;
        if (!Crosses(da, db)) continue;
        // From the outside end, so that a shared edge gets the same point in both triangles.
        const int32_t v = db < 0 ? InterpolateVertex(ClipParameter(db, da), b, a)
                                 : InterpolateVertex(ClipParameter(da, db), a, b);
        // No room for the new vertex drops the whole polygon: m = -1 makes n 0 and ends the plane
        // loop.
        if (v < 0) m = -1;
        else out[m++] = v;
      }
      n = std::max(m, 0);
      std::copy(out, out + n, polygon);
    }
    if (n < 3) continue;
    // The first three vertices reuse the triangle's own entry. A pentagon adds the two fan triples
    // (0, 2, 3) and (0, 3, 4) at the end, and once the index array is full the remaining fan
    // triangles are lost.
    indices[i] = polygon[0];
    indices[i + 1] = polygon[1];
    indices[i + 2] = polygon[2];
    for (int j = 3; j < n && indexCount + 3 <= kMaxIndices; ++j) {
      indices[indexCount++] = polygon[0];
      indices[indexCount++] = polygon[j - 1];
      indices[indexCount++] = polygon[j];
    }
  }
}

void GeometryStage::ProjectVertex(ClipVertex& v) const {
  // Orthographic projections (every 2D polygon and sprite) keep w at 1.0, whose reciprocal
  // is exactly 1.0: the divisions by w then change nothing.
  Fixed16 x = v.x, y = v.y, z = v.z;
  if (v.w != kFixedOne) {
    Fixed16 g = INT32_MAX;
    if (v.w != 0) {
      // The reciprocal is taken of |w| and the sign is restored afterwards; w = 0 uses the largest
      // value.
      g = FixedReciprocal2(v.w < 0 ? FixedSub(0, v.w) : v.w);
      if (v.w < 0) g = FixedSub(0, g);
    }
    x = FixedMul(v.x, g);
    y = FixedMul(v.y, g);
    z = FixedMul(v.z, g);
  }
  // 28.4 pixels: the 32-bit products of an integer and a 16.16 value wrap as on the console.
  const uint32_t sx = static_cast<uint32_t>(centreX) + static_cast<uint32_t>(x) * static_cast<uint32_t>(halfWidth);
  const uint32_t sy = static_cast<uint32_t>(centreY) - static_cast<uint32_t>(y) * static_cast<uint32_t>(halfHeight);
  // A 16.16 value times a whole half size gives 16.16 pixels, and the shift by 12 leaves 28.4. For
  // example, x = 0.5 with half width 160 and centre 160 gives 240 pixels, stored as 3840. Screen y
  // grows downward, hence the subtraction.
  v.x = static_cast<int32_t>(sx) >> 12;
  v.y = static_cast<int32_t>(sy) >> 12;
  // z from -1 to 1 lands in the depth range set by SetDepthRange.
  v.z = FixedAdd(depthCentre, Low32((static_cast<int64_t>(z) * depthHalfRange) >> 16));
}

void GeometryStage::Project() {
  for (int32_t i = 0; i < clipVertexCount; ++i) ProjectVertex(clipVertices[i]);
}

void GeometryStage::FlushTriangles() {
  // Clipping must come first because it works on clip-space x, y, z and w, which Project
  // overwrites in place.
  ClipTriangles();
  Project();
  for (int32_t i = 0; i + 3 <= indexCount; i += 3) {
    if (indices[i] < 0) continue;
    const ClipVertex& a = clipVertices[indices[i]];
    const ClipVertex& b = clipVertices[indices[i + 1]];
    const ClipVertex& c = clipVertices[indices[i + 2]];
    // The cross product is taken in wrapping unsigned arithmetic and read by the sign of its
    // 32-bit result.
    const uint32_t cross = (static_cast<uint32_t>(c.y) - static_cast<uint32_t>(b.y)) *
                               (static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)) -
                           (static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y)) *
                               (static_cast<uint32_t>(c.x) - static_cast<uint32_t>(b.x));
    // A zero cross product counts as winding 2. Winding-2 triangles are handed over reversed,
    // which flips the sign of their cross product.
    const int32_t winding = static_cast<int32_t>(cross) > 0 ? kCullWinding1 : kCullWinding2;
    if (winding == cullMode) continue;
    if (winding == kCullWinding1) rasterizer->DrawTriangle(&a, &b, &c);
    else rasterizer->DrawTriangle(&c, &b, &a);
  }
  EndBatch();
}

void GeometryStage::ClipLines() {
  const uint32_t all = ComputeOutcodes();
  if (all == 0) return;
  const int32_t original = indexCount - indexCount % 2;
  for (int32_t i = 0; i < original; i += 2) {
    const int32_t a = indices[i], b = indices[i + 1];
    if (a < 0) continue;
    indices[i] = indices[i + 1] = -1;
    // These are the parts cut from the a end and the b end, each the largest over the planes, with
    // 24 fraction bits.
    int64_t t0 = 0, t1 = 0;
    bool dropped = false;
    for (int plane = 0; plane < kPlaneCount && !dropped; ++plane) {
      if (!(all & (1u << plane))) continue;
      const Fixed16 da = PlaneDistance(clipVertices[a], plane);
      const Fixed16 db = PlaneDistance(clipVertices[b], plane);
      // Both ends outside one plane, or cuts that meet or overlap, leave nothing of the line.
      if (da < 0 && db < 0) dropped = true;
      if (da < 0) t0 = std::max<int64_t>(t0, ClipParameter(da, db));
      if (db < 0) t1 = std::max<int64_t>(t1, ClipParameter(db, da));
      if (t0 + t1 >= kClipOne) dropped = true;
    }
    if (dropped) continue;
    // Only an end outside some plane gets a new vertex, and t1 is measured from b toward a.
    const int32_t na = outcodes_[a] != 0 ? InterpolateVertex(static_cast<int32_t>(t0), a, b) : a;
    const int32_t nb = outcodes_[b] != 0 ? InterpolateVertex(static_cast<int32_t>(t1), b, a) : b;
    // No room for a new end vertex leaves the line dropped.
    if (na < 0 || nb < 0) continue;
    indices[i] = na;
    indices[i + 1] = nb;
  }
}

void GeometryStage::FlushLines() {
  ClipLines();
  Project();
  for (int32_t i = 0; i + 2 <= indexCount; i += 2) {
    if (indices[i] < 0) continue;
    rasterizer->DrawLine(&clipVertices[indices[i]], &clipVertices[indices[i + 1]]);
  }
  EndBatch();
}

void GeometryStage::FlushPoints() {
  // Points are not cut: any point outside a plane is dropped.
  if (ComputeOutcodes() != 0) {
    for (int32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= 0 && outcodes_[indices[i]] != 0) indices[i] = -1;
  }
  Project();
  for (int32_t i = 0; i < indexCount; ++i)
    if (indices[i] >= 0) rasterizer->DrawPoint(&clipVertices[indices[i]]);
  EndBatch();
}

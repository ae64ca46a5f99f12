// Collision geometry: one sphere, box, ray or cone against one triangle or polygon, in floats.
//
// A point is three floats x, y, z; a polygon is its points one after the other, a triangle nine
// floats. Nothing here keeps state, allocates or reports.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine3d/mesh_object.h"

// Squared length above which a vector is normalised or its length taken (below, the length is 0).
constexpr double kCollideTinySquare = 1e-7;

// Plane classes of ClassifyPointPlane.
constexpr int32_t kBehindPlane = 0;
constexpr int32_t kOnPlane = 1;
constexpr int32_t kInFrontOfPlane = 2;

// Signed distance d of p from the plane through q with normal n (in units of |n|), always
// written; on the plane when |d| < tolerance, in front when d > tolerance, else behind.
int32_t ClassifyPointPlane(const float* p, const float* n, const float* q, float tolerance, float* distance);

// 1 when the polygon's angles seen from p add up to a full turn (p lies in it, on its plane).
int32_t PointInPolygon(const float* p, const float* polygon, int32_t count);

// Separating-axis test of the box centre + α·a + β·b + γ·c (α, β, γ in [-1, 1]; the half axes
// need not be orthogonal) against a triangle; touching overlaps.
int32_t BoxTriangleOverlap(const float* centre, const float* a, const float* b, const float* c, const float* v0,
                           const float* v1, const float* v2);

// Where the line through start and end meets the triangle, as the factor r of start + r·(end -
// start): negative behind start, above 1 beyond end; 0 when they do not meet (or meet at start).
float RayTriangleFactor(const float* triangle, const float* start, const float* end);

// 1 when the triangle meets the solid cone of the given vertex, unit axis and half angle.
int32_t ConeTriangleOverlap(const float* axis, const float* vertex, float cosHalfAngle, const float* triangle);

// 1 when the segment l0-l1 passes through the polygon (its ends strictly on both sides).
int32_t SegmentPolygonIntersect(const float* polygon, const float* l0, const float* l1, int32_t count);

// Where the line l0-l1 meets the plane n·X + d = 0; l0 when the line runs parallel to it.
void LinePlaneIntersection(float* out, const float* n, const float* l0, const float* l1, float d);

// The point of the edge a-b nearest to p; a for an edge too short to have a length.
void ClosestPointOnEdge(float* out, const float* a, const float* b, const float* p);

// 1 when the sphere touches the polygon (at least three points, in one plane).
int32_t SpherePolygonCollide(const float* polygon, const float* centre, int32_t count, float radius);

// 1 when some edge of the polygon passes inside the sphere.
int32_t EdgeSphereCollide(const float* centre, const float* polygon, int32_t count, float radius);

// Small vector helpers shared by the collision units; sums run x, y, z in that order.
namespace collide {

inline Vec3f Load(const float* p) { return {p[0], p[1], p[2]}; }
inline void Store(float* out, const Vec3f& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline Vec3f Add(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f Sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f Scale(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f Cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The length, 0 when the squared length is not above kCollideTinySquare.
inline float Length(const Vec3f& v) {
  const float s = Dot(v, v);
  return static_cast<double>(s) > kCollideTinySquare ? std::sqrt(s) : 0.0f;
}
// v divided by its length; too short a vector stays as it is.
inline Vec3f Normalised(const Vec3f& v) {
  const float l = Length(v);
  return l != 0.0f ? Vec3f{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace collide

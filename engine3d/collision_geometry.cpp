// Collision geometry: planes, point in polygon, and the box, ray, cone and sphere tests.
#include "engine3d/collision_geometry.h"

#include <algorithm>
#include <cmath>

using collide::Cross;
using collide::Dot;
using collide::Length;
using collide::Load;
using collide::Normalised;
using collide::Scale;
using collide::Sub;

namespace {

// Product of two lengths below which an angle is not taken.
constexpr double kTinyLengthProduct = 1e-8;
// Angle sum (0.99 of a full turn) from which a point counts as inside.
constexpr float kInsideAngleSum = 6.2203536f;

// Which of the triangle's corners lie on the cone's side of its vertex plane.
constexpr int kCorner0 = 1;
constexpr int kCorner1 = 2;
constexpr int kCorner2 = 4;

// The cone of ConeTriangleOverlap: vertex plane A·D >= 0, inside when (A·D)^2 >= cos^2·D·D.
struct Cone {
  Vec3f axis;
  float cos2;
  // (A·D)^2 - cos^2·D·D: not negative for a point inside.
  float Test(float ad, const Vec3f& d) const { return ad * ad - cos2 * Dot(d, d); }
};

// Does the edge first + s·edge (s in [0, 1]) enter the cone? firstIn and secondIn say which ends
// lie in front of the vertex plane; firstTest is the first end's Test when firstIn is set. The
// edge's Test is the parabola firstTest + 2·s·c1 + s^2·c2, which rises above 0 at its top only
// when c2 < 0.
bool EdgeMeetsCone(const Cone& cone, bool firstIn, bool secondIn, const Vec3f& edge, const Vec3f& first, float aFirst,
                   float aSecond, float firstTest) {
  const float e = aSecond - aFirst;
  const float c2 = e * e - cone.cos2 * Dot(edge, edge);
  if (!(c2 < 0.0f)) return false;
  const float c1 = aFirst * e - cone.cos2 * Dot(edge, first);
  if (firstIn && secondIn) return 0.0f <= c1 && c1 <= -c2 && c1 * c1 >= firstTest * c2;
  if (firstIn) return 0.0f <= c1 && aFirst * c2 <= e * c1 && c1 * c1 >= firstTest * c2;
  if (c1 <= -c2 && aFirst * c2 <= e * c1) return c1 * c1 >= cone.Test(aFirst, first) * c2;
  return false;
}

}  // namespace

int32_t ClassifyPointPlane(const float* p, const float* n, const float* q, float tolerance, float* distance) {
  const Vec3f normal = Load(n);
  const float d = (-Dot(normal, Load(q))) + Dot(normal, Load(p));
  *distance = d;
  if (std::fabs(d) < tolerance) return kOnPlane;
  return d > tolerance ? kInFrontOfPlane : kBehindPlane;
}

int32_t PointInPolygon(const float* p, const float* polygon, int32_t count) {
  if (count <= 0) return 0;
  const Vec3f point = Load(p);
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3f a = Sub(Load(polygon + 3 * i), point);
    const Vec3f b = Sub(Load(polygon + 3 * ((i + 1) % count)), point);
    const float product = Length(a) * Length(b);
    if (static_cast<double>(product) > kTinyLengthProduct) {
      // Rounding can carry the cosine a step past +-1, where acosf gives NaN.
      const float cosine = std::clamp(Dot(a, b) / product, -1.0f, 1.0f);
      sum += std::acos(cosine);
    }
  }
  return sum >= kInsideAngleSum ? 1 : 0;
}

int32_t BoxTriangleOverlap(const float* centre, const float* a, const float* b, const float* c, const float* v0,
                           const float* v1, const float* v2) {
  const Vec3f C = Load(centre);
  const Vec3f halfAxes[3] = {Load(a), Load(b), Load(c)};
  const Vec3f V0 = Load(v0), V1 = Load(v1), V2 = Load(v2);
  const Vec3f edges[3] = {Sub(V1, V0), Sub(V2, V1), Sub(V0, V2)};

  auto separates = [&](const Vec3f& axis) {
    const float reach =
        std::fabs(Dot(halfAxes[0], axis)) + std::fabs(Dot(halfAxes[1], axis)) + std::fabs(Dot(halfAxes[2], axis));
    const float p0 = Dot(axis, V0), p1 = Dot(axis, V1), p2 = Dot(axis, V2);
    const float pc = Dot(axis, C);
    return std::max({p0, p1, p2}) < pc - reach || std::min({p0, p1, p2}) > pc + reach;
  };

  for (const Vec3f& u : halfAxes)
    if (separates(u)) return 0;
  if (separates(Cross(edges[0], edges[1]))) return 0;
  for (const Vec3f& u : halfAxes)
    for (const Vec3f& e : edges)
      if (separates(Cross(u, e))) return 0;
  return 1;
}

float RayTriangleFactor(const float* triangle, const float* start, const float* end) {
  const Vec3f V0 = Load(triangle);
  const Vec3f u = Sub(Load(triangle + 3), V0);
  const Vec3f v = Sub(Load(triangle + 6), V0);
  const Vec3f n = Cross(u, v);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return 0.0f;

  const Vec3f S = Load(start);
  const Vec3f d = Sub(Load(end), S);
  const float alpha = -Dot(n, Sub(S, V0));
  const float beta = Dot(n, d);
  if (beta == 0.0f) return 0.0f;

  const float r = alpha / beta;
  const Vec3f w = Sub(collide::Add(S, Scale(d, r)), V0);
  const float uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v);
  const float wu = Dot(w, u), wv = Dot(w, v);
  const float D = uv * uv - uu * vv;
  // Written so that an undefined quotient (a nearly flat triangle) reads as no meeting.
  const float s = (uv * wv - vv * wu) / D;
  if (!(s >= 0.0f && s <= 1.0f)) return 0.0f;
  const float t = (uv * wu - uu * wv) / D;
  if (!(t >= 0.0f && s + t <= 1.0f)) return 0.0f;
  return r == r ? r : 0.0f;
}

int32_t ConeTriangleOverlap(const float* axis, const float* vertex, float cosHalfAngle, const float* triangle) {
  const Cone cone{Load(axis), cosHalfAngle * cosHalfAngle};
  const Vec3f V0 = Load(triangle);
  const Vec3f E0 = Sub(Load(triangle + 3), V0);
  const Vec3f E1 = Sub(Load(triangle + 6), V0);
  const Vec3f D0 = Sub(V0, Load(vertex));
  const Vec3f D1 = collide::Add(D0, E0);
  const Vec3f D2 = collide::Add(D0, E1);

  // Corners: inside the cone decides at once; in front of the vertex plane marks the corner.
  const Vec3f* const corners[3] = {&D0, &D1, &D2};
  const int bits[3] = {kCorner0, kCorner1, kCorner2};
  float a[3] = {0.0f, 0.0f, 0.0f};
  float t[3] = {0.0f, 0.0f, 0.0f};
  int inFront = 0;
  for (int i = 0; i < 3; ++i) {
    a[i] = Dot(cone.axis, *corners[i]);
    if (a[i] >= 0.0f) {
      t[i] = cone.Test(a[i], *corners[i]);
      if (t[i] >= 0.0f) return 1;
      inFront |= bits[i];
    }
  }
  if (inFront == 0) return 0;

  const bool in0 = inFront & kCorner0, in1 = inFront & kCorner1, in2 = inFront & kCorner2;
  if ((in0 || in1) && EdgeMeetsCone(cone, in0, in1, E0, D0, a[0], a[1], t[0])) return 1;
  if ((in0 || in2) && EdgeMeetsCone(cone, in0, in2, E1, D0, a[0], a[2], t[0])) return 1;
  const Vec3f F = Sub(Load(triangle + 6), Load(triangle + 3));
  if ((in1 || in2) && EdgeMeetsCone(cone, in1, in2, F, D1, a[1], a[2], t[1])) return 1;

  // Face: does the axis meet the triangle? nD / nA is how far along the axis it meets the plane,
  // and a meeting behind the vertex is no meeting with the cone.
  const Vec3f N = Cross(E0, E1);
  const float nA = Dot(N, cone.axis);
  const float nD = Dot(N, D0);
  if ((nA > 0.0f && nD < 0.0f) || (nA < 0.0f && nD > 0.0f)) return 0;
  const Vec3f M = Cross(N, Sub(Scale(cone.axis, nD), Scale(D0, nA)));
  const float m0 = Dot(E0, M);
  if (nA >= 0.0f) {
    if (m0 <= 0.0f) {
      const float m1 = Dot(E1, M);
      if (m1 >= 0.0f && m1 - m0 <= nA * Dot(N, N)) return 1;
    }
  } else if (m0 >= 0.0f) {
    const float m1 = Dot(E1, M);
    if (m1 <= 0.0f && m1 - m0 >= nA * Dot(N, N)) return 1;
  }
  return 0;
}

void LinePlaneIntersection(float* out, const float* n, const float* l0, const float* l1, float d) {
  const Vec3f N = Load(n);
  const Vec3f L0 = Load(l0);
  const Vec3f u = Normalised(Sub(Load(l1), L0));
  const float num = -(Dot(N, L0) + d);
  const float den = Dot(N, u);
  collide::Store(out, den == 0.0f ? L0 : collide::Add(L0, Scale(u, num / den)));
}

int32_t SegmentPolygonIntersect(const float* polygon, const float* l0, const float* l1, int32_t count) {
  if (count < 3) return 0;
  const Vec3f V0 = Load(polygon);
  const Vec3f N = Normalised(Cross(Sub(Load(polygon + 6), V0), Sub(Load(polygon + 3), V0)));
  const float d = -Dot(N, V0);
  const float d0 = Dot(N, Load(l0)) + d;
  const float d1 = Dot(N, Load(l1)) + d;
  if (d0 * d1 >= 0.0f) return 0;
  const float normal[3] = {N.x, N.y, N.z};
  float meeting[3];
  LinePlaneIntersection(meeting, normal, l0, l1, d);
  return PointInPolygon(meeting, polygon, count);
}

void ClosestPointOnEdge(float* out, const float* a, const float* b, const float* p) {
  const Vec3f A = Load(a);
  const Vec3f edge = Sub(Load(b), A);
  // Too short an edge has no length: its start stands for it.
  const float length = Length(edge);
  if (static_cast<double>(length) < kTinyLengthProduct) {
    collide::Store(out, A);
    return;
  }
  const Vec3f direction = Scale(edge, 1.0f / length);
  const float along = Dot(direction, Sub(Load(p), A));
  if (along <= 0.0f)
    collide::Store(out, A);
  else if (along >= length)
    collide::Store(out, Load(b));
  else
    collide::Store(out, collide::Add(A, Scale(direction, along)));
}

int32_t EdgeSphereCollide(const float* centre, const float* polygon, int32_t count, float radius) {
  if (count <= 0) return 0;
  const Vec3f C = Load(centre);
  for (int32_t i = 0; i < count; ++i) {
    float nearest[3];
    ClosestPointOnEdge(nearest, polygon + 3 * i, polygon + 3 * ((i + 1) % count), centre);
    if (Length(Sub(C, Load(nearest))) < radius) return 1;
  }
  return 0;
}

int32_t SpherePolygonCollide(const float* polygon, const float* centre, int32_t count, float radius) {
  if (count < 3) return 0;
  const Vec3f V0 = Load(polygon);
  const Vec3f N = Normalised(Cross(Sub(Load(polygon + 6), V0), Sub(Load(polygon + 3), V0)));
  const float normal[3] = {N.x, N.y, N.z};
  float distance;
  if (ClassifyPointPlane(centre, normal, polygon, radius, &distance) != kOnPlane) return 0;
  float projected[3];
  collide::Store(projected, Sub(Load(centre), Scale(N, distance)));
  if (PointInPolygon(projected, polygon, count)) return 1;
  return EdgeSphereCollide(centre, polygon, count, radius);
}

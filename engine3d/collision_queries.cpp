// Collision queries: the object's groups tested triangle by triangle in the object's own space.
#include "engine3d/collision_queries.h"

#include <algorithm>
#include <cmath>

#include "engine3d/collision_geometry.h"
#include "engine3d/world3d.h"

using collide::Add;
using collide::Dot;
using collide::Sub;

namespace {

constexpr float kRadiansPerDegree = 0.01745329f;

// The frame's group when it has a triangle to test, else null.
const MeshGroup* FrameGroup(const MeshObjectX& mesh, uint32_t frame) {
  if (frame >= static_cast<uint32_t>(mesh.groups.Count())) return nullptr;
  const MeshGroup& group = mesh.groups[static_cast<int32_t>(frame)];
  return group.triangles.Count() >= 3 ? &group : nullptr;
}

// Calls test(triangle) on each whole triangle of the group, nine floats each, until it says stop.
template <typename Test>
bool AnyTriangle(const MeshGroup& group, Test&& test) {
  const int32_t records = group.triangles.Count();
  for (int32_t i = 0; i + 2 < records; i += 3) {
    float triangle[9];
    for (int k = 0; k < 3; ++k) collide::Store(triangle + 3 * k, group.triangles[i + k].position);
    if (test(triangle)) return true;
  }
  return false;
}

float DistanceSquared(const Vec3f& a, const Vec3f& b) {
  const Vec3f d = Sub(a, b);
  return Dot(d, d);
}

// True when the sphere test cannot touch the triangle: the centre lies outside the triangle's
// box grown by the radius and a sixteenth of the box's sides. The slack covers the angle sum's
// 1% allowance, which takes in points up to about a sixtieth of the triangle's size outside it.
bool OutOfSphereReach(const float* t, const float* centre, float radius) {
  float low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = std::min({t[axis], t[3 + axis], t[6 + axis]});
    high[axis] = std::max({t[axis], t[3 + axis], t[6 + axis]});
  }
  const float reach = radius + ((high[0] - low[0]) + (high[1] - low[1]) + (high[2] - low[2])) * 0.0625f;
  for (int axis = 0; axis < 3; ++axis)
    if (centre[axis] < low[axis] - reach || centre[axis] > high[axis] + reach) return true;
  return false;
}

// The nearest hit in front of the start, else the nearest behind it; 0 is no hit.
struct NearestHits {
  float forward = 0.0f;
  float backward = 0.0f;

  void Offer(float t) {
    if (t > 0.0f && (forward == 0.0f || t < forward))
      forward = t;
    else if (t < 0.0f && (backward == 0.0f || t > backward))
      backward = t;
  }
  float Result() const { return forward != 0.0f ? forward : backward; }
};

// Runs the group test on every mesh of the slot under the level's inverse, as long as keepGoing
// says so of its result.
template <typename GroupTest, typename KeepGoing>
void EachMesh(const Arcwell3D& world, int32_t slot, const float* level, GroupTest&& groupTest, KeepGoing&& keepGoing) {
  if (!Arcwell3D::IsSlot(slot)) return;
  const LocalSpace space(level);
  for (const MeshObjectX& mesh : world.slots[slot].meshes)
    if (!keepGoing(groupTest(mesh, space))) return;
}

// 1 when any mesh's group test hits.
template <typename GroupTest>
int32_t AnyMeshHits(const Arcwell3D& world, int32_t slot, const float* level, GroupTest&& groupTest) {
  int32_t hit = 0;
  EachMesh(world, slot, level, groupTest, [&](auto result) {
    hit = result != 0 ? 1 : 0;
    return hit == 0;
  });
  return hit;
}

}  // namespace

LocalSpace::LocalSpace(const float* m) {
  const Vec3f c0{m[0], m[1], m[2]};
  const Vec3f c1{m[4], m[5], m[6]};
  const Vec3f c2{m[8], m[9], m[10]};
  translation_ = {m[12], m[13], m[14]};
  // The inverse's rows are the cross products of the columns over the determinant; exact for
  // pure moves, within rounding of the transpose for rotations.
  const Vec3f r[3] = {collide::Cross(c1, c2), collide::Cross(c2, c0), collide::Cross(c0, c1)};
  const float det = Dot(c0, r[0]);
  if (!(det != 0.0f && std::isfinite(det))) return;
  for (int i = 0; i < 3; ++i) {
    rows_[i][0] = r[i].x / det;
    rows_[i][1] = r[i].y / det;
    rows_[i][2] = r[i].z / det;
  }
  lengthFactor_ = std::cbrt(1.0f / std::fabs(det));
  valid_ = std::isfinite(lengthFactor_);
}

Vec3f LocalSpace::Point(const Vec3f& world) const {
  const Vec3f q = Sub(world, translation_);
  auto row = [&](int i) { return rows_[i][0] * q.x + rows_[i][1] * q.y + rows_[i][2] * q.z; };
  return {row(0), row(1), row(2)};
}

int32_t CollideGroupBox(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, const float* centre,
                        const float* a, const float* b, const float* c) {
  const MeshGroup* group = FrameGroup(mesh, frame);
  if (group == nullptr || !space.Valid()) return 0;
  const Vec3f worldCentre = collide::Load(centre);
  const Vec3f C = space.Point(worldCentre);
  // Half axes as differences of moved points, so that they turn and stretch with the object.
  auto halfAxis = [&](const float* axis) { return Sub(space.Point(Add(worldCentre, collide::Load(axis))), C); };
  const Vec3f A = halfAxis(a), B = halfAxis(b), Cz = halfAxis(c);

  // The box's farthest corner against the group's bounding sphere.
  const Vec3f corners[4] = {Add(Add(A, B), Cz), Sub(Add(A, B), Cz), Add(Sub(A, B), Cz), Sub(Sub(A, B), Cz)};
  float corner2 = 0.0f;
  for (const Vec3f& k : corners) corner2 = std::max(corner2, Dot(k, k));
  const float reach = std::sqrt(corner2) + group->radius;
  if (reach * reach < DistanceSquared(C, group->centre)) return 0;

  const float local[4][3] = {{C.x, C.y, C.z}, {A.x, A.y, A.z}, {B.x, B.y, B.z}, {Cz.x, Cz.y, Cz.z}};
  auto overlaps = [&](const float* t) {
    return BoxTriangleOverlap(local[0], local[1], local[2], local[3], t, t + 3, t + 6) != 0;
  };
  return AnyTriangle(*group, overlaps) ? 1 : 0;
}

int32_t CollideGroupSphere(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float radius, float x,
                           float y, float z) {
  const MeshGroup* group = FrameGroup(mesh, frame);
  if (group == nullptr || !space.Valid()) return 0;
  const Vec3f C = space.Point({x, y, z});
  const float r = space.Length(radius);
  const float reach = r + group->radius;
  if (reach * reach < DistanceSquared(C, group->centre)) return 0;
  // A sphere holding the group's first vertex needs no triangle test.
  if (r * r >= DistanceSquared(C, group->triangles[0].position)) return 1;
  const float centre[3] = {C.x, C.y, C.z};
  auto touches = [&](const float* t) {
    return !OutOfSphereReach(t, centre, r) && SpherePolygonCollide(t, centre, 3, r) != 0;
  };
  return AnyTriangle(*group, touches) ? 1 : 0;
}

float CollideGroupRay(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float sx, float sy, float sz,
                      float dx, float dy, float dz) {
  const MeshGroup* group = FrameGroup(mesh, frame);
  if (group == nullptr || !space.Valid()) return 0.0f;
  // A unit direction in world space makes the factor a world distance.
  const Vec3f S{sx, sy, sz};
  const Vec3f E = Add(S, collide::Normalised({dx, dy, dz}));
  const Vec3f localS = space.Point(S), localE = space.Point(E);
  const float start[3] = {localS.x, localS.y, localS.z};
  const float end[3] = {localE.x, localE.y, localE.z};
  NearestHits hits;
  AnyTriangle(*group, [&](const float* t) {
    hits.Offer(RayTriangleFactor(t, start, end));
    return false;
  });
  return hits.Result();
}

float CollideGroupCone(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float ax, float ay, float az,
                       float dx, float dy, float dz, float halfAngleDegrees) {
  const MeshGroup* group = FrameGroup(mesh, frame);
  if (group == nullptr || !space.Valid()) return 0.0f;
  const float angle = halfAngleDegrees * kRadiansPerDegree;
  const float cosine = std::cos(angle);
  const Vec3f apex{ax, ay, az};
  const Vec3f K = space.Point(apex);
  const Vec3f U = collide::Normalised(Sub(space.Point(Add(apex, collide::Normalised({dx, dy, dz}))), K));
  if (collide::Length(U) == 0.0f) return 0.0f;  // no axis, no cone

  // The cone lies behind the plane through its apex that touches it on the centre's side, so a
  // centre farther than the radius in front of that plane cannot reach it.
  const Vec3f w = Sub(group->centre, K);
  const float along = Dot(w, U);
  const float across = std::sqrt(DistanceSquared(w, collide::Scale(U, along)));
  if (across * std::fabs(cosine) - along * std::fabs(std::sin(angle)) > group->radius) return 0.0f;

  const float axis[3] = {U.x, U.y, U.z};
  const float vertex[3] = {K.x, K.y, K.z};
  auto overlaps = [&](const float* t) { return ConeTriangleOverlap(axis, vertex, cosine, t) != 0; };
  return AnyTriangle(*group, overlaps) ? 1.0f : 0.0f;
}

int32_t CollideObjectBox(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, const float* centre,
                         const float* a, const float* b, const float* c) {
  return AnyMeshHits(world, slot, level, [&](const MeshObjectX& mesh, const LocalSpace& space) {
    return CollideGroupBox(mesh, frame, space, centre, a, b, c);
  });
}

int32_t CollideObjectSphere(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float radius,
                            float x, float y, float z) {
  return AnyMeshHits(world, slot, level, [&](const MeshObjectX& mesh, const LocalSpace& space) {
    return CollideGroupSphere(mesh, frame, space, radius, x, y, z);
  });
}

float CollideObjectCone(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float ax, float ay,
                        float az, float dx, float dy, float dz, float halfAngleDegrees) {
  return static_cast<float>(AnyMeshHits(world, slot, level, [&](const MeshObjectX& mesh, const LocalSpace& space) {
    return CollideGroupCone(mesh, frame, space, ax, ay, az, dx, dy, dz, halfAngleDegrees);
  }));
}

float CollideObjectRay(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float sx, float sy,
                       float sz, float dx, float dy, float dz) {
  NearestHits hits;
  EachMesh(
      world, slot, level,
      [&](const MeshObjectX& mesh, const LocalSpace& space) {
        return CollideGroupRay(mesh, frame, space, sx, sy, sz, dx, dy, dz);
      },
      [&](float t) {
        hits.Offer(t);
        return true;
      });
  return hits.Result();
}

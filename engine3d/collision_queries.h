// Collision queries of the 3D world: a box, sphere, ray or cone given in world coordinates
// against one frame of an object slot's meshes, tested in the object's own space.
//
// `level` is the matrix the object is drawn under (16 floats, column-major, object to world:
// the current transform level's composed matrix). Each query moves itself into the object's
// space through the inverse of that matrix, so rotated, moved and scaled objects are all tested
// where they are drawn (exactly for uniform scales; a world sphere under an uneven scale is an
// ellipsoid, tested as a sphere of the average scale). A level without an inverse (a scale of 0)
// flattens the object: nothing hits it.
//
// Frames are compared unsigned with the group count, so a negative frame is past the last one;
// a slot outside 0..4095, a slot without meshes, a frame past the groups and a group of fewer
// than three triangle records all answer 0.
#pragma once

#include <cstdint>

#include "engine3d/mesh_object.h"

class Arcwell3D;

// Moves world points into an object's own space: the inverse of the matrix that places it.
class LocalSpace {
 public:
  explicit LocalSpace(const float* level);

  // False when the matrix has no inverse.
  bool Valid() const { return valid_; }
  Vec3f Point(const Vec3f& world) const;
  // The local length of a world length (the cube root of the inverse's volume factor).
  float Length(float world) const { return world * lengthFactor_; }

 private:
  float rows_[3][3] = {};
  Vec3f translation_;
  float lengthFactor_ = 1.0f;
  bool valid_ = false;
};

// Box: centre and half axes a, b, c (the box is centre + α·a + β·b + γ·c, α, β, γ in [-1, 1]).
int32_t CollideGroupBox(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, const float* centre,
                        const float* a, const float* b, const float* c);
int32_t CollideObjectBox(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, const float* centre,
                         const float* a, const float* b, const float* c);

int32_t CollideGroupSphere(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float radius, float x,
                           float y, float z);
int32_t CollideObjectSphere(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float radius,
                            float x, float y, float z);

// Ray from a start along a direction (any length but 0): the world distance of the nearest hit
// in front of the start, else of the nearest behind it (negative), else 0.
float CollideGroupRay(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float sx, float sy, float sz,
                      float dx, float dy, float dz);
float CollideObjectRay(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float sx, float sy,
                       float sz, float dx, float dy, float dz);

// Solid cone from an apex along an axis with a half angle in degrees: 1.0 hit, 0.0 none.
float CollideGroupCone(const MeshObjectX& mesh, uint32_t frame, const LocalSpace& space, float ax, float ay, float az,
                       float dx, float dy, float dz, float halfAngleDegrees);
float CollideObjectCone(const Arcwell3D& world, int32_t slot, uint32_t frame, const float* level, float ax, float ay,
                        float az, float dx, float dy, float dz, float halfAngleDegrees);

// 4x4 float matrices of the 3D world and the transform levels that compose them lazily.
#pragma once

#include <cstdint>

// Column-major: row r, column c at index 4c + r; a point p transforms as M x (p, 1). This is
// the order SglMultMatrix takes.
struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4x4 Identity() { return Matrix4x4(); }
  // this = this x b, each element a sum of four products in index order.
  void MultiplyBy(const Matrix4x4& b);
  // The inverse of a rigid transform (no scale or shear), formed in gScratchMatrix3D.
  void InvertRigid();
  // p = M x (p, 1), formed in gScratchPoint3D.
  void TransformPoint(float p[3]) const;
};

// Scratch of the matrix helpers, shared with the collision queries.
extern Matrix4x4 gScratchMatrix3D;
extern float gScratchPoint3D[3];

constexpr float kDegreesToRadians3D = 0.017453292f;

// The rotation of `angle` degrees about (x, y, z); false (out untouched) when the axis is
// too short to give one.
bool BuildRotation(float angle, float x, float y, float z, Matrix4x4& out);

// One level of the world's transform stack. Its queues compose, when the matrix is needed,
// into base x S1 ... Sm x T x Rn ... R1 x D: a vertex is scaled, rotated in queue order,
// moved, then taken through the queued matrices and the base.
struct TransformLevel {
  static constexpr int32_t kQueueLength = 16;

  int32_t matrixCount = 0;
  int32_t rotationCount = 0;
  float rotations[kQueueLength][4] = {};  // angle in degrees, axis x, y, z
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float offset[3] = {0.0f, 0.0f, 0.0f};
  Matrix4x4 matrices[kQueueLength];
  Matrix4x4 matrix;  // the composed matrix once `composed` is 1
  int32_t composed = 1;
  // What composition starts from: the parent's composed matrix, or the identity at level
  // 0. Kept apart from `matrix` so that composing again never applies the queues twice.
  Matrix4x4 base;

  // Empty queues, unit scale, no offset, identity base, composed.
  void Reset() { *this = TransformLevel(); }
  // Empty queues on a new base, to be composed; scale and offset are the caller's.
  void Restart(const Matrix4x4& newBase);
  // A level opened on a parent's composed matrix.
  void OpenOn(const Matrix4x4& parent);
  // Queued transforms beyond 16 of a kind are ignored; either queue uncomposes the level.
  void QueueRotation(float angle, float x, float y, float z);
  void QueueMatrix(const Matrix4x4& s);
  void Compose();
};

// Matrix products, rigid inverses, rotations and the lazy composition of transform levels.
#include "engine3d/transform3d.h"

#include <cmath>
#include <cstring>

// InvertRigid writes its result here before copying it out, and TransformPoint likewise uses
// gScratchPoint3D, so a reference into either scratch is overwritten by the next call.
Matrix4x4 gScratchMatrix3D;
float gScratchPoint3D[3];

namespace {

// An axis shorter than this gives no rotation.
constexpr double kShortestAxis = 0.0001;

}  // namespace

void Matrix4x4::MultiplyBy(const Matrix4x4& b) {
  // The product is gathered in a local buffer and copied at the end, so m is never read after
  // being changed and b may be this same matrix.
  float out[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      out[4 * c + r] = m[r] * b.m[4 * c] + m[4 + r] * b.m[4 * c + 1] + m[8 + r] * b.m[4 * c + 2] +
                       m[12 + r] * b.m[4 * c + 3];
  std::memcpy(m, out, sizeof out);
}

// The rotation part is transposed and the translation becomes minus its dot products with the
// rotation's columns; for example a pure move by (2, 0, 0) gives a translation of (-2, 0, 0).
void Matrix4x4::InvertRigid() {
  float* s = gScratchMatrix3D.m;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) s[4 * c + r] = m[4 * r + c];
  s[3] = s[7] = s[11] = 0.0f;
  s[12] = -(m[12] * m[0]) - m[13] * m[1] - m[14] * m[2];
  s[13] = -(m[12] * m[4]) - m[13] * m[5] - m[14] * m[6];
  s[14] = -(m[12] * m[8]) - m[13] * m[9] - m[14] * m[10];
  s[15] = 1.0f;
  *this = gScratchMatrix3D;
}

// The bottom row is not used: w is taken as 1 and no divide follows.
void Matrix4x4::TransformPoint(float p[3]) const {
  gScratchPoint3D[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  gScratchPoint3D[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  gScratchPoint3D[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
  std::memcpy(p, gScratchPoint3D, sizeof gScratchPoint3D);
}

bool BuildRotation(float angle, float x, float y, float z, Matrix4x4& out) {
  const float theta = angle * kDegreesToRadians3D;
  float s = std::sin(theta);
  const float c = std::cos(theta);
  Matrix4x4 r;
  // Exactly one axis component set: a turn about that coordinate axis, its sign the direction.
  const int axes = (x != 0.0f) + (y != 0.0f) + (z != 0.0f);
  // Only the sign of the one component counts, not its size: angle 90 about (0, 0, -2) gives s =
  // -1, taking (1, 0, 0) to (0, -1, 0).
  if (axes == 1) {
    if (x + y + z < 0.0f) s = -s;
    // The two coordinates the turn mixes, in the order that makes it counter-clockwise.
    const int a = x != 0.0f ? 1 : (y != 0.0f ? 2 : 0);
    const int b = x != 0.0f ? 2 : (y != 0.0f ? 0 : 1);
    r.m[4 * a + a] = c;
    r.m[4 * b + a] = -s;
    r.m[4 * a + b] = s;
    r.m[4 * b + b] = c;
    out = r;
    return true;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  // The negated test also refuses a NaN length; three zero components reach here (axes is 0) and
  // give false.
  if (!(static_cast<double>(length) > kShortestAxis)) return false;
  x /= length;
  y /= length;
  z /= length;
  const float t = 1.0f - c;
  // The general axis-angle matrix for the unit axis, stored column-major, so m[4] is row 0, column
  // 1.
  r.m[0] = c + x * x * t;
  r.m[4] = x * y * t - z * s;
  r.m[8] = x * z * t + y * s;
  r.m[1] = x * y * t + z * s;
  r.m[5] = c + y * y * t;
  r.m[9] = y * z * t - x * s;
  r.m[2] = x * z * t - y * s;
  r.m[6] = y * z * t + x * s;
  r.m[10] = c + z * z * t;
  out = r;
  return true;
}

// Unlike OpenOn, scale and offset are kept and still apply at the next Compose.
void TransformLevel::Restart(const Matrix4x4& newBase) {
  base = newBase;
  matrix = newBase;
  matrixCount = 0;
  rotationCount = 0;
  composed = 0;
}

void TransformLevel::OpenOn(const Matrix4x4& parent) {
  Reset();
  base = parent;
  matrix = parent;
}

void TransformLevel::QueueRotation(float angle, float x, float y, float z) {
  composed = 0;
  // composed is cleared first, so even a dropped rotation marks the level for recomposing.
  if (rotationCount >= kQueueLength) return;
  float* r = rotations[rotationCount++];
  r[0] = angle;
  r[1] = x;
  r[2] = y;
  r[3] = z;
}

void TransformLevel::QueueMatrix(const Matrix4x4& s) {
  composed = 0;
  if (matrixCount >= kQueueLength) return;
  matrices[matrixCount++] = s;
}

void TransformLevel::Compose() {
  if (composed == 1) return;
  matrix = base;
  for (int i = 0; i < matrixCount; ++i) matrix.MultiplyBy(matrices[i]);
  if (offset[0] != 0.0f || offset[1] != 0.0f || offset[2] != 0.0f) {
    Matrix4x4 t;
    t.m[12] = offset[0];
    t.m[13] = offset[1];
    t.m[14] = offset[2];
    matrix.MultiplyBy(t);
  }
  for (int i = rotationCount - 1; i >= 0; --i) {
    Matrix4x4 r;
    if (BuildRotation(rotations[i][0], rotations[i][1], rotations[i][2], rotations[i][3], r)) matrix.MultiplyBy(r);
  }
  if (scale[0] != 1.0f || scale[1] != 1.0f || scale[2] != 1.0f) {
    Matrix4x4 d;
    d.m[0] = scale[0];
    d.m[5] = scale[1];
    d.m[10] = scale[2];
    matrix.MultiplyBy(d);
  }
  composed = 1;
}

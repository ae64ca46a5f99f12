// Matrix calls of the front end: the modelview stack, projections and the camera.
#include <cstring>

#include "gl/sgl.h"
#include "gl/sgl_state.h"

namespace {

using fixed_detail::Low32;

// 1143 / 65536 stands for pi / 180.
constexpr int64_t kDegreesToRadians = 1143;

// Fills all 16 entries, so a matrix built on top of it only needs to set the entries it changes.
void Identity(Fixed16 out[16]) {
  std::memset(out, 0, 16 * sizeof(Fixed16));
  out[0] = out[5] = out[10] = out[15] = kFixedOne;
}

struct Vec3 {
  Fixed16 x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) { return {FixedSub(a.x, b.x), FixedSub(a.y, b.y), FixedSub(a.z, b.z)}; }

// Cross product with each component a 64-bit difference of products shifted once.
Vec3 Cross(const Vec3& a, const Vec3& b) {
  // Negating the second factor lets one FixedDot4 call form a difference, e.g. a.y·b.z +
  // (−a.z)·b.y for x. The zero pairs add nothing.
  return {FixedDot4(a.y, b.z, FixedSub(0, a.z), b.y, 0, 0, 0, 0), FixedDot4(a.z, b.x, FixedSub(0, a.x), b.z, 0, 0, 0, 0),
          FixedDot4(a.x, b.y, FixedSub(0, a.y), b.x, 0, 0, 0, 0)};
}

// v scaled by the reciprocal square root of its squared length.
Vec3 Normalise(const Vec3& v) {
  const Fixed16 lengthSquared = FixedDot4(v.x, v.x, v.y, v.y, v.z, v.z, 0, 0);
  // The sum of squares is passed as unsigned. For v = (3, 4, 0) the squared length is 25.0, the
  // scale is about 0.2, and the result is about (0.6, 0.8, 0).
  const Fixed16 scale = FixedRsqrt(static_cast<uint32_t>(lengthSquared));
  return {FixedMul(v.x, scale), FixedMul(v.y, scale), FixedMul(v.z, scale)};
}

Vec3 ToFixed(float x, float y, float z) { return {FloatToFixed(x), FloatToFixed(y), FloatToFixed(z)}; }

}  // namespace

void FixedMatrixMultiply(const Fixed16 a[16], const Fixed16 b[16], Fixed16 out[16]) {
  // The result goes to a local array and is copied out only after every dot product is done. This
  // is what lets `out` be the same array as `a` or `b`, as SglMultMatrix and SglLookAt pass it.
  Fixed16 product[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      product[4 * i + j] = FixedDot4(a[4 * i], b[j], a[4 * i + 1], b[4 + j], a[4 * i + 2], b[8 + j], a[4 * i + 3],
                                     b[12 + j]);
  std::memcpy(out, product, sizeof(product));
}

void SglPushMatrix() {
  // A full stack ignores the push rather than write past its last entry.
  if (gSglState.stackIndex + 1 >= SglState::kStackDepth) return;
  // The next slot starts as a copy of the current top, so the pushed matrix begins equal to its
  // parent. With index 14 the push reaches 15; with index 15 it is refused by the check above.
  std::memcpy(gSglState.modelview[gSglState.stackIndex + 1], gSglState.Top(), 16 * sizeof(Fixed16));
  ++gSglState.stackIndex;
}

void SglPopMatrix() {
  // A pop at index 0 leaves the index there, so the bottom matrix stays current.
  if (gSglState.stackIndex > 0) --gSglState.stackIndex;
}

void SglLoadIdentity() { Identity(gSglState.Top()); }

void SglMultMatrix(const float m[16]) {
  Fixed16 rowMajor[16];
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j) rowMajor[4 * k + j] = FloatToFixed(m[4 * j + k]);
  // M is on the right, so it acts on a vertex before the matrix already on top.
  FixedMatrixMultiply(gSglState.Top(), rowMajor, gSglState.Top());
}

void BuildOrthoMatrix(Fixed16 l, Fixed16 r, Fixed16 b, Fixed16 t, Fixed16 n, Fixed16 f, Fixed16 out[16]) {
  const Fixed16 two = 2 * kFixedOne;
  const Fixed16 width = FixedSub(r, l), height = FixedSub(t, b), depth = FixedSub(f, n);
  std::memset(out, 0, 16 * sizeof(Fixed16));
  out[0] = FixedDiv(two, width);
  // −l − r is −(r + l). For l = 0 and r = 640, out[0] is 2/640 and out[3] is −1, so x = 0 maps to
  // −1 and x = 640 maps to 1.
  out[3] = FixedDiv(FixedSub(FixedSub(0, l), r), width);
  out[5] = FixedDiv(two, height);
  out[7] = FixedDiv(FixedSub(FixedSub(0, t), b), height);
  out[10] = FixedDiv(-two, depth);
  out[11] = FixedDiv(FixedSub(FixedSub(0, f), n), depth);
  out[15] = kFixedOne;
}

void BuildFrustumMatrix(Fixed16 l, Fixed16 r, Fixed16 b, Fixed16 t, Fixed16 n, Fixed16 f, Fixed16 out[16]) {
  const Fixed16 width = FixedSub(r, l), height = FixedSub(t, b), depth = FixedSub(f, n);
  // The shift is done on the unsigned value, so doubling a negative or large near value wraps
  // instead of being a signed overflow. For near = 1.0, 65536 becomes 131072 (2.0).
  const Fixed16 twoNear = static_cast<Fixed16>(static_cast<uint32_t>(n) << 1);
  const Fixed16 twoFarNear = static_cast<Fixed16>(static_cast<uint32_t>(FixedMul(n, f)) << 1);
  std::memset(out, 0, 16 * sizeof(Fixed16));
  out[0] = FixedDiv(twoNear, width);
  // Entries 2 and 6 multiply z and shift an off-centre frustum; they are 0 when r = −l and t = −b.
  out[2] = FixedDiv(FixedAdd(r, l), width);
  out[5] = FixedDiv(twoNear, height);
  out[6] = FixedDiv(FixedAdd(t, b), height);
  out[10] = FixedDiv(FixedSub(0, FixedAdd(f, n)), depth);
  out[11] = FixedDiv(FixedSub(0, twoFarNear), depth);
  // Row 3 is (0, 0, −1, 0), so the clip w of a vertex is minus its eye-space z.
  out[14] = -kFixedOne;
}

void BuildPerspectiveMatrix(Fixed16 fovy, Fixed16 aspect, Fixed16 n, Fixed16 f, Fixed16 out[16]) {
  // The 64-bit product of a 16.16 value and kFixedOne, divided by 2^17, halves the angle and keeps
  // it in 16.16. For 90 degrees, 5898240 becomes 2949120 (45.0).
  const int64_t half = int64_t{fovy} * kFixedOne / (int64_t{1} << 17);
  // Degrees to radians: 2949120 × 1143 >> 16 = 51435, about 0.7848 against pi/4 ≈ 0.7854.
  const Fixed16 angle = Low32((half * kDegreesToRadians) >> 16);
  const Fixed16 s = FixedSin(angle);
  Identity(out);
  // The identity has already been written, so the degenerate cases still leave a usable matrix in
  // `out`.
  if (n == f || s == 0 || aspect == 0) return;
  // The cotangent of the half angle. At 45 degrees cos/sin is about 1.0, so a 90-degree field maps
  // the top edge to y = 1.
  const Fixed16 cot = FixedDiv(FixedCos(angle), s);
  out[0] = FixedDiv(cot, aspect);
  out[5] = cot;
  out[10] = FixedDiv(FixedSub(0, FixedAdd(f, n)), FixedSub(f, n));
  // −2·n·f is formed in 64 bits, shifted back to 16.16 and cut to 32 bits. For n = 1 and f = 100
  // it is −200.0, and divided by 99 it gives about −2.02.
  out[11] = FixedDiv(Low32((int64_t{-2} * n * f) >> 16), FixedSub(f, n));
  out[14] = -kFixedOne;
  // Clearing entry 15 leaves w equal to −z alone; Identity had set it to one.
  out[15] = 0;
}

void SglOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearValue, float farValue) {
  // The sides are integers, converted exactly; near and far are floats truncated to 16.16.
  BuildOrthoMatrix(IntToFixed(left), IntToFixed(right), IntToFixed(bottom), IntToFixed(top),
                   FloatToFixed(nearValue), FloatToFixed(farValue), gSglState.projection);
}

void SglFrustum(float left, float right, float bottom, float top, float nearValue, float farValue) {
  BuildFrustumMatrix(FloatToFixed(left), FloatToFixed(right), FloatToFixed(bottom), FloatToFixed(top),
                     FloatToFixed(nearValue), FloatToFixed(farValue), gSglState.projection);
}

void SglPerspective(float fovyDegrees, float aspect, float nearValue, float farValue) {
  BuildPerspectiveMatrix(FloatToFixed(fovyDegrees), FloatToFixed(aspect), FloatToFixed(nearValue),
                         FloatToFixed(farValue), gSglState.projection);
}

void SglLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
               float upY, float upZ) {
  const Vec3 eye = ToFixed(eyeX, eyeY, eyeZ);
  const Vec3 forward = Normalise(Sub(ToFixed(centreX, centreY, centreZ), eye));
  // Because the cross product is normalised, `up` need not be perpendicular to forward or of unit
  // length.
  const Vec3 side = Normalise(Cross(forward, ToFixed(upX, upY, upZ)));
  // This product is not normalised again: side and forward are unit length and perpendicular, so
  // its length is already close to 1.
  const Vec3 up = Cross(side, forward);
  // The rows are side, up and −forward, so the view direction becomes −z in eye space.
  const Fixed16 rotation[16] = {side.x, side.y, side.z, 0, up.x, up.y, up.z, 0,
                                FixedSub(0, forward.x), FixedSub(0, forward.y), FixedSub(0, forward.z), 0,
                                0, 0, 0, kFixedOne};
  Fixed16 translation[16];
  Identity(translation);
  translation[3] = FixedSub(0, eye.x);
  translation[7] = FixedSub(0, eye.y);
  translation[11] = FixedSub(0, eye.z);
  // R × T applies the translation first, moving the eye to the origin, and then rotates. The
  // product overwrites the top matrix instead of multiplying into it.
  FixedMatrixMultiply(rotation, translation, gSglState.Top());
}

// Matrix calls of the front end: identity and projections.
#include <cstring>

#include "gl/sgl.h"
#include "gl/sgl_state.h"

void SglLoadIdentity() {
  Fixed16* top = gSglState.Top();
  std::memset(top, 0, 16 * sizeof(Fixed16));
  top[0] = top[5] = top[10] = top[15] = kFixedOne;
}

void BuildOrthoMatrix(Fixed16 l, Fixed16 r, Fixed16 b, Fixed16 t, Fixed16 n, Fixed16 f, Fixed16 out[16]) {
  using fixed_detail::Low32;  // sums and differences wrap like the 32-bit values they model
  const Fixed16 two = 2 * kFixedOne;
  const Fixed16 width = Low32(static_cast<int64_t>(r) - l);
  const Fixed16 height = Low32(static_cast<int64_t>(t) - b);
  const Fixed16 depth = Low32(static_cast<int64_t>(f) - n);
  std::memset(out, 0, 16 * sizeof(Fixed16));
  out[0] = FixedDiv(two, width);
  out[3] = FixedDiv(Low32(-static_cast<int64_t>(l) - r), width);
  out[5] = FixedDiv(two, height);
  out[7] = FixedDiv(Low32(-static_cast<int64_t>(t) - b), height);
  out[10] = FixedDiv(-two, depth);
  out[11] = FixedDiv(Low32(-static_cast<int64_t>(f) - n), depth);
  out[15] = kFixedOne;
}

void SglOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearValue, float farValue) {
  BuildOrthoMatrix(IntToFixed(left), IntToFixed(right), IntToFixed(bottom), IntToFixed(top),
                   FloatToFixed(nearValue), FloatToFixed(farValue), gSglState.projection);
}

// 16.16 fixed point: the number type the GL front end and the rasterizer share.
#pragma once

#include <cstdint>

#include "runtime/core/convert.h"

// 16.16: a signed 32-bit integer whose low 16 bits are the fraction (0x10000 is 1.0),
// covering -32768.0 to 32767.99998. Results that leave the range keep their low 32 bits.
using Fixed16 = int32_t;

constexpr Fixed16 kFixedOne = 0x10000;

namespace fixed_detail {
// Low 32 bits of a 64-bit value, as a signed 16.16 value.
constexpr Fixed16 Low32(int64_t v) { return static_cast<Fixed16>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
}  // namespace fixed_detail

// Full 64-bit product shifted right by 16: rounds toward minus infinity.
inline Fixed16 FixedMul(Fixed16 a, Fixed16 b) {
  return fixed_detail::Low32((static_cast<int64_t>(a) * b) >> 16);
}

// (a << 16) / b as a 64-bit division, rounded toward zero. A zero divisor gives the
// largest value of a's sign (0 for 0) instead of a division trap.
inline Fixed16 FixedDiv(Fixed16 a, Fixed16 b) {
  if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
  return fixed_detail::Low32(static_cast<int64_t>(a) * kFixedOne / b);
}

// Sum of products accumulated in 64 bits and shifted once (dot products, matrix rows).
inline Fixed16 FixedShiftSum(int64_t sumOfProducts) { return fixed_detail::Low32(sumOfProducts >> 16); }

// Float times 65536, truncated toward zero; out-of-range values saturate, NaN gives 0.
inline Fixed16 FloatToFixed(float f) { return ToInt32Sat(f * 65536.0f); }

inline Fixed16 IntToFixed(int32_t i) { return static_cast<Fixed16>(static_cast<uint32_t>(i) << 16); }

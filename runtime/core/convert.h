// Number conversions with the console processor's saturating semantics.
//
// ARM's float-to-integer instructions saturate and map NaN to 0; x86 leaves such
// conversions undefined in C++. Every truncation of a BASIC number goes through here.
#pragma once

#include <cstdint>
#include <limits>

namespace conv {

template <typename Int, typename Real>
inline Int SaturateTrunc(Real value) {
  if (value != value) return 0;  // NaN
  constexpr Int lo = std::numeric_limits<Int>::min();
  constexpr Int hi = std::numeric_limits<Int>::max();
  if (value <= static_cast<Real>(lo)) return lo;
  // hi converts upward to 2^N exactly; anything not below it saturates.
  if (value >= static_cast<Real>(hi)) return hi;
  return static_cast<Int>(value);
}

}  // namespace conv

inline int32_t ToInt32Sat(double v) { return conv::SaturateTrunc<int32_t>(v); }
inline int32_t ToInt32Sat(float v) { return conv::SaturateTrunc<int32_t>(v); }
inline uint32_t ToUint32Sat(double v) { return conv::SaturateTrunc<uint32_t>(v); }
inline uint32_t ToUint32Sat(float v) { return conv::SaturateTrunc<uint32_t>(v); }
inline int64_t ToInt64Sat(double v) { return conv::SaturateTrunc<int64_t>(v); }
inline int16_t ToInt16Sat(double v) { return conv::SaturateTrunc<int16_t>(v); }
inline uint16_t ToUint16Sat(double v) { return conv::SaturateTrunc<uint16_t>(v); }

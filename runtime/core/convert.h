// Number conversions that saturate as the console's processor does.
//
// ARM float-to-integer conversions saturate and give 0 for NaN; in C++ an out-of-range
// conversion is undefined, so every such truncation goes through these.
#pragma once

#include <cstdint>
#include <limits>

namespace convert_detail {

template <typename Int, typename Real>
inline Int Saturate(Real value) {
  if (value != value) return 0;
  constexpr Int lo = std::numeric_limits<Int>::min();
  constexpr Int hi = std::numeric_limits<Int>::max();
  if (value <= static_cast<Real>(lo)) return lo;
  if (value >= static_cast<Real>(hi)) return hi;  // hi rounds up to 2^N when converted
  return static_cast<Int>(value);
}

}  // namespace convert_detail

inline int32_t ToInt32Sat(double v) { return convert_detail::Saturate<int32_t>(v); }
inline int32_t ToInt32Sat(float v) { return convert_detail::Saturate<int32_t>(v); }
inline uint32_t ToUint32Sat(double v) { return convert_detail::Saturate<uint32_t>(v); }
inline uint32_t ToUint32Sat(float v) { return convert_detail::Saturate<uint32_t>(v); }

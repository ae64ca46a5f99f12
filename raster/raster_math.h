// The rasterizer's own fixed-point maths: flooring division and the table-and-Newton reciprocals.
#pragma once

#include <cstdint>

#include "render/fixed16.h"

namespace swr {

// Wrap-around arithmetic on 32 bits, the way the routines' 32-bit products and sums behave.
constexpr int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t MulWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t AddWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// quotient = floor(a / b), remainder = a - quotient * b, so 0 <= remainder < b.
// b = 0 gives quotient 0 (a >= 0) or -1 (a < 0), remainder a.
inline void FloorDivMod(int32_t a, uint32_t b, int32_t& quotient, int32_t& remainder) {
  if (b == 0) {
    quotient = a < 0 ? -1 : 0;
    remainder = a;
    return;
  }
  if (a >= 0) {
    quotient = static_cast<int32_t>(static_cast<uint32_t>(a) / b);
    remainder = static_cast<int32_t>(static_cast<uint32_t>(a) % b);
    return;
  }
  const uint32_t magnitude = 0u - static_cast<uint32_t>(a);
  const uint32_t q = magnitude / b;
  const uint32_t r = magnitude % b;
  quotient = r != 0 ? Wrap32(-static_cast<int64_t>(q) - 1) : Wrap32(-static_cast<int64_t>(q));
  remainder = static_cast<int32_t>(r != 0 ? b - r : 0);
}

// The same over 64 bits for the set-up of edges and lines (b > 0).
inline int64_t FloorDiv64(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

namespace reciprocal_detail {
// 1 / (1 + k/8) in units of 2^-15: floor(2^18 / (8 + k)).
constexpr uint16_t kTable[8] = {32768, 29127, 26214, 23831, 21845, 20164, 18724, 17476};

// 2^(s+1) / (1 + k/8), the reciprocal of m (16.16) to three bits; s = leading zeros of m.
inline int32_t Estimate(uint32_t m, int& s) {
  s = __builtin_clz(m);
  const uint32_t k = s > 28 ? 0 : (m >> (28 - s)) & 7;
  const uint64_t x = static_cast<uint64_t>(kTable[k]) * 4;
  return Wrap32(static_cast<int64_t>(s > 16 ? x << (s - 16) : x >> (16 - s)));
}

// The table estimate refined by two Newton steps whose correction keeps kBits fraction bits:
// e = 2^(kBits+1) - ((m x) >> (32 - kBits)), x = (x e) >> kBits, on 64-bit products.
// That of a magnitude m > 0.
// With kSmall, m lies in 16..32767: s is 17 to 27, so both of Estimate's tests are known.
template <int kBits, bool kSmall = false>
constexpr int32_t OfMagnitude(uint32_t m) {
  int s = 0;
  int32_t x = 0;
  if constexpr (kSmall) {
    s = __builtin_clz(m);
    x = static_cast<int32_t>(static_cast<uint32_t>(kTable[(m >> (28 - s)) & 7]) << (s - 14));
  } else {
    x = reciprocal_detail::Estimate(m, s);
  }
  const int64_t wide = m;
  for (int i = 0; i < 2; ++i) {
    const int32_t e = Wrap32((int64_t{1} << (kBits + 1)) - static_cast<int64_t>(Wrap32((wide * x) >> (32 - kBits))));
    x = Wrap32((static_cast<int64_t>(x) * e) >> kBits);
  }
  return x;
}

template <int kBits>
inline Fixed16 Reciprocal(Fixed16 a) {
  if (a == 0) return INT32_MAX;
  const uint32_t m = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const int32_t x = OfMagnitude<kBits>(m);
  return a < 0 ? Wrap32(-static_cast<int64_t>(x)) : x;
}
}  // namespace reciprocal_detail

// 1 / a in 16.16 (about 2^32 / a); 0 gives 0x7FFFFFFF. Meaningless for |a| <= 2, coarse below 8.
inline Fixed16 FixedReciprocal(Fixed16 a) { return reciprocal_detail::Reciprocal<16>(a); }

// As FixedReciprocal, with the Newton correction kept to 24 fraction bits (the triangle
// routines' reciprocal of the doubled area).
inline Fixed16 FixedReciprocal24(Fixed16 a) { return reciprocal_detail::Reciprocal<24>(a); }
// The same for a > 0, without the tests of zero and sign (the doubled area of a drawn triangle).
inline Fixed16 PositiveReciprocal24(Fixed16 a) { return reciprocal_detail::OfMagnitude<24>(static_cast<uint32_t>(a)); }
// The same for 16 <= a < 32768 (the doubled area of a small triangle).
constexpr Fixed16 SmallReciprocal24(Fixed16 a) {
  return reciprocal_detail::OfMagnitude<24, true>(static_cast<uint32_t>(a));
}

}  // namespace swr

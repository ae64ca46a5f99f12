// Fixed-point maths of the GL front end, over the 16.16 type it shares with the rasterizer:
// table-driven sine and cosine, reciprocal, reciprocal square root and square root.
#pragma once

#include <cstdint>

#include "render/fixed16.h"

constexpr Fixed16 kFixedTwoPi = 411774;
constexpr Fixed16 kFixedOneOverTwoPi = 10430;

// Sine and cosine of a 16.16 angle in radians from a 1024-entry quarter-wave table; the
// peak is 65534, not 1.0. Negative angles are brought into range by adding whole turns.
Fixed16 FixedSin(Fixed16 angle);
Fixed16 FixedCos(Fixed16 angle);

// 1 / a in 16.16 (2^32 / a), signed: a three-bit table estimate and two Newton steps,
// within about 1/2700 of the exact value. 0 gives 0x7FFFFFFF. For |a| of 2 units or less
// the true value does not fit and the result is meaningless; below 8 units the estimate
// uses the first table entry.
Fixed16 FixedReciprocal2(Fixed16 a);

// 1 / sqrt(a) in 16.16 for an unsigned 16.16 a: table estimate and three Newton steps.
// 0 gives 0x7FFFFFFF, 1.0 gives 1.0 exactly.
Fixed16 FixedRsqrt(uint32_t a);

// sqrt(a) in 16.16 for an unsigned 16.16 a, rounded down: exact for every input.
Fixed16 FixedSqrt(uint32_t a);

// Sum of two 16.16 values that wraps like the 32-bit registers it models.
inline Fixed16 FixedAdd(Fixed16 a, Fixed16 b) { return fixed_detail::Low32(static_cast<int64_t>(a) + b); }
inline Fixed16 FixedSub(Fixed16 a, Fixed16 b) { return fixed_detail::Low32(static_cast<int64_t>(a) - b); }

// a0 x b0 + a1 x b1 + a2 x b2 + a3 x b3 accumulated in 64 bits (wrapping) and shifted once:
// the dot products of the matrix and vertex work.
inline Fixed16 FixedDot4(Fixed16 a0, Fixed16 b0, Fixed16 a1, Fixed16 b1, Fixed16 a2, Fixed16 b2, Fixed16 a3,
                         Fixed16 b3) {
  const uint64_t sum = static_cast<uint64_t>(int64_t{a0} * b0) + static_cast<uint64_t>(int64_t{a1} * b1) +
                       static_cast<uint64_t>(int64_t{a2} * b2) + static_cast<uint64_t>(int64_t{a3} * b3);
  return FixedShiftSum(static_cast<int64_t>(sum));
}

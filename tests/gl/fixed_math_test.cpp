// The front end's fixed-point maths against double-precision references over the whole
// input range, and the worked values of its tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "gl/fixed_math.h"

namespace {

constexpr double kScale = 65536.0;

// Inputs spread over [from, to) in steps of a constant ratio, so that every magnitude is
// covered as densely as the small ones.
template <typename F>
void Sweep(double from, double to, double ratio, F&& check) {
  for (double d = from; d < to; d *= ratio) check(d);
}

// Deterministic 32-bit values for the product and quotient checks.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

TEST(FixedMath, ProductsAndQuotientsMatchExactReferences) {
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    const auto a = static_cast<Fixed16>(NextRandom(state)) >> (i % 17);
    const auto b = static_cast<Fixed16>(NextRandom(state)) >> (i % 13);
    // Exact: the product of two 32-bit values fits the long double's 64-bit mantissa.
    const long double product = std::floor(static_cast<long double>(a) * b / kScale);
    if (std::fabs(product) < 2147483648.0L) {
      ASSERT_EQ(FixedMul(a, b), static_cast<int64_t>(product)) << a << " x " << b;
    }
    if (b == 0) continue;
    const long double quotient = std::trunc(static_cast<long double>(a) * kScale / b);
    if (std::fabs(quotient) < 2147483648.0L) {
      ASSERT_EQ(FixedDiv(a, b), static_cast<int64_t>(quotient)) << a << " / " << b;
    }
  }
}

TEST(FixedMath, SineAndCosineFollowTheTable) {
  const struct {
    Fixed16 angle;
    bool cosine;
    Fixed16 value;
  } worked[] = {
      {0, false, 0},           {0, true, 65534},
      {51471, false, 46304},   {51471, true, 46375},  // pi / 4
      {102943, false, 65534},                         // pi / 2
      {-102943, false, -65534},                       // brought into range by adding a turn
      {205887, true, -65534},                         // pi
      {411774, true, 65534},                          // two pi
      {51471 - 411774 * 1000, false, 46304},          // a thousand turns below, added one by one
  };
  for (const auto& w : worked) EXPECT_EQ(w.cosine ? FixedCos(w.angle) : FixedSin(w.angle), w.value) << w.angle;

  // Over two turns either side of 0: a quarter wave of 1024 steps is good to about 1/600.
  Sweep(1, 2 * 411775, 1.0001, [](double d) {
    for (const int sign : {-1, 1}) {
      const auto x = static_cast<Fixed16>(sign * d);
      const double radians = x / kScale;
      ASSERT_NEAR(FixedSin(x), 65535 * std::sin(radians), 130) << x;
      ASSERT_NEAR(FixedCos(x), 65535 * std::cos(radians), 130) << x;
    }
  });
  // INT32_MIN takes thousands of added turns and still lands on the right value.
  EXPECT_NEAR(FixedSin(INT32_MIN), 65535 * std::sin(std::fmod(INT32_MIN / kScale, 2 * M_PI)), 2000);
}

TEST(FixedMath, ReciprocalWithinItsPrecisionEverywhere) {
  const struct {
    Fixed16 a, reciprocal;
  } worked[] = {{2 << 16, 32768}, {-32768, -131072}, {3 << 16, 21845}, {kFixedOne, kFixedOne}, {0, INT32_MAX}};
  for (const auto& w : worked) EXPECT_EQ(FixedReciprocal2(w.a), w.reciprocal) << w.a;

  Sweep(16, 2147483647.0, 1.0003, [](double d) {
    for (const int sign : {-1, 1}) {
      const auto a = static_cast<Fixed16>(sign * d);
      const double exact = 4294967296.0 / a;
      // Two Newton steps from a three-bit estimate: 1/2700 relative, or two units.
      ASSERT_NEAR(FixedReciprocal2(a), exact, std::max(std::fabs(exact) / 2700, 2.0)) << a;
    }
  });
  // Below 8 units the estimate starts from the first table entry; nothing traps.
  for (Fixed16 a = -8; a <= 8; ++a) FixedReciprocal2(a);
  FixedReciprocal2(INT32_MIN);
}

TEST(FixedMath, ReciprocalSquareRootAndSquareRoot) {
  EXPECT_NEAR(FixedRsqrt(4 << 16), 32768, 1);
  EXPECT_EQ(FixedRsqrt(0), INT32_MAX);
  EXPECT_EQ(FixedRsqrt(1 << 16), 65536);
  EXPECT_NEAR(FixedRsqrt(25 << 16), 13107, 1);

  Sweep(2, 4294967295.0, 1.0003, [](double d) {
    const auto a = static_cast<uint32_t>(d);
    const double exact = kScale / std::sqrt(a / kScale);
    if (exact >= 2147483647.0) return;
    ASSERT_NEAR(FixedRsqrt(a), exact, std::max(exact / 400, 3.0)) << a;
  });

  // Every input converges, exactly rounded down (the six halving steps do not for 10000.0).
  EXPECT_EQ(FixedSqrt(10000u << 16), 100 << 16);
  EXPECT_EQ(FixedSqrt(2u << 16), 92681);
  EXPECT_EQ(FixedSqrt(0), 0);
  Sweep(1, 4294967295.0, 1.0001, [](double d) {
    const auto a = static_cast<uint32_t>(d);
    const long double exact = std::sqrt(static_cast<long double>(a) * kScale);
    ASSERT_NEAR(FixedSqrt(a), exact, 1.0) << a;
  });
  EXPECT_EQ(FixedSqrt(UINT32_MAX), 16777215);
}

}  // namespace

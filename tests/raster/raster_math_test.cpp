// The flooring division, the two reciprocals and the packed texel row of the rasterizer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "raster/pixel_forms.h"
#include "raster/raster_math.h"

namespace {

using swr::FixedReciprocal;
using swr::FixedReciprocal24;
using swr::FloorDivMod;

TEST(RasterMath, FloorDivModRoundsTowardMinusInfinity) {
  const struct {
    int32_t a;
    uint32_t b;
    int32_t quotient, remainder;
  } cases[] = {
      {7, 2, 3, 1},     {-7, 2, -4, 1},  {-8, 2, -4, 0},        {0, 5, 0, 0},
      {-1, 16, -1, 15}, {15, 16, 0, 15}, {INT32_MIN, 1, INT32_MIN, 0}, {INT32_MIN, 3, -715827883, 1},
      {INT32_MAX, 0x80000000u, 0, INT32_MAX},
      {5, 0, 0, 5},     {-5, 0, -1, -5},  // no divisor: no trap
  };
  for (const auto& c : cases) {
    int32_t q = 99, r = 99;
    FloorDivMod(c.a, c.b, q, r);
    EXPECT_EQ(q, c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(r, c.remainder) << c.a << " / " << c.b;
  }
}

TEST(RasterMath, FixedReciprocalWorkedValues) {
  const struct {
    int32_t a, reciprocal;
  } cases[] = {
      {0x10000, 0x10000}, {0x20000, 0x8000}, {0x30000, 0x5555}, {0x8000, 0x20000},
      {-0x10000, -0x10000}, {0, 0x7FFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedReciprocal(c.a), c.reciprocal) << std::hex << c.a;
  EXPECT_EQ(FixedReciprocal24(0), 0x7FFFFFFF);
  EXPECT_EQ(FixedReciprocal24(0x10000), 0x10000);
  EXPECT_EQ(FixedReciprocal24(-0x20000), -0x8000);
}

// Against 2^32 / a over the range the callers use (q of vertices, span lengths, areas): a
// three-bit estimate and two Newton steps leave at most (1/8)^4 of relative error.
TEST(RasterMath, ReciprocalsFollowTheExactValue) {
  std::mt19937 random(16);
  for (int i = 0; i < 20000; ++i) {
    const int shift = static_cast<int>(random() % 24);
    const int32_t a = static_cast<int32_t>((random() & 0x7FFFFFFF) >> shift) | 16;
    const double exact = 4294967296.0 / a;
    const double r = FixedReciprocal(a), r24 = FixedReciprocal24(a);
    EXPECT_LE(std::fabs(r - exact), exact * 3e-4 + 2) << a;
    EXPECT_LE(std::fabs(r24 - exact), exact * 3e-4 + 2) << a;
    EXPECT_EQ(FixedReciprocal(-a), -FixedReciprocal(a));
    EXPECT_EQ(swr::PositiveReciprocal24(a), r24) << a;
  }
  // The small form, over its whole range.
  for (int32_t a = 16; a < 32768; ++a) ASSERT_EQ(swr::SmallReciprocal24(a), FixedReciprocal24(a)) << a;
}

// The written-out form (Clang on x86-64) gives the definition's bits, whatever the upper word holds.
TEST(RasterMath, PackedRowAgreesWithItsPlainForm) {
  const uint64_t cases[] = {0,
                            0xFFFF,
                            0x10000,
                            0xFFFFFFFF,
                            0x100000000,
                            0xFFFFFFFF00000000,
                            0x8000000080000000,
                            0xFFFFFFFFFFFFFFFF,
                            0x003F0000003E8000,
                            0x12345678ABCDEF01};
  for (uint64_t at : cases) EXPECT_EQ(swr::PackedRow(at), swr::PlainPackedRow(at)) << std::hex << at;
  EXPECT_EQ(swr::PlainPackedRow(0xFFFFFFFF0003FFFF), 3u);
  std::mt19937_64 random(39);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t at = random();
    ASSERT_EQ(swr::PackedRow(at), swr::PlainPackedRow(at)) << std::hex << at;
  }
}

}  // namespace

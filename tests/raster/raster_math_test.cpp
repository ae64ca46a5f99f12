// The flooring division, the two reciprocals and the written-out forms of the rasterizer's fill.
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

// Every written-out form gives its plain form's bits: the fractions' texel after any number of
// steps, and both selects, at their edges (equal depths pass, the key keeps the colour).
TEST(RasterMath, TexelFractionsAndSelectsAgreeWithTheirPlainForms) {
  struct Case {
    uint64_t spaced;
    uint32_t step, scales;
  };
  const Case cases[] = {
      {0, 0, 0},                                        // no texture to scale
      {0xFFFF00000000FFFF, 0x00010001, 0xFFFFFFFF},     // both at their last fraction, stepping past it
      {0x1234ABCDEF015678, 0xFFFFFFFF, 0x003F003F},     // the middle words are not fractions
      {0x8000000000008000, 0x80008000, 0x00010000},     // half steps, one texel wide
      {0x0001000000000001, 0xFFFF0001, 0x0FFF7FFF},
  };
  std::mt19937 random(48);
  auto next = [&random] { return static_cast<uint32_t>(random()); };
  for (int i = 0; i < 40; ++i) {
    const Case c = i < 5 ? cases[i] : Case{(uint64_t{next()} << 32) | next(), next(), next()};
    swr::TexelFractions fast(c.spaced);
    swr::PlainTexelFractions plain(c.spaced);
    const swr::TexelFractions::Constants fastConstants(c.step, c.scales);
    const swr::PlainTexelFractions::Constants plainConstants(c.step, c.scales);
    uint32_t fu = static_cast<uint32_t>(c.spaced >> 48), fv = static_cast<uint32_t>(c.spaced & 0xFFFF);
    for (int n = 0; n < 70; ++n) {
      uint32_t column, row, plainColumn, plainRow;
      fast.Texel(fastConstants, column, row);
      plain.Texel(plainConstants, plainColumn, plainRow);
      ASSERT_EQ(plainColumn, (fu * (c.scales & 0xFFFF)) >> 16) << i << " step " << n;
      ASSERT_EQ(plainRow, (fv * (c.scales >> 16)) >> 16) << i << " step " << n;
      ASSERT_EQ(column, plainColumn) << i << " step " << n;
      ASSERT_EQ(row, plainRow) << i << " step " << n;
      fast += fastConstants;
      plain += plainConstants;
      fu = (fu + c.step) & 0xFFFF;
      fv = (fv + (c.step >> 16)) & 0xFFFF;
    }
  }
  const uint32_t depths[] = {0, 1, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  for (uint32_t stored : depths) {
    for (uint32_t depth : depths) {
      for (uint32_t texel : {0x1234u, 0xF810u}) {
        uint32_t left = depth, plainLeft = depth;
        const uint32_t shaded = swr::DepthAndColour(stored, left, texel, 0xF810, texel, 0xBEEF);
        const uint32_t plainShaded = swr::PlainDepthAndColour(stored, plainLeft, texel, 0xF810, texel, 0xBEEF);
        ASSERT_EQ(shaded, plainShaded) << stored << " " << depth;
        ASSERT_EQ(left, plainLeft) << stored << " " << depth;
        ASSERT_EQ(plainShaded, stored >= depth && texel != 0xF810 ? texel : 0xBEEFu);
        ASSERT_EQ(plainLeft, std::min(stored, depth));
      }
    }
  }
}

}  // namespace

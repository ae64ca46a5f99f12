// Maths built-ins and DATA reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/builtins_math.h"
#include "runtime/core/data_reader.h"

namespace {

TEST(BuiltinsMathTest, DegreesAndClampedInverses) {
  EXPECT_NEAR(SinDeg(90), 1.0, 1e-15);
  EXPECT_NEAR(CosDeg(180), -1.0, 1e-15);
  EXPECT_NEAR(TanDeg(45), 1.0, 1e-15);
  EXPECT_NEAR(ATan2Deg(1, 1), 45.0, 1e-13);
  EXPECT_NEAR(ATan2Deg(-1, 0), -90.0, 1e-13);
  // Arguments outside -1 to 1 are clamped: ASinDeg(1.5) gives 90 and ACosDeg(-2) gives 180.
  EXPECT_EQ(ASinDeg(1.5), 90.0);
  EXPECT_EQ(ASinDeg(1.0), 90.0);
  EXPECT_EQ(ASinDeg(-1.0), -90.0);
  EXPECT_NEAR(ASinDeg(0.5), 30.0, 1e-13);
  EXPECT_EQ(ACosDeg(-2.0), 180.0);
  EXPECT_EQ(ACosDeg(1.0), 0.0);
  EXPECT_NEAR(ACosDeg(0.5), 60.0, 1e-13);
  EXPECT_EQ(PowerOf(2, 10), 1024.0);
  // A negative base with a fractional power yields NaN, as std::pow does.
  EXPECT_TRUE(std::isnan(PowerOf(-8, 1.0 / 3.0)));
  EXPECT_EQ(SquareRoot(2.25), 1.5);
  EXPECT_TRUE(std::isnan(SquareRoot(-1)));
}

// Both operands truncate toward zero before the remainder, so 7.9 % 3.9 is 7 % 3 = 1. The sign
// follows the dividend. A divisor that truncates to 0 gives 0, and -2147483648 % -1 gives 0.
TEST(BuiltinsMathTest, IntegerRemainderTable) {
  const struct {
    double a, b, result;
  } rows[] = {
      {-7, 3, -1},          {7, -3, 1},          {7, 0, 0},        {7, 0.5, 0},         {7.9, 3.9, 1},
      {-2147483648.0, -1, 0}, {-1e12, -1, 0},    {1e20, 7, 1},     {-1e20, 7, -2},      {5, 1e20, 5},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IntegerRemainder(row.a, row.b), row.result) << row.a << " % " << row.b;
  }
}

TEST(BuiltinsMathTest, AbsoluteValueKeepsNegativeZero) {
  EXPECT_EQ(AbsoluteValue(-3.5), 3.5);
  EXPECT_EQ(AbsoluteValue(2.0), 2.0);
  // Negative zero is expected back with its sign bit still set.
  EXPECT_TRUE(std::signbit(AbsoluteValue(-0.0)));
}

// The edges are inclusive, so boxes whose corners touch overlap. A negative width spans from x + w
// to x: the first box covers 0 to 10 and the second -5 to -0.1, so they do not overlap.
TEST(BuiltinsMathTest, BoxesOverlapTable) {
  const struct {
    double x1, y1, w1, h1, x2, y2, w2, h2, result;
  } rows[] = {
      {0, 0, 10, 10, 10, 10, 5, 5, 1},    // corners touch
      {0, 0, 10, 10, 10.5, 0, 5, 5, 0},   // apart on x
      {0, 0, 10, 10, 2, 11, 5, 5, 0},     // apart on y
      {10, 0, -10, 10, 0, 0, 10, 10, 1},  // negative width covers the same span
      {10, 0, -10, 10, -5, 0, 4.9, 1, 0},
      {2, 2, 1, 1, 0, 0, 10, 10, 1},      // inside
  };
  for (const auto& r : rows) {
    EXPECT_EQ(BoxesOverlap(r.x1, r.y1, r.w1, r.h1, r.x2, r.y2, r.w2, r.h2), r.result)
        << r.x1 << ',' << r.y1 << ' ' << r.x2 << ',' << r.y2;
  }
}

// An item holds either a number with null text, or a text.
const DataItem kItems[] = {
    {1.5, nullptr},
    {0.0, "42abc"},
    {0.0, "letters"},
};

// RestoreData makes the list current and starts it again from the first item. A number read as
// text gives "1.5", "42abc" reads as 42, and "letters" reads as 0.
TEST(DataReaderTest, ReadsItemsInOrderAndRestarts) {
  DataCursor list{kItems, 3, 0};
  RestoreData(list);
  EXPECT_EQ(gCurrentData, &list);
  BasicString text;
  ReadDataText(text);
  EXPECT_STREQ(text.CStr(), "1.5");
  double n = -1;
  ReadDataNumber(n);
  EXPECT_EQ(n, 42.0);
  ReadDataNumber(n);
  EXPECT_EQ(n, 0.0);
  EXPECT_EQ(list.readIndex, 3);

  RestoreData(list);
  ReadDataNumber(n);
  EXPECT_EQ(n, 1.5);
  ReadDataText(text);
  EXPECT_STREQ(text.CStr(), "42abc");
}

// Only three items exist, so the fourth read ends the program with code 20.
void ReadFourOfThree() {
  DataCursor list{kItems, 3, 0};
  RestoreData(list);
  double n;
  for (int i = 0; i < 4; ++i) ReadDataNumber(n);
}

TEST(DataReaderDeathTest, ReadingPastTheEndEndsWithError20) {
  EXPECT_EXIT(ReadFourOfThree(), ::testing::ExitedWithCode(20), "");
}

}  // namespace

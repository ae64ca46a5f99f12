// The number built-ins: trigonometry in degrees, powers, remainders, box overlap.
#pragma once

#include <cstdint>

#include "runtime/core/convert.h"

double SinDeg(double x);
double CosDeg(double x);
double TanDeg(double x);
double ATan2Deg(double y, double x);
// Arguments at or beyond +-1 give the end values instead of NaN.
double ASinDeg(double x);
double ACosDeg(double x);
double PowerOf(double a, double b);
double SquareRoot(double x);
// trunc(a) % trunc(b) as 32-bit ints, the sign following a; 0.0 when trunc(b) is 0. Inline:
// map drawing takes one a tile.
inline double IntegerRemainder(double a, double b) {
  const int32_t divisor = ToInt32Sat(b);
  if (divisor == 0) return 0.0;
  const int32_t dividend = ToInt32Sat(a);
  // The smallest int over -1 traps in hardware division; its remainder is 0.
  if (divisor == -1) return 0.0;
  return static_cast<double>(dividend % divisor);
}
double AbsoluteValue(double x);
// 1.0 when the rectangles overlap or touch; negative sizes extend left or up.
double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2);

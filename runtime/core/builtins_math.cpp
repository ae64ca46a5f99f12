// The number built-ins over the C library's maths.
#include "runtime/core/builtins_math.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/convert.h"

namespace {
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The two spans overlap (touching counts) on one axis.
bool SpansMeet(double p1, double s1, double p2, double s2) {
  // Each span runs from min(p, p + s) to max(p, p + s), so a negative size extends backwards.
  // Spans 0..10 and 10..15 give lo = hi = 10 and count as meeting.
  const double lo = std::max(std::min(p1, p1 + s1), std::min(p2, p2 + s2));
  const double hi = std::min(std::max(p1, p1 + s1), std::max(p2, p2 + s2));
  return !(lo > hi);
}
}  // namespace

double SinDeg(double x) { return std::sin(x * kRadiansPerDegree); }
double CosDeg(double x) { return std::cos(x * kRadiansPerDegree); }
double TanDeg(double x) { return std::tan(x * kRadiansPerDegree); }
double ATan2Deg(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }

double ASinDeg(double x) {
  // A NaN fails both tests and reaches asin unchanged.
  if (x >= 1.0) return 90.0;
  if (x <= -1.0) return -90.0;
  return std::asin(x) * kDegreesPerRadian;
}

double ACosDeg(double x) {
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return 180.0;
  return std::acos(x) * kDegreesPerRadian;
}

double PowerOf(double a, double b) { return std::pow(a, b); }
double SquareRoot(double x) { return std::sqrt(x); }

// Both -0.0 and NaN fail the < test and are returned as they are.
double AbsoluteValue(double x) { return x < 0.0 ? std::fabs(x) : x; }

double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2) {
  // Boxes overlap only when their spans meet on both axes.
  return SpansMeet(x1, w1, x2, w2) && SpansMeet(y1, h1, y2, h2) ? 1.0 : 0.0;
}

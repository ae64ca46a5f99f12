// The number built-ins: trigonometry in degrees, powers, remainders, box overlap.
#pragma once

double SinDeg(double x);
double CosDeg(double x);
double TanDeg(double x);
double ATan2Deg(double y, double x);
// Arguments at or beyond +-1 give the end values instead of NaN.
double ASinDeg(double x);
double ACosDeg(double x);
double PowerOf(double a, double b);
double SquareRoot(double x);
// trunc(a) % trunc(b) as 32-bit ints, the sign following a; 0.0 when trunc(b) is 0.
double IntegerRemainder(double a, double b);
double AbsoluteValue(double x);
// 1.0 when the rectangles overlap or touch; negative sizes extend left or up.
double BoxesOverlap(double x1, double y1, double w1, double h1, double x2, double y2, double w2, double h2);

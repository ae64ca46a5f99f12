// Numbers as texts and texts as numbers: the general form, the fixed form and parsing.
//
// The general form is printf's "%-#.*g" at 10 significant digits, trimmed: .5 for one
// half, 10 for ten, 1.000000000e+10 for ten thousand million. Formatting and parsing
// always use the C locale's decimal point, whatever locale the process runs in.
#pragma once

#include "runtime/core/basic_string.h"

// Room every caller of FormatNumberG gives; the general form at precision 10 needs 18.
constexpr int kNumberTextRoom = 64;

// Writes the general form of value into buffer (kNumberTextRoom bytes) and returns it.
// Zero, of either sign, gives ".0", which the text conversions turn into "0".
char* FormatNumberG(double value, int precision, char* buffer);

// printf "%W.Df" with W and D the truncated width and decimals: right-aligned in W
// characters, left-aligned for a negative W. The text is cut at 511 bytes; negative
// decimals count as 0.
BasicString FormatNumberFixed(double width, double decimals, double value);

// The number a C text starts with, as strtod reads it in the C locale: leading blanks
// skipped, the rest ignored, 0.0 when there is no number.
double CTextToNumber(const char* text);
double TextToNumber(const BasicString& text);

// Length of the general form of value, as a Number.
double NumberTextLength(double value);

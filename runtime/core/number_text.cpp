// Number formatting and parsing in the runtime's general, integer and fixed forms.
#include "runtime/core/number_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "runtime/core/convert.h"

namespace {

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// printf follows the thread's locale; number texts must not pick up a decimal comma.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

constexpr int kGeneralPrecision = 10;
// Beyond this many decimals every double is printed exactly, so more only adds zeros.
constexpr int kMaxFixedDecimals = 1100;
// Room of a fixed-form result: the first 511 bytes of the printf text are kept.
constexpr uint32_t kFixedRoom = 511;

// The general form with "0" for zero, as every text conversion delivers it.
void FormatNumberText(double value, char* buffer) {
  FormatNumberG(value, kGeneralPrecision, buffer);
  if (buffer[0] == '.' && buffer[1] == '0' && buffer[2] == 0) {
    buffer[0] = '0';
    buffer[1] = 0;
  }
}

// printf's "%-#.*g" and the trimming steps, through the C library in the C locale.
char* FormatNumberGWithCLibrary(double value, int precision, char* buffer) {
  {
    ScopedCLocale c;
    std::snprintf(buffer, kNumberTextRoom, "%-#.*g", precision, value);
  }
  char* p = buffer[0] == '-' ? buffer + 1 : buffer;
  if (p[0] == '0' && p[1] == '.') std::memmove(p, p + 1, std::strlen(p));
  char* e = std::strchr(buffer, 'e');
  if (e != nullptr) {
    if (e > buffer && e[-1] == '.') std::memmove(e - 1, e, std::strlen(e) + 1);
    return buffer;
  }
  size_t n = std::strlen(buffer);
  while (n > 2 && buffer[n - 1] == '0') buffer[--n] = 0;
  if (n > 0 && buffer[n - 1] == '.') buffer[--n] = 0;
  return buffer;
}

// Powers of ten that doubles hold exactly.
constexpr int kMaxShortExponent = 22;
constexpr double kExactPowersOfTen[kMaxShortExponent + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Precisions the to_chars path handles (at 1, zero trims to nothing).
constexpr int kMaxFastPrecision = 17;

}  // namespace

// std::to_chars gives printf's %g digits without the '#' flag and in no locale. The trimmed
// fixed form is then the same text; the exponent form gets its mantissa zeros back.
char* FormatNumberG(double value, int precision, char* buffer) {
  // Negative zero would trim down to a lone minus sign; it prints as zero.
  if (value == 0.0) value = 0.0;
  if (precision < 2 || precision > kMaxFastPrecision) return FormatNumberGWithCLibrary(value, precision, buffer);
  if (value == 0.0) {
    std::memcpy(buffer, ".0", 3);  // "0.000000000" trimmed
    return buffer;
  }
  // Whole numbers below 10^precision print as their digits alone.
  const double magnitude = std::fabs(value);
  if (magnitude < kExactPowersOfTen[precision] && value == static_cast<double>(static_cast<int64_t>(value))) {
    *std::to_chars(buffer, buffer + kNumberTextRoom - 1, static_cast<int64_t>(value)).ptr = 0;
    return buffer;
  }
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + kNumberTextRoom - 1, value, std::chars_format::general, precision);
  char* end = r.ptr;
  *end = 0;
  char* p = buffer[0] == '-' ? buffer + 1 : buffer;
  char* e = static_cast<char*>(std::memchr(p, 'e', static_cast<size_t>(end - p)));
  if (e == nullptr) {
    if (p[0] == '0' && p[1] == '.') std::memmove(p, p + 1, static_cast<size_t>(end - p));
    return buffer;
  }
  // A value just below 10^precision that rounds up to it: the C library prints "1.e+NN", trimmed to
  // "1e+NN", which is what to_chars wrote.
  if (magnitude >= kExactPowersOfTen[precision - 1] && magnitude < kExactPowersOfTen[precision]) return buffer;
  const int wanted = precision - 1;  // mantissa decimals
  char exponent[8];
  const size_t exponentLength = static_cast<size_t>(end - e);
  std::memcpy(exponent, e, exponentLength);
  char* out = e;
  int have = 0;
  if (p[1] == '.') {
    have = static_cast<int>(e - p) - 2;
  } else {
    *out++ = '.';  // one digit: "1e+10" becomes "1.000000000e+10"
  }
  for (; have < wanted; ++have) *out++ = '0';
  std::memcpy(out, exponent, exponentLength);
  out[exponentLength] = 0;
  return buffer;
}

void BasicString::InitFromNumber(double value) {
  InitEmpty();
  AssignNumber(value);
}

BasicString& BasicString::AssignNumber(double value) {
  FormatNumberText(value, GetBuffer(kNumberTextRoom));
  RecountLength();
  return *this;
}

void BasicString::InitFromFloat(float value) {
  InitEmpty();
  AssignFloat(value);
}

BasicString& BasicString::AssignFloat(float value) { return AssignNumber(static_cast<double>(value)); }

void BasicString::InitFromInt(int value) {
  InitEmpty();
  AssignInt(value);
}

BasicString& BasicString::AssignInt(int value) {
  char* buffer = GetBuffer(kNumberTextRoom);
  *std::to_chars(buffer, buffer + kNumberTextRoom - 1, value).ptr = 0;
  RecountLength();
  return *this;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Eight text bytes as one number, the first in the lowest byte (compilers make this one load).
__attribute__((always_inline)) inline uint64_t LoadEight(const char* p) {
  const auto byte = [p](int i) { return uint64_t{static_cast<uint8_t>(p[i])} << (8 * i); };
  return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

bool AreEightDigits(uint64_t v) {
  // Each byte 0x30..0x39: its high half is 3, and adding 6 does not carry out of the low half.
  return ((v & 0xF0F0F0F0F0F0F0F0u) | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ==
         0x3333333333333333u;
}

// The value of eight digit bytes loaded by LoadEight: pairs, then fours, then all eight.
uint64_t EightDigitsValue(uint64_t v) {
  v -= 0x3030303030303030u;
  v = v * 10 + (v >> 8);                             // byte 2i: two-digit value of digits 2i, 2i+1
  const uint64_t pairs = v & 0x000000FF000000FFu;    // pairs 0 and 2 (x100 within a four)
  const uint64_t others = (v >> 16) & 0x000000FF000000FFu;  // pairs 1 and 3
  return (pairs * (100 + (uint64_t{1000000} << 32)) + others * (1 + (uint64_t{10000} << 32))) >> 32;
}

// Appends the digits from p on to w (which wraps past 19 digits) and moves p past them. Inlined: its
// callers keep w and p in registers.
__attribute__((always_inline)) inline uint64_t ReadDigits(const char*& p, const char* end, uint64_t w) {
  while (end - p >= 8) {
    const uint64_t eight = LoadEight(p);
    if (!AreEightDigits(eight)) break;
    w = w * 100000000 + EightDigitsValue(eight);
    p += 8;
  }
  for (; p < end && IsDigit(*p); ++p) w = w * 10 + static_cast<uint64_t>(*p - '0');
  return w;
}

// At most this many significant digits always fit a 64-bit mantissa exactly.
constexpr int kMaxMantissaDigits = 19;
// Mantissas up to 2^53 are exact doubles.
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;

// Powers of five from 5^-342 to 5^308, each as a 128-bit F and a power of two f with 5^q = F * 2^f and
// 2^127 <= F < 2^128. The table holds F truncated to an integer, so it is exact for q from 0 to 55 and
// otherwise just below the true F. Below 10^-342 or above 10^308 a 19-digit mantissa gives no normal double.
constexpr int kMinPowerOfFive = -342;
constexpr int kMaxPowerOfFive = 308;
constexpr int kMaxExactPowerOfFive = 55;  // 5^55 < 2^128

struct Uint128 {
  uint64_t high, low;
};

// A little number of 32-bit words, least significant first, for building the table at compile time.
struct BigNumber {
  static constexpr int kWords = 40;  // 1280 bits: 5^308 has 716, the reciprocals start from 2^1279
  uint32_t word[kWords] = {};

  constexpr void MultiplyBy5() {
    uint64_t carry = 0;
    for (uint32_t& w : word) {
      carry += uint64_t{w} * 5;
      w = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }
  // Floor division; floor(floor(a / 5) / 5) is floor(a / 25), so repeated steps stay exact floors.
  constexpr void DivideBy5() {
    uint64_t rest = 0;
    for (int i = kWords - 1; i >= 0; --i) {
      const uint64_t part = rest << 32 | word[i];
      word[i] = static_cast<uint32_t>(part / 5);
      rest = part % 5;
    }
  }
  constexpr int BitLength() const {
    int i = kWords - 1;
    while (i > 0 && word[i] == 0) --i;
    int bits = i * 32;
    for (uint32_t top = word[i]; top != 0; top >>= 1) ++bits;
    return bits;
  }
  // The 32 bits from bit `at` up (bits below 0 read as zeros).
  constexpr uint64_t Bits32(int at) const {
    if (at <= -32) return 0;
    if (at < 0) return uint64_t{word[0]} << -at & 0xFFFFFFFFu;
    const int i = at / 32, shift = at % 32;
    const uint64_t pair = (i + 1 < kWords ? uint64_t{word[i + 1]} << 32 : 0) | word[i];
    return pair >> shift & 0xFFFFFFFFu;
  }
  // The 128 bits from the leading one down: the number divided by a power of two, truncated.
  constexpr Uint128 Top128() const {
    const int from = BitLength() - 128;
    return {Bits32(from + 96) << 32 | Bits32(from + 64), Bits32(from + 32) << 32 | Bits32(from)};
  }
};

constexpr int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// f for 5^q: floor(q * log2(5)) - 127, with log2(10) * 2^16 rounded to 217706.
constexpr int PowerOfFiveExponent(int q) {
  return static_cast<int>(FloorDivide(int64_t{q} * 217706, 65536)) - q - 127;
}

constexpr int kPowersOfFive = kMaxPowerOfFive - kMinPowerOfFive + 1;

struct PowerOfFiveTable {
  Uint128 entry[kPowersOfFive] = {};
  // Every f from PowerOfFiveExponent is the bit length of the number its entry was cut from, less 128.
  bool exponentsMatch = true;
};

constexpr PowerOfFiveTable MakePowersOfFive() {
  PowerOfFiveTable table;
  auto put = [&table](int q, const BigNumber& number, int bitLength) {
    table.entry[q - kMinPowerOfFive] = number.Top128();
    table.exponentsMatch = table.exponentsMatch && PowerOfFiveExponent(q) == bitLength - 128;
  };
  BigNumber power;
  power.word[0] = 1;
  for (int q = 0; q <= kMaxPowerOfFive; ++q) {
    if (q > 0) power.MultiplyBy5();
    put(q, power, power.BitLength());
  }
  BigNumber reciprocal;
  reciprocal.word[BigNumber::kWords - 1] = 1u << 31;
  for (int q = -1; q >= kMinPowerOfFive; --q) {
    reciprocal.DivideBy5();  // floor(2^1279 / 5^-q)
    put(q, reciprocal, reciprocal.BitLength() - (BigNumber::kWords * 32 - 1));
  }
  return table;
}

constexpr PowerOfFiveTable kPowersOfFiveTable = MakePowersOfFive();
static_assert(kPowersOfFiveTable.exponentsMatch, "powers of five and their exponents disagree");
static_assert(kPowersOfFiveTable.entry[0 - kMinPowerOfFive].high == uint64_t{1} << 63, "5^0 is 2^127 * 2^-127");

__attribute__((always_inline)) inline Uint128 Multiply64(uint64_t a, uint64_t b) {
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), middle << 32 | (lowLow & 0xFFFFFFFFu)};
}

// The double nearest w * 10^q, for w of at most 19 digits (not 0), when it is a normal number and one
// exact product settles it; false otherwise.
//
// With w' = w * 2^l in [2^63, 2^64) and 5^q = F * 2^f, w * 10^q = P * 2^(f + q - l) for P = w' * F in
// [2^190, 2^192). The 192-bit product z = w' * T of the table's T = floor(F) is exact, and P = z when F is
// an integer, else z < P < z + 2^64. The 54 bits of P from its leading one (the 53 of the double and the
// rounding bit) are then z's, unless the bits between them and the low 64 are all ones, where the missing
// part of P could carry into them (that case goes to the general reader). Past that check P's bits below the
// rounding bit are not all zero (z's would then be all ones, as z < P), so an inexact F never meets a tie.
bool ScaleByPowerOfTen(uint64_t w, int q, double& out) {
  if (q < kMinPowerOfFive || q > kMaxPowerOfFive) return false;
  const Uint128 t = kPowersOfFiveTable.entry[q - kMinPowerOfFive];
  const int l = __builtin_clzll(w);
  w <<= l;
  const Uint128 byLow = Multiply64(w, t.low), byHigh = Multiply64(w, t.high);
  const uint64_t z0 = byLow.low;
  const uint64_t z1 = byHigh.low + byLow.high;
  const uint64_t z2 = byHigh.high + (z1 < byLow.high);
  // The cut below the 54 bits: bit 138 of z when its leading one is bit 191, else bit 137.
  const int top = static_cast<int>(z2 >> 63);
  const int cutInHigh = 9 + top;  // bits of z2 below the cut
  const uint64_t belowCut = z2 & ((uint64_t{1} << cutInHigh) - 1);
  const bool exact = q >= 0 && q <= kMaxExactPowerOfFive;
  if (!exact && belowCut == (uint64_t{1} << cutInHigh) - 1 && z1 == ~uint64_t{0}) return false;
  const bool sticky = !exact || (belowCut | z1 | z0) != 0;
  uint64_t mantissa = z2 >> cutInHigh;  // 54 bits
  const bool roundUp = (mantissa & 1) && (sticky || (mantissa & 2));
  mantissa = (mantissa >> 1) + roundUp;
  const int exponent = 128 + cutInHigh + 1 + PowerOfFiveExponent(q) + q - l;  // of the last mantissa bit
  // Normal numbers only: below, the double has fewer bits and rounds elsewhere.
  int biased = exponent + 52 + 1023;
  if (biased < 1) return false;
  if (mantissa == kMaxExactMantissa) {
    mantissa >>= 1;
    ++biased;
  }
  if (biased > 2046) return false;
  const uint64_t bits = static_cast<uint64_t>(biased) << 52 | (mantissa & (kMaxExactMantissa / 2 - 1));
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

// A decimal number as strtod reads it (sign, digits, point, digits, exponent), correctly rounded: an
// exact mantissa of at most 2^53 with an exact power of ten in one operation, else one exact product.
// False when the text has no digits, more than 19 significant ones, or a value that is not a normal
// double; the general reader then takes it.
bool ParseDecimal(const char* p, const char* end, double& out) {
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* const start = p;
  while (p < end && *p == '0') ++p;
  uint64_t w = 0;
  const char* first = p;
  // Digits past the 19th wrap w; such texts are refused below.
  w = ReadDigits(p, end, w);
  int64_t digits = p - first;
  bool any = p != start;
  int64_t scale = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    if (digits == 0) {
      while (p < end && *p == '0') ++p;  // not significant below 1
    }
    first = p;
    w = ReadDigits(p, end, w);
    digits += p - first;
    scale = fraction - p;
    any = any || p != fraction;
  }
  if (!any || digits > kMaxMantissaDigits) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    const bool negativeExponent = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q < end && IsDigit(*q)) {
      int64_t exponent = 0;
      for (; q < end && IsDigit(*q); ++q) {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      scale += negativeExponent ? -exponent : exponent;
    }
  }
  double value = 0.0;
  if (w != 0) {
    if (w <= kMaxExactMantissa && scale >= -kMaxShortExponent && scale <= kMaxShortExponent) {
      value = static_cast<double>(w);
      value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
    } else if (scale < kMinPowerOfFive || scale > kMaxPowerOfFive ||
               !ScaleByPowerOfTen(w, static_cast<int>(scale), value)) {
      return false;
    }
  }
  out = negative ? -value : value;
  return true;
}

// std::from_chars reads what strtod reads, in no locale, except leading blanks, a plus sign,
// hexadecimal, the infinity and NaN words and values out of range: those go to strtod.
double ParseNumber(const char* text, size_t length) {
  const char* digits = text[0] == '-' ? text + 1 : text;
  const bool plain = IsDigit(*digits) || *digits == '.';
  if (plain && !(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
    double value;
    if (ParseDecimal(text, text + length, value)) return value;
    if (std::from_chars(text, text + length, value).ec == std::errc()) return value;
  }
  return strtod_l(text, nullptr, CLocale());
}

}  // namespace

double BasicString::ToNumber() const {
  const char* text = CStr();
  // An inner NUL ends the number as it ends strtod's reading.
  return ParseNumber(text, static_cast<size_t>(Length()));
}

double CTextToNumber(const char* text) { return ParseNumber(text, std::strlen(text)); }

double TextToNumber(const BasicString& text) { return text.ToNumber(); }

BasicString FormatNumberFixed(double width, double decimals, double value) {
  const int64_t w = ToInt32Sat(width);
  int d = ToInt32Sat(decimals);
  if (d < 0) d = 0;
  if (d > kMaxFixedDecimals) d = kMaxFixedDecimals;

  // The number alone, then the field built by hand: printf itself would take seconds
  // over a width in the millions before the cut.
  char digits[kMaxFixedDecimals + 400];
  int n;
  {
    ScopedCLocale c;
    n = std::snprintf(digits, sizeof digits, "%.*f", d, value);
  }
  if (n < 0) n = 0;
  const uint32_t digitCount = static_cast<uint32_t>(n) < sizeof digits ? static_cast<uint32_t>(n) : sizeof digits - 1;
  const int64_t field = (w < 0 ? -w : w) > digitCount ? (w < 0 ? -w : w) : digitCount;
  const uint32_t pad = static_cast<uint32_t>(field - digitCount);

  BasicString result;
  char* out = result.GetBuffer(256);
  uint32_t written = 0;
  auto put = [&](const char* bytes, uint32_t count) {
    const uint32_t room = kFixedRoom - written;
    const uint32_t take = count < room ? count : room;
    std::memcpy(out + written, bytes, take);
    written += take;
  };
  auto blanks = [&](uint32_t count) {
    const uint32_t room = kFixedRoom - written;
    const uint32_t take = count < room ? count : room;
    std::memset(out + written, ' ', take);
    written += take;
  };
  if (w >= 0) {
    blanks(pad);
    put(digits, digitCount);
  } else {
    put(digits, digitCount);
    blanks(pad);
  }
  out[written] = 0;
  result.RecountLength();
  return result;
}

double NumberTextLength(double value) {
  char buffer[kNumberTextRoom];
  FormatNumberText(value, buffer);
  return static_cast<double>(static_cast<uint32_t>(std::strlen(buffer)));
}

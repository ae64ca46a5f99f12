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
// w * 10^s for an exact w and |s| <= 22 as one multiply and one divide, either of them by 1: one
// rounding, and no branch on the sign of s, which mixed texts would mispredict.
struct ScaleFactors {
  double multiply[2 * kMaxShortExponent + 1];
  double divide[2 * kMaxShortExponent + 1];
};
constexpr ScaleFactors MakeScaleFactors() {
  ScaleFactors f{};
  for (int s = -kMaxShortExponent; s <= kMaxShortExponent; ++s) {
    f.multiply[s + kMaxShortExponent] = s >= 0 ? kExactPowersOfTen[s] : 1.0;
    f.divide[s + kMaxShortExponent] = s >= 0 ? 1.0 : kExactPowersOfTen[-s];
  }
  return f;
}
constexpr ScaleFactors kScaleFactors = MakeScaleFactors();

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

// Eight text bytes less '0' each: digits become their values. A byte below '0' borrows from the next,
// so past the first byte that is not a digit the bytes mean nothing.
uint64_t LessZeros(uint64_t v) { return v - 0x3030303030303030u; }

// The high bit of each byte of LessZeros' result that is not a digit's value; only the lowest such bit
// is to be trusted (a carry or borrow out of that byte may mark the next).
uint64_t NotDigitValues(uint64_t d) {
  // A value of 10 or more reaches 128 when 118 is added; one of 128 or more has the bit already.
  return ((d + 0x7676767676767676u) | d) & 0x8080808080808080u;
}

// The number of eight digit values from LessZeros, the first in the lowest byte: pairs, then fours,
// then all eight.
uint64_t EightDigitValuesNumber(uint64_t v) {
  v = v * 10 + (v >> 8);                             // byte 2i: two-digit value of digits 2i, 2i+1
  const uint64_t pairs = v & 0x000000FF000000FFu;    // pairs 0 and 2 (x100 within a four)
  const uint64_t others = (v >> 16) & 0x000000FF000000FFu;  // pairs 1 and 3
  return (pairs * (100 + (uint64_t{1000000} << 32)) + others * (1 + (uint64_t{10000} << 32))) >> 32;
}

// The value of eight digit bytes loaded by LoadEight.
uint64_t EightDigitsValue(uint64_t v) { return EightDigitValuesNumber(LessZeros(v)); }

constexpr uint64_t kPowersOfTenBelow20[20] = {1,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000,
                                              10000000000000000000u};

// The n bytes at p (n at most 8), the first in the lowest byte, the bytes above them zero. Reads only
// those n bytes: two overlapping loads give each byte twice, and or-ing a byte with itself keeps it.
__attribute__((always_inline)) inline uint64_t LoadFewer(const char* p, size_t n) {
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return first | uint64_t{last} << (8 * (n - 4));
  }
  if (n >= 2) {
    uint16_t first, last;
    std::memcpy(&first, p, 2);
    std::memcpy(&last, p + n - 2, 2);
    return first | uint64_t{last} << (8 * (n - 2));
  }
  return n != 0 ? static_cast<uint8_t>(*p) : 0;
}

// Appends the digits from p on to w (which wraps past 19 digits) and moves p past them, eight bytes a
// step; fewer than eight at the end are loaded alone, and a zero byte is no digit. A run of fewer
// digits in a step is taken at once, as if led by zeros. Inlined: its callers keep w and p in registers.
__attribute__((always_inline)) inline uint64_t ReadDigits(const char*& p, const char* end, uint64_t w) {
  for (;;) {
    const size_t left = static_cast<size_t>(end - p);
    const uint64_t values = LessZeros(left >= 8 ? LoadEight(p) : LoadFewer(p, left));
    const uint64_t other = NotDigitValues(values);
    if (other == 0) {
      w = w * 100000000 + EightDigitValuesNumber(values);
      p += 8;
      continue;
    }
    const int n = __builtin_ctzll(other) / 8;
    if (n > 0) {
      // The n digits, led by zeros.
      w = w * kPowersOfTenBelow20[n] + EightDigitValuesNumber(values << (64 - 8 * n));
      p += n;
    }
    return w;
  }
}

// The value of n bytes known to be digits. From eight on, the first n % 8 come from the first eight
// bytes, led by zeros, and the rest eight at a time.
uint64_t DigitsValue(const char* p, int n) {
  if (n < 8) return n > 0 ? EightDigitValuesNumber(LessZeros(LoadFewer(p, static_cast<size_t>(n))) << (64 - 8 * n)) : 0;
  const int first = n % 8;
  uint64_t w = EightDigitValuesNumber(LessZeros(LoadEight(p)) << (56 - 8 * first) << 8);
  for (p += first, n -= first; n > 0; n -= 8, p += 8) w = w * 100000000 + EightDigitsValue(LoadEight(p));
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

// The full product of two 64-bit numbers: one instruction where the compiler has 128-bit integers,
// else four 32-bit products (32-bit ARM), which give the same bits.
__attribute__((always_inline)) constexpr inline Uint128 Multiply64Plain(uint64_t a, uint64_t b) {
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), middle << 32 | (lowLow & 0xFFFFFFFFu)};
}

#ifdef __SIZEOF_INT128__
__attribute__((always_inline)) constexpr inline Uint128 Multiply64(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
}

// The plain form, which the console builds, against the one instruction: carries out of every part.
constexpr bool PlainProductsAgree() {
  uint64_t a = 0, b = ~uint64_t{0};
  for (int i = 0; i < 200; ++i) {
    const Uint128 plain = Multiply64Plain(a, b), wide = Multiply64(a, b);
    if (plain.high != wide.high || plain.low != wide.low) return false;
    a = a * 6364136223846793005u + 1442695040888963407u;
    b = i % 3 == 0 ? ~uint64_t{0} - (a >> (i % 64)) : a ^ (a >> 29);
  }
  return true;
}
static_assert(PlainProductsAgree(), "the plain 64-bit product differs from the compiler's");
#else
__attribute__((always_inline)) constexpr inline Uint128 Multiply64(uint64_t a, uint64_t b) {
  return Multiply64Plain(a, b);
}
#endif

// The 53 bits of high above its lowest `cut`, rounded to nearest by the bit below them and `sticky`, set
// when any bit below that one is (ties to even); 2^53 when they round up past 53 bits.
__attribute__((always_inline)) inline uint64_t RoundedBits(uint64_t high, int cut, bool sticky) {
  const uint64_t bits = high >> cut;  // 54 bits
  return (bits >> 1) + (bits & (uint64_t{sticky} | bits >> 1) & 1);
}

// The double nearest w * 10^q, for w of at most 19 digits (not 0), when it is a normal number and one
// exact product settles it; false otherwise. With kWholeStep, the double nearest every number from
// w * 10^q up to (w + 1) * 10^q, when they all have the same one (the value of a longer text cut to w).
//
// With w' = w * 2^l in [2^63, 2^64) and 5^q = F * 2^f, w * 10^q = P * 2^(f + q - l) for P = w' * F in
// [2^190, 2^192). The 192-bit product z = w' * T of the table's T = floor(F) is exact, and P = z when F is
// an integer, else z < P < z + 2^64. The 54 bits of P from its leading one (the 53 of the double and the
// rounding bit) are then z's, unless the bits between them and the low 64 are all ones, where the missing
// part of P could carry into them (that case goes to the general reader). Past that check P's bits below the
// rounding bit are not all zero (z's would then be all ones, as z < P), so an inexact F never meets a tie.
// For the whole step, P of every number in it lies from z to below z + 2^l * T + 2^64: when those two
// round to the same double, so does the whole step.
template <bool kWholeStep>
__attribute__((always_inline)) inline bool ScaleProduct(uint64_t w, int q, double& out) {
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
  const uint64_t belowCutMask = (uint64_t{1} << cutInHigh) - 1;
  const uint64_t belowCut = z2 & belowCutMask;
  uint64_t mantissa;
  if (kWholeStep) {
    uint64_t bound0, bound1, bound1Plus;
    const uint64_t step0 = t.low << l;
    const uint64_t step1 = t.high << l | (l != 0 ? t.low >> (64 - l) : 0);
    const uint64_t step2 = l != 0 ? t.high >> (64 - l) : 0;
    const bool carry0 = __builtin_add_overflow(z0, step0, &bound0);
    const bool carry1 = __builtin_add_overflow(z1, step1, &bound1);
    const bool carry1Plus = __builtin_add_overflow(bound1, uint64_t{carry0} + 1, &bound1Plus);  // + 2^64
    const uint64_t bound2 = z2 + step2 + carry1 + carry1Plus;
    // Rounding to nearest never goes down as its argument goes up: the ends settle everything between.
    // Both are rounded at z's cut. A bound at or past 2^191 has the 55 bits from z's cut (a carry past
    // 2^192 leaves a few), which meet z's rounded bits only at 2^191 itself, where every number of the
    // step rounds alike at either cut.
    mantissa = RoundedBits(z2, cutInHigh, (belowCut | z1 | z0) != 0);
    if (RoundedBits(bound2, cutInHigh, ((bound2 & belowCutMask) | bound1Plus | bound0) != 0) != mantissa) return false;
  } else {
    const bool exact = q >= 0 && q <= kMaxExactPowerOfFive;
    if (!exact && belowCut == belowCutMask && z1 == ~uint64_t{0}) return false;
    mantissa = RoundedBits(z2, cutInHigh, !exact || (belowCut | z1 | z0) != 0);
  }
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

bool ScaleByPowerOfTen(uint64_t w, int q, double& out) { return ScaleProduct<false>(w, q, out); }

// An unsigned number of 32-bit words, least significant first, for the exact comparison of a long
// decimal text with the point halfway between two doubles. Room for every such comparison: at most
// kMaxExactDigits digits (2,660 bits) or 5^1130 (2,624 bits) times a 54-bit halfway mantissa, shifted to
// meet the other side.
class WideNumber {
 public:
  // False when the number outgrows its room (never for the comparisons above).
  bool MultiplyAdd(uint32_t factor, uint32_t add) {
    uint64_t carry = add;
    for (int i = 0; i < size_; ++i) {
      carry += uint64_t{word_[i]} * factor;
      word_[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    return carry == 0 || Push(static_cast<uint32_t>(carry));
  }
  bool MultiplyByPowerOfFive(int n) {
    constexpr int kStep = 13;  // 5^13 < 2^32
    for (; n >= kStep; n -= kStep)
      if (!MultiplyAdd(1220703125u, 0)) return false;
    return MultiplyAdd(static_cast<uint32_t>(kPowersOfTenBelow20[n] >> n), 0);
  }
  bool ShiftLeft(int bits) {
    const int words = bits / 32, shift = bits % 32;
    if (size_ == 0) return true;
    if (size_ + words + 1 > kWords) return false;
    word_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      const uint32_t low = i > 0 && shift > 0 ? word_[i - 1] >> (32 - shift) : 0;
      word_[i + words] = word_[i] << shift | low;
    }
    for (int i = 0; i < words; ++i) word_[i] = 0;
    size_ += words + 1;
    while (size_ > 0 && word_[size_ - 1] == 0) --size_;
    return true;
  }
  // -1, 0 or 1 as a is below, equal to or above b.
  friend int Compare(const WideNumber& a, const WideNumber& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.word_[i] != b.word_[i]) return a.word_[i] < b.word_[i] ? -1 : 1;
    return 0;
  }

 private:
  static constexpr int kWords = 128;
  bool Push(uint32_t w) {
    if (size_ == kWords) return false;
    word_[size_++] = w;
    return true;
  }
  uint32_t word_[kWords];
  int size_ = 0;
};

// Significant digits beyond these cannot move a comparison with a halfway point, whose exact decimal
// form has at most 768 of them; a nonzero rest is kept as one more digit 1.
constexpr int64_t kMaxExactDigits = 800;

// The significant digits of a text: a run before the point and one after it (either may be empty),
// digits in all, and the power of ten of the last one.
struct DecimalDigits {
  const char* whole;
  int64_t wholeCount;
  uint64_t wholeValue;  // the run before the point, when it has at most 19 digits
  const char* fraction;
  int64_t fractionCount;
  int64_t scale;
  int64_t count() const { return wholeCount + fractionCount; }
};

// Compares the digits' value with the point halfway between the normal double below and the one above:
// -1, 0 or 1 as it is below, on or above it; 2 when the comparison does not fit.
int CompareWithHalfway(const DecimalDigits& d, uint64_t first, double below) {
  uint64_t bits;
  std::memcpy(&bits, &below, sizeof bits);
  const uint64_t mantissa = (bits & (kMaxExactMantissa / 2 - 1)) | kMaxExactMantissa / 2;
  const int64_t twos = static_cast<int64_t>(bits >> 52) - 1075 - 1;  // halfway = (2 mantissa + 1) * 2^twos
  // The digits from the first kMaxMantissaDigits on, nine at a time.
  WideNumber digits, halfway;
  if (!digits.MultiplyAdd(1, static_cast<uint32_t>(first >> 32)) || !digits.ShiftLeft(32) ||
      !digits.MultiplyAdd(1, static_cast<uint32_t>(first)))
    return 2;
  const int64_t fromWhole = d.wholeCount < kMaxMantissaDigits ? d.wholeCount : kMaxMantissaDigits;
  const char* const runs[2] = {d.whole + fromWhole, d.fraction + (kMaxMantissaDigits - fromWhole)};
  const int64_t counts[2] = {d.wholeCount - fromWhole, d.fractionCount - (kMaxMantissaDigits - fromWhole)};
  int64_t taken = kMaxMantissaDigits;
  bool rest = false;  // nonzero digits past kMaxExactDigits
  for (int r = 0; r < 2; ++r) {
    const char* p = runs[r];
    int64_t count = counts[r];
    while (count > 0 && taken < kMaxExactDigits) {
      constexpr int64_t kChunk = 9;  // 10^9 < 2^32
      int64_t n = count < kChunk ? count : kChunk;
      if (n > kMaxExactDigits - taken) n = kMaxExactDigits - taken;
      if (!digits.MultiplyAdd(static_cast<uint32_t>(kPowersOfTenBelow20[n]),
                              static_cast<uint32_t>(DigitsValue(p, static_cast<int>(n)))))
        return 2;
      p += n;
      count -= n;
      taken += n;
    }
    for (; count > 0; --count, ++p) rest = rest || *p != '0';
  }
  int64_t scale = d.scale + d.count() - taken;
  if (rest) {
    if (!digits.MultiplyAdd(10, 1)) return 2;
    --scale;
  }
  // digits * 10^scale against halfway * 2^twos: the power of five joins one side, then the side with
  // the greater power of two is shifted to meet the other.
  if (!halfway.MultiplyAdd(1, static_cast<uint32_t>((2 * mantissa + 1) >> 32)) || !halfway.ShiftLeft(32) ||
      !halfway.MultiplyAdd(1, static_cast<uint32_t>(2 * mantissa + 1)))
    return 2;
  if (!(scale >= 0 ? digits : halfway).MultiplyByPowerOfFive(static_cast<int>(scale >= 0 ? scale : -scale))) return 2;
  const int64_t shift = scale - twos;
  constexpr int64_t kMaxShift = 4096;
  if (shift > kMaxShift || shift < -kMaxShift) return 2;
  if (!(shift >= 0 ? digits : halfway).ShiftLeft(static_cast<int>(shift >= 0 ? shift : -shift))) return 2;
  return Compare(digits, halfway);
}

// Overflow and underflow need no more than the count of digits: n significant digits are at least
// 10^(n - 1).
enum class Range { kNormal, kInfinite, kZero };
Range RangeOf(int64_t scale, int64_t digits) {
  if (scale + digits - 1 > kMaxPowerOfFive) return Range::kInfinite;  // at least 10^309
  if (scale + digits <= -324) return Range::kZero;  // below 10^-324, under half the least subnormal
  return Range::kNormal;
}

// The value of digits d that one operation or one product does not settle, w holding the first 19 of
// them (all when fewer): beyond the double range, or past 19 digits; false when the general reader must
// take it. Kept out of line: the common texts need none of its registers.
__attribute__((noinline)) bool ScaleDigits(const DecimalDigits& d, uint64_t w, double& value) {
  const int64_t digits = d.count();
  const Range range = RangeOf(d.scale, digits);
  if (range != Range::kNormal) {
    value = range == Range::kInfinite ? HUGE_VAL : 0.0;
    return true;
  }
  if (digits <= kMaxMantissaDigits) return false;  // the one product within the range did not settle it
  // The value lies in [w, w + 1) * 10^q for w its first 19 digits.
  const int64_t fromWhole = d.wholeCount < kMaxMantissaDigits ? d.wholeCount : kMaxMantissaDigits;
  const int fromFraction = static_cast<int>(kMaxMantissaDigits - fromWhole);
  const uint64_t wholeValue = fromWhole == d.wholeCount ? d.wholeValue : DigitsValue(d.whole, kMaxMantissaDigits);
  w = wholeValue * kPowersOfTenBelow20[fromFraction] + DigitsValue(d.fraction, fromFraction);
  const int64_t q = d.scale + digits - kMaxMantissaDigits;
  if (q < kMinPowerOfFive) return false;
  if (ScaleProduct<true>(w, static_cast<int>(q), value)) return true;
  double above;
  if (!ScaleByPowerOfTen(w, static_cast<int>(q), value) ||
      !ScaleByPowerOfTen(w + 1, static_cast<int>(q), above))
    return false;
  uint64_t belowBits, aboveBits;
  std::memcpy(&belowBits, &value, sizeof value);
  std::memcpy(&aboveBits, &above, sizeof above);
  if (aboveBits != belowBits + 1) return false;
  const int side = CompareWithHalfway(d, w, value);
  if (side == 2) return false;
  if (side > 0 || (side == 0 && (belowBits & 1))) value = above;
  return true;
}

// -value when negative is set, without a branch: the sign of a text is as often one as the other.
__attribute__((always_inline)) inline double Negated(double value, bool negative) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits ^= uint64_t{negative} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Exponents from here on are read no further; the C library takes such texts.
constexpr int64_t kExponentCap = 100000;

// A decimal number as strtod reads it (digits, point, digits, exponent; p is past the sign), correctly
// rounded: an exact mantissa of at most 2^53 with an exact power of ten in one operation, else one exact
// product; past 19 digits the first 19 are scaled, and when the step up to the next mantissa does not
// round as one, the digits are compared exactly with the point halfway between. Values beyond the double
// range are settled from the count of digits. False for a text with no digits, and for subnormal values
// or products too close to call; the general reader then takes them.
bool ParseDecimal(const char* p, const char* end, bool negative, double& out) {
  const char* const start = p;
  while (p < end && *p == '0') ++p;
  DecimalDigits d{p, 0, 0, p, 0, 0};
  // Digits past the 19th wrap w; such texts are read again below. The exponent form has one digit
  // before the point, taken alone.
  uint64_t w;
  if (end - p >= 2 && IsDigit(*p) && p[1] == '.') {
    w = static_cast<uint64_t>(*p++ - '0');
  } else {
    w = ReadDigits(p, end, 0);
  }
  d.wholeCount = p - d.whole;
  d.wholeValue = w;
  bool any = p != start;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    if (d.wholeCount == 0) {
      while (p < end && *p == '0') ++p;  // not significant below 1
    }
    d.fraction = p;
    w = ReadDigits(p, end, w);
    d.fractionCount = p - d.fraction;
    d.scale = fraction - p;
    any = any || p != fraction;
  }
  if (!any) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    // Either sign is as common as the other: taken without a branch.
    const char* q = p + 1;
    const char sign = q < end ? *q : 0;
    const int64_t negativeExponent = sign == '-';
    q += negativeExponent | (sign == '+');
    if (q < end && IsDigit(*q)) {
      int64_t exponent = *q++ - '0';
      for (; q < end && IsDigit(*q); ++q) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
      }
      // A capped exponent could be outweighed by a million zeros.
      if (exponent >= kExponentCap) return false;
      d.scale += (exponent ^ -negativeExponent) + negativeExponent;
    }
  }
  double value = 0.0;
  const int64_t digits = d.count();
  if (digits != 0) {
    if (digits <= kMaxMantissaDigits && w <= kMaxExactMantissa && d.scale >= -kMaxShortExponent &&
        d.scale <= kMaxShortExponent) {
      value = static_cast<double>(w);
      const size_t s = static_cast<size_t>(d.scale + kMaxShortExponent);
      value = value * kScaleFactors.multiply[s] / kScaleFactors.divide[s];
    } else if (digits <= kMaxMantissaDigits && d.scale >= kMinPowerOfFive && d.scale <= kMaxPowerOfFive &&
               ScaleByPowerOfTen(w, static_cast<int>(d.scale), value)) {
      // one exact product
    } else if (!ScaleDigits(d, w, value)) {
      return false;
    }
  }
  out = Negated(value, negative);
  return true;
}

// std::from_chars reads what strtod reads, in no locale, except leading blanks, a plus sign,
// hexadecimal, the infinity and NaN words and values out of range: those go to strtod. Out of line,
// as the texts our own reader leaves are few.
__attribute__((noinline)) double ParseWithCLibrary(const char* text, size_t length, bool plain) {
  double value;
  if (plain && std::from_chars(text, text + length, value).ec == std::errc()) return value;
  return strtod_l(text, nullptr, CLocale());
}

// Whole numbers of at most eight bytes, sign included, the runtime's commonest texts: all their bytes
// in one word, every one a digit but a leading minus. False for any other text.
__attribute__((always_inline)) inline bool ParseShortWhole(const char* text, size_t length, double& out) {
  constexpr size_t kMaxBytes = 8;
  if (length - 1 >= kMaxBytes) return false;
  const uint64_t bytes = LoadFewer(text, length);
  const bool negative = (bytes & 0xFF) == '-';
  const size_t digits = length - negative;
  const uint64_t values = LessZeros(bytes >> (8 * negative));
  // The high bits of the digits' bytes: none may mark a byte that is no digit. A lone "-" tests all
  // eight, which are zeros.
  const uint64_t digitBytes = 0x8080808080808080u >> ((8 * (kMaxBytes - digits)) & 63);
  if ((NotDigitValues(values) & digitBytes) != 0) return false;
  const double value = static_cast<double>(EightDigitValuesNumber(values << (8 * (kMaxBytes - digits))));
  out = Negated(value, negative);
  return true;
}

// Every text but the short whole numbers. Out of line, so that those need none of its registers.
__attribute__((noinline)) double ParseOtherNumber(const char* text, size_t length) {
  double value;
  const bool negative = text[0] == '-';
  const char* digits = text + negative;
  const bool plain = IsDigit(*digits) || *digits == '.';
  if (plain && !(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) {
    if (ParseDecimal(digits, text + length, negative, value)) return value;
    return ParseWithCLibrary(text, length, true);
  }
  return ParseWithCLibrary(text, length, false);
}

__attribute__((always_inline)) inline double ParseNumber(const char* text, size_t length) {
  double value;
  if (ParseShortWhole(text, length, value)) return value;
  return ParseOtherNumber(text, length);
}

}  // namespace

double BasicString::ToNumber() const {
  const char* text = Length() != 0 ? Data() : "";  // as CStr(), inlined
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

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
// Below 10^15, so every such mantissa is an exact double.
constexpr int kMaxShortDigits = 15;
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

// The plain decimal texts most numbers are: at most 15 significant digits and a power of ten
// within 22. Both are exact doubles, so one multiplication or division rounds as strtod does.
// False when the text needs the general reader.
bool ParseShortDecimal(const char* p, const char* end, double& out) {
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0, scale = 0;
  bool any = false;
  for (; p < end && IsDigit(*p); ++p, any = true) {
    if (digits == 0 && *p == '0') continue;
    if (++digits > kMaxShortDigits) return false;
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p, any = true) {
      --scale;
      if (digits == 0 && *p == '0') continue;
      if (++digits > kMaxShortDigits) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (!any) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    const bool negativeExponent = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    if (q < end && IsDigit(*q)) {
      int exponent = 0;
      for (; q < end && IsDigit(*q); ++q) {
        if (exponent < kMaxShortExponent * 10) exponent = exponent * 10 + (*q - '0');
      }
      scale += negativeExponent ? -exponent : exponent;
    }
  }
  double value = 0.0;
  if (mantissa != 0) {
    if (scale < -kMaxShortExponent || scale > kMaxShortExponent) return false;
    value = static_cast<double>(mantissa);
    value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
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
    if (ParseShortDecimal(text, text + length, value)) return value;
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

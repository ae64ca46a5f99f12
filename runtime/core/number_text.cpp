// Number formatting and parsing in the runtime's general, integer and fixed forms.
#include "runtime/core/number_text.h"

#include <clocale>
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

}  // namespace

char* FormatNumberG(double value, int precision, char* buffer) {
  // Negative zero would trim down to a lone minus sign; it prints as zero.
  if (value == 0.0) value = 0.0;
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
  std::snprintf(GetBuffer(kNumberTextRoom), kNumberTextRoom, "%d", value);
  RecountLength();
  return *this;
}

double BasicString::ToNumber() const { return CTextToNumber(CStr()); }

double CTextToNumber(const char* text) { return strtod_l(text, nullptr, CLocale()); }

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

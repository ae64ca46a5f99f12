// Text to number and back: any bytes are a text a program may read from a file or a peer. The
// number must be the C library's, bit for bit.
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::string text(reinterpret_cast<const char*>(data), size);
  double value = CTextToNumber(text.c_str());
  const double expected = strtod_l(text.c_str(), nullptr, cLocale);
  if (std::memcmp(&value, &expected, sizeof value) != 0) std::abort();
  char buffer[64];
  FormatNumberG(value, 10, buffer);
  FormatNumberFixed(static_cast<double>(size % 40), static_cast<double>(size % 13), value);
  return 0;
}

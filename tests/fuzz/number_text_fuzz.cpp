// Text to number and back: any bytes are a text a program may read from a file or a peer. The
// number must be the C library's, bit for bit.
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/core/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // In a block of its own size, as a C text and as a text value of exactly its length (plus the NUL),
  // so that the sanitizer sees any read past it.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = 0;
  double value = CTextToNumber(text.get());
  const double expected = strtod_l(text.get(), nullptr, cLocale);
  if (std::memcmp(&value, &expected, sizeof value) != 0) std::abort();
  BasicString exact;
  exact.AssignCStringExact(text.get());
  const double fromText = TextToNumber(exact);
  if (std::memcmp(&fromText, &expected, sizeof value) != 0) std::abort();
  char buffer[64];
  FormatNumberG(value, 10, buffer);
  FormatNumberFixed(static_cast<double>(size % 40), static_cast<double>(size % 13), value);
  return 0;
}

// Text to number and back: any bytes are a text a program may read from a file or a peer.
#include <cstdint>
#include <string>

#include "runtime/core/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  double value = CTextToNumber(text.c_str());
  char buffer[64];
  FormatNumberG(value, 10, buffer);
  FormatNumberFixed(static_cast<double>(size % 40), static_cast<double>(size % 13), value);
  return 0;
}

// The HTTP answer reader: the first byte picks how the rest is cut into received chunks.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_get.h"

namespace {

// Whether the status line holds a 2xx status as a word of its own: three digits, a blank
// before, and a blank or the line's end after.
bool HasSuccessStatus(const uint8_t* data, size_t size) {
  std::string line;
  for (size_t i = 0; i < size && data[i] != '\n'; ++i) line.push_back(static_cast<char>(data[i]));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (size_t i = 1; i + 3 <= line.size(); ++i) {
    const bool digits = std::isdigit(static_cast<unsigned char>(line[i])) && std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
                        std::isdigit(static_cast<unsigned char>(line[i + 2]));
    const bool blankBefore = line[i - 1] == ' ' || line[i - 1] == '\t';
    if (digits && blankBefore && line[i] == '2' && (i + 3 == line.size() || line[i + 3] == ' ')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = data[0] % 64 + 1;
  HttpResponseReader reader;
  uint64_t body = 0;
  for (size_t i = 1; i < size; i += chunk) {
    const size_t n = size - i < chunk ? size - i : chunk;
    if (!reader.Feed(data + i, n, [&](const uint8_t*, size_t count) {
          body += count;
          return true;
        })) {
      break;
    }
  }
  // Only a 2xx answer ever hands out body bytes, and only one whose status is a word of
  // exactly three digits.
  if (body > 0 && (reader.status() < 200 || reader.status() > 299 || !HasSuccessStatus(data + 1, size - 1))) std::abort();
  reader.Complete();
  return 0;
}

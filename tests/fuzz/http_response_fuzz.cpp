// The HTTP answer reader: the first byte picks how the rest is cut into received chunks.
#include <cstdint>
#include <cstdlib>

#include "net/http_get.h"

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
  // Only a 2xx answer ever hands out body bytes.
  if (body > 0 && (reader.status() < 200 || reader.status() > 299)) std::abort();
  reader.Complete();
  return 0;
}

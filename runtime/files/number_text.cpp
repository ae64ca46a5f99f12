// Local stand-in for the general number form until the value model provides it.
#include "runtime/files/number_text.h"

#include <cstdio>
#include <cstring>

// Ten significant digits, and '#' keeps the point and the trailing zeros so the trimming below
// always sees the same shape; 0, for example, prints "0.000000000", loses its leading zero, trims
// to ".0", and the last check makes it "0".
BasicString NumberToText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%-#.*g", 10, value);
  char* p = text[0] == '-' ? text + 1 : text;
  if (p[0] == '0' && p[1] == '.') std::memmove(p, p + 1, std::strlen(p));
  if (char* e = std::strchr(text, 'e')) {
    if (e > text && e[-1] == '.') std::memmove(e - 1, e, std::strlen(e) + 1);
  } else {
    size_t n = std::strlen(text);
    while (n > 2 && text[n - 1] == '0') text[--n] = 0;
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
  }
  if (std::strcmp(text, ".0") == 0) std::strcpy(text, "0");
  return BasicString(text);
}

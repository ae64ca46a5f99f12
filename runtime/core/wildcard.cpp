// File-name pattern matching with '*' and '?'.
#include "runtime/core/wildcard.h"

namespace {

unsigned char Fold(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

bool MatchesOne(char patternChar, char nameChar) {
  if (patternChar == '?') return nameChar != '.';
  return Fold(patternChar) == Fold(nameChar);
}

}  // namespace

int WildcardMatch(const char* name, const char* pattern) {
  if (*pattern == 0) return 0;
  const char* p = pattern;
  const char* n = name;
  // The pattern after the latest '*', and the name position that star has taken up to.
  const char* afterStar = nullptr;
  const char* starName = nullptr;
  while (*n != 0) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == 0) return 1;
      afterStar = p;
      starName = n;
    } else if (*p != 0 && MatchesOne(*p, *n)) {
      ++p;
      ++n;
    } else if (afterStar != nullptr) {
      // The star takes one more byte and matching resumes behind it.
      p = afterStar;
      n = ++starName;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p == 0 ? 1 : 0;
}

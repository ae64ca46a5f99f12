// The runtime's general number form as the C library makes it: the reference for tests and benches.
#pragma once

#include <locale.h>

#include <cstdio>
#include <string>

#include "runtime/core/number_text.h"

// The C library in the C locale, step by step as the general form is defined: the reference the
// runtime's own digits are held to.
inline std::string CLibraryGeneralForm(double value, int precision) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (value == 0.0) value = 0.0;
  char buffer[kNumberTextRoom];
  const locale_t previous = uselocale(cLocale);
  std::snprintf(buffer, sizeof buffer, "%-#.*g", precision, value);
  uselocale(previous);
  std::string text = buffer;
  const size_t p = text[0] == '-' ? 1 : 0;
  if (text.compare(p, 2, "0.") == 0) text.erase(p, 1);
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    if (e > 0 && text[e - 1] == '.') text.erase(e - 1, 1);
    return text;
  }
  while (text.size() > 2 && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

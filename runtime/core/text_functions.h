// The text built-ins: codes and characters, sub-texts, search, replace, split, hex.
//
// Texts are handled as NUL-terminated bytes; positions are 0-based.
#pragma once

#include <cstring>

#include "runtime/core/basic_string.h"
#include "runtime/core/string_array.h"
#include "runtime/core/wildcard.h"

// A one-byte text of the code's low 8 bits (negative codes count as 0); empty for 0.
BasicString CharToText(double code);
// The first byte as 0-255; 0.0 for the empty text.
double FirstCharCode(const BasicString& text);
// count bytes from start (both truncated), cut at the end of the text; empty when start
// is negative or beyond the text, or count is not positive.
BasicString Substring(const BasicString& text, double start, double count);

// Position of needle's first occurrence in haystack, -1.0 when there is none, 0.0 for an
// empty needle. Either operand may be a text or a C text.
template <typename Haystack, typename Needle>
double FindText(const Haystack& haystack, const Needle& needle) {
  const char* h = text_detail::Bytes(haystack);
  const char* hit = std::strstr(h, text_detail::Bytes(needle));
  return hit != nullptr ? static_cast<double>(hit - h) : -1.0;
}

// Replaces every occurrence of search, left to right, never searching inside what was
// put in; source receives the result too. An empty search leaves the text unchanged.
BasicString ReplaceText(BasicString& source, const BasicString& search, const BasicString& replacement);
// Splits source at runs of the delimiter bytes into parts (dimensioned to their number);
// returns that number. Empty parts are not kept.
double SplitText(const BasicString& source, StringArray& parts, const BasicString& delimiters);
// 2 x count upper-case hex digits, high nibble first; empty for count <= 0.
BasicString BytesToHex(const void* bytes, int count);
void BackslashesToSlashes(BasicString& text);

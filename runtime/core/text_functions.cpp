// The text built-ins over BasicString.
#include "runtime/core/text_functions.h"

#include <cstdint>

#include "runtime/core/convert.h"
#include "runtime/core/growable_array.h"

namespace {

// RecountLength sets the length from the zero written after the copied bytes, so a zero byte among
// them ends the text early.
void AssignBytes(BasicString& out, const char* bytes, size_t count) {
  char* buffer = out.GetBuffer(static_cast<uint32_t>(count));
  std::memcpy(buffer, bytes, count);
  buffer[count] = 0;
  out.RecountLength();
}

}  // namespace

BasicString CharToText(double code) {
  // Only the low 8 bits are kept: 321 gives 65, "A"; 0 or 256 give the bytes {0, 0}, an empty
  // text.
  const char bytes[2] = {static_cast<char>(ToUint32Sat(code) & 0xFFu), 0};
  BasicString text;
  text.AssignCString(bytes);
  return text;
}

double FirstCharCode(const BasicString& text) { return static_cast<double>(text.CharAt(0)); }

BasicString Substring(const BasicString& text, double start, double count) {
  BasicString result;
  const double length = static_cast<double>(text.Length());
  // A cut past the end shortens count: "hello", start 3, count 10 gives 13 > 5, so count becomes 2
  // and the result is "lo".
  if (ToUint32Sat(start + count) > static_cast<uint32_t>(text.Length())) count = length - start;
  if (count <= 0.0 || start > length || start < 0.0) return result;
  // A NaN start slips past the tests above; it reads as 0, and the cut is held inside
  // the text so that it can never write past it.
  const int32_t from = ToInt32Sat(start);
  const char* rest = text.CStr() + from;
  // The copy stops at the text's end or at an earlier zero byte, whichever comes first.
  const size_t available = strnlen(rest, static_cast<size_t>(text.Length() - from));
  const size_t wanted = static_cast<size_t>(ToUint32Sat(count));
  AssignBytes(result, rest, wanted < available ? wanted : available);
  return result;
}

BasicString ReplaceText(BasicString& source, const BasicString& search, const BasicString& replacement) {
  const char* find = search.CStr();
  const size_t findLength = std::strlen(find);
  // An empty search would match at the same place for ever.
  if (findLength == 0) return source;
  const char* text = source.CStr();
  const char* with = replacement.CStr();
  const size_t withLength = std::strlen(with);

  size_t matches = 0;
  // Each search starts after the last match, so matches never overlap: "aaaa" with "aa" counts 2.
  for (const char* hit = std::strstr(text, find); hit != nullptr; hit = std::strstr(hit + findLength, find)) ++matches;
  if (matches == 0) return source;

  const size_t textLength = std::strlen(text);
  // For "a-b-c", "-" replaced by "--": 5 - 2*1 + 2*2 = 7 bytes.
  const size_t resultLength = textLength - matches * findLength + matches * withLength;
  BasicString result;
  char* out = result.GetBuffer(static_cast<uint32_t>(resultLength));
  const char* from = text;
  // The second pass finds the same matches as the counting pass, so the buffer of resultLength
  // bytes is filled exactly.
  for (const char* hit = std::strstr(text, find); hit != nullptr; hit = std::strstr(from, find)) {
    std::memcpy(out, from, static_cast<size_t>(hit - from));
    out += hit - from;
    std::memcpy(out, with, withLength);
    out += withLength;
    from = hit + findLength;
  }
  // The tail after the last match is copied with its terminating zero (the + 1).
  std::memcpy(out, from, textLength - static_cast<size_t>(from - text) + 1);
  result.RecountLength();
  source.Assign(result);
  return source;
}

double SplitText(const BasicString& source, StringArray& parts, const BasicString& delimiters) {
  // The parts are collected before the array is touched: source or delimiters may be
  // elements of it.
  GrowableArray<BasicString> found(128, 512);
  const char* set = delimiters.CStr();
  const char* p = source.CStr();
  while (*p != 0) {
    while (*p != 0 && std::strchr(set, *p) != nullptr) ++p;
    if (*p == 0) break;
    const char* start = p;
    while (*p != 0 && std::strchr(set, *p) == nullptr) ++p;
    AssignBytes(found.AppendDefault(), start, static_cast<size_t>(p - start));
  }
  const int32_t count = found.Count();
  parts.Dim(0.0);
  parts.Dim(static_cast<double>(count));
  for (int32_t i = 0; i < count; ++i) parts(i) = found[i];
  return static_cast<double>(count);
}

BasicString BytesToHex(const void* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  BasicString text;
  if (count <= 0) return text;
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  char* out = text.GetBuffer(2u * static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    // A byte 0x3C gives '3' then 'C', high nibble first.
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 15];
  }
  out[2 * count] = 0;
  text.RecountLength();
  return text;
}

void BackslashesToSlashes(BasicString& text) {
  for (int i = 0; i < text.Length(); ++i) {
    // Bytes change in place; the length stays the same.
    if (text.CharAt(i) == '\\') text.SetCharAt(i, '/');
  }
}

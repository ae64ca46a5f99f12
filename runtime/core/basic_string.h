// BasicString: the runtime's text value, with BASIC's storage and comparison rules.
#pragma once

#include <cstdint>
#include <type_traits>

// The shared empty text every text starts on; never written, never freed.
extern char* gEmptyText;

class BasicString {
 public:
  // Construction follows the translated code's lifecycle: the C++ constructors run
  // the matching Init operation and the destructor runs Destroy.
  BasicString() { InitEmpty(); }
  BasicString(const BasicString& other) { InitCopy(other); }
  explicit BasicString(const char* s) { InitFromCString(s); }
  ~BasicString() { Destroy(); }
  BasicString& operator=(const BasicString& other) { return Assign(other); }

  void InitEmpty();
  void InitCopy(const BasicString& other);
  void InitFromCString(const char* s);
  void InitLowerCopy(const BasicString& other);
  void InitUpperCopy(const BasicString& other);
  void Destroy();

  // Capacity rule: unchanged when above n, else the next multiple of 512 above n.
  BasicString& Reserve(uint32_t n);
  BasicString& Assign(const BasicString& other);
  BasicString& AssignCString(const char* s);
  // Exactly strlen(s) + 1 bytes of capacity (the one exception to the 512 rule).
  BasicString& AssignCStringExact(const char* s);
  BasicString& Append(const BasicString& other);
  BasicString& AppendCString(const char* s);

  int Length() const { return length_; }
  double LengthAsNumber() const { return static_cast<double>(static_cast<uint32_t>(length_)); }
  const char* CStr() const;
  // Room for n bytes and a NUL for direct writes; end them with RecountLength.
  char* GetBuffer(uint32_t n);
  void RecountLength();
  unsigned CharAt(int index) const;
  void SetCharAt(int index, unsigned char value);
  void TrimTrailingControls();
  BasicString& TruncateAt(int index);

  // Number texts in the runtime's general form (number_text.cpp). The Init forms
  // construct over raw storage, as the other Init operations do.
  void InitFromNumber(double value);
  BasicString& AssignNumber(double value);
  void InitFromFloat(float value);
  BasicString& AssignFloat(float value);
  void InitFromInt(int value);
  BasicString& AssignInt(int value);
  // The number the text starts with (C-locale strtod); 0.0 when it holds none.
  double ToNumber() const;
  // Appends the number's text (text_operators.cpp).
  BasicString& AppendInt(int value);
  BasicString& AppendFloat(float value);
  BasicString& AppendNumber(double value);

  double Equals(const BasicString& other) const;
  double EqualsCString(const char* s) const;
  int CompareCString(const char* s) const;

  // Raw fields, for the few runtime routines that work on the buffer directly.
  char* Data() const { return data_; }
  uint32_t Capacity() const { return static_cast<uint32_t>(capacity_); }

 private:
  void CopyBounded(char* dest, const char* src, uint32_t n);

  char* data_;
  int32_t capacity_;
  int32_t length_;
};

// Relations between texts and C texts: 1.0 when the relation holds, else 0.0.
// One template serves the 24 (relation, operand pair) combinations.
enum class Relation { Eq, Ne, Lt, Gt, Le, Ge };

namespace text_detail {
inline const char* Bytes(const BasicString& s) { return s.Data(); }
inline const char* Bytes(const char* s) { return s; }
int Compare(const char* a, const char* b);
}  // namespace text_detail

template <Relation R, typename A, typename B>
double TextRelation(const A& left, const B& right) {
  const int c = text_detail::Compare(text_detail::Bytes(left), text_detail::Bytes(right));
  if constexpr (R == Relation::Eq) {
    if constexpr (std::is_same_v<A, BasicString> && std::is_same_v<B, BasicString>) {
      if (left.Length() != right.Length()) return 0.0;
    }
    return c == 0 ? 1.0 : 0.0;
  } else if constexpr (R == Relation::Ne) {
    return c != 0 ? 1.0 : 0.0;
  } else if constexpr (R == Relation::Lt) {
    return c < 0 ? 1.0 : 0.0;
  } else if constexpr (R == Relation::Gt) {
    return c > 0 ? 1.0 : 0.0;
  } else if constexpr (R == Relation::Le) {
    return c <= 0 ? 1.0 : 0.0;
  } else {
    return c >= 0 ? 1.0 : 0.0;
  }
}

const char* FindFirstInSet(const char* text, const char* set);
const char* FindFirstNotInSet(const char* text, const char* set);

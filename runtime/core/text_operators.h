// Joining texts with numbers, and comparing texts with numbers as numbers.
//
// Operands are texts, C texts, ints (any integer), floats or doubles. Joining turns
// numbers into texts (ints by "%d", floats and doubles in the general form); comparing
// a text with a number reads the text as a number and compares two doubles.
#pragma once

#include <type_traits>

#include "runtime/core/basic_string.h"
#include "runtime/core/number_text.h"

namespace text_ops {

enum class Kind { None, Text, CText, Int, Float, Double };

template <typename T>
constexpr Kind KindOf() {
  using U = std::remove_cv_t<std::decay_t<T>>;
  if constexpr (std::is_same_v<U, BasicString>) {
    return Kind::Text;
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return Kind::CText;
  } else if constexpr (std::is_same_v<U, float>) {
    return Kind::Float;
  } else if constexpr (std::is_same_v<U, double>) {
    return Kind::Double;
  } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool>) {
    return Kind::Int;
  } else {
    return Kind::None;
  }
}

template <typename T>
constexpr bool kIsTextual = KindOf<T>() == Kind::Text || KindOf<T>() == Kind::CText;
template <typename T>
constexpr bool kIsNumeric = KindOf<T>() == Kind::Int || KindOf<T>() == Kind::Float || KindOf<T>() == Kind::Double;

// Pairs the operators take: a text on one side, anything of a known kind on the other.
template <typename A, typename B>
constexpr bool kTextOperands = (KindOf<A>() == Kind::Text && KindOf<B>() != Kind::None) ||
                               (KindOf<B>() == Kind::Text && KindOf<A>() != Kind::None);

// Replaces the content of `out` with the operand's text.
template <typename T>
void AssignOperand(BasicString& out, const T& value) {
  constexpr Kind k = KindOf<T>();
  if constexpr (k == Kind::Text) {
    out.Assign(value);
  } else if constexpr (k == Kind::CText) {
    out.AssignCString(value);
  } else if constexpr (k == Kind::Int) {
    out.AssignInt(static_cast<int>(value));
  } else if constexpr (k == Kind::Float) {
    out.AssignFloat(value);
  } else {
    static_assert(k == Kind::Double, "operand is not a text or a number");
    out.AssignNumber(value);
  }
}

template <typename T>
void AppendOperand(BasicString& out, const T& value) {
  constexpr Kind k = KindOf<T>();
  if constexpr (k == Kind::Text) {
    out.Append(value);
  } else if constexpr (k == Kind::CText) {
    out.AppendCString(value);
  } else if constexpr (k == Kind::Int) {
    out.AppendInt(static_cast<int>(value));
  } else if constexpr (k == Kind::Float) {
    out.AppendFloat(value);
  } else {
    static_assert(k == Kind::Double, "operand is not a text or a number");
    out.AppendNumber(value);
  }
}

template <typename T>
double ReadAsNumber(const T& value) {
  constexpr Kind k = KindOf<T>();
  if constexpr (k == Kind::Text) {
    return value.ToNumber();
  } else if constexpr (k == Kind::CText) {
    return CTextToNumber(value);
  } else if constexpr (k == Kind::Int) {
    return static_cast<double>(static_cast<int>(value));
  } else {
    static_assert(k == Kind::Float || k == Kind::Double, "operand is not a text or a number");
    return static_cast<double>(value);
  }
}

// IEEE relations: every relation but <> is false when a side is NaN.
template <Relation R>
constexpr bool Holds(double a, double b) {
  if constexpr (R == Relation::Eq) {
    return a == b;
  } else if constexpr (R == Relation::Ne) {
    return a != b;
  } else if constexpr (R == Relation::Lt) {
    return a < b;
  } else if constexpr (R == Relation::Gt) {
    return a > b;
  } else if constexpr (R == Relation::Le) {
    return a <= b;
  } else {
    return a >= b;
  }
}

}  // namespace text_ops

// Left's text followed by right's. Every Concat* name below is this one body.
template <typename L, typename R>
BasicString Concat(const L& left, const R& right) {
  static_assert(text_ops::KindOf<L>() != text_ops::Kind::None && text_ops::KindOf<R>() != text_ops::Kind::None,
                "operands must be texts or numbers");
  BasicString result;
  text_ops::AssignOperand(result, left);
  text_ops::AppendOperand(result, right);
  return result;
}

inline BasicString ConcatTexts(const BasicString& a, const BasicString& b) { return Concat(a, b); }
inline BasicString ConcatTextCString(const BasicString& a, const char* b) { return Concat(a, b); }
inline BasicString ConcatTextInt(const BasicString& a, int b) { return Concat(a, b); }
inline BasicString ConcatTextFloat(const BasicString& a, float b) { return Concat(a, b); }
inline BasicString ConcatTextNumber(const BasicString& a, double b) { return Concat(a, b); }
inline BasicString ConcatCStringText(const char* a, const BasicString& b) { return Concat(a, b); }
inline BasicString ConcatCStrings(const char* a, const char* b) { return Concat(a, b); }
inline BasicString ConcatCStringInt(const char* a, int b) { return Concat(a, b); }
inline BasicString ConcatCStringFloat(const char* a, float b) { return Concat(a, b); }
inline BasicString ConcatCStringNumber(const char* a, double b) { return Concat(a, b); }
inline BasicString ConcatIntText(int a, const BasicString& b) { return Concat(a, b); }
inline BasicString ConcatIntCString(int a, const char* b) { return Concat(a, b); }
inline BasicString ConcatFloatText(float a, const BasicString& b) { return Concat(a, b); }
inline BasicString ConcatFloatCString(float a, const char* b) { return Concat(a, b); }
inline BasicString ConcatNumberText(double a, const BasicString& b) { return Concat(a, b); }
inline BasicString ConcatNumberCString(double a, const char* b) { return Concat(a, b); }

// A text and a number compared as numbers, in the order written: 1.0 or 0.0.
template <Relation R, typename A, typename B>
double NumberTextRelation(const A& left, const B& right) {
  static_assert((text_ops::kIsTextual<A> && text_ops::kIsNumeric<B>) ||
                    (text_ops::kIsNumeric<A> && text_ops::kIsTextual<B>),
                "one operand must be a text, the other a number");
  return text_ops::Holds<R>(text_ops::ReadAsNumber(left), text_ops::ReadAsNumber(right)) ? 1.0 : 0.0;
}

// Any relation with a text on one side: texts against texts by bytes, against numbers
// as numbers.
template <Relation R, typename A, typename B>
double Relate(const A& left, const B& right) {
  if constexpr (text_ops::kIsTextual<A> && text_ops::kIsTextual<B>) {
    return TextRelation<R>(left, right);
  } else {
    return NumberTextRelation<R>(left, right);
  }
}

// -1, 0 or 1 as the text's number is below, equal to (or unordered with) or above value.
int CompareTextNumber(const BasicString& text, const double& value);

template <typename L, typename R, typename = std::enable_if_t<text_ops::kTextOperands<L, R>>>
BasicString operator+(const L& left, const R& right) {
  return Concat(left, right);
}

template <typename T, typename = std::enable_if_t<text_ops::KindOf<T>() != text_ops::Kind::None>>
BasicString& operator+=(BasicString& text, const T& value) {
  text_ops::AppendOperand(text, value);
  return text;
}

// The relation operators give BASIC truth values (1.0 or 0.0), not bools.
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator==(const A& a, const B& b) { return Relate<Relation::Eq>(a, b); }
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator!=(const A& a, const B& b) { return Relate<Relation::Ne>(a, b); }
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator<(const A& a, const B& b) { return Relate<Relation::Lt>(a, b); }
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator>(const A& a, const B& b) { return Relate<Relation::Gt>(a, b); }
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator<=(const A& a, const B& b) { return Relate<Relation::Le>(a, b); }
template <typename A, typename B, typename = std::enable_if_t<text_ops::kTextOperands<A, B>>>
double operator>=(const A& a, const B& b) { return Relate<Relation::Ge>(a, b); }

// Appending numbers to texts, and the three-way text-number comparison.
#include "runtime/core/text_operators.h"

namespace {

// The number's text goes through a text of its own and a length-bounded append.
template <typename T>
BasicString& AppendNumberText(BasicString& text, T value) {
  BasicString number;
  text_ops::AssignOperand(number, value);
  return text.Append(number);
}

}  // namespace

BasicString& BasicString::AppendInt(int value) { return AppendNumberText(*this, value); }
BasicString& BasicString::AppendFloat(float value) { return AppendNumberText(*this, value); }
BasicString& BasicString::AppendNumber(double value) { return AppendNumberText(*this, value); }

int CompareTextNumber(const BasicString& text, const double& value) {
  const double v = text.ToNumber();
  if (v < value) return -1;
  if (v > value) return 1;
  return 0;
}

// StringArray: an array of texts with the number arrays' shape and bounds checks.
//
// No inline buffer; the block holds a multiple of 64 texts. Dimensioning again within
// the capacity empties the texts in place, keeping their buffers.
#pragma once

#include <cstdint>

#include "runtime/core/array_shape.h"
#include "runtime/core/basic_string.h"

class StringArray {
 public:
  static constexpr int32_t kCapacityStep = 64;

  constexpr StringArray() = default;
  StringArray(const StringArray&) = delete;
  StringArray& operator=(const StringArray&) = delete;
  ~StringArray();

  void Dim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0);

  BasicString* ElementAt(int a, int b = 0, int c = 0, int d = 0) {
    return elements + array_shape::Offset(*this, elements, a, b, c, d);
  }
  const BasicString* ElementAt(int a, int b = 0, int c = 0, int d = 0) const {
    return elements + array_shape::Offset(*this, elements, a, b, c, d);
  }
  BasicString& operator()(int a, int b = 0, int c = 0, int d = 0) { return *ElementAt(a, b, c, d); }
  const BasicString& operator()(int a, int b = 0, int c = 0, int d = 0) const { return *ElementAt(a, b, c, d); }

  double DimSize(double k) const { return array_shape::DimSize(*this, k); }

  BasicString* elements = nullptr;
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t size[4] = {};
  int32_t dimCount = 0;
  int32_t capacity = 0;
};

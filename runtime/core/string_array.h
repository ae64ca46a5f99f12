// StringArray: an array of texts with the number arrays' shape and bounds checks.
//
// No inline buffer; the block holds a multiple of 64 texts. Dimensioning again within
// the capacity empties the texts in place, keeping their buffers.
#pragma once

#include <cstdint>

#include "runtime/core/array_shape.h"
#include "runtime/core/basic_string.h"

class StringArray : public array_shape::BlockArray<BasicString> {
 public:
  static constexpr int32_t kCapacityStep = 64;

  constexpr StringArray() = default;
  StringArray(const StringArray&) = delete;
  StringArray& operator=(const StringArray&) = delete;
  ~StringArray();

  void Dim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0);
};

// NumberArray: the runtime's array of Numbers, up to four dimensions, bounds-checked.
//
// Small arrays (capacity 16 or less) live in the inline buffer; capacity grows in steps
// of 8 elements and everything allocated is zeroed. A bad index ends the program with
// error 9, sizes that cannot be allocated with error 7.
#pragma once

#include <cstdint>

#include "runtime/core/array_shape.h"

class NumberArray : public array_shape::ElementAccess<NumberArray, double> {
 public:
  static constexpr int32_t kInlineCount = 16;
  static constexpr int32_t kCapacityStep = 8;

  constexpr NumberArray() = default;
  NumberArray(const NumberArray& other) : ElementAccess() { Assign(other); }
  NumberArray& operator=(const NumberArray& other) { return Assign(other); }
  ~NumberArray() { FreeBuffer(); }

  // Sizes as the program gives them (0 for dimensions not used); every element 0.0.
  void Dim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0);
  // A one-dimensional array of n elements holding values.
  void DimData(int n, const double* values);
  NumberArray& Assign(const NumberArray& other);
  // Re-dimensions keeping the elements whose indexes lie inside both sizes.
  void Redim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0);

  bool IsInline() const { return data == inlineBuffer; }

  // Fields read by the translated code and the commands that fill arrays.
  double* data = nullptr;
  double inlineBuffer[kInlineCount] = {};
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t size[4] = {};
  int32_t dimCount = 0;
  int32_t capacity = 0;

 private:
  friend class array_shape::ElementAccess<NumberArray, double>;
  double* Block() const { return data; }
  void FreeBuffer();
  // Takes over other's heap block and shape; other is left empty.
  void TakeOver(NumberArray& other);
};

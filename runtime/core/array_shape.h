// The shape shared by number, string and record arrays: sizes, strides, bounds checks.
//
// An array has up to four dimensions, the first index varying fastest. Each array type
// holds the fields stride1..3, size[4], dimCount and capacity; these helpers work on any
// of them.
#pragma once

#include <cstdint>

#include "runtime/core/convert.h"

namespace array_shape {

// What a dimensioning asks for, worked out before any storage is touched.
struct DimPlan {
  bool reset;            // first size below 1: the block is always replaced
  int32_t capacity;      // elements to allocate: count rounded down to the step, plus a step
  int32_t sizes[4];      // the sizes truncated toward zero
  int32_t strides[3];    // s0, s0 x s1, s0 x s1 x s2
  int32_t dimCount;      // the last dimension given as non-zero
};

// Plans a dimensioning with capacity steps of `step` elements. A count whose capacity
// does not fit an int ends the program with error 7.
DimPlan PlanDim(double s0, double s1, double s2, double s3, int32_t step);

// Error 9 and program end.
[[noreturn]] void FailIndex();

template <typename Array>
void ApplyPlan(Array& array, const DimPlan& plan) {
  array.stride1 = plan.strides[0];
  array.stride2 = plan.strides[1];
  array.stride3 = plan.strides[2];
  for (int k = 0; k < 4; ++k) array.size[k] = plan.sizes[k];
  array.dimCount = plan.dimCount;
}

// Element offset after the bounds checks. A dimension of size 0 is not in use and only
// takes index 0; any other index there would reach past the block.
template <typename Array>
inline int32_t Offset(const Array& array, const void* block, int a, int b, int c, int d) {
  if ((a | b | c | d) < 0 || block == nullptr || a >= array.size[0]) FailIndex();
  if (array.size[1] != 0 ? b >= array.size[1] : b != 0) FailIndex();
  if (array.size[2] != 0 ? c >= array.size[2] : c != 0) FailIndex();
  if (array.size[3] != 0 ? d >= array.size[3] : d != 0) FailIndex();
  return a + b * array.stride1 + c * array.stride2 + d * array.stride3;
}

template <typename Array>
double DimSize(const Array& array, double k) {
  const int32_t i = ToInt32Sat(k);
  return i >= 0 && i < 4 ? static_cast<double>(array.size[i]) : 0.0;
}

// Copies the strides, sizes and dimCount; the block and capacity are the caller's.
template <typename Array>
void CopyShape(Array& to, const Array& from) {
  to.stride1 = from.stride1;
  to.stride2 = from.stride2;
  to.stride3 = from.stride3;
  for (int k = 0; k < 4; ++k) to.size[k] = from.size[k];
  to.dimCount = from.dimCount;
}

// Bounds-checked element access for an array type whose block pointer is Array::Block(). Always
// inlined: Clang keeps these calls otherwise, some 35 instructions an element in the map's loops.
template <typename Array, typename Element>
class ElementAccess {
 public:
  [[gnu::always_inline]] Element* ElementAt(int a, int b = 0, int c = 0, int d = 0) {
    Element* block = Self().Block();
    return block + Offset(Self(), block, a, b, c, d);
  }
  [[gnu::always_inline]] const Element* ElementAt(int a, int b = 0, int c = 0, int d = 0) const {
    const Element* block = Self().Block();
    return block + Offset(Self(), block, a, b, c, d);
  }
  [[gnu::always_inline]] Element& operator()(int a, int b = 0, int c = 0, int d = 0) { return *ElementAt(a, b, c, d); }
  [[gnu::always_inline]] const Element& operator()(int a, int b = 0, int c = 0, int d = 0) const {
    return *ElementAt(a, b, c, d);
  }

  // size[k] for k 0 to 3 (truncated), else 0.0.
  double DimSize(double k) const { return array_shape::DimSize(Self(), k); }

 private:
  const Array& Self() const { return static_cast<const Array&>(*this); }
};

// The fields of an array whose block holds only its elements (no inline buffer), in
// the order the translated code knows them.
template <typename Element>
class BlockArray : public ElementAccess<BlockArray<Element>, Element> {
 public:
  Element* Block() const { return elements; }

  Element* elements = nullptr;
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t size[4] = {};
  int32_t dimCount = 0;
  int32_t capacity = 0;
};

// Re-dimensioning keeps the elements inside both the old and the new sizes. Calls
// copy(i, j, k, l) for each kept index, in the nested order of the dimensions; a kept
// range of 0 at a level visits index 0 of it only, a negative one visits nothing.
template <typename Array, typename Copy>
void ForEachKept(const Array& old, double n0, double n1, double n2, double n3, Copy copy) {
  const double wanted[4] = {n0, n1, n2, n3};
  int32_t e[4];
  for (int k = 0; k < 4; ++k) {
    const double was = static_cast<double>(old.size[k]);
    const double kept = wanted[k] <= was ? wanted[k] : was;
    e[k] = ToInt32Sat(kept);
  }
  if (old.dimCount <= 0 || e[0] <= 0) return;
  for (int32_t i = 0; i < e[0]; ++i) {
    if (e[1] == 0) {
      copy(i, 0, 0, 0);
      continue;
    }
    for (int32_t j = 0; j < e[1]; ++j) {
      if (e[2] == 0) {
        copy(i, j, 0, 0);
        continue;
      }
      for (int32_t k = 0; k < e[2]; ++k) {
        if (e[3] == 0) {
          copy(i, j, k, 0);
          continue;
        }
        for (int32_t l = 0; l < e[3]; ++l) copy(i, j, k, l);
      }
    }
  }
}

}  // namespace array_shape

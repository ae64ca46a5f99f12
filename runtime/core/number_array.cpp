// NumberArray dimensioning, copying and re-dimensioning.
#include "runtime/core/number_array.h"

#include <cstring>
#include <new>
#include <utility>

#include "runtime/core/error_location.h"

void NumberArray::FreeBuffer() {
  // The inline buffer is part of the object and is never deleted.
  if (data != nullptr && data != inlineBuffer) delete[] data;
  data = nullptr;
}

void NumberArray::Dim(double size0, double size1, double size2, double size3) {
  const array_shape::DimPlan plan = array_shape::PlanDim(size0, size1, size2, size3, kCapacityStep);
  // The current block is kept when it is big enough. Dim(10) plans 8 + 8 = 16 elements, so an
  // existing capacity of 24 is reused, and on a fresh array the 16 fit the inline buffer.
  if (plan.reset || plan.capacity > capacity) {
    FreeBuffer();
    data = plan.capacity <= kInlineCount ? inlineBuffer : new (std::nothrow) double[plan.capacity];
    capacity = plan.capacity;
  }
  // The nothrow new gives null when it cannot allocate, which becomes error 7.
  if (data == nullptr) FailWithError(kErrorArgument);
  // The whole capacity is zeroed, including any part of a reused block beyond the new sizes.
  std::memset(data, 0, sizeof(double) * static_cast<size_t>(capacity));
  array_shape::ApplyPlan(*this, plan);
}

void NumberArray::DimData(int n, const double* values) {
  Dim(n, 0.0, 0.0, 0.0);
  for (int i = 0; i < n; ++i) *ElementAt(i) = values[i];
}

namespace {
// Unused dimensions hold size 0 but count as a factor of 1: sizes 3, 4, 0, 0 give 3 × 4 × 1 × 1 =
// 12 elements.
double AtLeastOne(int32_t x) { return x < 1 ? 1.0 : static_cast<double>(x); }
}  // namespace

NumberArray& NumberArray::Assign(const NumberArray& other) {
  if (&other == this) return *this;
  Dim(other.size[0], other.size[1], other.size[2], other.size[3]);
  const double count = static_cast<double>(size[0]) * AtLeastOne(size[1]) * AtLeastOne(size[2]) * AtLeastOne(size[3]);
  const int64_t n = ToInt64Sat(count);
  if (n > 0) std::memcpy(data, other.data, sizeof(double) * static_cast<size_t>(n));
  return *this;
}

void NumberArray::TakeOver(NumberArray& other) {
  FreeBuffer();
  // other keeps its shape but has a null block and capacity 0, so its destructor frees nothing.
  data = std::exchange(other.data, nullptr);
  capacity = std::exchange(other.capacity, 0);
  array_shape::CopyShape(*this, other);
}

void NumberArray::Redim(double size0, double size1, double size2, double size3) {
  NumberArray fresh;
  fresh.Dim(size0, size1, size2, size3);
  // Indexes inside both the old and new sizes pass the bounds checks on both arrays; every other
  // element of fresh stays 0.0.
  array_shape::ForEachKept(*this, size0, size1, size2, size3,
                           [&](int i, int j, int k, int l) { *fresh.ElementAt(i, j, k, l) = *ElementAt(i, j, k, l); });
  // An inline buffer cannot change hands: copy through it instead.
  if (IsInline() || fresh.IsInline()) {
    // Assign copies fresh's elements and shape; fresh's own block is freed when it goes out of
    // scope.
    Assign(fresh);
  } else {
    TakeOver(fresh);
  }
}

// StringArray dimensioning and release.
#include "runtime/core/string_array.h"

#include <new>

#include "runtime/core/error_location.h"

StringArray::~StringArray() {
  delete[] elements;  // destroys the texts from the last to the first
  elements = nullptr;
}

void StringArray::Dim(double size0, double size1, double size2, double size3) {
  const array_shape::DimPlan plan = array_shape::PlanDim(size0, size1, size2, size3, kCapacityStep);
  if (plan.reset || plan.capacity > capacity) {
    capacity = plan.capacity;
    delete[] elements;
    elements = new (std::nothrow) BasicString[plan.capacity];
  } else {
    // Assigning the empty text keeps each element's buffer (and gives one to an element
    // that had none).
    const BasicString empty;
    for (int32_t i = 0; i < plan.capacity; ++i) elements[i].Assign(empty);
  }
  if (elements == nullptr) FailWithError(kErrorArgument);
  array_shape::ApplyPlan(*this, plan);
}

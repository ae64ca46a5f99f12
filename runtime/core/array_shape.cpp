// Dimensioning plans and the bounds failure shared by every array type.
#include "runtime/core/array_shape.h"

#include "runtime/core/error_location.h"

namespace array_shape {

namespace {
double AtLeastOne(double x) { return x < 1.0 ? 1.0 : x; }
}  // namespace

DimPlan PlanDim(double s0, double s1, double s2, double s3, int32_t step) {
  DimPlan plan{};
  plan.reset = s0 < 1.0;
  if (plan.reset) s0 = 0.0;

  double product = s0 * AtLeastOne(s1);
  product = AtLeastOne(s2) * product;
  product = AtLeastOne(s3) * product;
  // Counted in 64 bits: an int count would wrap on large sizes and the block come out
  // smaller than the strides reach.
  const int64_t count = ToInt64Sat(product);
  if (count > INT32_MAX - step) FailWithError(kErrorArgument);
  plan.capacity = static_cast<int32_t>(count / step * step + step);

  plan.sizes[0] = ToInt32Sat(s0);
  plan.sizes[1] = ToInt32Sat(s1);
  plan.sizes[2] = ToInt32Sat(s2);
  plan.sizes[3] = ToInt32Sat(s3);
  // The products only wrap when a size is negative, and then no index passes the checks.
  const uint32_t u0 = static_cast<uint32_t>(plan.sizes[0]);
  const uint32_t u1 = static_cast<uint32_t>(plan.sizes[1]);
  const uint32_t u2 = static_cast<uint32_t>(plan.sizes[2]);
  plan.strides[0] = plan.sizes[0];
  plan.strides[1] = static_cast<int32_t>(u0 * u1);
  plan.strides[2] = static_cast<int32_t>(u0 * u1 * u2);

  plan.dimCount = s3 != 0.0 ? 4 : s2 != 0.0 ? 3 : s1 != 0.0 ? 2 : s0 != 0.0 ? 1 : 0;
  return plan;
}

void FailIndex() { FailWithError(kErrorIndex); }

}  // namespace array_shape

// The 3D commands that take number arrays: a queued matrix and a byte table.
#include <vector>

#include "engine3d/commands3d.h"
#include "engine3d/world3d.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"

namespace {

constexpr int32_t kMatrixElements = 16;
constexpr double kByteScale = 255.0;

}  // namespace

uint8_t ByteOfNumber3D(double value) { return static_cast<uint8_t>(ToUint32Sat(value * kByteScale)); }

void SetMatrixFromArray3D(const NumberArray& array) {
  if (array.size[0] != kMatrixElements || array.size[1] != 0) return;
  Matrix4x4 s;
  for (int i = 0; i < kMatrixElements; ++i) s.m[i] = static_cast<float>(array(i));
  gWorld3D->CurrentLevel().QueueMatrix(s);
}

void SetByteTableFromArray3D(const NumberArray& array) {
  const int32_t n = array.size[0];
  // An empty table has no first element to hand over: the bounds check's error.
  if (n < 1) FailWithError(kErrorIndex);
  std::vector<uint8_t> table(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) table[i] = ByteOfNumber3D(array(i));
  gWorld3D->SetByteTable(table.data(), n);
}

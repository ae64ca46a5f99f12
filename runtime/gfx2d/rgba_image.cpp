// Storage of RgbaImage.
#include "runtime/gfx2d/rgba_image.h"

#include <climits>
#include <cstring>
#include <new>

// Computed in 64 bits, so a large w * h cannot overflow before the INT_MAX test: 32768 x 16384
// gives 2^31 bytes and fails.
bool RgbaImage::Resize(int w, int h) {
  const long long bytes = static_cast<long long>(w) * h * 4;
  if (w < 0 || h < 0 || bytes > INT_MAX) {
    Release();
    return false;
  }
  // Capacity only grows, so a smaller request reuses the buffer it has.
  if (capacity < bytes) {
    delete[] data;
    data = new uint8_t[static_cast<size_t>(bytes)];
    capacity = static_cast<int>(bytes);
  }
  width = w;
  height = h;
  // Zero-filling leaves every pixel at alpha 0.
  if (bytes > 0) std::memset(data, 0, static_cast<size_t>(bytes));
  return true;
}

void RgbaImage::Release() {
  delete[] data;
  data = nullptr;
  width = height = capacity = 0;
}

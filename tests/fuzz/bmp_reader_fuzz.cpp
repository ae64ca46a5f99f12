// BMP reader: any bytes as a picture file, with and without a colour key.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/gfx2d/image_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("in.bmp", data, size);
  const int32_t key = size > 0 && (data[size - 1] & 1) != 0 ? 0x8000FF : kNoColourKey;
  RgbaImage image;
  if (LoadBmpImage(image, path.c_str(), key)) {
    // A loaded picture is whole: every pixel lies inside what was allocated.
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr ||
        static_cast<int64_t>(image.width) * image.height * 4 > image.capacity)
      std::abort();
    volatile uint8_t last = image.PixelAt(image.width - 1, image.height - 1)[3];
    (void)last;
  } else if (image.data != nullptr || image.width != 0 || image.height != 0) {
    std::abort();  // a failed load leaves the image empty
  }
  return 0;
}

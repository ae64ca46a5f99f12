// Picture readers: any bytes as a picture file, with and without a colour key. Built twice:
// as bmp_reader_fuzz for the BMP reader and, with MEADOW_FUZZ_PNG, as png_reader_fuzz for
// the PNG reader over libpng.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/gfx2d/image_files.h"
#include "tests/fuzz/fuzz_support.h"

#ifdef MEADOW_FUZZ_PNG
constexpr auto kLoad = LoadPngImage;
constexpr const char* kFile = "in.png";
#else
constexpr auto kLoad = LoadBmpImage;
constexpr const char* kFile = "in.bmp";
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kAnywhere); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput(kFile, data, size);
  const int32_t key = size > 0 && (data[size - 1] & 1) != 0 ? 0x8000FF : kNoColourKey;
  RgbaImage image;
  if (kLoad(image, path.c_str(), key)) {
    // A loaded picture is whole: every pixel lies inside what was allocated.
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr ||
        static_cast<int64_t>(image.width) * image.height * 4 > image.capacity)
      std::abort();
    volatile uint8_t last = image.PixelAt(image.width - 1, image.height - 1)[3];
    (void)last;
  } else if (image.data != nullptr || image.width != 0 || image.height != 0) {
    std::abort();  // a failed load leaves the image empty
  }
  // A failed PNG header read may leave the read state behind; the next read releases it.
  PngReadEnd();
  return 0;
}

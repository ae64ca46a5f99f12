// PNG files of RGB565 frames, written with libpng.
#include "platform/host/host_internal.h"

#include <cstdio>
#include <png.h>
#include <vector>

namespace host::detail {

// Pixels are width times height RGB565 values, row after row; false on open, setup or write
// failure, true only if fclose succeeds.
bool WritePng565(const std::string& path, const uint16_t* pixels, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  // One 8-bit RGB row, three bytes a pixel, reused for every row.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports errors by jumping back here; the structures and file are released and false
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint16_t* src = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Channels widen by copying their top bits into the new low bits: r 31 gives 248|7=255, r 16
      // gives 128|4=132, g 63 gives 252|3=255.
      unsigned r = src[x] >> 11, g = (src[x] >> 5) & 0x3F, b = src[x] & 0x1F;
      row[x * 3 + 0] = static_cast<png_byte>(r << 3 | r >> 2);
      row[x * 3 + 1] = static_cast<png_byte>(g << 2 | g >> 4);
      row[x * 3 + 2] = static_cast<png_byte>(b << 3 | b >> 2);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data is flushed at fclose, so its result decides success.
  return std::fclose(file) == 0;
}

}  // namespace host::detail

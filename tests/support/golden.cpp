// Golden-image comparison with libpng's simplified reader and writer.
#include "tests/support/golden.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each 5- or 6-bit field is shifted to the top of its byte, so the low bits stay zero. For
// example, 0xFFFF gives (248, 252, 248), not white. `pitch` is counted in pixels, but the output
// rows are packed at width x 3 bytes.
std::vector<uint8_t> ToRgb(const uint16_t* pixels, int width, int height, int pitch) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint16_t v = pixels[static_cast<size_t>(y) * pitch + x];
      *out++ = static_cast<uint8_t>((v >> 11) << 3);
      *out++ = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
      *out++ = static_cast<uint8_t>((v & 0x1F) << 3);
    }
  }
  return rgb;
}

// Drops the low bits that ToRgb leaves at zero, so it undoes ToRgb exactly. Two 8-bit colours that
// differ only in those bits map to the same word.
uint16_t ToRgb565(const uint8_t* rgb) {
  return static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
}

// A row stride of 0 tells libpng the rows are packed (width x 3 bytes). Returns false when libpng
// reports a failure.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set after the header is read, so libpng converts whatever the file holds to
  // 8-bit RGB. PNG_IMAGE_SIZE must come after this line, because it sizes the buffer for that
  // format.
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

// With MEADOW_SOURCE_DIR unset, goldens are looked for relative to the working directory.
std::string GoldenDir() {
  const char* source = std::getenv("MEADOW_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/golden";
}

}  // namespace

bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  return ReadPng(path, rgb, width, height);
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint16_t* pixels, int width, int height,
                                         int pitch) {
  const std::string goldenPath = GoldenDir() + "/" + name + ".png";
  const std::vector<uint8_t> actual = ToRgb(pixels, width, height, pitch);
  const char* update = std::getenv("MEADOW_UPDATE_GOLDEN");
  // Update mode writes the picture as the new golden and passes without comparing anything.
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    if (!WritePng(goldenPath, actual, width, height))
      return ::testing::AssertionFailure() << "cannot write " << goldenPath;
    std::printf("golden written: %s\n", goldenPath.c_str());
    return ::testing::AssertionSuccess();
  }

  // The result is ignored, so a golden-out directory that already exists is fine.
  mkdir("golden-out", 0755);
  const std::string actualPath = "golden-out/" + name + ".actual.png";
  std::vector<uint8_t> expected;
  int goldenWidth = 0, goldenHeight = 0;
  if (!ReadPng(goldenPath, expected, goldenWidth, goldenHeight)) {
    WritePng(actualPath, actual, width, height);
    return ::testing::AssertionFailure() << "no golden " << goldenPath << "; actual picture in " << actualPath
                                         << " (MEADOW_UPDATE_GOLDEN=1 writes the golden)";
  }
  if (goldenWidth != width || goldenHeight != height) {
    WritePng(actualPath, actual, width, height);
    return ::testing::AssertionFailure() << "golden " << goldenPath << " is " << goldenWidth << "x" << goldenHeight
                                         << ", the picture " << width << "x" << height << "; actual in "
                                         << actualPath;
  }

  std::vector<uint8_t> diff(actual.size());
  int differing = 0, firstX = -1, firstY = -1;
  // Pixels are compared through RGB565, so a golden edited at 8-bit precision only has to agree to
  // the bits the picture can hold.
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* a = &actual[static_cast<size_t>(i) * 3];
    const uint8_t* e = &expected[static_cast<size_t>(i) * 3];
    uint8_t* d = &diff[static_cast<size_t>(i) * 3];
    if (ToRgb565(a) != ToRgb565(e)) {
      // The post-increment makes this true only for the first mismatch, which is the one whose
      // position is reported.
      if (differing++ == 0) {
        firstX = i % width;
        firstY = i / width;
      }
      d[0] = 255, d[1] = 0, d[2] = 0;
    } else {
      // A matching pixel shows as a quarter of the expected pixel's mean brightness: white gives
      // (255 x 3) / 12 = 63. The red marks stand out against it.
      const auto grey = static_cast<uint8_t>((e[0] + e[1] + e[2]) / 12);
      d[0] = d[1] = d[2] = grey;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::string diffPath = "golden-out/" + name + ".diff.png";
  WritePng(actualPath, actual, width, height);
  WritePng(diffPath, diff, width, height);
  char cwd[4096];
  // The working directory is put in front so the failure message gives paths that can be opened
  // directly; it is left empty if getcwd fails.
  const std::string here = getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) + "/" : std::string();
  return ::testing::AssertionFailure() << differing << " pixels differ from " << goldenPath << ", the first at ("
                                       << firstX << ", " << firstY << "); actual " << here << actualPath
                                       << ", difference " << here << diffPath;
}

::testing::AssertionResult MatchesGoldenFile(const std::string& name, const std::string& pngPath) {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  if (!ReadPng(pngPath, rgb, width, height)) return ::testing::AssertionFailure() << "cannot read " << pngPath;
  // The file's pixels are packed into RGB565 with pitch equal to width, then checked exactly as a
  // rendered picture would be.
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = ToRgb565(&rgb[i * 3]);
  return MatchesGolden(name, pixels.data(), width, height, width);
}

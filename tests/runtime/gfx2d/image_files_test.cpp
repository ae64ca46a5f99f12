// Picture files: BMP and PNG reading, the writers read back, key handling and fopen_case.
#include "runtime/gfx2d/image_files.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/card_faults.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Rgb = std::array<uint8_t, 3>;
using Rgba = std::array<uint8_t, 4>;
using Bytes = std::vector<uint8_t>;

// Runs a block with the current directory changed.
class InDirectory {
 public:
  // The old directory is restored in the destructor, so relative names resolve inside the test
  // directory and the process returns to where it was even when an ASSERT leaves the test early.
  explicit InDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  // The stream is a temporary, so the bytes are written and the file closed by the end of this
  // statement, before any reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A missing file gives an empty vector, since the stream starts in a failed state.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Fields are written little-endian, low byte first, as BMP stores them; Put32 writes the low half
// first, so 1078 becomes 0x36, 0x04, 0, 0.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// A small picture given top-down; pixels are R, G, B.
struct Grid {
  int width, height;
  std::vector<Rgb> pixels;
  const Rgb& At(int x, int y) const { return pixels[y * width + x]; }
};

// 5 x 3: odd width for row padding, and the key colour next to near misses.
Grid TestGrid() {
  // The default key (255, 0, 128) appears at (0, 0) and (4, 1). Next to it are near misses that
  // differ by one in a single channel, and (128, 0, 255) has red and blue exchanged, so a
  // byte-order mix-up in the reader would clear the wrong pixels. At 24 bits, the width of 5 gives
  // 15 bytes per row, padded to 16.
  return {5, 3, {{255, 0, 128}, {10, 20, 30}, {255, 0, 129}, {0, 0, 128}, {254, 0, 128},
                 {0, 0, 0},     {255, 255, 255}, {1, 2, 3}, {200, 100, 50}, {255, 0, 128},
                 {9, 8, 7},     {60, 70, 80},  {128, 0, 255}, {33, 44, 55}, {90, 0, 90}}};
}

// kCore is the 12-byte header with 16-bit sizes and 3-byte palette entries; kInfo is the 40-byte
// header with 32-bit sizes and 4-byte entries.
enum class Header { kCore, kInfo };

struct BmpOptions {
  int bitsPerPixel = 24;
  Header header = Header::kInfo;
  bool topDown = false;
};

// A BMP as common writers make it; padding bytes are 0xEE so that misplaced rows show.
Bytes MakeBmp(const Grid& g, const BmpOptions& o) {
  // At 8 bits the palette holds the grid's distinct colours in the order they are first seen,
  // padded with black to 256. The test grid has 14 distinct colours, so with an info header the
  // pixel offset is 14 + 40 + 256 * 4 = 1078.
  std::vector<Rgb> palette;
  std::vector<uint8_t> indices;
  if (o.bitsPerPixel == 8) {
    for (const Rgb& p : g.pixels) {
      // The index is taken before a new colour is appended, and it equals the palette's size at
      // that moment, which is the slot the colour is about to fill.
      auto it = std::find(palette.begin(), palette.end(), p);
      indices.push_back(static_cast<uint8_t>(it - palette.begin()));
      if (it == palette.end()) palette.push_back(p);
    }
    palette.resize(256, Rgb{0, 0, 0});
  }
  const bool core = o.header == Header::kCore;
  const uint32_t headerSize = core ? 12 : 40;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * (core ? 3 : 4);
  const uint32_t offset = 14 + headerSize + paletteBytes;
  const int bytes = o.bitsPerPixel / 8;
  // Rows are rounded up to 4 bytes: width 5 gives 16 bytes at 24 bits, 20 at 32 bits and 8 at 8
  // bits.
  const uint32_t rowSize = (g.width * bytes + 3) & ~3u;
  Bytes b = {'B', 'M'};
  Put32(b, offset + rowSize * g.height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, headerSize);
  if (core) {
    Put16(b, g.width);
    Put16(b, g.height);
    Put16(b, 1);
    Put16(b, o.bitsPerPixel);
  } else {
    Put32(b, g.width);
    // A negative height marks a top-down file; the core header has no way to say this.
    Put32(b, o.topDown ? -g.height : g.height);
    Put16(b, 1);
    Put16(b, o.bitsPerPixel);
    // Compression, image size, both resolutions, colours used and important colours are all left
    // 0, which means uncompressed and a full palette.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
  }
  for (const Rgb& p : palette) {
    b.insert(b.end(), {p[2], p[1], p[0]});
    if (!core) b.push_back(0);
  }
  for (int r = 0; r < g.height; ++r) {
    // Rows are stored bottom-up unless the top-down flag is set.
    const int y = o.topDown ? r : g.height - 1 - r;
    size_t start = b.size();
    for (int x = 0; x < g.width; ++x) {
      const Rgb& p = g.At(x, y);
      if (bytes == 1) b.push_back(indices[y * g.width + x]);
      else b.insert(b.end(), {p[2], p[1], p[0]});
      if (bytes == 4) b.push_back(0);  // the fourth byte is no alpha
    }
    // Padding is 0xEE, so a reader that takes padding for pixels produces wrong colours.
    b.resize(start + rowSize, 0xEE);
  }
  return b;
}

Rgba PixelOf(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.PixelAt(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The picture as the readers must give it: opaque, key-coloured pixels fully clear.
void ExpectImage(const RgbaImage& image, const Grid& g, int32_t key, const std::string& what) {
  ASSERT_EQ(image.width, g.width) << what;
  ASSERT_EQ(image.height, g.height) << what;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const Rgb& p = g.At(x, y);
      // Keys are packed as R | G << 8 | B << 16, so 0x8000FF is R 255, G 0, B 128. A key of 0
      // matches the black pixel at (0, 1), which is why the black-key case is kept apart from
      // kNoColourKey.
      const bool keyed = key != kNoColourKey && (p[0] | p[1] << 8 | p[2] << 16) == key;
      const Rgba want = keyed ? Rgba{0, 0, 0, 0} : Rgba{p[0], p[1], p[2], 255};
      EXPECT_EQ(PixelOf(image, x, y), want) << what << " at " << x << "," << y;
    }
}

constexpr int32_t kDefaultKey = 0x8000FF;  // R 255, G 0, B 128

// Resize: 4 x 4 RGBA needs 64 bytes. Shrinking to 2 x 3 keeps the same storage but zeroes the 24
// bytes in use, and the 0x55 fill makes that zeroing visible. Growing to 5 x 4 needs 80. A failed
// size leaves the image with no data and all sizes 0.
TEST(RgbaImage, ResizeReusesLargeEnoughStorageAndClearsIt) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(4, 4));
  EXPECT_EQ(image.capacity, 64);
  std::memset(image.data, 0x55, 64);
  uint8_t* storage = image.data;
  ASSERT_TRUE(image.Resize(2, 3));
  EXPECT_EQ(image.data, storage);
  EXPECT_EQ(image.capacity, 64);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 3);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(image.data[i], 0);
  ASSERT_TRUE(image.Resize(5, 4));
  EXPECT_EQ(image.capacity, 80);

  // 65536 x 32768 is 2^31 pixels, and 4 bytes each is 2^33 bytes, which does not fit in 32 bits;
  // INT_MAX wide overflows in the same way.
  for (auto [w, h] : std::initializer_list<std::pair<int, int>>{{-1, 2}, {2, -1}, {65536, 32768}, {INT_MAX, 1}}) {
    EXPECT_FALSE(image.Resize(w, h)) << w << "x" << h;
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width | image.height | image.capacity, 0);
  }
}

TEST(BmpReader, ReadsEveryDepthAndHeaderWithPaddingAndKey) {
  struct Case {
    const char* what;
    BmpOptions options;
    int32_t key;
  } cases[] = {
      {"24-bit", {24, Header::kInfo, false}, kNoColourKey},
      {"24-bit keyed", {24, Header::kInfo, false}, kDefaultKey},
      {"32-bit keyed", {32, Header::kInfo, false}, kDefaultKey},
      {"8-bit info palette", {8, Header::kInfo, false}, kNoColourKey},
      {"8-bit info palette keyed", {8, Header::kInfo, false}, kDefaultKey},
      {"8-bit core palette", {8, Header::kCore, false}, kDefaultKey},
      {"24-bit core", {24, Header::kCore, false}, kNoColourKey},
      {"24-bit top-down", {24, Header::kInfo, true}, kNoColourKey},
      {"8-bit top-down", {8, Header::kInfo, true}, kDefaultKey},
      {"black key", {24, Header::kInfo, false}, 0},
  };
  TempDir dir;
  const Grid grid = TestGrid();
  for (const Case& c : cases) {
    const Bytes bmp = MakeBmp(grid, c.options);
    if (c.options.bitsPerPixel == 8 && c.options.header == Header::kInfo) {
      // The offset field at bytes 10 and 11 must be 1078, from the 256-entry palette.
      ASSERT_EQ(bmp[10] | bmp[11] << 8, 1078);
    }
    if (c.options.bitsPerPixel != 8) {
      const size_t rowSize = c.options.bitsPerPixel == 24 ? 16 : 20;  // width 5
      // With no palette, the file is headers plus 3 rows: for example 14 + 40 + 3 * 16 = 102 bytes
      // at 24 bits.
      ASSERT_EQ(bmp.size(), 14 + (c.options.header == Header::kCore ? 12u : 40u) + 3 * rowSize);
    }
    WriteBytes(dir / "pic.bmp", bmp);
    RgbaImage image;
    ASSERT_EQ(LoadBmpImage(image, (dir / "pic.bmp").c_str(), c.key), 1) << c.what;
    ExpectImage(image, grid, c.key, c.what);
  }
}

// The path runs through five 100-letter directories, so the name asked for is over 512 bytes. The
// file on disk is Hero.bmp while HERO.BMP is asked for, so the lookup must match the last
// component in any case. A missing file returns 0 and leaves the image without data.
TEST(BmpReader, FindsTheFileWhateverTheCaseOfItsNameInALongPath) {
  TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  WriteBytes(deep + "/Hero.bmp", MakeBmp(TestGrid(), {}));
  const std::string asked = deep + "/HERO.BMP";
  ASSERT_GT(asked.size(), 512u);
  RgbaImage image;
  ASSERT_EQ(LoadBmpImage(image, asked.c_str(), kNoColourKey), 1);
  ExpectImage(image, TestGrid(), kNoColourKey, "long path");
  EXPECT_EQ(LoadBmpImage(image, (dir / "missing.bmp").c_str(), kNoColourKey), 0);
  EXPECT_EQ(image.data, nullptr);
}

// An 8-bit info-header BMP whose palette region holds `entries` 4-byte entries.
Bytes MakePalettedBmp(int entries, const std::vector<uint8_t>& indices) {
  // Pixels are a single row, with the width set to the number of indices and the height to 1.
  // Entry i is stored as B = i, G = i / 2, R = 7, so index 5 reads back as R 7, G 2, B 5.
  const uint32_t offset = 54 + entries * 4;
  const uint32_t rowSize = (indices.size() + 3) & ~size_t{3};
  Bytes b = {'B', 'M'};
  Put32(b, offset + rowSize);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(indices.size()));
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 8);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  for (int i = 0; i < entries; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i / 2), 7, 0});  // B G R
  b.insert(b.end(), indices.begin(), indices.end());
  b.resize(offset + rowSize, 0);
  return b;
}

TEST(BmpReader, OversizedPaletteIsCappedAndMissingEntriesAreBlack) {
  TempDir dir;
  RgbaImage image;
  // 300 entries: only 256 are kept, the pixels still start after all 300.
  WriteBytes(dir / "big.bmp", MakePalettedBmp(300, {0, 5, 255}));
  ASSERT_EQ(LoadBmpImage(image, (dir / "big.bmp").c_str(), kNoColourKey), 1);
  EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{7, 0, 0, 255}));
  EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{7, 2, 5, 255}));
  EXPECT_EQ(PixelOf(image, 2, 0), (Rgba{7, 127, 255, 255}));

  // Two entries: indices past them read black.
  WriteBytes(dir / "small.bmp", MakePalettedBmp(2, {1, 2, 200}));
  ASSERT_EQ(LoadBmpImage(image, (dir / "small.bmp").c_str(), kNoColourKey), 1);
  EXPECT_EQ(PixelOf(image, 0, 0), (Rgba{7, 0, 1, 255}));
  EXPECT_EQ(PixelOf(image, 1, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelOf(image, 2, 0), (Rgba{0, 0, 0, 255}));
}

TEST(BmpReader, MalformedFilesFailAndLeaveTheImageEmpty) {
  const Bytes good = MakeBmp(TestGrid(), {});
  // Each case copies the good file and overwrites bytes from a given offset. The offsets follow
  // the BMP layout: 0 signature, 10 data offset, 14 header size, 18 width, 22 height, 28 bit
  // count, 30 compression.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    for (uint8_t v : bytes) b.at(at++) = v;
    return b;
  };
  Bytes core32 = MakeBmp(TestGrid(), {24, Header::kCore, false});
  // In a core header the bit count sits at offset 24, which is 14 + 10.
  core32[24] = 32;
  core32[10] = 200;  // a data offset that asks for a 2^32-entry palette
  Bytes truncatedHeader(good.begin(), good.begin() + 30);
  // Only the last byte is removed, and that byte is row padding; the reader must still fail even
  // though no pixel byte is lost.
  Bytes shortPixels(good.begin(), good.end() - 1);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"no signature", with(0, {'P', 'M'})},
      {"file header cut", Bytes(good.begin(), good.begin() + 10)},
      {"info header cut", truncatedHeader},
      {"header size 108", with(14, {108})},
      {"RLE8 compression", with(30, {1})},
      {"RLE4 compression", with(30, {2})},
      {"bit-field compression", with(30, {3})},
      {"16 bits", with(28, {16})},
      {"1 bit", with(28, {1})},
      {"pixels one byte short", shortPixels},
      {"width 0", with(18, {0, 0, 0, 0})},
      {"height 0", with(22, {0, 0, 0, 0})},
      {"negative width", with(18, {0xFB, 0xFF, 0xFF, 0xFF})},
      {"height INT_MIN", with(22, {0, 0, 0, 0x80})},
      {"absurd size", with(18, {0xA0, 0x86, 0x01, 0, 0xA0, 0x86, 0x01, 0})},
      {"size past the file", with(18, {0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0})},
      {"data offset past the file", with(10, {0, 0, 0, 0x7F})},
      {"core palette of 2^32 entries", core32},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteBytes(dir / "bad.bmp", c.bytes);
    RgbaImage image;
    // The image is given storage first, so the failing load must actively empty it and not merely
    // leave it untouched.
    image.Resize(2, 2);
    EXPECT_EQ(LoadBmpImage(image, (dir / "bad.bmp").c_str(), kNoColourKey), 0) << c.what;
    EXPECT_EQ(image.data, nullptr) << c.what;
    EXPECT_EQ(image.width | image.height | image.capacity, 0) << c.what;
  }
}

// A PNG made by libpng: rows are given already packed in the file's own layout.
struct PngSpec {
  int width, height, colourType, bitDepth;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  Bytes paletteAlpha;             // tRNS of a palette image
  const png_color_16* transparent = nullptr;  // tRNS of a grey or RGB image
};

// A one-row picture of three pixels, for tables of layouts.
PngSpec Row3(int colourType, int bitDepth, Bytes row, std::vector<png_color> palette = {},
             Bytes paletteAlpha = {}, const png_color_16* transparent = nullptr) {
  return {3, 1, colourType, bitDepth, {std::move(row)}, std::move(palette), std::move(paletteAlpha), transparent};
}

// libpng writes through a callback that appends each chunk of output to the vector, and no flush
// function is given. A palette alpha list and a transparent colour are set only when the spec has
// them.
Bytes MakePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.paletteAlpha.empty())
    png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
  if (s.transparent) png_set_tRNS(png, info, nullptr, 0, s.transparent);
  png_write_info(png, info);
  for (const Bytes& row : s.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<Rgba> PixelsOf(const RgbaImage& image) {
  std::vector<Rgba> all;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) all.push_back(PixelOf(image, x, y));
  return all;
}

TEST(PngReader, ExpandsEveryAcceptedLayoutToEightBits) {
  // png_color_16 is ordered index, red, green, blue, grey: greyKey is grey 0x80 and rgbKey is RGB
  // 11, 12, 13.
  const png_color_16 greyKey = {0, 0, 0, 0, 0x80};
  const png_color_16 rgbKey = {0, 11, 12, 13, 0};
  struct Case {
    const char* what;
    PngSpec spec;
    int32_t key;
    std::vector<Rgba> want;  // 3 x 1 pixels
  } cases[] = {
      {"grey 8, key ignored", Row3(PNG_COLOR_TYPE_GRAY, 8, {0, 0x80, 0xFF}), 0x808080,
       {{0, 0, 0, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
      {"grey 1", Row3(PNG_COLOR_TYPE_GRAY, 1, {0xA0}), kNoColourKey,
       {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"rgb 8 keyed",
       Row3(PNG_COLOR_TYPE_RGB, 8, {255, 0, 128, 255, 0, 129, 1, 2, 3}), kDefaultKey,
       {{0, 0, 0, 0}, {255, 0, 129, 255}, {1, 2, 3, 255}}},
      {"rgba 8, key ignored",
       Row3(PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 128, 255, 4, 5, 6, 0, 7, 8, 9, 77}),
       kDefaultKey, {{255, 0, 128, 255}, {4, 5, 6, 0}, {7, 8, 9, 77}}},
      {"rgb 16 keeps the high bytes",
       Row3(PNG_COLOR_TYPE_RGB, 16,
            {0xFF, 0x01, 0x00, 0xFF, 0x80, 0x7F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0x80, 0xFF}),
       kDefaultKey, {{0, 0, 0, 0}, {0x12, 0x56, 0x9A, 255}, {0, 0, 0, 0}}},
      {"palette without tRNS keyed",
       Row3(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 0}, {{255, 0, 128}, {10, 20, 30}}), kDefaultKey,
       {{0, 0, 0, 0}, {10, 20, 30, 255}, {0, 0, 0, 0}}},
      {"palette 4 bits with tRNS",
       Row3(PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x20}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 128}),
       kNoColourKey, {{1, 2, 3, 0}, {4, 5, 6, 128}, {7, 8, 9, 255}}},
      {"rgb with tRNS becomes rgba",
       Row3(PNG_COLOR_TYPE_RGB, 8, {11, 12, 13, 1, 2, 3, 255, 0, 128}, {}, {}, &rgbKey),
       kDefaultKey, {{11, 12, 13, 0}, {1, 2, 3, 255}, {255, 0, 128, 255}}},
      {"grey with alpha", Row3(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 2, 3, 4, 5, 6}), kNoColourKey, {}},
      {"grey with tRNS", Row3(PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3}, {}, {}, &greyKey), kNoColourKey, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteBytes(dir / "pic.png", MakePng(c.spec));
    RgbaImage image;
    // The reader is expected to print nothing for any of these layouts, whether it accepts them or
    // refuses them.
    testing::internal::CaptureStdout();
    const int loaded = LoadPngImage(image, (dir / "pic.png").c_str(), c.key);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
    if (c.want.empty()) {
      EXPECT_EQ(loaded, 0) << c.what;
      EXPECT_EQ(image.data, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(loaded, 1) << c.what;
    ASSERT_EQ(image.width, 3) << c.what;
    ASSERT_EQ(image.height, 1) << c.what;
    EXPECT_EQ(PixelsOf(image), c.want) << c.what;
  }
}

// Each pixel is (x * 40, y * 50, x + y), so a flipped or shifted row would show.
TEST(PngReader, ReadsRowsTopDownAndFailsOnDamage) {
  PngSpec spec{4, 3, PNG_COLOR_TYPE_RGB, 8, {}, {}, {}, nullptr};
  for (int y = 0; y < 3; ++y) {
    Bytes row;
    for (int x = 0; x < 4; ++x) row.insert(row.end(), {uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y)});
    spec.rows.push_back(row);
  }
  const Bytes good = MakePng(spec);
  TempDir dir;
  WriteBytes(dir / "Pic.PNG", good);
  RgbaImage image;
  // The reader finds the file in any letter case.
  ASSERT_EQ(LoadPngImage(image, (dir / "pic.png").c_str(), kNoColourKey), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(PixelOf(image, x, y), (Rgba{uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y), 255}));

  Bytes badCrc = good;
  // 8 signature bytes, then IHDR's length, type and 13 data bytes, place its CRC at byte 29.
  badCrc[29] ^= 1;  // IHDR's CRC
  Bytes wrongSignature = good;
  wrongSignature[1] = 'Q';
  // The last 20 bytes are more than the 12-byte IEND chunk, so the cut reaches into the image
  // data. Before each damaged read the image is resized, so the failure must empty it.
  const Bytes cutInRows(good.begin(), good.end() - 20);
  for (const Bytes& bytes : {Bytes{}, Bytes(good.begin(), good.begin() + 20), badCrc, wrongSignature, cutInRows}) {
    WriteBytes(dir / "bad.png", bytes);
    image.Resize(1, 1);
    EXPECT_EQ(LoadPngImage(image, (dir / "bad.png").c_str(), kNoColourKey), 0) << bytes.size();
    EXPECT_EQ(image.data, nullptr);
  }
  EXPECT_EQ(LoadPngImage(image, (dir / "none.png").c_str(), kNoColourKey), 0);
  // A failed read leaves no state behind: the next one works.
  EXPECT_EQ(LoadPngImage(image, (dir / "pic.png").c_str(), kNoColourKey), 1);
}

// Test data from outside, read where it lies.
std::string PngSuiteDir() {
  // The data directory from the environment is tried first, then two places relative to the source
  // directory; an empty result makes the suite test skip.
  std::vector<std::string> candidates;
  if (const char* d = std::getenv("MEADOW_DATA_DIR")) candidates.push_back(d);
  const char* src = std::getenv("MEADOW_SOURCE_DIR");
  const std::string source = src ? src : MEADOW_TEST_SOURCE_DIR;
  candidates.push_back(source + "/../shared/data");
  candidates.push_back(source + "/../../shared/data");
  for (const std::string& c : candidates)
    if (fs::is_directory(c + "/pngsuite")) return c + "/pngsuite";
  return "";
}

// Each plain file and its interlaced twin must decode to the same 32 x 32 pixels. channelsKept 4
// means some pixel has alpha below 255, and 3 means every pixel is opaque.
TEST(PngReader, SuiteFilesDecodeAlikeInterlacedOrNot) {
  const std::string suite = PngSuiteDir();
  if (suite.empty()) GTEST_SKIP() << "PNG suite not present";
  struct Case {
    const char* plain;
    const char* interlaced;
    int channelsKept;  // 3: every alpha 255; 4: alpha varies
  } cases[] = {
      {"basn0g08.png", "ibasn0g08.png", 3}, {"basn0g16.png", "ibasn0g16.png", 3},
      {"basn2c08.png", "ibasn2c08.png", 3}, {"basn2c16.png", "ibasn2c16.png", 3},
      {"basn3p08.png", "ibasn3p08.png", 3}, {"basn6a08.png", "ibasn6a08.png", 4},
      {"basn6a16.png", "ibasn6a16.png", 4}, {"ftbbn3p08.png", "iftbbn3p08.png", 4},
      {"ftp0n2c08.png", "iftp0n2c08.png", 3},
  };
  for (const Case& c : cases) {
    RgbaImage plain, interlaced;
    ASSERT_EQ(LoadPngImage(plain, (suite + "/" + c.plain).c_str(), kNoColourKey), 1) << c.plain;
    ASSERT_EQ(LoadPngImage(interlaced, (suite + "/" + c.interlaced).c_str(), kNoColourKey), 1) << c.interlaced;
    EXPECT_EQ(plain.width, 32);
    EXPECT_EQ(plain.height, 32);
    EXPECT_EQ(PixelsOf(plain), PixelsOf(interlaced)) << c.plain;
    bool translucent = false;
    for (const Rgba& p : PixelsOf(plain)) translucent |= p[3] != 255;
    EXPECT_EQ(translucent, c.channelsKept == 4) << c.plain;
  }

  // Low bit depths expand to full-range grey; grey with alpha is refused.
  RgbaImage image;
  ASSERT_EQ(LoadPngImage(image, (suite + "/basn0g01.png").c_str(), kNoColourKey), 1);
  for (const Rgba& p : PixelsOf(image)) {
    EXPECT_TRUE(p == (Rgba{0, 0, 0, 255}) || p == (Rgba{255, 255, 255, 255}));
  }
  for (const char* refused : {"basn4a08.png", "basn4a16.png", "ftbwn0g16.png"})
    EXPECT_EQ(LoadPngImage(image, (suite + "/" + refused).c_str(), kNoColourKey), 0) << refused;

  // Damaged files fail or load, never worse.
  const fs::path crashers = fs::path(suite) / "crashers";
  if (fs::is_directory(crashers)) {
    for (const auto& entry : fs::directory_iterator(crashers)) {
      if (LoadPngImage(image, entry.path().c_str(), kNoColourKey)) {
        EXPECT_GT(image.width, 0) << entry.path();
      } else {
        EXPECT_EQ(image.data, nullptr) << entry.path();
      }
    }
  }
}

// A source picture of B, G, R bytes, rows top-down.
struct Source {
  int width, height;
  Bytes bgr;
  void Set(int x, int y, Rgb rgb) {
    uint8_t* p = &bgr[(y * width + x) * 3];
    p[0] = rgb[2];
    p[1] = rgb[1];
    p[2] = rgb[0];
  }
  Rgb Get(int x, int y) const {
    const uint8_t* p = &bgr[(y * width + x) * 3];
    return {p[2], p[1], p[0]};
  }
};

// The pattern is R = x * 20 + 8, G = y * 24 and B = x * y * 4. G differs on every row, so a
// picture written upside down or cropped from the wrong rows does not read back equal.
Source MakeSource(int width, int height) {
  Source s{width, height, Bytes(width * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.Set(x, y, {uint8_t(x * 20 + 8), uint8_t(y * 24), uint8_t(x * y * 4)});
  return s;
}

// The device's key as the screen holds it: R << 24 | G << 16 | B << 8.
constexpr uint32_t StoredKey(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8;
}

// The key colour is planted at (1, 1), with black and two near misses beside it. The reads use
// kNoColourKey, so the test sees exactly what the writer stored.
TEST(SaveImageFile, WritesPngAndBmpThatReadBackWithKeysReplaced) {
  struct Case {
    const char* what;
    uint32_t key;
    Rgb keyColour;  // the pixel colour planted as the key
  } cases[] = {
      {"default key", StoredKey(248, 0, 128), {248, 0, 128}},
      {"no key", 0, {0, 0, 0}},
      {"key with no red", StoredKey(0, 252, 0), {0, 252, 0}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Source src = MakeSource(5, 4);
    src.Set(1, 1, c.keyColour);
    src.Set(2, 1, {0, 0, 0});                                          // black
    src.Set(3, 1, {uint8_t(c.keyColour[0] ^ 8), c.keyColour[1], c.keyColour[2]});  // red differs
    src.Set(4, 1, {c.keyColour[0], c.keyColour[1], uint8_t(c.keyColour[2] ^ 8)});  // blue differs
    const bool keyed = c.key != 0;
    for (const char* name : {"out.png", "out.bmp"}) {
      const bool png = name[4] == 'p';
      ASSERT_EQ(SaveImageFile((dir / name).c_str(), src.bgr.data(), 5, 4, 5, 4, c.key), 1) << c.what;
      RgbaImage image;
      ASSERT_EQ((png ? LoadPngImage : LoadBmpImage)(image, (dir / name).c_str(), kNoColourKey), 1);
      ASSERT_EQ(image.width, 5);
      ASSERT_EQ(image.height, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          const Rgb p = src.Get(x, y);
          Rgba want{p[0], p[1], p[2], 255};
          // The writers replace only exact matches: PNG writes a fully transparent (0, 0, 255, 0)
          // and BMP writes (255, 0, 128). With a key of 0 nothing is replaced, so black stays
          // black.
          if (keyed && p == c.keyColour) want = png ? Rgba{0, 0, 255, 0} : Rgba{255, 0, 128, 255};
          EXPECT_EQ(PixelOf(image, x, y), want) << c.what << " " << name << " at " << x << "," << y;
        }
    }
  }
}

TEST(SaveImageFile, CropsTheSourceAndChoosesTheFormatByName) {
  TempDir dir;
  const Source src = MakeSource(7, 6);
  // PNG keeps the bottom rows of the source, BMP the top rows; both the left columns.
  for (const char* name : {"crop.png", "crop.bmp"}) {
    const bool png = name[5] == 'p';
    // A 3 x 2 picture is taken from a 7 x 6 source.
    ASSERT_EQ(SaveImageFile((dir / name).c_str(), src.bgr.data(), 3, 2, 7, 6, 0), 1);
    RgbaImage image;
    ASSERT_EQ((png ? LoadPngImage : LoadBmpImage)(image, (dir / name).c_str(), kNoColourKey), 1);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const Rgb p = src.Get(x, png ? y + 4 : y);
        EXPECT_EQ(PixelOf(image, x, y), (Rgba{p[0], p[1], p[2], 255})) << name << x << y;
      }
  }
  const Bytes bmp = ReadBytes(dir / "crop.bmp");
  // Each row is 3 * 3 = 9 bytes, padded to 12, so the file is 54 + 24 = 78 bytes, and byte 2 is
  // the low byte of the file size.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);
  EXPECT_EQ(bmp[2], 54 + 24);
  EXPECT_EQ(bmp[38], 0x10);  // 10000 pixels per metre
  EXPECT_EQ(bmp[39], 0x27);

  // The format follows the final extension only, in any case. "a.png.bak", a bare "png" and ".png"
  // with nothing before the dot all give BMP.
  struct Name {
    const char* name;
    bool png;
  } names[] = {{"shot.PNG", true}, {"b.png", true}, {"a.pNg", true},
               {"a.png.bak", false}, {"png", false}, {".png", false}, {"shot", false}};
  InDirectory here(dir.path());
  for (const Name& n : names) {
    ASSERT_EQ(SaveImageFile(n.name, src.bgr.data(), 2, 2, 7, 6, 0), 1) << n.name;
    const Bytes written = ReadBytes(n.name);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0] == 0x89 && written[1] == 'P', n.png) << n.name;
    EXPECT_EQ(written[0] == 'B' && written[1] == 'M', !n.png) << n.name;
  }
}

// A picture larger than its source, a zero or negative size, and a directory that does not exist
// must each return 0.
TEST(SaveImageFile, RefusesPicturesOutsideTheSourceAndUnwritableFiles) {
  TempDir dir;
  const Source src = MakeSource(4, 4);
  struct Case {
    const char* name;
    int w, h, sw, sh;
  } cases[] = {
      {"wide.png", 5, 4, 4, 4}, {"tall.bmp", 4, 5, 4, 4}, {"empty.png", 0, 4, 4, 4},
      {"empty.bmp", 4, 0, 4, 4}, {"negative.bmp", -1, 4, 4, 4},
      {"missing/dir.png", 4, 4, 4, 4}, {"missing/dir.bmp", 4, 4, 4, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SaveImageFile((dir / c.name).c_str(), src.bgr.data(), c.w, c.h, c.sw, c.sh, 0), 0) << c.name;
}

// Saves under a 200-byte file size limit, as a full card would stop it; for a child process.
int SaveWhenTheCardIsFull(const std::string& path, const Source& src) {
  // SIGXFSZ is ignored, so a write past the 200-byte file limit fails with an error and does not
  // kill the process; a 64 x 64 picture cannot fit in 200 bytes.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit = {200, 200};
  setrlimit(RLIMIT_FSIZE, &limit);
  return SaveImageFile(path.c_str(), src.bgr.data(), src.width, src.height, src.width, src.height, 0);
}

TEST(SaveImageFile, ReportsAFileThatCouldNotBeWrittenWhole) {
  TempDir dir;
  const Source src = MakeSource(64, 64);
  for (const char* name : {"full.png", "full.bmp"}) {
    const std::string path = dir / name;
    // EXPECT_EXIT runs the save in a child, so the file size limit never reaches the test process.
    // The child exits with 0 only if the save returned 0.
    EXPECT_EXIT(std::_Exit(SaveWhenTheCardIsFull(path, src) == 0 ? 0 : 1), testing::ExitedWithCode(0), "")
        << name;
  }
}

// On a full, read-only or size-limited card a failed save keeps the old picture whole and
// leaves no temporary file; on a healthy card the same save replaces it.
TEST(SaveImageFile, FailedSavesKeepTheOldPicture) {
  const Source src = MakeSource(64, 64);
  for (CardFault fault : {CardFault::kFull, CardFault::kReadOnly, CardFault::kSizeLimit}) {
    for (const char* name : {"shot.png", "shot.bmp"}) {
      SCOPED_TRACE(std::string(name) + " on a " + CardFaultName(fault));
      // Inside RunOnCard the old three-byte file is written before the card is broken; the save
      // must then fail, leave that file unchanged, and leave no name.saving file.
      const CardResult run = RunOnCard(fault, [&](const std::function<void()>& breakCard) {
        const Bytes old = {'o', 'l', 'd'};
        WriteBytes(name, old);
        breakCard();
        CardExpect(SaveImageFile(name, src.bgr.data(), 64, 64, 64, 64, 0) == 0, "save reported success");
        CardExpect(ReadBytes(name) == old, "old picture changed");
        CardExpect(!fs::exists(std::string(name) + ".saving"), "temporary file left behind");
      });
      if (run.skipped) GTEST_SKIP() << run.out;
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.problems, "") << run.out;
    }
  }
  TempDir dir;
  for (const char* name : {"shot.png", "shot.bmp"}) {
    WriteBytes(dir / name, {'o', 'l', 'd'});
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveImageFile((dir / name).c_str(), src.bgr.data(), 64, 64, 64, 64, 0), 1);
    testing::internal::GetCapturedStdout();
    // Larger than the size limit: that case above is no vacuous pass.
    EXPECT_GT(ReadBytes(dir / name).size(), static_cast<size_t>(kCardSizeLimit)) << name;
  }
}

TEST(WriteBmp24, ReportsAFailedWrite) {
  const Source src = MakeSource(8, 8);
  // Writing to an unbuffered 100-byte memory stream fails on the first write past its end; an 8 x
  // 8 24-bit BMP needs 54 + 8 * 24 = 246 bytes.
  char room[100];
  FILE* file = fmemopen(room, sizeof room, "wb");
  ASSERT_NE(file, nullptr);
  setvbuf(file, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteBmp24(file, src.bgr.data(), 8, 8, 24, 0), 0);
  std::fclose(file);
}

// An exact name opens without printing anything. A last component in another case is found and
// opened with a "luckily" line, and this also works inside a hidden directory. A directory named
// in the wrong case is not searched, so data/pic.png fails while Data/Pic.PNG works. A name found
// nowhere ends with "bailing out".
TEST(FopenCase, FindsTheLastComponentInAnyCase) {
  TempDir dir;
  fs::create_directories(dir / "Data");
  fs::create_directories(dir / "gfx");
  fs::create_directories(dir / ".hidden");
  WriteBytes(dir / "Data/PIC.png", {1});
  WriteBytes(dir / "gfx/hero.png", {3});
  WriteBytes(dir / "HERO.PNG", {4});
  WriteBytes(dir / ".hidden/pic.png", {5});
  struct Case {
    const char* name;
    const char* mode;
    int content;           // first byte read back, 0 when nothing opens
    const char* message;   // a line the search must print, or "" for none at all
  } cases[] = {
      {"HERO.PNG", "rb", 4, ""},
      {"hero.png", "rb", 4, "can open(\"HERO.PNG\", \"rb\") luckily\n"},
      {"./hero.png", "rb", 4, "can open(\"HERO.PNG\", \"rb\") luckily\n"},
      {"Data/Pic.PNG", "rb", 1, "can open(\"Data/PIC.png\", \"rb\") luckily\n"},
      {"data/pic.png", "rb", 0,
       "cannot read directory data - watch case sensitivity for directory names!\n"},
      {"./gfx/Hero.png", "rb", 3, "can open(\"./gfx/hero.png\", \"rb\") luckily\n"},
      {".hidden/PIC.PNG", "rb", 5, "can open(\".hidden/pic.png\", \"rb\") luckily\n"},
      {"nothing.png", "rb", 0, "fopen_case - bailing out\n"},
  };
  InDirectory here(dir.path());
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    FILE* file = fopen_case(c.name, c.mode);
    const std::string out = testing::internal::GetCapturedStdout();
    if (*c.message == '\0') EXPECT_EQ(out, "") << c.name;
    else EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    if (c.content == 0) {
      EXPECT_EQ(file, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(std::fgetc(file), c.content) << c.name;
    std::fclose(file);
  }

  // From 1,024 bytes on, past any path the lookup handles: nothing is searched and nothing opens,
  // and the trace is still that of a failed open whose search found nothing.
  for (const std::string& tooLong : {std::string(1024, 'x'), "gfx/" + std::string(1100, 'x')}) {
    // Only the name with a directory part is expected to print the extra relative-pathname line.
    const bool slash = tooLong[0] == 'g';
    testing::internal::CaptureStdout();
    EXPECT_EQ(fopen_case(tooLong.c_str(), "rb"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "fopen(\"" + tooLong + "\", \"rb\") failed. Mode is rb\n" +
                  (slash ? "internal error: relative pathname and non-matching case sensitivity\n" : "") +
                  "fopen_case - bailing out\n");
  }

  // Writing a new file falls back to a plain open; an existing one keeps its letter case.
  testing::internal::CaptureStdout();
  // In write mode a file that does not exist is opened plainly under the name given.
  FILE* created = fopen_case("gfx/New.dat", "wb");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ok, write mode - simply fopen now (1)\n"),
            std::string::npos);
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  EXPECT_TRUE(fs::exists("gfx/New.dat"));
  // An existing file is matched in any case and rewritten under its own name, and no file with the
  // asked-for case appears.
  FILE* rewritten = fopen_case("gfx/HERO.png", "wb");
  ASSERT_NE(rewritten, nullptr);
  std::fputc(9, rewritten);
  std::fclose(rewritten);
  EXPECT_EQ(ReadBytes("gfx/hero.png"), Bytes{9});
  EXPECT_FALSE(fs::exists("gfx/HERO.png"));
}

}  // namespace

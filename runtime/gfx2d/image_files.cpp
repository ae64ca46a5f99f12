// Picture files: BMP reading and writing, the PNG layer over libpng, and image saving.
#include "runtime/gfx2d/image_files.h"

#include <png.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"

// ---------------------------------------------------------------------------------------------
// RgbaImage

bool RgbaImage::Resize(int w, int h) {
  if (w < 0 || h < 0 || static_cast<int64_t>(w) * h > INT_MAX / 4) {
    Free();
    return false;
  }
  const int bytes = w * h * 4;
  if (capacity < bytes) {
    std::free(data);
    data = static_cast<uint8_t*>(std::malloc(bytes));
    if (data == nullptr) {
      Free();
      return false;
    }
    capacity = bytes;
  }
  width = w;
  height = h;
  if (bytes > 0) std::memset(data, 0, bytes);
  return true;
}

void RgbaImage::Free() {
  std::free(data);
  data = nullptr;
  width = height = capacity = 0;
}

namespace {

inline int32_t ColourOf(uint8_t r, uint8_t g, uint8_t b) { return r | g << 8 | b << 16; }

inline void PutPixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Opaque pixel, or fully transparent black when it has the key colour.
inline void PutKeyedPixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, int32_t key) {
  if (key != kNoColourKey && ColourOf(r, g, b) == key)
    PutPixel(out, 0, 0, 0, 0);
  else
    PutPixel(out, r, g, b, 255);
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

// ---------------------------------------------------------------------------------------------
// BMP reading

constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpNoCompression = 0;
constexpr int kPaletteEntries = 256;

struct BmpLayout {
  int width = 0;
  int height = 0;  // absolute value
  bool topDown = false;
  int bytesPerPixel = 0;
  size_t rowSize = 0;
  uint8_t palette[kPaletteEntries][3] = {};  // B, G, R; entries the file lacks stay black
};

// Bytes from the current position to the end of the file, or -1.
int64_t BytesLeft(FILE* file) {
  struct stat st;
  const long position = std::ftell(file);
  if (position < 0 || fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) - position;
}

// Reads `count` palette bytes of `entrySize`-byte entries B, G, R[, reserved]. Only the first
// 256 entries are kept; the rest is skipped so that the pixels follow where the palette ends.
bool ReadPalette(FILE* file, uint64_t count, int entrySize, BmpLayout& bmp) {
  uint8_t kept[kPaletteEntries * 4];
  const uint64_t room = static_cast<uint64_t>(kPaletteEntries) * entrySize;
  const uint64_t keep = count < room ? count : room;
  if (std::fread(kept, 1, keep, file) != keep) return false;
  for (uint64_t i = 0; i < keep / entrySize; ++i) std::memcpy(bmp.palette[i], kept + i * entrySize, 3);
  const uint64_t skip = count - keep;
  if (skip > 0 && (skip > static_cast<uint64_t>(LONG_MAX) ||
                   std::fseek(file, static_cast<long>(skip), SEEK_CUR) != 0))
    return false;
  return true;
}

bool ReadBmpHeaders(FILE* file, BmpLayout& bmp) {
  uint8_t head[kBmpFileHeaderSize + 4];
  if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
  if (head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t dataOffset = U32(head + 10);
  const uint32_t headerSize = U32(head + 14);

  int64_t width, height;
  int bitsPerPixel;
  if (headerSize == kBmpCoreHeaderSize) {
    uint8_t core[8];
    if (std::fread(core, 1, sizeof core, file) != sizeof core) return false;
    width = U16(core);
    height = U16(core + 2);
    bitsPerPixel = U16(core + 6);
  } else if (headerSize == kBmpInfoHeaderSize) {
    uint8_t info[36];
    if (std::fread(info, 1, sizeof info, file) != sizeof info) return false;
    width = static_cast<int32_t>(U32(info));
    height = static_cast<int32_t>(U32(info + 4));
    bitsPerPixel = U16(info + 10);
    // Run-length and bit-field pixels read as raw ones would be garbage reported as a
    // picture: refused, so that the PNG reader gets its turn and the load fails cleanly.
    if (U32(info + 12) != kBmpNoCompression) return false;
  } else {
    return false;
  }
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;

  if (static_cast<int64_t>(dataOffset) - static_cast<int64_t>(kBmpFileHeaderSize) >
      kBmpInfoHeaderSize) {
    const bool core = headerSize == kBmpCoreHeaderSize;
    const uint64_t bytes = core ? (uint64_t{1} << bitsPerPixel) * 3
                                : dataOffset - kBmpFileHeaderSize - kBmpInfoHeaderSize;
    if (!ReadPalette(file, bytes, core ? 3 : 4, bmp)) return false;
  }

  bmp.topDown = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height == 0 || width * height > INT_MAX / 4) return false;
  bmp.width = static_cast<int>(width);
  bmp.height = static_cast<int>(height);
  bmp.bytesPerPixel = bitsPerPixel / 8;
  bmp.rowSize = (static_cast<size_t>(bmp.width) * bmp.bytesPerPixel + 3) & ~size_t{3};
  return true;
}

template <int kBytesPerPixel>
void ConvertBmpRows(const BmpLayout& bmp, const uint8_t* rows, int32_t key, RgbaImage& image) {
  for (int y = 0; y < bmp.height; ++y) {
    const int fileRow = bmp.topDown ? y : bmp.height - 1 - y;
    const uint8_t* in = rows + static_cast<size_t>(fileRow) * bmp.rowSize;
    uint8_t* out = image.PixelAt(0, y);
    for (int x = 0; x < bmp.width; ++x, in += kBytesPerPixel, out += 4) {
      const uint8_t* bgr = in;
      if constexpr (kBytesPerPixel == 1) bgr = bmp.palette[*in];
      PutKeyedPixel(out, bgr[2], bgr[1], bgr[0], key);
    }
  }
}

int ReadBmp(FILE* file, RgbaImage& image, int32_t key) {
  BmpLayout bmp;
  if (!ReadBmpHeaders(file, bmp)) return 0;
  const uint64_t dataSize = static_cast<uint64_t>(bmp.rowSize) * bmp.height;
  const int64_t left = BytesLeft(file);
  if (left < 0 || dataSize > static_cast<uint64_t>(left)) return 0;  // would be a short read

  std::vector<uint8_t> rows(dataSize);
  if (std::fread(rows.data(), 1, dataSize, file) != dataSize) return 0;
  if (!image.Resize(bmp.width, bmp.height)) return 0;
  switch (bmp.bytesPerPixel) {
    case 1: ConvertBmpRows<1>(bmp, rows.data(), key, image); break;
    case 3: ConvertBmpRows<3>(bmp, rows.data(), key, image); break;
    default: ConvertBmpRows<4>(bmp, rows.data(), key, image); break;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The PNG layer

// libpng reports through these: errors return to the caller's setjmp point, and nothing is
// printed, so that a failed load shows only our own messages.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void PngReadData(png_structp png, png_bytep data, size_t length) {
  FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, file) != length) png_error(png, "short read");
}

void PngWriteData(png_structp png, png_bytep data, size_t length) {
  FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) png_error(png, "short write");
}

void PngFlush(png_structp) {}

// The one PNG read in progress.
png_structp gPngRead = nullptr;
png_infop gPngReadInfo = nullptr;
FILE* gPngReadFile = nullptr;

// Reads the header and sets the expansions to 8-bit channels; 0 on a libpng error.
int PngReadInfo() {
  if (setjmp(png_jmpbuf(gPngRead))) return 0;
  png_set_read_fn(gPngRead, gPngReadFile, PngReadData);
  png_read_info(gPngRead, gPngReadInfo);
  const int colourType = png_get_color_type(gPngRead, gPngReadInfo);
  const int bitDepth = png_get_bit_depth(gPngRead, gPngReadInfo);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(gPngRead);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(gPngRead);
  if (png_get_valid(gPngRead, gPngReadInfo, PNG_INFO_tRNS)) png_set_expand(gPngRead);
  if (bitDepth == 16) png_set_strip_16(gPngRead);
  if (bitDepth < 8) png_set_packing(gPngRead);
  png_read_update_info(gPngRead, gPngReadInfo);
  return 1;
}

}  // namespace

namespace {

// PngReadHeader on a file already open (owned by the read state from here on).
int PngReadHeaderOf(FILE* file, const char* name, int& width, int& height, int& rowBytes, int& channels) {
  PngReadEnd();
  gPngReadFile = file;
  if (gPngReadFile == nullptr) return 0;
  gPngRead = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (gPngRead == nullptr) return 0;
  // Only IHDR, PLTE, tRNS, IDAT and IEND matter here; skipping the rest also spares a
  // damaged file's absurd text or profile chunk from being allocated and cleared.
  png_set_keep_unknown_chunks(gPngRead, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  gPngReadInfo = png_create_info_struct(gPngRead);
  if (gPngReadInfo == nullptr || !PngReadInfo()) return 0;

  const int depth = png_get_bit_depth(gPngRead, gPngReadInfo);
  const int colourType = png_get_color_type(gPngRead, gPngReadInfo);
  const int found = png_get_channels(gPngRead, gPngReadInfo);
  if (found != 1 && found != 3 && found != 4) return 0;
  if (depth != 8) {
    std::printf("File %s has bit depth %d.\n", name, depth);
    std::puts("Only bit depth of 8 is supported.");
    return 0;
  }
  if (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_RGB &&
      colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
    std::printf("File %s has unsupported color type.\n", name);
    std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
    return 0;
  }
  const png_uint_32 w = png_get_image_width(gPngRead, gPngReadInfo);
  const png_uint_32 h = png_get_image_height(gPngRead, gPngReadInfo);
  const size_t bytes = png_get_rowbytes(gPngRead, gPngReadInfo);
  if (h == 0 || w > INT_MAX || h > INT_MAX || bytes > INT_MAX) return 0;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  rowBytes = static_cast<int>(bytes);
  channels = found;
  return 1;
}

}  // namespace

int PngReadHeader(const char* name, int& width, int& height, int& rowBytes, int& channels) {
  PngReadEnd();
  return PngReadHeaderOf(fopen_case(name, "rb"), name, width, height, rowBytes, channels);
}

int PngReadRows(uint8_t* buffer, uint8_t** rows) {
  if (gPngRead == nullptr) return 0;
  const size_t rowBytes = png_get_rowbytes(gPngRead, gPngReadInfo);
  const png_uint_32 height = png_get_image_height(gPngRead, gPngReadInfo);
  for (png_uint_32 i = 0; i < height; ++i) rows[i] = buffer + i * rowBytes;
  if (setjmp(png_jmpbuf(gPngRead))) return 0;
  png_read_image(gPngRead, rows);
  return 1;
}

void PngReadEnd() {
  if (gPngRead != nullptr)
    png_destroy_read_struct(&gPngRead, gPngReadInfo ? &gPngReadInfo : nullptr, nullptr);
  gPngRead = nullptr;
  gPngReadInfo = nullptr;
  if (gPngReadFile != nullptr) std::fclose(gPngReadFile);
  gPngReadFile = nullptr;
}

namespace {

// LoadPngImage on a file already open (closed here).
int LoadPngFrom(FILE* file, RgbaImage& image, const char* name, int32_t key) {
  int width = 0, height = 0, rowBytes = 0, channels = 0;
  // malloc leaves the rows untouched until decoded: a lying header costs no memory traffic.
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(nullptr, &std::free);
  std::vector<uint8_t*> rows;
  // A picture past the image's int-sized storage is refused before anything is allocated.
  bool ok = PngReadHeaderOf(file, name, width, height, rowBytes, channels) &&
            static_cast<int64_t>(width) * height <= INT_MAX / 4;
  if (ok) {
    buffer.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rowBytes) * height)));
    rows.resize(height);
    ok = buffer != nullptr && PngReadRows(buffer.get(), rows.data()) &&
         image.Resize(width, height);
  }
  if (!ok) {
    PngReadEnd();
    image.Free();
    return 0;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rows[y];
    uint8_t* out = image.PixelAt(0, y);
    if (channels == 4) {
      std::memcpy(out, in, static_cast<size_t>(width) * 4);
    } else if (channels == 3) {
      for (int x = 0; x < width; ++x, in += 3, out += 4) PutKeyedPixel(out, in[0], in[1], in[2], key);
    } else {
      for (int x = 0; x < width; ++x, ++in, out += 4) PutPixel(out, *in, *in, *in, 255);
    }
  }
  PngReadEnd();
  return 1;
}

}  // namespace

int LoadPngImage(RgbaImage& image, const char* name, int32_t key) {
  PngReadEnd();
  return LoadPngFrom(fopen_case(name, "rb"), image, name, key);
}

namespace {

// libpng part of the PNG writer; 0 on a libpng error. Rows arrive as B, G, R, A.
int PngWriteRows(png_structp png, png_infop info, FILE* file, uint8_t** rows, int width,
                 int height) {
  // A suggested palette: a 3-3-2 colour cube.
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = static_cast<png_byte>((i >> 5) * 255 / 7);
    palette[i].green = static_cast<png_byte>(((i >> 2) & 7) * 255 / 7);
    palette[i].blue = static_cast<png_byte>((i & 3) * 255 / 3);
  }
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_write_fn(png, file, PngWriteData, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_set_packing(png);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return 1;
}

}  // namespace

int PngWrite(const char* name, const uint8_t* pixels, int width, int height) {
  // The old file is replaced only once the new one is whole: a full card keeps it.
  SafeSave save(name);
  FILE* file = save.file();
  if (file == nullptr) return 0;
  int ok = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info != nullptr && width > 0 && height > 0) {
    std::vector<uint8_t*> rows(height);
    const size_t stride = static_cast<size_t>(width) * 4;
    // libpng copies each row before it swaps the channels, so the pixels stay untouched.
    for (int i = 0; i < height; ++i) rows[i] = const_cast<uint8_t*>(pixels) + i * stride;
    ok = PngWriteRows(png, info, file, rows.data(), width, height);
  }
  if (png != nullptr) png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok && save.Commit() ? 1 : 0;
}

int LoadBmpImage(RgbaImage& image, const char* name, int32_t key) {
  NoCaseSearch found;
  if (name != nullptr) {
    SearchNoCase(name, found);
    PrintNoCaseSearch(found);
  }
  const int ok = found.file != nullptr && ReadBmp(found.file, image, key);
  if (!ok) image.Free();
  return ok;
}

namespace {

// The path fopen_case opens for a match: the entry alone when found in the current directory.
const char* FopenCasePath(const NoCaseSearch& search) {
  const bool here = search.result == NoCaseSearch::Result::Matched && std::strcmp(search.directory, ".") == 0;
  return here ? search.entry : search.path;
}

// fopen_case's trace lines for the search of `name` opened with `mode`.
void PrintFopenCaseSearch(const NoCaseSearch& search, const char* name, const char* mode) {
  using Result = NoCaseSearch::Result;
  if (search.result == Result::Exact) return;
  // The record keeps no name longer than the lookup handles: the failed open names the one asked for.
  std::printf("fopen(\"%s\", \"rb\") failed. Mode is %s\n", name, mode);
  if (search.result == Result::TooLong) {
    // Nothing was searched, so no entry can match.
    if (std::strchr(name, '/') != nullptr) std::puts("internal error: relative pathname and non-matching case sensitivity");
    std::puts("fopen_case - bailing out");
    return;
  }
  if (search.hasDirectory) std::puts("internal error: relative pathname and non-matching case sensitivity");
  if (search.result == Result::Matched) {
    std::printf("can open(\"%s\", \"%s\") luckily\n", FopenCasePath(search), mode);
    return;
  }
  if (search.result == Result::NoDirectory)
    std::printf("cannot read directory %s - watch case sensitivity for directory names!\n", search.directory);
  std::puts("fopen_case - bailing out");
}

}  // namespace

FILE* fopen_case(const char* name, const char* mode) {
  NoCaseSearch search;
  SearchNoCase(name, search);
  PrintFopenCaseSearch(search, name, mode);
  const bool writes = std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr;
  if (!writes) {
    // The file the search opened through the read door.
    return search.Take();
  }
  // A writer opens what the search found, in its stored letter case, else the name as given.
  search.Close();
  if (search.Found()) return std::fopen(FopenCasePath(search), mode);
  FILE* file = std::fopen(name, mode);
  std::printf("ok, write mode - simply fopen now (%d)\n", file != nullptr ? 1 : 0);
  return file;
}

int ReadPicture(RgbaImage& image, PictureSource source, int32_t key) {
  NoCaseSearch local;
  NoCaseSearch& found = source.found != nullptr ? *source.found : local;
  if (source.found == nullptr) {
    if (source.name == nullptr) {
      image.Free();
      return 0;
    }
    SearchNoCase(source.name, found);
  }
  // The BMP reader's search, then the PNG reader's through fopen_case, on the one file.
  PrintNoCaseSearch(found);
  if (found.file != nullptr && ReadBmp(found.file, image, key)) {
    found.Close();
    return 1;
  }
  image.Free();
  PrintFopenCaseSearch(found, source.name, "rb");
  FILE* file = found.Take();
  if (file != nullptr) std::rewind(file);
  PngReadEnd();
  return LoadPngFrom(file, image, found.wanted, key);
}

namespace {

constexpr uint32_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
constexpr uint32_t kBmpResolution = 10000;
constexpr uint8_t kBmpKeyPixel[3] = {128, 0, 255};  // B, G, R

bool IsPngName(const char* name) {
  const size_t length = std::strlen(name);
  return length > 4 && strcasecmp(name + length - 4, ".png") == 0;
}

}  // namespace

int WriteBmp24(FILE* file, const uint8_t* pixels, int width, int height, size_t rowStride,
               uint32_t keyAsStored) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t rowSize = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  if (rowSize * height > UINT32_MAX - kBmpHeadersSize) return 0;

  uint8_t head[kBmpHeadersSize] = {'B', 'M'};
  PutU32(head + 2, static_cast<uint32_t>(kBmpHeadersSize + rowSize * height));
  PutU32(head + 10, kBmpHeadersSize);
  uint8_t* info = head + kBmpFileHeaderSize;
  PutU32(info, kBmpInfoHeaderSize);
  PutU32(info + 4, width);
  PutU32(info + 8, height);
  PutU16(info + 12, 1);
  PutU16(info + 14, 24);
  PutU32(info + 24, kBmpResolution);
  PutU32(info + 28, kBmpResolution);
  if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return 0;

  const uint8_t key[3] = {static_cast<uint8_t>(keyAsStored >> 8),
                          static_cast<uint8_t>(keyAsStored >> 16),
                          static_cast<uint8_t>(keyAsStored >> 24)};
  std::vector<uint8_t> row(rowSize, 0);
  for (int k = 0; k < height; ++k) {
    const uint8_t* in = pixels + static_cast<size_t>(height - 1 - k) * rowStride;
    std::memcpy(row.data(), in, static_cast<size_t>(width) * 3);
    if (keyAsStored != 0) {
      for (uint8_t* px = row.data(); px < row.data() + static_cast<size_t>(width) * 3; px += 3)
        if (std::memcmp(px, key, 3) == 0) std::memcpy(px, kBmpKeyPixel, 3);
    }
    if (std::fwrite(row.data(), 1, rowSize, file) != rowSize) return 0;
  }
  return std::fflush(file) == 0;
}

int SaveImageFile(const char* name, const uint8_t* pixels, int width, int height,
                  int sourceWidth, int sourceHeight, uint32_t keyAsStored) {
  // The picture must lie inside the source buffer.
  if (name == nullptr || pixels == nullptr || width <= 0 || height <= 0 || width > sourceWidth ||
      height > sourceHeight || static_cast<int64_t>(width) * height > INT_MAX / 4)
    return 0;
  const size_t sourceStride = static_cast<size_t>(sourceWidth) * 3;

  if (IsPngName(name)) {
    const uint8_t keyB = static_cast<uint8_t>(keyAsStored >> 8);
    const uint8_t keyG = static_cast<uint8_t>(keyAsStored >> 16);
    const uint8_t keyR = static_cast<uint8_t>(keyAsStored >> 24);
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    // The picture is the bottom rows of the source.
    for (int i = 0; i < height; ++i) {
      const uint8_t* in = pixels + static_cast<size_t>(sourceHeight - 1 - i) * sourceStride;
      uint8_t* out = bgra.data() + static_cast<size_t>(height - 1 - i) * width * 4;
      for (int x = 0; x < width; ++x, in += 3, out += 4) {
        const bool keyed = keyAsStored != 0 && in[0] == keyB && in[1] == keyG && in[2] == keyR;
        if (keyed) {
          out[0] = 255;  // stored as R 0, G 0, B 255, A 0
          out[1] = out[2] = out[3] = 0;
        } else {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          out[3] = 255;
        }
      }
    }
    return PngWrite(name, bgra.data(), width, height) != 0 ? 1 : 0;
  }

  SafeSave save(name);
  if (save.file() == nullptr) return 0;
  // The picture is the top rows of the source.
  return WriteBmp24(save.file(), pixels, width, height, sourceStride, keyAsStored) && save.Commit() ? 1 : 0;
}

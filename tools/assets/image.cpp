// RGBA pictures and their PNG/BMP files for the asset tools.
#include "tools/assets/image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace assets {

// Only the low 24 bits are used, red in bits 16-23, green in 8-15 and blue in 0-7; the casts drop
// anything higher. 0x336699 gives r 0x33, g 0x66, b 0x99, a 255.
Rgba Opaque(uint32_t rrggbb) {
  return Rgba{static_cast<uint8_t>(rrggbb >> 16), static_cast<uint8_t>(rrggbb >> 8),
              static_cast<uint8_t>(rrggbb), 255};
}

// Exactly six hex digits of either case are accepted, with no leading '#'; digits build up from
// the left, so "ff8000" becomes 0xFF8000.
bool ParseHexColour(const std::string& text, Rgba* out) {
  if (text.size() != 6) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *out = Opaque(v);
  return true;
}

// The pixel count is taken in size_t from w before multiplying, and every pixel starts as fill.
Image::Image(int w, int h, Rgba fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

// An opaque source, or a fully transparent destination, is copied as it is. Otherwise each colour
// channel is a rounded weighted mean, and the new alpha is the larger of the two rather than a
// composite. For example, red 200 at alpha 128 over red 0 gives (200*128 + 127) / 255 = 100.
void Image::Blend(int x, int y, Rgba c) {
  if (!Inside(x, y) || c.a == 0) return;
  Rgba& d = At(x, y);
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  auto mix = [&](uint8_t s, uint8_t t) {
    return static_cast<uint8_t>((s * c.a + t * (255 - c.a) + 127) / 255);
  };
  d = Rgba{mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), static_cast<uint8_t>(std::max<int>(d.a, c.a))};
}

// Goes through Blend, so the rectangle is clipped to the image and a translucent colour blends; a
// w or h of 0 or less draws nothing.
void Image::FillRect(int x, int y, int w, int h, Rgba c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Blend(i, j, c);
}

// Source pixels outside src, and fully transparent ones, are skipped; clipping at the destination
// comes from Blend. With scale 2, source column 1 fills destination columns dx+2 and dx+3.
void Image::Draw(const Image& src, int sx, int sy, int w, int h, int dx, int dy, int scale) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      if (!src.Inside(sx + i, sy + j)) continue;
      Rgba c = src.At(sx + i, sy + j);
      if (c.a == 0) continue;
      for (int v = 0; v < scale; ++v)
        for (int u = 0; u < scale; ++u) Blend(dx + i * scale + u, dy + j * scale + v, c);
    }
}

// The target starts fully transparent, so Blend copies each pixel exactly, alpha included; any
// part of the rectangle outside this image stays clear.
Image Image::Crop(int x, int y, int w, int h) const {
  Image out(w, h);
  out.Draw(*this, x, y, w, h, 0, 0);
  return out;
}

// Missing parent directories are created first; the result of fclose is also checked, since
// buffered bytes can fail to reach the file only at close.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  if (!MakeParentDirs(path, error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) *error = "short write to " + path;
  return ok;
}

// Only a failed open gives false; the file is read in 64 KiB chunks until fread returns 0.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

// The search for '/' starts at index 1, so the leading slash of an absolute path never asks for an
// empty directory name. Each prefix up to a slash is created, but not the last component.
// "out/gfx/a.png" creates "out", then "out/gfx"; an existing directory (EEXIST) is not an error,
// so the tool can run again.
bool MakeParentDirs(const std::string& path, std::string* error) {
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1)) {
    std::string dir = path.substr(0, p);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create " + dir + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

namespace {

// A libpng write callback that appends to the vector given as the io pointer, so the whole file is
// built in memory and then saved by one WriteFile call.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing is buffered outside the vector, so a flush has nothing to do.
void PngFlushNothing(png_structp) {}

}  // namespace

// The pixels are first packed into rows of 3 or 4 bytes. For RGB, transparent pixels take the key;
// for RGBA, alpha is forced to 0 or 255, so any partly transparent pixel is written fully opaque.
bool WritePng(const std::string& path, const Image& image, PngType type, Rgba key, std::string* error) {
  const int channels = type == PngType::kRgb ? 3 : 4;
  std::vector<uint8_t> rows(static_cast<size_t>(image.width) * image.height * channels);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      Rgba c = image.At(x, y);
      if (type == PngType::kRgb && c.a == 0) c = key;
      uint8_t* p = &rows[(static_cast<size_t>(y) * image.width + x) * channels];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      if (channels == 4) p[3] = c.a == 0 ? 0 : 255;
    }
  std::vector<uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    *error = "libpng set-up failed";
    return false;
  }
  // Declared before setjmp, so the objects already exist when libpng jumps back on an error.
  std::vector<png_bytep> pointers(static_cast<size_t>(image.height));
  // libpng reports errors with a longjmp to this point; the structs are freed and the call fails
  // without writing any file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "libpng failed writing " + path;
    return false;
  }
  png_set_write_fn(png, &bytes, PngWriteToVector, PngFlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               type == PngType::kRgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 9 is the strongest zlib compression level.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    pointers[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * image.width * channels];
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return WriteFile(path, bytes, error);
}

namespace {

struct PngReader {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

// Reading past the end calls png_error, which jumps back to ReadPng's setjmp and ends in "libpng
// failed reading".
void PngReadFromVector(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->pos + length > r->bytes->size()) png_error(png, "truncated file");
  std::memcpy(data, r->bytes->data() + r->pos, length);
  r->pos += length;
}

}  // namespace

// The 8-byte signature is checked before libpng is set up. colour_type is taken before any
// transform, so it reports the file's own type and not the expanded RGBA.
bool ReadPng(const std::string& path, Image* image, int* colour_type, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    *error = path + " is not a PNG file";
    return false;
  }
  PngReader reader{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "libpng set-up failed";
    return false;
  }
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "libpng failed reading " + path;
    return false;
  }
  png_set_read_fn(png, &reader, PngReadFromVector);
  png_read_info(png, info);
  *colour_type = png_get_color_type(png, info);
  // These transforms expand palette and low-bit-depth data, cut 16-bit samples to 8, turn grey
  // into RGB and add an opaque alpha where none exists, so every row is 4 bytes per pixel.
  // png_read_update_info must come after them for the width and rows to reflect the change.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int w = static_cast<int>(png_get_image_width(png, info));
  const int h = static_cast<int>(png_get_image_height(png, info));
  rows.resize(static_cast<size_t>(w) * h * 4);
  pointers.resize(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) pointers[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * w * 4];
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *image = Image(w, h);
  for (size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = Rgba{rows[i * 4], rows[i * 4 + 1], rows[i * 4 + 2], rows[i * 4 + 3]};
  return true;
}

namespace {

// Little-endian: low byte first.
void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Little-endian; the top byte is widened to uint32_t before the shift by 24 so that it never lands
// in an int's sign bit.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

}  // namespace

// Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16. The 14-byte
// file header plus the 40-byte info header put the pixels at offset 54; 2835 fills both resolution
// fields, in pixels per metre.
bool WriteBmp24(const std::string& path, const Image& image, Rgba key, std::string* error) {
  const uint32_t row_size = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row_size * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> bytes;
  bytes.push_back('B');
  bytes.push_back('M');
  Put32(&bytes, 54 + data_size);
  Put32(&bytes, 0);
  Put32(&bytes, 54);
  Put32(&bytes, 40);
  Put32(&bytes, static_cast<uint32_t>(image.width));
  Put32(&bytes, static_cast<uint32_t>(image.height));
  Put16(&bytes, 1);
  Put16(&bytes, 24);
  Put32(&bytes, 0);
  Put32(&bytes, data_size);
  Put32(&bytes, 2835);
  Put32(&bytes, 2835);
  Put32(&bytes, 0);
  Put32(&bytes, 0);
  // Bottom-up: the last image row is written first, each pixel as blue, green, red.
  for (int y = image.height - 1; y >= 0; --y) {
    size_t start = bytes.size();
    for (int x = 0; x < image.width; ++x) {
      Rgba c = image.At(x, y);
      if (c.a == 0) c = key;
      bytes.push_back(c.b);
      bytes.push_back(c.g);
      bytes.push_back(c.r);
    }
    while (bytes.size() - start < row_size) bytes.push_back(0);
  }
  return WriteFile(path, bytes, error);
}

// Needs the 40-byte info header and a positive height, so top-down files with a negative height
// are refused; in 32-bit files the fourth byte is ignored.
bool ReadBmp(const std::string& path, Image* image, std::string* error) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, &b)) {
    *error = "cannot read " + path;
    return false;
  }
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Get32(b, 14) != 40) {
    *error = path + " is not a BMP file with an info header";
    return false;
  }
  const int w = static_cast<int>(Get32(b, 18));
  const int h = static_cast<int>(Get32(b, 22));
  const int bpp = b[28] | b[29] << 8;
  const uint32_t offset = Get32(b, 10);
  if (w <= 0 || h <= 0 || (bpp != 24 && bpp != 32)) {
    *error = path + ": unsupported BMP layout";
    return false;
  }
  const size_t bytes_pp = static_cast<size_t>(bpp / 8);
  // The stored row length is padded to 4 bytes: a 24-bit width of 5 takes 16 bytes.
  const size_t row_size = (w * bytes_pp + 3) & ~static_cast<size_t>(3);
  // The whole pixel area must lie inside the file before any row is read.
  if (offset + row_size * h > b.size()) {
    *error = path + ": truncated BMP";
    return false;
  }
  *image = Image(w, h);
  for (int y = 0; y < h; ++y) {
    // The file stores rows bottom-up, so image row y is file row h - 1 - y.
    const uint8_t* row = &b[offset + row_size * (h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + x * bytes_pp;
      image->At(x, y) = Rgba{p[2], p[1], p[0], 255};
    }
  }
  return true;
}

}  // namespace assets

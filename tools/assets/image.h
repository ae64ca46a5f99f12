// RGBA pictures in memory, with the PNG and BMP reading and writing the asset tools need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Rgba& o) const { return !(*this == o); }
};

inline constexpr Rgba kClear{0, 0, 0, 0};
Rgba Opaque(uint32_t rrggbb);
// Parses "RRGGBB"; false on anything else.
bool ParseHexColour(const std::string& text, Rgba* out);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;

  Image() = default;
  Image(int w, int h, Rgba fill = kClear);

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  // Writes c over (x, y) with its alpha (255 replaces, 0 leaves the pixel); outside is ignored.
  void Blend(int x, int y, Rgba c);
  void FillRect(int x, int y, int w, int h, Rgba c);
  // Draws src's w x h part at (sx, sy) to (dx, dy), each source pixel as a scale x scale block,
  // blending by alpha.
  void Draw(const Image& src, int sx, int sy, int w, int h, int dx, int dy, int scale = 1);
  void Draw(const Image& src, int dx, int dy, int scale = 1) {
    Draw(src, 0, 0, src.width, src.height, dx, dy, scale);
  }
  Image Crop(int x, int y, int w, int h) const;
};

// Colour types written: RGB (transparent pixels become `key`) or RGBA.
enum class PngType { kRgb, kRgba };
bool WritePng(const std::string& path, const Image& image, PngType type, Rgba key, std::string* error);
// Reads any 8-bit PNG into RGBA; colour_type receives the file's PNG colour type.
bool ReadPng(const std::string& path, Image* image, int* colour_type, std::string* error);

// 24-bit bottom-up BMP; transparent pixels are written as `key`.
bool WriteBmp24(const std::string& path, const Image& image, Rgba key, std::string* error);
// Reads 24- or 32-bit bottom-up BMP files (all that the tools write); pixels come back opaque.
bool ReadBmp(const std::string& path, Image* image, std::string* error);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);
// Creates the directories leading to path.
bool MakeParentDirs(const std::string& path, std::string* error);

}  // namespace assets

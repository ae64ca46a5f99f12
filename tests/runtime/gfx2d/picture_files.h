// Picture files made by the loading and text tests: BMP and PNG writers (and the temporary directory they go in).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/gfx2d/image_files.h"
#include "tests/support/temp_dir.h"

// Pixels are stored as 0xBBGGRR words in row-major order, so bits 16 to 23 are written first and
// come out as the B byte.
struct Picture {
  // Bit 24 marks a pixel as transparent: it becomes alpha 0 in four-channel bytes, and
  // three-channel bytes drop it.
  static constexpr uint32_t kClear = 0x01000000;

  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  // The size is widened before multiplying so that a large w times h cannot overflow int.
  Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  // Fills columns x0 to x0+w-1 and rows y0 to y0+h-1, so a w or h of zero or less writes nothing.
  void Fill(int x0, int y0, int w, int h, uint32_t colour) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) At(x, y) = colour;
  }

  // Bytes B, G, R (and A) per pixel, rows top-down, as the writers take them.
  std::vector<uint8_t> Bytes(int channels) const {
    std::vector<uint8_t> out;
    for (uint32_t c : pixels) {
      out.push_back(static_cast<uint8_t>(c >> 16));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c));
      if (channels == 4) out.push_back(c & kClear ? 0 : 255);
    }
    return out;
  }
};

inline bool WriteBmpFile(const std::string& path, const Picture& picture) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const std::vector<uint8_t> bgr = picture.Bytes(3);
  // The row stride is exactly width times 3, with no padding.
  const int ok = WriteBmp24(file, bgr.data(), picture.width, picture.height,
                            static_cast<size_t>(picture.width) * 3, 0);
  // fclose runs first, so the file is closed even when the write failed.
  return std::fclose(file) == 0 && ok == 1;
}

inline bool WritePngFile(const std::string& path, const Picture& picture) {
  const std::vector<uint8_t> bgra = picture.Bytes(4);
  return PngWrite(path.c_str(), bgra.data(), picture.width, picture.height) == 1;
}

inline bool WriteTextFile(const std::string& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // Only the close result is checked, and no newline is added.
  std::fputs(text, file);
  return std::fclose(file) == 0;
}

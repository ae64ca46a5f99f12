// RgbaImage: a picture of 8-bit R, G, B, A pixels, rows top-down, as image readers produce it.
#pragma once

#include <cstdint>

struct RgbaImage {
  int width = 0;
  int height = 0;
  uint8_t* data = nullptr;  // width * height * 4 bytes
  int capacity = 0;         // bytes allocated for data

  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() { Release(); }

  // Makes room for w x h pixels (reallocating only when the capacity is short) and
  // zero-fills them; false, with the image empty, for a negative or oversized request.
  bool Resize(int w, int h);
  // Frees the data; all four fields become 0.
  void Release();

  uint8_t* Pixel(int x, int y) { return data + (static_cast<long>(y) * width + x) * 4; }
};

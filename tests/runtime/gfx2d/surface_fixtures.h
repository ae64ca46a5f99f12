// Small pictures for the sprite surface and device tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/gfx2d/image_files.h"
#include "runtime/gfx2d/sprite_surface.h"

// An RGBA picture from rows of RGB565-like codes: 0 is transparent (alpha 0), any
// other value v an opaque pixel whose 8-bit channels pack back to v.
inline void MakeImage(RgbaImage& image, std::initializer_list<std::initializer_list<uint16_t>> rows) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows.begin()->size());
  image.Resize(w, h);
  int y = 0;
  for (const auto& row : rows) {
    int x = 0;
    for (uint16_t v : row) {
      uint8_t* p = image.PixelAt(x++, y);
      p[0] = static_cast<uint8_t>((v >> 11) << 3);
      p[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
      p[2] = static_cast<uint8_t>((v & 0x1F) << 3);
      p[3] = v == 0 ? 0 : 255;
    }
    ++y;
  }
}

// A w x h surface whose pixel (x, y) is 100 * (y + 1) + x + 1, with no transparent pixels.
inline void MakeNumbered(SpriteSurface& s, int w, int h) {
  RgbaImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint16_t v = static_cast<uint16_t>(100 * (y + 1) + x + 1);
      uint8_t* p = image.PixelAt(x, y);
      p[0] = static_cast<uint8_t>((v >> 11) << 3);
      p[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) << 2);
      p[2] = static_cast<uint8_t>((v & 0x1F) << 3);
      p[3] = 255;
    }
  s.CreateFromImage(image, 0x8000FF);
}

inline std::vector<uint16_t> Pixels(const SpriteSurface& s) {
  return std::vector<uint16_t>(s.pixels, s.pixels + s.width * s.height);
}

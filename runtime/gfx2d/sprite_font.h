// SpriteFont: a bitmap font, one sprite surface per character code.
#pragma once

#include <cstdint>

#include "runtime/gfx2d/sprite_surface.h"

struct RgbaImage;

// A font picture is 16 cells across: 16 rows of 256 glyphs when it is taller than
// wide, else 8 rows of 128 glyphs. Cell i lies at column i % 16, row i / 16.
struct SpriteFont {
  static constexpr int kColumns = 16;

  int16_t glyphWidth = 0;   // cell width and advance; 0 when empty
  int16_t glyphHeight = 0;
  SpriteSurface glyphs[256];  // glyph i draws character code i
  int glyphCount = 128;       // 128 or 256

  // Frees the first glyphCount glyphs and zeroes the cell size.
  void Clear();
  // Reads a BMP, else a PNG picture (pixels of colour `key`, 0xBBGGRR, transparent) and
  // cuts it into glyphs. 1 on success; 0 leaves the font empty.
  int Load(PictureSource source, int32_t key);
  // Cuts the picture into glyphs keyed on black: in a glyph with transparent pixels,
  // black is transparent too. 0, the font empty, when a cell would have no pixels.
  int BuildFromImage(const RgbaImage& image);
  // Blits glyph (code % glyphCount) of every byte at (x, y), advancing x by the width.
  void DrawText(const char* text, int x, int y) const;
};

// The built-in glyphs for codes 32..127: bit (row * 5 + column) of a 5 x 6 bitmap.
extern const uint32_t kBuiltinGlyphs[96];

// SpriteFont: a bitmap font, one sprite surface per character code.
#pragma once

#include <cstdint>

#include "runtime/gfx2d/sprite_surface.h"

struct SpriteFont {
  int16_t glyphWidth = 0;   // cell width and advance; 0 when empty
  int16_t glyphHeight = 0;
  SpriteSurface glyphs[256];  // glyph i draws character code i
  int glyphCount = 128;       // 128 or 256

  // Frees the first glyphCount glyphs and zeroes the cell size.
  void Clear();
};

// Bitmap fonts built from text glyph sources: 16 x 8 cells for the 128 ASCII codes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/assets/image.h"

namespace assets {

constexpr int kGlyphW = 5;
constexpr int kGlyphH = 7;

// A glyph is kGlyphW x kGlyphH ink flags, row after row.
using Glyph = std::array<bool, kGlyphW * kGlyphH>;

struct GlyphSet {
  std::array<Glyph, 128> glyphs{};
  std::array<bool, 128> defined{};
};

// Glyph file: "glyph C" (C one character, or "space"), then kGlyphH rows of '#' and '.'.
bool ParseGlyphs(const std::string& path, GlyphSet* set, std::string* error);

// A ".font" recipe: glyphs FILE, cell W H, scale 1|3, offset X Y, colour RRGGBB or
// gradient TOP BOTTOM, shadow RRGGBB or outline RRGGBB.
struct FontStyle {
  std::string glyph_file;
  int cell_w = 8, cell_h = 8;
  int scale = 1;
  int offset_x = 0, offset_y = 0;
  Rgba top, bottom;
  bool has_shadow = false, has_outline = false;
  Rgba edge;
};

bool ParseFontStyle(const std::string& path, FontStyle* style, std::string* error);
// The font picture: 16 cells across, 8 down; transparent where no ink is.
Image RenderFont(const GlyphSet& set, const FontStyle& style);
// Draws text with a rendered font picture (fixed advance of one cell).
void DrawText(Image* target, const Image& font, int x, int y, const std::string& text, int scale = 1);

// Renders the font of a ".font" recipe (path relative to the assets folder).
bool LoadFontImage(const std::string& assets_dir, const std::string& recipe, Image* out, std::string* error);

}  // namespace assets

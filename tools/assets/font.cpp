// Glyph sources, font styles and the rendering of font pictures.
#include "tools/assets/font.h"

#include <cstdlib>

#include "tools/assets/art.h"

namespace assets {

// Each block is "glyph X" or "glyph space" followed by kGlyphH rows; the index then jumps past
// those rows, so a row starting with '#' is read as ink and never as a comment.
bool ParseGlyphs(const std::string& path, GlyphSet* set, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    std::string where = path + ":" + std::to_string(i + 1) + ": ";
    if (line.rfind("glyph ", 0) != 0) {
      *error = where + "expected a glyph line";
      return false;
    }
    std::string name = line.substr(6);
    // Any name other than "space" that is longer than one character gives -1 and is rejected.
    int code = name == "space" ? ' ' : (name.size() == 1 ? static_cast<unsigned char>(name[0]) : -1);
    if (code < 0 || code > 127) {
      *error = where + "bad glyph name";
      return false;
    }
    if (set->defined[static_cast<size_t>(code)]) {
      *error = where + "glyph defined twice";
      return false;
    }
    Glyph g{};
    for (int r = 0; r < kGlyphH; ++r) {
      size_t ln = i + 1 + static_cast<size_t>(r);
      if (ln >= lines.size() || lines[ln].size() != kGlyphW) {
        *error = path + ":" + std::to_string(ln + 1) + ": glyph rows are " + std::to_string(kGlyphW) + " wide";
        return false;
      }
      for (int c = 0; c < kGlyphW; ++c) {
        char ch = lines[ln][static_cast<size_t>(c)];
        if (ch != '#' && ch != '.') {
          *error = path + ":" + std::to_string(ln + 1) + ": glyph rows hold '#' and '.'";
          return false;
        }
        g[static_cast<size_t>(r * kGlyphW + c)] = ch == '#';
      }
    }
    set->glyphs[static_cast<size_t>(code)] = g;
    set->defined[static_cast<size_t>(code)] = true;
    i += kGlyphH;
  }
  return true;
}

// Later lines overwrite earlier ones. Both a glyph file and a colour or gradient are required,
// while cell, offset and scale keep FontStyle's defaults when absent.
bool ParseFontStyle(const std::string& path, FontStyle* style, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  bool coloured = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.empty() || w[0][0] == '#') continue;
    bool ok = true;
    if (w[0] == "glyphs" && w.size() == 2) {
      style->glyph_file = w[1];
    } else if (w[0] == "cell" && w.size() == 3) {
      style->cell_w = std::atoi(w[1].c_str());
      style->cell_h = std::atoi(w[2].c_str());
    } else if (w[0] == "scale" && w.size() == 2) {
      style->scale = std::atoi(w[1].c_str());
      // Only 1 and 3 are allowed, matching Enlarge's two paths.
      ok = style->scale == 1 || style->scale == 3;
    } else if (w[0] == "offset" && w.size() == 3) {
      style->offset_x = std::atoi(w[1].c_str());
      style->offset_y = std::atoi(w[2].c_str());
    } else if (w[0] == "colour" && w.size() == 2) {
      ok = ParseHexColour(w[1], &style->top);
      style->bottom = style->top;
      coloured = true;
    } else if (w[0] == "gradient" && w.size() == 3) {
      ok = ParseHexColour(w[1], &style->top) && ParseHexColour(w[2], &style->bottom);
      coloured = true;
    } else if ((w[0] == "shadow" || w[0] == "outline") && w.size() == 2) {
      // Shadow and outline share one edge colour, so whichever of the two lines comes last sets
      // it.
      ok = ParseHexColour(w[1], &style->edge);
      (w[0] == "shadow" ? style->has_shadow : style->has_outline) = true;
    } else {
      ok = false;
    }
    if (!ok) {
      *error = path + ":" + std::to_string(i + 1) + ": cannot read this line";
      return false;
    }
  }
  if (style->glyph_file.empty() || !coloured) {
    *error = path + ": a font needs glyphs and a colour";
    return false;
  }
  return true;
}

namespace {

// Ink of a glyph enlarged by `scale`; 3 rounds the diagonals (the classic 3x pixel-art enlarger).
std::vector<bool> Enlarge(const Glyph& g, int scale) {
  // Points outside the glyph read as blank. At scale 3 a pixel becomes a 3x3 block, and when the
  // pixel above differs from the one below and left differs from right, corners take a neighbour's
  // value. For example, a blank pixel with ink above and to its left gets an inked top-left
  // corner. Otherwise the whole block copies the pixel.
  const int w = kGlyphW * scale, h = kGlyphH * scale;
  std::vector<bool> out(static_cast<size_t>(w * h), false);
  auto px = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kGlyphW && y < kGlyphH && g[static_cast<size_t>(y * kGlyphW + x)];
  };
  for (int y = 0; y < kGlyphH; ++y)
    for (int x = 0; x < kGlyphW; ++x) {
      bool e = px(x, y);
      bool o[9];
      if (scale == 1) {
        out[static_cast<size_t>(y * w + x)] = e;
        continue;
      }
      bool a = px(x - 1, y - 1), b = px(x, y - 1), c = px(x + 1, y - 1);
      bool d = px(x - 1, y), f = px(x + 1, y);
      bool gg = px(x - 1, y + 1), hh = px(x, y + 1), i = px(x + 1, y + 1);
      if (b != hh && d != f) {
        o[0] = d == b ? d : e;
        o[1] = (d == b && e != c) || (b == f && e != a) ? b : e;
        o[2] = b == f ? f : e;
        o[3] = (d == b && e != gg) || (d == hh && e != a) ? d : e;
        o[4] = e;
        o[5] = (b == f && e != i) || (hh == f && e != c) ? f : e;
        o[6] = d == hh ? d : e;
        o[7] = (d == hh && e != i) || (hh == f && e != gg) ? hh : e;
        o[8] = hh == f ? f : e;
      } else {
        for (bool& v : o) v = e;
      }
      for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 3; ++u)
          out[static_cast<size_t>((y * 3 + v) * w + x * 3 + u)] = o[v * 3 + u];
    }
  return out;
}

Rgba Mix(Rgba a, Rgba b, int num, int den) {
  // Linear blend from a at num = 0 to b at num = den, with alpha forced to 255.
  auto m = [&](uint8_t p, uint8_t q) { return static_cast<uint8_t>((p * (den - num) + q * num) / den); };
  return Rgba{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

}  // namespace

Image RenderFont(const GlyphSet& set, const FontStyle& style) {
  // 128 codes fill 16 columns by 8 rows of cells; code 65 lands at column 1, row 4.
  Image out(16 * style.cell_w, 8 * style.cell_h);
  const int gw = kGlyphW * style.scale, gh = kGlyphH * style.scale;
  for (int code = 0; code < 128; ++code) {
    if (!set.defined[static_cast<size_t>(code)]) continue;
    std::vector<bool> ink = Enlarge(set.glyphs[static_cast<size_t>(code)], style.scale);
    const int cx = (code % 16) * style.cell_w, cy = (code / 16) * style.cell_h;
    auto inked = [&](int x, int y) { return x >= 0 && y >= 0 && x < gw && y < gh && ink[static_cast<size_t>(y * gw + x)]; };
    auto put = [&](int x, int y, Rgba c) {
      int px = style.offset_x + x, py = style.offset_y + y;
      if (px >= 0 && py >= 0 && px < style.cell_w && py < style.cell_h) out.At(cx + px, cy + py) = c;
    };
    // The edge pass covers a one-pixel ring around the glyph and runs before the ink pass, so ink
    // always wins. A shadow marks blank pixels with ink up-left, left or above, so it falls down
    // and right; an outline checks all 8 neighbours.
    for (int y = -1; y <= gh; ++y)
      for (int x = -1; x <= gw; ++x) {
        if (inked(x, y)) continue;
        bool edge = false;
        if (style.has_shadow) edge = inked(x - 1, y - 1) || inked(x - 1, y) || inked(x, y - 1);
        if (style.has_outline)
          for (int v = -1; v <= 1; ++v)
            for (int u = -1; u <= 1; ++u) edge = edge || inked(x + u, y + v);
        if (edge) put(x, y, style.edge);
      }
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x)
        if (inked(x, y)) put(x, y, Mix(style.top, style.bottom, y, gh > 1 ? gh - 1 : 1));
  }
  return out;
}

void DrawText(Image* target, const Image& font, int x, int y, const std::string& text, int scale) {
  // The font picture is taken as a 16x8 grid, so the cell size comes from its dimensions. Codes
  // above 127 are folded by the mask, and x advances one fixed cell width per character without
  // wrapping.
  const int cw = font.width / 16, ch = font.height / 8;
  for (char c : text) {
    int code = static_cast<unsigned char>(c) & 127;
    target->Draw(font, (code % 16) * cw, (code / 16) * ch, cw, ch, x, y, scale);
    x += cw * scale;
  }
}

// The recipe names the glyph file, and both paths are read relative to assets_dir.
bool LoadFontImage(const std::string& assets_dir, const std::string& recipe, Image* out, std::string* error) {
  FontStyle style;
  if (!ParseFontStyle(assets_dir + "/" + recipe, &style, error)) return false;
  GlyphSet glyphs;
  if (!ParseGlyphs(assets_dir + "/" + style.glyph_file, &glyphs, error)) return false;
  *out = RenderFont(glyphs, style);
  return true;
}

}  // namespace assets

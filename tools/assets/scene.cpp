// Drawing of picture recipes.
#include "tools/assets/scene.h"

#include <cstdlib>
#include <map>

#include "tools/assets/art.h"
#include "tools/assets/font.h"

namespace assets {

// Draws the recipe's lines in order into *out. Sheets and fonts are kept by name only for this
// call. Until a size line has set a width, any other command fails. A later size line starts the
// picture over.
bool RenderScene(const std::string& assets_dir, const std::string& path, Image* out, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  std::map<std::string, ArtSheet> sheets;
  std::map<std::string, Image> fonts;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::vector<std::string> w = Words(line);
    auto fail = [&](const std::string& what) {
      *error = path + ":" + std::to_string(i + 1) + ": " + what;
      return false;
    };
    // atoi reads a word that is not a number as 0, so such a word gives 0 rather than an error.
    auto num = [&](size_t k) { return std::atoi(w[k].c_str()); };
    // The text of a text line: everything after the first n words.
    auto rest = [&](size_t n) {
      // Skips n words, each as blanks then non-blanks, and then the blanks after them. Inner
      // spacing of the text is kept: for "text f 1 2 3 Hi  there" with n = 5, the result is "Hi
      // there".
      size_t pos = 0;
      for (size_t k = 0; k < n; ++k) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
      }
      pos = line.find_first_not_of(" \t", pos);
      return pos == std::string::npos ? std::string() : line.substr(pos);
    };
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "size" && w.size() == 3) {
      *out = Image(num(1), num(2), Opaque(0));
    } else if (out->width == 0) {
      return fail("size comes first");
    } else if (w[0] == "gradient" && w.size() == 7) {
      Rgba top, bottom;
      if (!ParseHexColour(w[5], &top) || !ParseHexColour(w[6], &bottom)) return fail("bad colour");
      const int h = num(4);
      for (int y = 0; y < h; ++y) {
        // Blends row by row from top to bottom. With h = 3, top 0 and bottom 200, rows get 0, 100
        // and 200. The divisor is 1 when h is 1, so a one-row gradient takes the top colour and
        // nothing divides by zero.
        auto m = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * (h - 1 - y) + b * y) / (h > 1 ? h - 1 : 1)); };
        out->FillRect(num(1), num(2) + y, num(3), 1, Rgba{m(top.r, bottom.r), m(top.g, bottom.g), m(top.b, bottom.b), 255});
      }
    } else if (w[0] == "sheet" && w.size() == 3) {
      if (!ParseArt(assets_dir + "/" + w[2], &sheets[w[1]], error)) return false;
    } else if (w[0] == "font" && w.size() == 3) {
      if (!LoadFontImage(assets_dir, w[2], &fonts[w[1]], error)) return false;
    } else if ((w[0] == "tile" && w.size() == 6) || (w[0] == "tilerow" && w.size() >= 6)) {
      auto it = sheets.find(w[1]);
      if (it == sheets.end()) return fail("unknown sheet " + w[1]);
      const ArtSheet& sh = it->second;
      const bool row = w[0] == "tilerow";
      // For tile, X Y SCALE are words 3 to 5 and the loop runs once over the frame in word 2. For
      // tilerow, they are words 2 to 4 and the frames start at word 5.
      const int x = num(row ? 2 : 3), y = num(row ? 3 : 4), scale = num(5 - (row ? 1 : 0));
      for (size_t k = row ? 5 : 2, n = 0; k < (row ? w.size() : 3); ++k, ++n) {
        // n still advances on '-', so a gap takes a frame's width. With frame_w 16 and scale 2,
        // frames land at x, x+32 and x+64.
        if (w[k] == "-") continue;
        const Image* f = sh.Frame(std::atoi(w[k].c_str()));
        if (!f) return fail("no frame " + w[k]);
        out->Draw(*f, x + static_cast<int>(n) * sh.frame_w * scale, y, scale);
      }
    } else if ((w[0] == "text" && w.size() >= 6) || (w[0] == "ctext" && w.size() >= 5)) {
      auto it = fonts.find(w[1]);
      if (it == fonts.end()) return fail("unknown font " + w[1]);
      const bool centred = w[0] == "ctext";
      const int scale = num(centred ? 3 : 4);
      const std::string text = rest(centred ? 4 : 5);
      // Each character counts as one sixteenth of the font image's width. A 128-wide font at scale
      // 2 makes 10 characters 160 wide, which ctext centres at x = 80 on a 320-wide picture.
      const int width = static_cast<int>(text.size()) * (it->second.width / 16) * scale;
      const int x = centred ? (out->width - width) / 2 : num(2);
      DrawText(out, it->second, x, num(centred ? 2 : 3), text, scale);
    } else if (w[0] == "panel" && w.size() == 7) {
      Rgba c;
      if (!ParseHexColour(w[5], &c)) return fail("bad colour");
      c.a = static_cast<uint8_t>(num(6));
      const int x = num(1), y = num(2), pw = num(3), ph = num(4);
      for (int j = 0; j < ph; ++j) {
        // The three top rows are cut by 3, 2 and 1 pixels on each side, and the three bottom rows
        // by 1, 2 and 3. With ph = 10, row 7 cuts 1 and row 9 cuts 3. When ph is under 6, the top
        // rule wins where the two overlap.
        const int cut = j < 3 ? 3 - j : (j >= ph - 3 ? j - (ph - 4) : 0);
        out->FillRect(x + cut, y + j, pw - 2 * cut, 1, c);
      }
    } else {
      return fail("cannot read this line");
    }
  }
  // A file of only blank and comment lines never sets a size.
  if (out->width == 0) {
    *error = path + ": empty picture";
    return false;
  }
  return true;
}

}  // namespace assets

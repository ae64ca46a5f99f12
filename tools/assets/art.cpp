// Parser of the pixel-art text sources and assembly of tile sheets.
#include "tools/assets/art.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace assets {

// Keeps the top 5 bits of red and blue and the top 6 of green, and ignores alpha; r=255, g=0,
// b=255 gives 31<<11 | 0<<5 | 31 = 0xF81F.
uint16_t ToRgb565(Rgba c) {
  return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

// A blank or whitespace-only line gives an empty vector, which callers treat as a line to skip.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Trailing CR, spaces and tabs are stripped so that CRLF files and stray blanks don't change the
// row widths that ReadPixels compares exactly. The file's last line is kept even without a line
// end.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  lines->clear();
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    lines->push_back(line);
  }
  return true;
}

// Frame n lands at column n % columns and row n / columns; with 4 columns, frame 6 goes to (2 *
// frame_w, 1 * frame_h). Undefined frames have width 0 and are skipped, so their cells keep
// whatever Image(w, h) starts with.
Image ArtSheet::Assemble() const {
  Image out(columns * frame_w, rows * frame_h);
  for (int n = 0; n < columns * rows; ++n)
    if (frames[static_cast<size_t>(n)].width > 0)
      out.Draw(frames[static_cast<size_t>(n)], (n % columns) * frame_w, (n / columns) * frame_h);
  return out;
}

// The range is checked against columns * rows before indexing, and a frame that was never defined
// has width 0.
const Image* ArtSheet::Frame(int n) const {
  if (n < 0 || n >= columns * rows || frames[static_cast<size_t>(n)].width == 0) return nullptr;
  return &frames[static_cast<size_t>(n)];
}

namespace {

// The cursor `next` is shared by the methods: Run moves it past each command line, and ReadPixels
// or the '=' branch move it past that command's body, so a block's rows are never read again as
// commands.
struct Parser {
  ArtSheet* sheet;
  std::string path;
  std::vector<std::string> lines;
  size_t next = 0;
  std::string* error;

  // `line` is a zero-based index into lines; the message shows it one-based, as editors number
  // lines.
  bool Fail(size_t line, const std::string& what) {
    *error = path + ":" + std::to_string(line + 1) + ": " + what;
    return false;
  }

  // Reads h rows starting at `at`, each exactly w characters. A '.' leaves the pixel as the
  // constructor made it, and any other character must already be in the palette, so colour lines
  // must come before the pictures that use them.
  bool ReadPixels(size_t at, int w, int h, Image* out) {
    *out = Image(w, h);
    for (int y = 0; y < h; ++y) {
      size_t ln = at + static_cast<size_t>(y);
      if (ln >= lines.size()) return Fail(ln - 1, "picture ends early");
      const std::string& row = lines[ln];
      if (static_cast<int>(row.size()) != w)
        return Fail(ln, "row is " + std::to_string(row.size()) + " wide, want " + std::to_string(w));
      for (int x = 0; x < w; ++x) {
        char c = row[static_cast<size_t>(x)];
        if (c == '.') continue;
        auto it = sheet->palette.find(c);
        if (it == sheet->palette.end()) return Fail(ln, std::string("no colour for '") + c + "'");
        out->At(x, y) = it->second;
      }
    }
    next = at + static_cast<size_t>(h);
    return true;
  }

  // Splits the term on ':' into a base and its modifiers, which apply left to right;
  // "grass:fx:dy=2" mirrors the layer and then shifts it down 2. The result is drawn at the canvas
  // origin, so later terms in a '=' line paint over earlier ones.
  bool Term(size_t ln, const std::string& text, Image* canvas) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
      if (c == ':') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
    Image img;
    const std::string& base = parts[0];
    // Only fill= followed by exactly one palette character counts as a fill; it covers the whole
    // frame in that colour.
    if (base.rfind("fill=", 0) == 0 && base.size() == 6) {
      auto it = sheet->palette.find(base[5]);
      if (it == sheet->palette.end()) return Fail(ln, "unknown fill colour in " + base);
      img = Image(sheet->frame_w, sheet->frame_h, it->second);
    } else if (!base.empty() && base[0] == '@') {
      // @N may name only a frame defined on earlier lines, because Frame reports frames not yet
      // parsed as unset.
      const Image* f = sheet->Frame(std::atoi(base.c_str() + 1));
      if (!f) return Fail(ln, "frame " + base + " is not defined yet");
      img = *f;
    } else {
      auto it = sheet->layers.find(base);
      if (it == sheet->layers.end()) return Fail(ln, "unknown layer " + base);
      img = it->second;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
      const std::string& m = parts[i];
      // Each modifier writes into a fresh image, so pixels it does not copy (the gap left by a
      // shift, everything outside a clip box) keep the new Image's starting value.
      Image t(img.width, img.height);
      if (m == "fx" || m == "fy") {
        for (int y = 0; y < img.height; ++y)
          for (int x = 0; x < img.width; ++x)
            t.At(x, y) = m == "fx" ? img.At(img.width - 1 - x, y) : img.At(x, img.height - 1 - y);
      } else if (m.rfind("dx=", 0) == 0 || m.rfind("dy=", 0) == 0) {
        // Pixel (x, y) takes the one at (x - dx, y - dy), so dx=3 moves the picture 3 pixels right
        // and pixels pushed past the edge are dropped.
        int d = std::atoi(m.c_str() + 3);
        int dx = m[1] == 'x' ? d : 0, dy = m[1] == 'y' ? d : 0;
        for (int y = 0; y < img.height; ++y)
          for (int x = 0; x < img.width; ++x)
            if (img.Inside(x - dx, y - dy)) t.At(x, y) = img.At(x - dx, y - dy);
      } else if (m.rfind("clip=", 0) == 0) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(m.c_str() + 5, "%d,%d,%d,%d", &x0, &y0, &x1, &y1) != 4) return Fail(ln, "bad clip " + m);
        // The box includes both corners, and coordinates outside the image are ignored rather than
        // rejected.
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x)
            if (img.Inside(x, y)) t.At(x, y) = img.At(x, y);
      } else if (m.rfind("map=", 0) == 0) {
        t = img;
        std::string pairs = m.substr(4);
        // Pairs sit three characters apart (from, to, comma), so "map=ab,c." turns a into b and
        // clears c. Each pair works on the result of the one before, so "ab,bc" also turns a into
        // c.
        for (size_t p = 0; p < pairs.size(); p += 3) {
          if (p + 1 >= pairs.size()) return Fail(ln, "bad recolour " + m);
          auto from = sheet->palette.find(pairs[p]);
          auto to = sheet->palette.find(pairs[p + 1]);
          if (from == sheet->palette.end() || (to == sheet->palette.end() && pairs[p + 1] != '.'))
            return Fail(ln, "unknown colour in " + m);
          // A '.' target has no palette entry and maps to kClear instead.
          Rgba target = pairs[p + 1] == '.' ? kClear : to->second;
          for (Rgba& px : t.pixels)
            if (px == from->second) px = target;
        }
      } else {
        return Fail(ln, "unknown modifier " + m);
      }
      img = t;
    }
    canvas->Draw(img, 0, 0);
    return true;
  }

  // One command per line. A known command with the wrong word count falls through to the final
  // error.
  bool Run() {
    while (next < lines.size()) {
      size_t ln = next++;
      const std::string& line = lines[ln];
      std::vector<std::string> w = Words(line);
      // Lines are already trimmed at the end, so only the first word's first character decides
      // whether a line is a comment.
      if (w.empty() || w[0][0] == '#') continue;
      if (w[0] == "size" && w.size() == 3) {
        sheet->frame_w = std::atoi(w[1].c_str());
        sheet->frame_h = std::atoi(w[2].c_str());
      } else if (w[0] == "sheet" && w.size() == 3) {
        sheet->columns = std::atoi(w[1].c_str());
        sheet->rows = std::atoi(w[2].c_str());
        // A second sheet line discards every frame and label defined so far.
        sheet->frames.assign(static_cast<size_t>(sheet->columns * sheet->rows), Image());
        sheet->labels.assign(sheet->frames.size(), std::string());
      } else if (w[0] == "key" && w.size() == 2) {
        if (!ParseHexColour(w[1], &sheet->key)) return Fail(ln, "bad key colour");
      } else if (w[0] == "colour" && w.size() >= 3 && w[1].size() == 1) {
        Rgba c;
        // '.' and '#' are refused as colour characters.
        if (w[1] == "." || w[1] == "#" || !ParseHexColour(w[2], &c)) return Fail(ln, "bad colour line");
        sheet->palette[w[1][0]] = c;
      } else if (w[0] == "clear" && w.size() == 2) {
        sheet->must_be_clear.push_back(std::atoi(w[1].c_str()));
      } else if (w[0] == "layer" && w.size() == 2) {
        // Only the width is checked here; a zero or negative height makes ReadPixels read no rows.
        if (sheet->frame_w <= 0) return Fail(ln, "layer before size");
        Image img;
        if (!ReadPixels(next, sheet->frame_w, sheet->frame_h, &img)) return false;
        sheet->layers[w[1]] = img;
      } else if (w[0] == "frame" && w.size() >= 2) {
        if (sheet->frames.empty()) return Fail(ln, "frame before sheet");
        int n = std::atoi(w[1].c_str());
        if (n < 0 || n >= sheet->columns * sheet->rows) return Fail(ln, "frame number outside the sheet");
        if (sheet->frames[static_cast<size_t>(n)].width > 0) return Fail(ln, "frame defined twice");
        Image img;
        // A '=' on the line after the frame header starts an expression drawn onto an empty
        // frame-sized canvas; anything else is read as pixel rows.
        if (next < lines.size() && !lines[next].empty() && lines[next][0] == '=') {
          img = Image(sheet->frame_w, sheet->frame_h);
          size_t eq = next++;
          std::string expr = lines[eq].substr(1);
          for (const std::string& term : Words(expr)) {
            if (term == "+") continue;
            if (!Term(eq, term, &img)) return false;
          }
        } else if (!ReadPixels(next, sheet->frame_w, sheet->frame_h, &img)) {
          return false;
        }
        sheet->frames[static_cast<size_t>(n)] = img;
        sheet->labels[static_cast<size_t>(n)] = w.size() > 2 ? w[2] : "";
      } else {
        return Fail(ln, "cannot read this line");
      }
    }
    // A file that sets only one of size and sheet, or neither, is rejected even if it has no other
    // errors.
    if (sheet->frames.empty() || sheet->frame_w <= 0) {
      *error = path + ": no size or sheet line";
      return false;
    }
    return true;
  }
};

}  // namespace

bool ParseArt(const std::string& path, ArtSheet* sheet, std::string* error) {
  Parser p{sheet, path, {}, 0, error};
  if (!ReadLines(path, &p.lines, error)) return false;
  return p.Run();
}

// Undefined frames listed in must_be_clear pass. The key test compares in 16-bit form because
// different 24-bit colours can collide: FA03FC becomes 31, 0, 31, the same as the FF00FF key.
bool CheckArt(const ArtSheet& sheet, std::string* error) {
  for (int n : sheet.must_be_clear) {
    const Image* f = sheet.Frame(n);
    if (!f) continue;
    for (const Rgba& p : f->pixels)
      if (p.a != 0) {
        *error = "frame " + std::to_string(n) + " must stay transparent";
        return false;
      }
  }
  const uint16_t key = ToRgb565(sheet.key);
  for (size_t n = 0; n < sheet.frames.size(); ++n)
    for (const Rgba& p : sheet.frames[n].pixels)
      if (p.a != 0 && ToRgb565(p) == key) {
        *error = "frame " + std::to_string(n) + " holds a colour the game would take as transparent";
        return false;
      }
  return true;
}

}  // namespace assets

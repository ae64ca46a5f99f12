// Parsing of layout files and their encoding into tile and bound words.
#include "tools/assets/level.h"

#include <cstdlib>

#include "tools/assets/art.h"

namespace assets {

namespace {

// Splits on '/'; each variant is either a plain decimal frame "12" (kind 0) or "kK@N". "3/k7@0"
// gives (0,3) and (7,0). An empty piece such as in "3//4" or "3/" fails, and both kind and frame
// must lie in 0..255.
bool ParseChoice(const std::string& text, std::vector<std::pair<int, int>>* variants) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    std::string v = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    int kind = 0, frame;
    if (!v.empty() && v[0] == 'k') {
      size_t at = v.find('@');
      if (at == std::string::npos) return false;
      kind = std::atoi(v.c_str() + 1);
      frame = std::atoi(v.c_str() + at + 1);
    } else {
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return false;
      frame = std::atoi(v.c_str());
    }
    if (frame < 0 || frame > 255 || kind < 0 || kind > 255) return false;
    variants->push_back({kind, frame});
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return !variants->empty();
}

// Reads lines from *at onward. When allow_map is set, it stops with *at on the "map" line so that
// ParseLayout reads the rows after it. Legend files are parsed with allow_map false, so a "map"
// line there is refused as unreadable. A later entry with the same key replaces an earlier one.
// Line numbers in errors start at 1.
bool ParseHeader(const std::string& path, const std::vector<std::string>& lines, size_t* at, Layout* layout,
                 bool allow_map, std::string* error) {
  for (; *at < lines.size(); ++*at) {
    const std::string& line = lines[*at];
    std::vector<std::string> w = Words(line);
    auto fail = [&](const std::string& what) {
      *error = path + ":" + std::to_string(*at + 1) + ": " + what;
      return false;
    };
    // Blank lines, and lines whose first word starts with '#', are skipped.
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "map" && allow_map) return true;
    if (w[0] == "name") {
      // Everything after "name " is kept as it is, inner spacing included.
      layout->name = line.substr(line.find("name") + 5);
    } else if (w[0] == "size" && w.size() == 3) {
      layout->width = std::atoi(w[1].c_str());
      layout->height = std::atoi(w[2].c_str());
      if (layout->width <= 0 || layout->height <= 0) return fail("bad size");
    } else if (w[0] == "legend" && w.size() == 2) {
      // The legend path is relative to the current file's folder; a path without '/' gives npos +
      // 1 = 0, which leaves dir empty.
      std::string dir = path.substr(0, path.rfind('/') + 1);
      std::vector<std::string> more;
      if (!ReadLines(dir + w[1], &more, error)) return false;
      size_t k = 0;
      if (!ParseHeader(dir + w[1], more, &k, layout, false, error)) return false;
    } else if (w[0] == "autotile" && w.size() == 19) {
      AutotileRule rule;
      rule.members = w[2];
      for (size_t k = 3; k < 19; ++k) {
        rule.choices.emplace_back();
        if (!ParseChoice(w[k], &rule.choices.back())) return fail("bad autotile choice " + w[k]);
      }
      layout->autotiles[w[1]] = rule;
    } else if (w[0] == "char" && w.size() >= 2 && w[1].size() == 1) {
      LegendEntry e;
      for (size_t k = 2; k < w.size(); ++k) {
        size_t eq = w[k].find('=');
        if (eq == std::string::npos) return fail("expected key=value");
        std::string key = w[k].substr(0, eq), value = w[k].substr(eq + 1);
        if (key == "tile" && value.rfind("auto:", 0) == 0) e.autotile = value.substr(5);
        else if (key == "tile") e.base = std::atoi(value.c_str());
        else if (key == "kind") e.kind = std::atoi(value.c_str());
        else if (key == "bound") e.bound = std::atoi(value.c_str());
        else if (key == "event") e.event = std::atoi(value.c_str());
        else return fail("unknown key " + key);
      }
      // A base must be -1 (none) or a frame from 0 to 255.
      if (e.base < -1 || e.base > 255) return fail("frame outside 0..255");
      layout->legend[w[1][0]] = e;
    } else {
      return fail("cannot read this line");
    }
  }
  // A layout that ends with no "map" line is an error, while a legend file simply ends.
  if (allow_map) {
    *error = path + ": no map";
    return false;
  }
  return true;
}

}  // namespace

// The map is the height lines that follow the "map" line, each exactly width characters long; only
// empty lines may come after it. Each character is then turned into a cell through the legend.
bool ParseLayout(const std::string& path, Layout* layout, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  size_t at = 0;
  if (!ParseHeader(path, lines, &at, layout, true, error)) return false;
  for (size_t r = 0; r < static_cast<size_t>(layout->height); ++r) {
    size_t ln = at + 1 + r;
    if (ln >= lines.size() || static_cast<int>(lines[ln].size()) != layout->width) {
      *error = path + ":" + std::to_string(ln + 1) + ": map rows must be " + std::to_string(layout->width) + " wide";
      return false;
    }
    layout->rows.push_back(lines[ln]);
  }
  for (size_t ln = at + 1 + static_cast<size_t>(layout->height); ln < lines.size(); ++ln)
    if (!lines[ln].empty()) {
      *error = path + ":" + std::to_string(ln + 1) + ": text after the map";
      return false;
    }
  layout->cells.assign(static_cast<size_t>(layout->width * layout->height), Cell());
  for (int y = 0; y < layout->height; ++y)
    for (int x = 0; x < layout->width; ++x) {
      char c = layout->rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      auto it = layout->legend.find(c);
      if (it == layout->legend.end()) {
        *error = path + ": no legend entry for '" + std::string(1, c) + "' (column " + std::to_string(x) +
                 ", row " + std::to_string(y) + ")";
        return false;
      }
      const LegendEntry& e = it->second;
      Cell& cell = layout->cells[static_cast<size_t>(y * layout->width + x)];
      cell.base = e.base;
      cell.kind = e.kind;
      cell.bound = e.bound;
      cell.event = e.event;
      if (!e.autotile.empty()) {
        auto rule = layout->autotiles.find(e.autotile);
        if (rule == layout->autotiles.end()) {
          *error = path + ": unknown autotile " + e.autotile;
          return false;
        }
        // Positions outside the grid count as members, so the edge of the map never opens a side.
        auto member = [&](int cx, int cy) {
          if (cx < 0 || cy < 0 || cx >= layout->width || cy >= layout->height) return true;
          return rule->second.members.find(layout->rows[static_cast<size_t>(cy)][static_cast<size_t>(cx)]) !=
                 std::string::npos;
        };
        // A bit is set for each side whose neighbour is not a member: a non-member above and to
        // the right give 1 | 4 = 5, which selects choices[5].
        int mask = (member(x, y - 1) ? 0 : 1) | (member(x - 1, y) ? 0 : 2) | (member(x + 1, y) ? 0 : 4) |
                   (member(x, y + 1) ? 0 : 8);
        const auto& variants = rule->second.choices[static_cast<size_t>(mask)];
        // A fixed scramble of the position picks the variant, the same on every build.
        uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        // With a single variant this always picks that one.
        const auto& pick = variants[h % variants.size()];
        cell.base = pick.second;
        // A variant with kind 0 keeps the kind from the legend entry.
        if (pick.first != 0) cell.kind = pick.first;
      }
    }
  return true;
}

// Base 4 with no kind gives 5, and an empty cell gives 0. Kind 3 over base 10 gives 3*256 + 11 =
// 779; kind 3 over no base counts as frame 255, so (255 + 1) & 255 = 0 and the value is 768.
uint32_t CellValue(const Cell& cell) {
  if (cell.kind == 0) return cell.base < 0 ? 0u : static_cast<uint32_t>(cell.base + 1);
  const int base = cell.base < 0 ? 255 : cell.base;
  return static_cast<uint32_t>(cell.kind) * 256u + (static_cast<uint32_t>(base + 1) & 255u);
}

bool TileWords(const Layout& layout, WordCoding coding, std::vector<uint16_t>* words, std::string* error) {
  words->clear();
  for (int y = 0; y < layout.height; ++y)
    for (int x = 0; x < layout.width; ++x) {
      const Cell& c = layout.At(x, y);
      uint32_t v = CellValue(c);
      // Its value 256 is the same as kind 1 over no base.
      if (c.kind == 0 && c.base == 255) {
        *error = "frame 255 alone would read as the hero's animation (column " + std::to_string(x) + ", row " +
                 std::to_string(y) + ")";
        return false;
      }
      // Kind 5 over no base gives 65536 - 5 = 65531, while kind 5 over base 10 gives 11.
      if (coding == WordCoding::kActorsNegative && c.kind != 0) {
        // Only actors over the empty frame survive this coding; over a base tile the base stays.
        v = c.base >= 0 && c.base != 255 ? static_cast<uint32_t>(c.base + 1) : 65536u - static_cast<uint32_t>(c.kind);
      } else if (coding == WordCoding::kNoActors && c.kind != 0) {
        // Actor cells keep only base + 1, or 0 when there is no base.
        v = c.base >= 0 && c.base != 255 ? static_cast<uint32_t>(c.base + 1) : 0u;
      }
      // Only the plain coding can exceed a word, when kind is 256 or more: 256 * 256 = 65536.
      if (v > 65535) {
        *error = "cell value does not fit a word";
        return false;
      }
      words->push_back(static_cast<uint16_t>(v));
    }
  return true;
}

// Bound in the low byte and event in the high byte, each cut to 8 bits; bound 3 with event 2 gives
// 0x0203.
std::vector<uint16_t> BoundWords(const Layout& layout) {
  std::vector<uint16_t> words;
  for (const Cell& c : layout.cells) words.push_back(static_cast<uint16_t>((c.bound & 255) | (c.event & 255) << 8));
  return words;
}

// Little-endian: each word becomes its low byte, then its high byte.
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

// Pairs bytes back into little-endian words; a trailing odd byte is dropped.
std::vector<uint16_t> BytesToWords(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return words;
}

}  // namespace assets

// Level and map layouts: text grids with a legend, turned into the game's tile and bound words.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace assets {

// What one legend character puts into a cell.
struct LegendEntry {
  int base = -1;             // base frame; -1 none (an empty cell, or frame 255 under an actor)
  std::string autotile;      // when set, the base comes from this autotile rule
  int kind = 0;              // actor or animated decoration drawn over the base (0 none)
  int bound = 0;             // blocking bits
  int event = 0;             // event code (high byte of the bound word)
};

// Frames chosen by which sides of a cell are open (not a member): 1 top, 2 left, 4 right, 8 bottom.
// Each of the 16 choices lists frame variants, picked by cell position; a choice "kK@N" puts
// kind K over frame N.
struct AutotileRule {
  std::string members;
  std::vector<std::vector<std::pair<int, int>>> choices;  // (kind, frame) variants per mask
};

struct Cell {
  int base = -1;  // -1: no base tile
  int kind = 0;
  int bound = 0;
  int event = 0;
};

// A layout file. Lines before "map":
//   legend FILE                       read legend lines from FILE (relative to this file)
//   name TEXT                         a title for review
//   size W H                          grid size (51 x 51 when absent)
//   autotile NAME MEMBERS C0 .. C15   an autotile rule
//   char C key=value ...              legend entry: tile=N | tile=auto:NAME, kind=K, bound=B, event=E
// then "map" and H rows of W characters.
struct Layout {
  std::string name;
  int width = 51, height = 51;
  std::map<char, LegendEntry> legend;
  std::map<std::string, AutotileRule> autotiles;
  std::vector<std::string> rows;
  std::vector<Cell> cells;  // row after row

  const Cell& At(int x, int y) const { return cells[static_cast<size_t>(y * width + x)]; }
};

bool ParseLayout(const std::string& path, Layout* layout, std::string* error);

// How the words of a file are meant to be read back (the game's loaders treat them differently).
enum class WordCoding {
  kPlain,            // cell value as it is (level files and the first built-in map)
  kActorsNegative,   // actors stored as 65536 - kind over frame 255, others keep only their base
                     // (the level layer's built-in map)
  kNoActors,         // cell values up to 255 only; actors are dropped
};

// Cell value as the game keeps it: 0 empty, frame + 1, or kind * 256 + ((frame + 1) & 255).
uint32_t CellValue(const Cell& cell);
bool TileWords(const Layout& layout, WordCoding coding, std::vector<uint16_t>* words, std::string* error);
std::vector<uint16_t> BoundWords(const Layout& layout);
std::vector<uint8_t> WordBytes(const std::vector<uint16_t>& words);
std::vector<uint16_t> BytesToWords(const std::vector<uint8_t>& bytes);

}  // namespace assets

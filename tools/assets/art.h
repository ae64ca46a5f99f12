// Pixel-art sources: a palette, named layers and numbered frames written as text, cut into a tile sheet.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assets/image.h"

namespace assets {

// One ".art" file. Lines:
//   size W H            frame size in pixels
//   sheet COLUMNS ROWS  frames across and down in the sheet picture
//   key RRGGBB          colour written for transparent pixels in an RGB picture
//   colour C RRGGBB     palette entry for the character C ('.' is always transparent)
//   clear N             frame N must stay fully transparent
//   layer NAME          followed by H rows of W palette characters
//   frame N [LABEL]     followed by H rows, or by one line "= TERM + TERM ..." drawn in order
// A TERM is a layer name, @N (an earlier frame) or fill=C, with modifiers joined by ':':
//   fx, fy (mirror), dx=N, dy=N (shift), clip=X0,Y0,X1,Y1 (keep only that box),
//   map=ab,cd (recolour a to b, c to d; '.' as b clears).
// Lines starting with '#' are comments.
struct ArtSheet {
  int frame_w = 0, frame_h = 0;
  int columns = 0, rows = 0;
  Rgba key = Opaque(0xFF00FF);
  std::map<char, Rgba> palette;
  std::map<std::string, Image> layers;
  std::vector<Image> frames;          // columns x rows entries; unset frames are empty
  std::vector<std::string> labels;    // the label of each defined frame
  std::vector<int> must_be_clear;

  Image Assemble() const;             // the whole sheet, frames left to right, top to bottom
  const Image* Frame(int n) const;    // nullptr when n is outside the sheet or unset
};

bool ParseArt(const std::string& path, ArtSheet* sheet, std::string* error);
// The checks a sheet must pass before it is written: clear frames and no opaque pixel that the
// game's 16-bit colour key would also hide.
bool CheckArt(const ArtSheet& sheet, std::string* error);

uint16_t ToRgb565(Rgba c);
// Splits a line into blank-separated words.
std::vector<std::string> Words(const std::string& line);
// Reads a text file into lines without their line ends.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error);

}  // namespace assets

// The on-screen keyboard: a file name typed with the touch screen in a band at the bottom.
#pragma once

#include "runtime/core/basic_string.h"
#include "runtime/core/string_array.h"

// Character keys: 11 columns in 4 rows, each row shifted half a key right of the one above.
constexpr int kKeyColumns = 11, kKeyRows = 4;

// The band and its keys on a W x H screen with glyphs of fw x fh pixels.
struct KeyboardGeometry {
  double width, top, height;  // the band: W wide, from y = top, height = MIN(W, H) / 2
  double keyW, keyH;          // W / 12.5 and height / 4
  double labelX, labelY;      // a label's offset inside its key
};
KeyboardGeometry KeyboardGeometryFor(double screenW, double screenH, double fontW, double fontH);

enum class KeyAction { None, Type, Ok, Backspace, Space, Shift };
struct KeyHit {
  KeyAction action;
  int column, row;  // the character key of Type
};
// What a press at screen point (px, py) does. Rows beyond 0 to 3 (a press a full key height or more
// above the band) hit nothing.
KeyHit KeyAt(const KeyboardGeometry& g, double px, double py);

// The two tables of one-character labels, [column][row].
void FillKeyTables(StringArray& lower, StringArray& upper);

// Lets the player edit `name`; returns it once "OK" is pressed, after the pointer has been let go,
// so neither the press that opened the keyboard nor the one that closed it reaches the game.
BasicString EnterFileName(BasicString name);

// The on-screen keyboard: 44 staggered character keys, shift, space, backspace and an L-shaped "OK".
#include "game/keyboard.h"

#include <cmath>

#include "runtime/core/builtins_math.h"
#include "runtime/core/convert.h"
#include "runtime/core/text_functions.h"
#include "runtime/core/text_operators.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/text_commands.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/runtime.h"

namespace {

// Colours in the 0xBBGGRR form.
constexpr double kBandColour = 0x484800, kKeyBorder = 0x80FF80, kKeyFace = 0x808000;
// The blinking cursor changes phase every 300 ms.
constexpr double kBlinkMs = 300;
// Column where the OK key starts in rows 1 and 2; KeyAt treats anything right of it there as OK.
constexpr int kOkColumn = 10;
// Rows by their use at the band's edges.
constexpr int kBackspaceRow = 0, kSpaceRow = 2, kShiftRow = 3;

// Unshifted labels, one string per key row, indexed by column within it.
const char* const kLowerRows[kKeyRows] = {"1234567890-", "qwertyuiop[", "asdfghjkl;'", "zxcvbnm,.?="};

double Int(double v) { return std::trunc(v); }

// Fills the whole box in the border colour, then an inset one pixel smaller on each side in the
// face colour, leaving a 1-pixel frame.
void DrawButtonBox(double x1, double y1, double x2, double y2, double border, double face) {
  DrawRect(x1, y1, x2 - x1, y2 - y1, border);
  DrawRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2, face);
}

void DrawLabel(const char* text, double x, double y) {
  BasicString label(text);
  DrawTextAt(label, x, y);
}

// Each row is shifted right by half a key per row, so row 3 starts 1.5 keys in; the gaps this
// leaves at the left hold space (row 2) and shift (row 3), and the right end holds backspace and
// the two-box OK drawn over the last keys of rows 1 and 2.
void DrawKeyboard(const KeyboardGeometry& g, StringArray& labels) {
  const double kw = g.keyW, kh = g.keyH, y = g.top;
  DrawRect(0, y, g.width, g.height, kBandColour);
  for (int c = 0; c < kKeyColumns; ++c) {
    for (int r = 0; r < kKeyRows; ++r) {
      const double kx = kw * c + kw * r / 2, ky = y + kh * r;
      DrawButtonBox(kx, ky, kx + kw - 1, ky + kh - 1, kKeyBorder, kKeyFace);
      DrawTextAt(labels(c, r), kx + g.labelX, ky + g.labelY);
    }
  }
  DrawButtonBox(0, y + 3 * kh, 1.5 * kw - 1, y + 4 * kh - 1, kKeyBorder, kKeyFace);
  DrawLabel("^", g.labelX + kw / 2, y + 3 * kh + g.labelY);
  // The lower OK box starts two pixels higher so it joins the upper one into one L shape.
  DrawButtonBox(11 * kw, y + 2 * kh - 2, 12.5 * kw - 1, y + 3 * kh - 1, kKeyBorder, kKeyFace);
  DrawButtonBox(10.5 * kw, y + kh, 12.5 * kw - 1, y + 2 * kh - 1, kKeyBorder, kKeyFace);
  DrawLabel("OK", 10.5 * kw + g.labelX, y + kh + g.labelY);
  DrawButtonBox(11 * kw, y, 12.5 * kw - 1, y + kh - 1, kKeyBorder, kKeyFace);
  DrawLabel("<-", 11 * kw + g.labelX, y + g.labelY);
  DrawButtonBox(0, y + 2 * kh, kw - 1, y + 3 * kh - 1, kKeyBorder, kKeyFace);
  DrawLabel("", g.labelX, y + 2 * kh + g.labelY);
}

}  // namespace

// The band is half the smaller screen side tall and sits at the bottom; 12.5 key widths fill the
// width. For 320 x 240: band 120 high from y 120, keys 25.6 by 30.
KeyboardGeometry KeyboardGeometryFor(double screenW, double screenH, double fontW, double fontH) {
  KeyboardGeometry g;
  g.width = screenW;
  g.height = (screenW < screenH ? screenW : screenH) / 2;
  g.top = screenH - g.height;
  g.keyW = screenW / 12.5;
  g.keyH = g.height / 4;
  g.labelX = (g.keyW - fontW) / 2;
  g.labelY = (g.keyH - fontH) / 2;
  return g;
}

// Removes the row's half-key stagger before dividing; an offset at or left of the row start gives
// column -1, which means space in row 2 and shift in row 3. In row 3 at x 30, t = 30 - 38.4 is
// negative, so shift. Right of column 10, rows 1 and 2 are OK and row 0 backspace.
KeyHit KeyAt(const KeyboardGeometry& g, double px, double py) {
  const double r = Int((py - g.top) / g.keyH);
  const double t = px - r * g.keyW / 2;
  const double c = t > 0 ? Int(t / g.keyW) : Int(t / g.keyW) - 1;
  const int row = ToInt32Sat(r), column = ToInt32Sat(c);
  KeyHit hit{KeyAction::None, column, row};
  if (r < 0 || r >= kKeyRows) return hit;
  if (c > kOkColumn) {
    if (row == 1 || row == 2) hit.action = KeyAction::Ok;
    else if (row == kBackspaceRow) hit.action = KeyAction::Backspace;
  } else if (c == kOkColumn && (row == 1 || row == 2)) {
    hit.action = KeyAction::Ok;
  } else if (c >= 0) {
    hit.action = KeyAction::Type;
  } else if (row == kSpaceRow) {
    hit.action = KeyAction::Space;
  } else if (row == kShiftRow) {
    hit.action = KeyAction::Shift;
  }
  return hit;
}

// Upper case copies the lower table with letters raised, then row 0 takes the shifted digits, ;
// becomes :, and the last four of row 3 become < > / +, so the comma at column 7 shifts to <.
void FillKeyTables(StringArray& lower, StringArray& upper) {
  lower.Dim(kKeyColumns, kKeyRows);
  upper.Dim(kKeyColumns, kKeyRows);
  for (int r = 0; r < kKeyRows; ++r) {
    for (int c = 0; c < kKeyColumns; ++c) {
      const double code = kLowerRows[r][c];
      lower(c, r) = CharToText(code);
      const bool letter = code >= 'a' && code <= 'z';
      upper(c, r) = CharToText(letter ? code - 'a' + 'A' : code);
    }
  }
  const char* const shiftedDigits = "!@#$%^&*()_";
  for (int c = 0; c < kKeyColumns; ++c) upper(c, 0) = CharToText(shiftedDigits[c]);
  upper(9, 2).AssignCString(":");
  const char* const shiftedPunctuation = "<>/+";
  for (int c = 7; c < kKeyColumns; ++c) upper(c, 3) = CharToText(shiftedPunctuation[c - 7]);
}

// Blocks until OK, drawing the name and the keyboard each frame and acting once per press: armed
// is set only after a frame with the button up, so a held press types one key. Shift lasts for one
// typed character.
BasicString EnterFileName(BasicString name) {
  SetPointerFlag(1);
  double w = 0, h = 0, fw = 0, fh = 0;
  GetScreenSize(w, h);
  StringArray lower, upper;
  FillKeyTables(lower, upper);
  GetFontSize(fw, fh);
  const KeyboardGeometry g = KeyboardGeometryFor(w, h, fw, fh);
  bool armed = false, shift = false;
  double blink = 0;
  double px = 0, py = 0, b1 = 0, b2 = 0;
  for (;;) {
    // blink counts 300 ms periods: after 450 ms it is 1.5, its integer part 1 is odd, so the
    // cursor shows.
    blink = blink + GetFrameTime() / kBlinkMs;
    if (IntegerRemainder(Int(blink), 2) != 0) {
      BasicString shown = Concat(name, "|");
      DrawTextAt(shown, 0, 0);
    } else {
      DrawTextAt(name, 0, 0);
    }
    DrawKeyboard(g, shift ? upper : lower);
    GetPointerState(px, py, b1, b2);
    if (armed && b1 != 0) {
      const KeyHit hit = KeyAt(g, px, py);
      if (hit.action == KeyAction::Ok) break;
      if (hit.action == KeyAction::Backspace) {
        name = Substring(name, 0, name.LengthAsNumber() - 1);
      } else if (hit.action == KeyAction::Type) {
        name = Concat(name, (shift ? upper : lower)(hit.column, hit.row));
        shift = false;
      } else if (hit.action == KeyAction::Space) {
        name = Concat(name, " ");
      } else if (hit.action == KeyAction::Shift) {
        shift = !shift;
      }
      armed = false;
    }
    if (b1 == 0) armed = true;
    ShowFrame();
    WaitForAnyInput();
  }
  // The press on "OK" ends here, or the game would take it for a tap on the map under the key.
  while (b1 != 0) {
    ShowFrame();
    WaitForAnyInput();
    GetPointerState(px, py, b1, b2);
  }
  return name;
}

// Text box: words printed left to right and wrapped at a width, for a fixed-width font.
#include "game/text_box.h"

#include "runtime/core/text_functions.h"
#include "runtime/core/text_operators.h"
#include "runtime/gfx2d/text_commands.h"

double DrawTextBox(BasicString text, double x, double y, double width) {
  double fw = 0, fh = 0;
  GetFontSize(fw, fh);
  text.AppendCString(" ");
  double cx = x, cy = y;
  BasicString word;
  for (int i = 0; i < text.Length(); ++i) {
    const BasicString ch = Substring(text, i, 1);
    word.Append(ch);
    if (ch.EqualsCString(" ") == 0) continue;
    // The word's own trailing blank does not count against the width.
    if ((cx - x) + (word.LengthAsNumber() - 1) * fw > width) {
      cy = cy + fh;
      cx = x;
    }
    DrawTextAt(word, cx, cy);
    cx = cx + word.LengthAsNumber() * fw;
    word.AssignCString("");
  }
  return 0;
}

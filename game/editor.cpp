// The level editor: toolbar, tile and bound picker, code overlays and cell edits on the level layer.
#include "game/editor.h"

#include <cmath>

#include "game/game_state.h"
#include "game/keyboard.h"
#include "game/level_files.h"
#include "game/map_layers.h"
#include "runtime/core/builtins_math.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"
#include "runtime/core/text_operators.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/text_commands.h"

double gEditorOn = 0;
double gEditing = 0;
StringArray gToolbarLabels;
BasicString gLevelName;
double gToolbarButtonWidth = 0;
double gToolbarScroll = 0;
double gToolbarShown = 0;
double gPickerShown = 0;
double gPickerScroll = 0;
double gToolMode = 0;
double gShowMapCodes = 0;
double gShowBoundCodes = 0;
double gSelectedTile = 0;
double gSelectedBound = 0;
// Both overlays in RunEditorFrame read it before that function copies gLevelMapId into it, so they
// draw the layer stored by the previous frame or by the last EditMapCells call.
double gEditMapId = 0;

namespace {

constexpr double kStripColour = 0x00C800;  // green 200
constexpr double kWhite = 0xFFFFFF;
constexpr double kEditorAlpha = -0.6, kPickerTileAlpha = -0.9;
constexpr double kButtonWidth = 20;
constexpr double kLabelY = 2;
// Message lifetimes in frames: PlayFrame counts gMessageTimer down by one each frame and fades the
// text box over its last 10.
constexpr double kMessageFrames = 100, kBoundMessageFrames = 15;
constexpr double kPickerStep = 10;
// Highest picker entry. PickerHit turns taps beyond it into None, and DrawPickerBar draws at most
// kLastEntry minus the scroll entries: with scroll 250 that is 5, so entries 250 to 254.
constexpr double kLastEntry = 255;
// In bound mode only entries below this are drawn, each as the edges its own number sets; higher
// entries leave their slot blank.
constexpr double kPickerBoundShapes = 16;
constexpr double kOverlayEdgeInset = 1, kPickerEdgeInset = 4;
constexpr double kToolModes = 4;
constexpr double kToolDrawTileOnly = 2, kToolDrawBoundOnly = 3;
// The order fixes each button's index and position; RunToolbarButton matches on the text, so a
// label it does not list gives a button that does nothing.
const char* const kLabels[] = {"Ed", "Bd", "Co", "In", "Gr", "Lo", "Sa", "Ex"};
constexpr double kLabelCount = sizeof kLabels / sizeof kLabels[0];
const char* const kToolModeMessages[] = {"Select Tile", "Select Bound", "Draw only Tile", "Draw only Bound"};

double Int(double v) { return std::trunc(v); }
double Min(double a, double b) { return a < b ? a : b; }
// Bit 0 of the tool mode: modes 1 and 3 make the picker offer bounds, modes 0 and 2 tiles.
bool BoundMode() { return (ToUint32Sat(gToolMode) & 1u) != 0; }

void DrawLabel(const char* text, double x, double y) {
  BasicString label(text);
  DrawTextAt(label, x, y);
}

// PlayFrame shows gMessage in a text box for as many frames as the timer holds, so a new message
// replaces any still showing.
void SetMessage(const BasicString& text, double frames) {
  gMessage = text;
  gMessageTimer = frames;
}

// Calls cell(column, row, x, y) for every cell of layer `id` on screen, wrapping around the map as
// the layer is drawn.
template <typename Cell>
void ForEachVisibleCell(double id, double scrollX, double scrollY, Cell cell) {
  const double th = GetTileHeight(id), tw = GetTileWidth(id);
  // A layer not in the table has no cells (and its tile size of 0 would never advance).
  if (th == 0 || tw == 0) return;
  // row and column stay fractional here; y and x begin at minus the scrolled remainder so a partly
  // hidden first row and column are drawn, and each loop stops once a cell would start at or past
  // the screen's edge.
  double row = scrollY / th;
  double y = -IntegerRemainder(scrollY, th);
  while (y < gScreenH) {
    row = IntegerRemainder(row, GetMapHeight(id));
    double column = scrollX / tw;
    double x = -IntegerRemainder(scrollX, tw);
    while (x < gScreenW) {
      cell(IntegerRemainder(column, GetMapWidth(id)), row, x, y);
      column = column + 1;
      x = x + tw;
    }
    row = row + 1;
    y = y + th;
  }
}

// Dispatches on the button's label text. Lo and Sa block in the on-screen keyboard until OK, then
// load or save under the entered name, which gLevelName keeps as the default for the next time.
void RunToolbarButton(const BasicString& label) {
  if (label.EqualsCString("Ed") != 0) {
    // 1 - x flips a 0 or 1 flag to the other value.
    gEditing = 1 - gEditing;
    // The message shows the new mode, so the player sees whether editing is on.
    SetMessage(Concat("Editmode: ", gEditing), kMessageFrames);
  } else if (label.EqualsCString("Bd") != 0) {
    gShowBoundCodes = 1 - gShowBoundCodes;
    SetMessage(BasicString("Show/Hide boundary codes"), kMessageFrames);
  } else if (label.EqualsCString("Co") != 0) {
    gShowMapCodes = 1 - gShowMapCodes;
    SetMessage(BasicString("Show/Hide map codes"), kMessageFrames);
  } else if (label.EqualsCString("In") != 0) {
    gToolMode = gToolMode + 1;
    // Cycles through modes 0 to 3; the & 3 keeps the message index inside the four texts.
    if (gToolMode == kToolModes) gToolMode = 0;
    SetMessage(BasicString(kToolModeMessages[ToInt32Sat(gToolMode) & 3]), kMessageFrames);
  } else if (label.EqualsCString("Gr") != 0) {
    gControlMode = 1 - gControlMode;
    SetMessage(BasicString("Toggle gravity"), kMessageFrames);
  } else if (label.EqualsCString("Lo") != 0) {
    gLevelName = EnterFileName(gLevelName);
    LoadLevel(gLevelName);
  } else if (label.EqualsCString("Sa") != 0) {
    gLevelName = EnterFileName(gLevelName);
    SaveLevel(gLevelName);
  } else if (label.EqualsCString("Ex") != 0) {
    EndNormally();
  }
}

}  // namespace

// Hidden, the toolbar reacts only to its tab, the last kEditorTabWidth pixels; shown, a tap right
// of screenW - kEditorTabWidth hides it and any other becomes a button index. With 20-pixel
// buttons and 8 labels, x 45 gives index 2 (Co) and x 170 gives 8, which is None.
StripHit ToolbarHit(double px, double screenW, double shown, double buttonWidth, double labels) {
  if (shown == 0) return {px >= screenW - kEditorTabWidth ? StripTap::Show : StripTap::None, 0};
  if (px > screenW - kEditorTabWidth) return {StripTap::Hide, 0};
  const double i = Int(px / buttonWidth);
  if (i <= labels - 1) return {StripTap::Button, i};
  return {StripTap::None, i};
}

// Shown, the bar splits from the right into the hide tab and the scroll-right tab, from the left
// into the scroll-left tab, with entries between. With 16-pixel tiles and scroll 10, x 40 gives
// Int(32 / 16) + 10 = entry 12.
StripHit PickerHit(double px, double screenW, double shown, double tileWidth, double scroll) {
  if (shown == 0) return {px >= screenW - kEditorTabWidth ? StripTap::Show : StripTap::None, 0};
  if (px > screenW - kEditorTabWidth) return {StripTap::Hide, 0};
  if (px > screenW - 2 * kEditorTabWidth) return {StripTap::ScrollRight, 0};
  if (px < kEditorTabWidth) return {StripTap::ScrollLeft, 0};
  const double e = Int((px - kEditorTabWidth) / tileWidth) + scroll;
  return {e <= kLastEntry ? StripTap::Entry : StripTap::None, e};
}

namespace {
// Set by InitEditor and never cleared, so once one level start has set the editor up it stays
// ready.
bool gEditorReady = false;
}  // namespace

bool EditorReady() { return gEditorReady; }

// Each call resets the strips to toolbar hidden and picker shown, both scrolls to 0 and the level
// name to Level0, and rebuilds the labels from kLabels.
double InitEditor() {
  gEditorReady = true;
  gToolbarShown = 0;
  gPickerShown = 1;
  gToolbarButtonWidth = kButtonWidth;
  gToolbarScroll = 0;
  gPickerScroll = 0;
  gLevelName.AssignCString("Level0");
  gToolbarLabels.Dim(kLabelCount);
  for (int i = 0; i < kLabelCount; ++i) gToolbarLabels(i).AssignCString(kLabels[i]);
  return 0;
}

double RunEditorFrame() {
  const double w = gScreenW;
  SetAlphaMode(kEditorAlpha);
  if (gShowMapCodes != 0) DrawTileCodeOverlay(gEditMapId, gScrollX, gScrollY);
  if (gShowBoundCodes != 0) DrawBoundOverlay(gEditMapId, gScrollX, gScrollY);
  if (gToolbarShown != 0) {
    DrawRect(0, 0, w, kEditorStripHeight, kStripColour);
    // n buttons fit in the width less two tabs: at w 320 and width 20 that is 15, so all 8 labels
    // draw and the right edge shows >; at w 160, n is 7, fewer than 8, so ..> is drawn instead.
    const double n = Int((w - 2 * kEditorTabWidth) / gToolbarButtonWidth);
    const double m = gToolbarLabels.DimSize(0);
    for (double i = 0; i <= Min(n - 1, m - 1); ++i) {
      DrawTextAt(gToolbarLabels(ToInt32Sat(i + gToolbarScroll)), i * gToolbarButtonWidth, kLabelY);
    }
    if (n < m) {
      DrawLabel("..>", w - 2 * kEditorTabWidth, kLabelY);
    } else {
      DrawLabel(">", w - kEditorTabWidth, kLabelY);
    }
  } else {
    DrawRect(w - kEditorTabWidth, 0, kEditorTabWidth, kEditorStripHeight, kStripColour);
    DrawLabel("<", w - kEditorTabWidth, kLabelY);
  }
  gEditMapId = gLevelMapId;
  if (gEditing != 0) DrawPickerBar();
  // Drawing ends in alpha mode 0, the value PlayFrame also restores after its own drawing.
  SetAlphaMode(0);
  return 0;
}

// Only taps in the top strip count. A button tap first puts its label in gMessage, and the label
// is copied out before RunToolbarButton runs, so the comparisons keep the label even when a
// branch's SetMessage rewrites gMessage.
double HandleEditorToolbar(double px, double py) {
  if (py > kEditorStripHeight) return 0;
  const StripHit hit = ToolbarHit(px, gScreenW, gToolbarShown, gToolbarButtonWidth, gToolbarLabels.DimSize(0));
  if (hit.what == StripTap::Hide) gToolbarShown = 0;
  if (hit.what == StripTap::Show) gToolbarShown = 1;
  if (hit.what == StripTap::Button) {
    SetMessage(gToolbarLabels(ToInt32Sat(hit.index)), kMessageFrames);
    // The message names the button until its action replaces it.
    const BasicString label = gMessage;
    RunToolbarButton(label);
  }
  return 0;
}

// Only while editing and for taps in the bottom strip. Entries use the level layer's tile width,
// the same width DrawPickerBar draws them with.
double HandlePickerTap(double px, double py) {
  if (gEditing == 0 || py < gScreenH - kEditorStripHeight) return 0;
  const StripHit hit = PickerHit(px, gScreenW, gPickerShown, GetTileWidth(gLevelMapId), gPickerScroll);
  switch (hit.what) {
    case StripTap::Hide: gPickerShown = 0; break;
    case StripTap::Show: gPickerShown = 1; break;
    // No upper limit here; once the scroll passes kLastEntry every entry tap becomes None and the
    // bar draws no entries.
    case StripTap::ScrollRight: gPickerScroll = gPickerScroll + kPickerStep; break;
    case StripTap::ScrollLeft:
      gPickerScroll = gPickerScroll - kPickerStep;
      if (gPickerScroll < 0) gPickerScroll = 0;
      break;
    case StripTap::Entry:
      // A bound entry is stored as the bound code itself; a tile entry is stored plus one because
      // cells hold tile code + 1, so tapping entry 5 selects 6.
      if (BoundMode()) {
        SetMessage(Concat("Bound: ", hit.index), kBoundMessageFrames);
        gSelectedBound = hit.index;
      } else {
        gSelectedTile = hit.index + 1;
      }
      break;
    default: break;
  }
  return 0;
}

// Maps a screen point to a level cell and either copies that cell into the selection (pick
// nonzero) or writes the selection into it. Points on a shown strip, or on a hidden strip's tab,
// are ignored, so strip taps do not paint the map beneath.
double EditMapCells(double px, double py, double pick) {
  gEditMapId = gLevelMapId;
  const double w = gScreenW, h = gScreenH;
  const bool inToolbar = py < kEditorStripHeight, inPicker = py > h - kEditorStripHeight;
  if ((inToolbar && gToolbarShown != 0) || (inPicker && gPickerShown != 0)) return 0;
  if ((inToolbar || inPicker) && px > w - kEditorTabWidth) return 0;
  const double id = gLevelMapId;
  // The scroll is added so the cell is in map coordinates: scroll 100 plus x 60 over 16-pixel
  // tiles gives column 10; the quotient is passed on without truncation.
  const double row = (py + gScrollY) / GetTileHeight(id);
  const double column = (gScrollX + px) / GetTileWidth(id);
  // Mode 2 touches only the tile, mode 3 only the bound, modes 0 and 1 both.
  if (pick != 0) {
    if (gToolMode != kToolDrawBoundOnly) gSelectedTile = GetTileCode(id, column, row) + 1;
    if (gToolMode != kToolDrawTileOnly) gSelectedBound = GetBoundCode(id, column, row);
  } else {
    if (gToolMode != kToolDrawBoundOnly) SetTileCode(id, column, row, gSelectedTile);
    if (gToolMode != kToolDrawTileOnly) SetBoundCode(id, column, row, gSelectedBound);
  }
  return 0;
}

// Prints -1 - c in the cell's top-left corner for each c below -1: a cell holding -5 shows 4, one
// holding -1 shows nothing.
double DrawTileCodeOverlay(double id, double scrollX, double scrollY) {
  ForEachVisibleCell(id, scrollX, scrollY, [id](double column, double row, double x, double y) {
    const double c = GetTileCode(id, column, row);
    // Only negative cell values get a number: their magnitude.
    if (c < -1) PrintNumber(-1 - c, x + 1, y + 1);
  });
  return 0;
}

// Skips cells with code 0 or less. The low byte gives the edges, drawn inset by 1; b / 256
// truncated is the event number, printed below the edges unless the low byte equals kBoundPass, so
// b = 3 * 256 plus edge bits prints 3.
double DrawBoundOverlay(double id, double scrollX, double scrollY) {
  const double tw = GetTileWidth(id), th = GetTileHeight(id);
  ForEachVisibleCell(id, scrollX, scrollY, [=](double column, double row, double x, double y) {
    const double b = GetBoundCode(id, column, row);
    if (b <= 0) return;
    DrawBoundEdges(b, x, y, tw, th, kOverlayEdgeInset, kWhite);
    const double event = Int(b / 256);
    if ((ToUint32Sat(b) & 255u) != kBoundPass && event > 0) PrintNumber(event, x + 1, y + 9);
  });
  return 0;
}

// The code is turned into bits and each of the four flags that is set draws one line m pixels
// inside the cell; other bits draw nothing. The picker passes entry numbers as codes, so entry e
// shows the edges e sets.
double DrawBoundEdges(double code, double x, double y, double w, double h, double m, double colour) {
  const uint32_t bits = ToUint32Sat(code);
  if (bits & kBoundFloor) DrawLine(x + m, y + m, x + w - m, y + m, colour);
  if (bits & kBoundRight) DrawLine(x + m, y + m, x + m, y + h - m, colour);
  if (bits & kBoundCeiling) DrawLine(x + m, y + h - m, x + w - m, y + h - m, colour);
  if (bits & kBoundLeft) DrawLine(x + w - m, y + m, x + w - m, y + h - m, colour);
  return 0;
}

// The bottom strip: shown, it draws up to n entries from gPickerScroll on, as bound edges or as
// tiles of the level layer, plus the scroll and hide labels; hidden, only the tab.
double DrawPickerBar() {
  const double w = gScreenW, y = gScreenH - kEditorStripHeight;
  SetAlphaMode(kEditorAlpha);
  const double tw = GetTileWidth(gLevelMapId);
  if (gPickerShown != 0) {
    DrawRect(0, y, w, kEditorStripHeight, kStripColour);
    const double n = Int((w - 2 * kEditorTabWidth) / tw);
    const double m = kLastEntry - gPickerScroll;
    for (double i = 0; i <= Min(n - 1, m - 1); ++i) {
      const double e = i + gPickerScroll, x = i * tw + kEditorTabWidth;
      if (BoundMode()) {
        if (e < kPickerBoundShapes) DrawBoundEdges(e, x, y, tw, GetTileHeight(gLevelMapId), kPickerEdgeInset, kWhite);
      } else {
        // The per-tile alpha is set inside the loop and stays in effect for the labels drawn after
        // it, until the closing SetAlphaMode(0).
        SetAlphaMode(kPickerTileAlpha);
        DrawMapTile(gLevelMapId, x, y, e);
      }
    }
    // >> marks that more entries remain than fit; otherwise only the hide label > is drawn.
    if (m > n) {
      DrawLabel(">>", w - 2 * kEditorTabWidth, y);
    } else {
      DrawLabel(">", w - kEditorTabWidth, y);
    }
    DrawLabel("<", 0, y);
  } else {
    DrawRect(w - kEditorTabWidth, y, kEditorTabWidth, kEditorStripHeight, kStripColour);
    DrawLabel("<", w - kEditorTabWidth, y);
  }
  SetAlphaMode(0);
  return 0;
}

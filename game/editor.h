// The level editor: toolbar, tile and bound picker, code overlays and cell edits on the level layer.
#pragma once

#include "runtime/core/basic_string.h"
#include "runtime/core/string_array.h"

extern double gEditorOn;  // toggled by the menu's "Editor"
extern double gEditing;   // edit mode: the picker bar, cell edits; actors and the fade wait
extern StringArray gToolbarLabels;
extern BasicString gLevelName;  // stem of the level files for "Lo" and "Sa"
extern double gToolbarButtonWidth;
extern double gToolbarScroll;
extern double gToolbarShown;
extern double gPickerShown;
extern double gPickerScroll;  // first picker entry; steps of 10, never below 0
extern double gToolMode;      // 0 tiles, 1 bounds, 2 tiles only, 3 bounds only
extern double gShowMapCodes;
extern double gShowBoundCodes;
extern double gSelectedTile;   // cell value (tile code + 1) that drawing writes
extern double gSelectedBound;  // bound code that drawing writes
extern double gEditMapId;

// Height of the toolbar strip and of the picker bar; width of each strip's tab.
constexpr double kEditorStripHeight = 16, kEditorTabWidth = 8;

// What a tap at x does on a strip of width W: the toolbar's hit areas and the picker bar's.
enum class StripTap { None, Hide, Show, Button, ScrollRight, ScrollLeft, Entry };
struct StripHit {
  StripTap what;
  double index;  // the button's label index, or the picker entry
};
StripHit ToolbarHit(double px, double screenW, double shown, double buttonWidth, double labels);
StripHit PickerHit(double px, double screenW, double shown, double tileWidth, double scroll);

// Sets the editor up at a level start; until the first such start it is not ready, and nothing of
// it is drawn or takes taps, however the menu switches it.
double InitEditor();
bool EditorReady();
double RunEditorFrame();
double HandleEditorToolbar(double px, double py);
double HandlePickerTap(double px, double py);
double EditMapCells(double px, double py, double pick);
double DrawTileCodeOverlay(double id, double scrollX, double scrollY);
double DrawBoundOverlay(double id, double scrollX, double scrollY);
double DrawBoundEdges(double code, double x, double y, double w, double h, double m, double colour);
double DrawPickerBar();

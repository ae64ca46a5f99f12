// The level editor's switches and frame-loop calls; with the editor switched on and no tools yet, they do nothing.
#include "game/editor.h"

double gEditorOn = 0;
double gEditing = 0;

double InitEditor() { return 0; }
double RunEditorFrame() { return 0; }
double HandleEditorToolbar(double px, double py) { return 0; }
double HandlePickerTap(double px, double py) { return 0; }
double EditMapCells(double px, double py, double pick) { return 0; }

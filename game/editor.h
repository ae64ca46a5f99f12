// The level editor's state and the calls the frame loop makes while it is switched on.
#pragma once

extern double gEditorOn;  // toggled by the menu's "Editor"
extern double gEditing;   // edit mode: the picker bar, cell edits; actors and the fade wait

double InitEditor();
double RunEditorFrame();
double HandleEditorToolbar(double px, double py);
double HandlePickerTap(double px, double py);
double EditMapCells(double px, double py, double pick);

// Text commands of the translated program: fonts, the current font, text and numbers on screen.
#pragma once

#include "runtime/core/basic_string.h"

// The font slot the text commands draw with (0 to 31).
extern int gCurrentFont;

// Loads font slot `slot` (clamped to 0..31, and made current even when the load fails)
// from a picture found through the data resolver; `name` is left holding the resolved
// path. The built-in font goes into the slot when no picture loads.
void LoadFont(BasicString& name, double slot);
// Current font = slot clamped to 0..31.
void SetCurrentFont(double slot);
// Draws with the current font; x and y are pixels, truncated.
void DrawTextAt(BasicString& text, double x, double y);
// Draws the value as the runtime's number text.
void PrintNumber(double value, double x, double y);
// Glyph size of the current font.
void GetFontSize(double& width, double& height);
// The sprite and font colour key, 0xBBGGRR.
void SetColourKey(double colour);

// Start-up's text: the built-in font, then "smalfont.bmp", into slot 0, and "Loading..."
// centred on the screen with it. Needs the device and its screen set up.
void ShowLoadingText();

// Font slots of the 2D device and the text commands over them.
#include "runtime/gfx2d/text_commands.h"

#include <algorithm>

#include "runtime/core/convert.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"

// Set by LoadFont and SetCurrentFont, always through ClampFontSlot, and read by DrawTextAt and
// GetFontSize; InitRuntime puts it back to slot 0.
int gCurrentFont = 0;

namespace {

// The value is first converted with saturation and then clamped to the slot range, so a slot of 40
// becomes kFontSlots - 1 and -5 becomes 0.
int ClampFontSlot(double slot) {
  return std::clamp(ToInt32Sat(slot), 0, OpenGLArcwell::kFontSlots - 1);
}

}  // namespace

// Returns 0 for a slot outside the range; otherwise it returns whatever the font's Load returns,
// with the device's font colour key passed as a signed 32-bit value.
int OpenGLArcwell::LoadFontSlot(int n, PictureSource source) {
  if (!IsFontSlot(n)) return 0;
  return fonts[n].Load(source, static_cast<int32_t>(fontColourKey));
}

void OpenGLArcwell::InstallBuiltinFont(int n) {
  if (!IsFontSlot(n)) return;
  RgbaImage image;
  MakeBuiltinFontImage(image);
  fonts[n].BuildFromImage(image);
}

void OpenGLArcwell::PrintText(int n, const char* text, float x, float y) {
  if (IsFontSlot(n)) fonts[n].DrawText(text, ToInt32Sat(x), ToInt32Sat(y));
}

// Both sizes come out 0 for a slot outside the range.
void OpenGLArcwell::GetFontSize(int n, int& width, int& height) const {
  width = IsFontSlot(n) ? fonts[n].glyphWidth : 0;
  height = IsFontSlot(n) ? fonts[n].glyphHeight : 0;
}

// The slot is made current before any loading, so a failed load still leaves it current.
// LoadFontSlot runs only when the name resolves, and the built-in font fills the slot when either
// step fails.
void LoadFont(BasicString& name, double slot) {
  const int s = ClampFontSlot(slot);
  gCurrentFont = s;
  NoCaseSearch found;
  if (ResolveReadPath(gDataLookup, name, &found) && gGraphicsDevice->LoadFontSlot(s, found)) return;
  gGraphicsDevice->InstallBuiltinFont(s);
}

void SetCurrentFont(double slot) { gCurrentFont = ClampFontSlot(slot); }

void DrawTextAt(BasicString& text, double x, double y) {
  gGraphicsDevice->PrintText(gCurrentFont, text.CStr(), static_cast<float>(x), static_cast<float>(y));
}

void PrintNumber(double value, double x, double y) {
  BasicString text;
  text.AssignNumber(value);
  DrawTextAt(text, x, y);
}

void GetFontSize(double& width, double& height) {
  int w = 0, h = 0;
  gGraphicsDevice->GetFontSize(gCurrentFont, w, h);
  width = w;
  height = h;
}

void SetColourKey(double colour) { gGraphicsDevice->SetColourKey(ToUint32Sat(colour)); }

// Both loads go into slot 0, so "smalfont.bmp" replaces the first font when it loads. The 10.0 is
// the length of "Loading...". On a 320 x 240 screen with 8 x 8 glyphs, the text starts at x = (320
// - 80) / 2 = 120 and y = (240 - 8) / 2 = 116.
void ShowLoadingText() {
  double screenWidth = 0.0, screenHeight = 0.0;
  GetScreenSize(screenWidth, screenHeight);
  BasicString name;
  LoadFont(name, 0.0);
  name.AssignCString("smalfont.bmp");
  LoadFont(name, 0.0);
  double glyphWidth = 0.0, glyphHeight = 0.0;
  GetFontSize(glyphWidth, glyphHeight);
  BasicString loading("Loading...");
  DrawTextAt(loading, (screenWidth - 10.0 * glyphWidth) * 0.5, (screenHeight - glyphHeight) * 0.5);
}

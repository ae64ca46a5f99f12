// SpriteFont storage.
#include "runtime/gfx2d/sprite_font.h"

void SpriteFont::Clear() {
  for (int i = 0; i < glyphCount; ++i) glyphs[i].Free();
  glyphWidth = glyphHeight = 0;
}

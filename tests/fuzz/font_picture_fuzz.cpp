// Font pictures: any bytes as a font file (BMP, else PNG), cut into glyphs in upper memory
// and drawn with every character code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/upper_memory.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/sprite_font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  InitUpperMemory();
  gScreen.Init(0, 320, 240, 0);
  gScreen.originX = gScreen.originY = 0;
  gScreen.clipWidth = 320;
  gScreen.clipHeight = 240;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("font.bmp", data, size);
  static SpriteFont font;  // 256 surfaces: one font for the whole run, as a device slot is
  const int32_t key = size > 0 && (data[size - 1] & 1) != 0 ? 0x8000FF : 0;
  if (font.Load(path.c_str(), key)) {
    if (font.glyphWidth <= 0 || font.glyphHeight <= 0 || (font.glyphCount != 128 && font.glyphCount != 256))
      std::abort();
    char text[257];
    for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i + 1);
    text[256] = 0;
    font.DrawText(text, -5, 3);
    font.DrawText(text + 200, 300, 230);
  }
  font.Clear();
  return 0;
}

// Fonts and text: the built-in font, font pictures, the text commands and golden pictures of drawn text.
#include "runtime/gfx2d/text_commands.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "runtime/spine/runtime.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_device.h"
#include "tests/support/device_fixture.h"
#include "tests/runtime/gfx2d/picture_files.h"
#include "tests/support/golden.h"

namespace {

constexpr int kW = 320, kH = 240;

bool UpdatingGoldens() {
  const char* update = std::getenv("MEADOW_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// The back buffer against tests/golden/<name>.png.
testing::AssertionResult BackBufferMatchesGolden(const std::string& name) {
  // The last argument is the row stride: the back buffer is compared as kH rows of exactly kW
  // pixels with no padding.
  return MatchesGolden(name, gScreen.backBuffer, kW, kH, kW);
}

// DrawTextAt of a C text.
void Draw(const char* text, double x, double y) {
  BasicString t(text);
  DrawTextAt(t, x, y);
}

class Text : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // gCurrentFont is global and several tests leave it at odd values such as 17, 32 or -1, so
    // each test starts again from slot 0.
    gCurrentFont = 0;
    // Every test writes its font pictures under this directory, so it must exist before any test
    // runs.
    ASSERT_FALSE(dir.path().empty());
  }

  // The device's slot is read directly, bypassing the clamping that the text commands apply, so
  // callers keep n within the slots they mean.
  const SpriteFont& Font(int n) const { return device->fonts[n]; }
  std::vector<uint16_t> Back() const { return std::vector<uint16_t>(gScreen.backBuffer, gScreen.backBuffer + kW * kH); }
  // Loading goes through the LoadFont command with a double slot, so it gets the same slot
  // clamping and built-in fallback that LoadFontClampsTheSlotAndFallsBackToTheBuiltinFont checks.
  void Load(const std::string& file, double slot) {
    BasicString name(file.c_str());
    LoadFont(name, slot);
  }

  TempDir dir;
};

// A picture of 16 cells across and `rows` down, each cell filled with CellColour(i).
uint32_t CellColour(int i) { return static_cast<uint32_t>(0x404040 + (i & 7) * 8 + (i >> 3) * 0x80000 + 0x800); }
Picture CellPicture(int width, int height, int rows) {
  Picture p(width, height);
  // Cell sizes are truncated by integer division. For example, 40 x 30 with 8 rows gives 2 x 3
  // cells, so the fills cover only 32 x 24 and the rest keeps the picture's initial colour.
  const int cw = width / 16, ch = height / rows;
  for (int i = 0; i < 16 * rows; ++i) p.Fill((i % 16) * cw, (i / 16) * ch, cw, ch, CellColour(i));
  return p;
}

// The built-in glyphs drawn twice as high, in a 128 x 256 picture of 256 cells of 8 x 16:
// yellow fading to red down the glyph; codes from 128 on add a cyan underline.
Picture TallTestFont() {
  Picture p(128, 256);
  for (int c = 0; c < 256; ++c) {
    const int x0 = (c % 16) * 8, y0 = (c / 16) * 16;
    // Codes 128 to 255 reuse the glyph of code & 127, so a high code differs from its low twin
    // only by the underline.
    const int base = c & 127;
    // kBuiltinGlyphs starts at code 32, so lower codes get no ink.
    if (base >= 32) {
      // Each built-in glyph is a 5 x 6 bit mask, with bit gy * 5 + gx for column gx of row gy.
      for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 5; ++gx)
          if ((kBuiltinGlyphs[base - 32] >> (gy * 5 + gx)) & 1) {
            // The middle byte falls by 0x28 per glyph row: 0xF8 at gy 0 down to 0x30 at gy 5. This
            // gives the fade from yellow to red down the glyph.
            const uint32_t colour = 0x0000F8 | static_cast<uint32_t>(0xF8 - gy * 0x28) << 8;
            // Each glyph row is written to two picture rows, 1 + 2gy and 2 + 2gy, so the ink spans
            // rows 1 to 12 of the 16-row cell.
            p.At(x0 + 1 + gx, y0 + 1 + 2 * gy) = colour;
            p.At(x0 + 1 + gx, y0 + 2 + 2 * gy) = colour;
          }
    }
    // The underline sits on row 14 and is 7 pixels wide, leaving column 7 of the cell empty.
    if (c >= 128) p.Fill(x0, y0 + 14, 7, 1, 0xF8FC00);
  }
  return p;
}

TEST_F(Text, BuiltinFontIsFiveBySixGlyphsInEightByEightCells) {
  RgbaImage image;
  // A 128 x 64 picture of 8 x 8 cells is 16 x 8 cells, which is the 128 glyphs checked below.
  OpenGLArcwell::MakeBuiltinFontImage(image);
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.height, 64);

  device->InstallBuiltinFont(5);
  const SpriteFont& font = Font(5);
  EXPECT_EQ(font.glyphCount, 128);
  EXPECT_EQ(font.glyphWidth, 8);
  EXPECT_EQ(font.glyphHeight, 8);
  // W white ink, o the dark-grey outline, . transparent (the key, black).
  const char* const a[8] = {"..ooo...", ".oWWWo..", ".oWoWo..", ".oWWWo..",
                            ".oWoWo..", ".oWoWo..", "..o.o...", "........"};
  const SpriteSurface& glyph = font.glyphs[int{'A'}];
  ASSERT_EQ(glyph.width, 8);
  EXPECT_EQ(glyph.keyed, 1);
  EXPECT_EQ(glyph.colourKey, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // 0x0841 is the 565 value with channels 1, 2 and 1, which is the outline grey.
      const uint16_t want = a[y][x] == 'W' ? 0xFFFF : a[y][x] == 'o' ? 0x0841 : 0x0000;
      EXPECT_EQ(glyph.pixels[y * 8 + x], want) << x << ", " << y;
    }
  // Control codes and the blank are wholly transparent; column 7 of every cell stays empty.
  for (int code : {0, 10, 31, 32})
    for (int i = 0; i < 64; ++i) ASSERT_EQ(font.glyphs[code].pixels[i], 0) << code;
  // Column 7 is index y * 8 + 7 in each 8-pixel glyph row.
  for (int code = 32; code < 128; ++code)
    for (int y = 0; y < 8; ++y) ASSERT_EQ(font.glyphs[code].pixels[y * 8 + 7], 0) << code;
}

TEST_F(Text, FontPicturesAreSixteenCellsAcrossAndEightOrSixteenDown) {
  const struct {
    int width, height;
    int count, cellWidth, cellHeight;  // cell 0 x 0: no picture font, the built-in one
  } cases[] = {
      {256, 128, 128, 16, 16},  // wider than high
      {128, 256, 256, 8, 16},   // higher than wide
      {256, 256, 128, 16, 32},  // square
      {16, 8, 128, 1, 1},
      {16, 17, 256, 1, 1},
      {40, 30, 128, 2, 3},      // cells truncated, the rest unused
      {15, 64, 0, 0, 0},        // narrower than 16 cells
      {32, 7, 0, 0, 0},         // lower than 8 rows
  };
  for (const auto& c : cases) {
    const std::string file = dir / ("font" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp");
    // A picture higher than wide is cut into 16 rows (256 glyphs), any other into 8 (128 glyphs).
    // For example, 16 x 17 gives 16 rows of 1 x 1 cells, and 256 x 256 gives 8 rows of 16 x 32
    // cells.
    const int rows = c.width < c.height ? 16 : 8;
    // Cases expecting the fallback get a plain grey picture, since only its size should matter.
    ASSERT_TRUE(WriteBmpFile(file, c.count != 0 ? CellPicture(c.width, c.height, rows) : Picture(c.width, c.height, 0x808080)));
    Load(file, 3);
    const SpriteFont& font = Font(3);
    const bool builtin = c.count == 0;
    EXPECT_EQ(font.glyphCount, builtin ? 128 : c.count) << file;
    EXPECT_EQ(font.glyphWidth, builtin ? 8 : c.cellWidth) << file;
    EXPECT_EQ(font.glyphHeight, builtin ? 8 : c.cellHeight) << file;
    if (builtin) continue;
    // The last pixel of each sampled cell must carry CellColour(i), which shows that glyph i is
    // cut from cell i in row-major order. Index 72 and count - 1 reach past the first row.
    for (int i : {0, 1, 15, 16, 72, c.count - 1}) {
      const SpriteSurface& glyph = font.glyphs[i];
      ASSERT_EQ(glyph.width, c.cellWidth) << i;
      EXPECT_EQ(glyph.pixels[glyph.width * glyph.height - 1], Rgb565FromColour(CellColour(i))) << file << " glyph " << i;
      EXPECT_EQ(glyph.keyed, 0);
    }
  }
}

TEST_F(Text, GlyphsFollowTheKeysOfTheirPicture) {
  // RGBA PNG, 16 x 16 cells: 'a' has a transparent pixel, so its black goes too; 'b'
  // has none, so its black is drawn.
  Picture png(256, 128, 0x000000);
  // 'a' is 97, so its cell is column 1, row 6, at (16, 96). 'b' is 98, so its cell starts at x 32
  // on the same row, and ay serves both.
  const int ax = ('a' % 16) * 16, ay = ('a' / 16) * 16, bx = ('b' % 16) * 16;
  png.Fill(ax, ay, 16, 16, 0xF8FCF8);
  png.At(ax, ay) = Picture::kClear;
  png.At(ax + 1, ay) = 0x000000;
  png.Fill(bx, ay, 16, 16, 0xF8FCF8);
  png.At(bx + 1, ay) = 0x000000;
  ASSERT_TRUE(WritePngFile(dir / "keys.png", png));
  Load(dir / "keys.png", 0);
  // The fill value 0x1234 marks pixels that no glyph touched.
  FillBack(0x1234);
  Draw("ab", 0, 0);
  // The glyphs are 16 wide, so 'b' is drawn from x 16, and pixel (1, 0) is the black next to the
  // clear pixel in 'a'.
  EXPECT_EQ(At(0, 0), 0x1234);
  EXPECT_EQ(At(1, 0), 0x1234) << "black in a glyph with transparent pixels";
  EXPECT_EQ(At(2, 0), 0xFFFF);
  EXPECT_EQ(At(16, 0), 0xFFFF);
  EXPECT_EQ(At(17, 0), 0x0000) << "black in a glyph without";

  // BMP: the font key (black at first, then whatever SetColourKey gives) is transparent.
  Picture bmp(256, 128, 0x00FC00);
  // The stripe fills columns 2 and 3 of the 'a' cell, which At(2, 5) reads after the key changes.
  bmp.Fill(ax + 2, ay, 2, 16, 0xF80000);
  ASSERT_TRUE(WriteBmpFile(dir / "green.bmp", bmp));
  Load(dir / "green.bmp", 1);
  FillBack(0x1234);
  Draw("a", 0, 0);
  EXPECT_EQ(At(0, 0), Rgb565FromColour(0x00FC00)) << "green is a colour under the black key";
  // One call sets both the font key and the sprite key. The font is loaded again afterwards, so
  // the key only takes effect at load.
  SetColourKey(0x00FC00);
  EXPECT_EQ(device->fontColourKey, 0x00FC00u);
  EXPECT_EQ(device->spriteColourKey, 0x00FC00u);
  Load(dir / "green.bmp", 1);
  FillBack(0x1234);
  Draw("a", 0, 0);
  EXPECT_EQ(At(0, 0), 0x1234);
  EXPECT_EQ(At(2, 5), Rgb565FromColour(0xF80000));
}

TEST_F(Text, LoadFontClampsTheSlotAndFallsBackToTheBuiltinFont) {
  ASSERT_TRUE(WriteBmpFile(dir / "big.bmp", CellPicture(256, 128, 8)));
  ASSERT_TRUE(WriteTextFile(dir / "text.bmp", "not a picture"));
  const struct {
    double slot;
    int used;
    std::string file;
    int glyphWidth;
  } cases[] = {
      {2.7, 2, dir / "big.bmp", 16},
      {40, 31, dir / "big.bmp", 16},
      {40, 31, dir / "missing.bmp", 8},
      {-3, 0, dir / "big.bmp", 16},
      {-1e300, 0, dir / "text.bmp", 8},
      {std::numeric_limits<double>::quiet_NaN(), 0, "", 8},
      {1e300, 31, "", 8},
  };
  for (const auto& c : cases) {
    // Setting 17 first shows that LoadFont itself makes the clamped slot current.
    gCurrentFont = 17;
    BasicString name(c.file.c_str());
    LoadFont(name, c.slot);
    EXPECT_EQ(gCurrentFont, c.used) << c.slot << " " << c.file;
    // The three 8-wide cases are the missing file, the file that is not a picture and the empty
    // name, and each of them falls back to the built-in font.
    EXPECT_EQ(Font(c.used).glyphWidth, c.glyphWidth) << c.slot << " " << c.file;
    // LoadFont must leave the caller's name text as it was.
    EXPECT_STREQ(name.CStr(), c.file.c_str());
  }
  // A missing or unreadable file puts the built-in font back over a loaded one.
  Load(dir / "big.bmp", 6);
  ASSERT_EQ(Font(6).glyphWidth, 16);
  Load(dir / "missing.bmp", 6);
  EXPECT_EQ(Font(6).glyphWidth, 8);
  // Pixel 2 of the built-in 'A' is the outline grey on its top row, which proves the built-in font
  // is back in slot 6.
  EXPECT_EQ(Font(6).glyphs[int{'A'}].pixels[2], 0x0841);
  // The device's own load reports failure and leaves the slot empty.
  EXPECT_EQ(device->LoadFontSlot(6, (dir / "missing.bmp").c_str()), 0);
  EXPECT_EQ(Font(6).glyphWidth, 0);
  EXPECT_EQ(device->LoadFontSlot(32, (dir / "big.bmp").c_str()), 0);
  EXPECT_EQ(device->LoadFontSlot(-1, (dir / "big.bmp").c_str()), 0);
}

TEST_F(Text, CurrentFontAndItsSize) {
  const struct {
    double slot;
    int font;
  } cases[] = {{-1, 0}, {0.9, 0}, {5.7, 5}, {30.99, 30}, {31, 31}, {32, 31}, {1e300, 31},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) {
    // Slots are truncated toward zero and clamped to 0..31. NaN and minus infinity give 0, and
    // 1e300 gives 31.
    SetCurrentFont(c.slot);
    EXPECT_EQ(gCurrentFont, c.font) << c.slot;
  }
  ASSERT_TRUE(WriteBmpFile(dir / "tall.bmp", CellPicture(128, 256, 16)));
  // Loading into slot 4 makes it current. InstallBuiltinFont(2) does not change the current slot,
  // so the first size read is the 8 x 16 cell of the tall picture.
  Load(dir / "tall.bmp", 4);
  device->InstallBuiltinFont(2);
  double w = 0, h = 0;
  GetFontSize(w, h);
  EXPECT_EQ(w, 8.0);
  EXPECT_EQ(h, 16.0);
  SetCurrentFont(2);
  GetFontSize(w, h);
  EXPECT_EQ(w, 8.0);
  EXPECT_EQ(h, 8.0);
  SetCurrentFont(9);
  GetFontSize(w, h);
  EXPECT_EQ(w, 0.0) << "an empty slot";
  int iw = 1, ih = 1;
  // A slot outside 0..31 reports a size of 0 x 0 and overwrites the caller's 1s.
  device->GetFontSize(32, iw, ih);
  EXPECT_EQ(iw, 0);
  EXPECT_EQ(ih, 0);
}

TEST_F(Text, TextAdvancesByTheCellAndWrapsCodesOntoTheGlyphs) {
  ASSERT_TRUE(WriteBmpFile(dir / "wide.bmp", CellPicture(256, 128, 8)));
  ASSERT_TRUE(WriteBmpFile(dir / "tall.bmp", CellPicture(128, 256, 16)));
  const struct {
    const char* file;
    int glyphWidth;
    int glyphFor200;
  } cases[] = {{"wide.bmp", 16, 72}, {"tall.bmp", 8, 200}};
  for (const auto& c : cases) {
    Load(dir / c.file, 1);
    FillBack(0);
    // Codes 1 and 200 are drawn from x 10, and the second glyph lands one glyph width further on.
    Draw("\x01\xC8", 10, 20);
    EXPECT_EQ(At(10, 20), Rgb565FromColour(CellColour(1))) << c.file;
    EXPECT_EQ(At(10 + c.glyphWidth, 20), Rgb565FromColour(CellColour(c.glyphFor200))) << c.file;
    EXPECT_EQ(At(10 + 2 * c.glyphWidth, 20), 0) << c.file;
  }

  // "Hi" is "H" and then "i" one cell on.
  Load("", 0);
  FillBack(0x2222);
  Draw("Hi", 30, 40);
  const std::vector<uint16_t> together = Back();
  FillBack(0x2222);
  Draw("H", 30, 40);
  Draw("i", 38, 40);
  EXPECT_EQ(Back(), together);

  // Numbers print as their runtime text; fractions of a pixel are cut off.
  for (double value : {2.5, -1e10, 1.0 / 3, 0.0}) {
    BasicString text;
    text.AssignNumber(value);
    FillBack(0x2222);
    // The position 5.9, 6.9 must act as 5, 6, and the number must draw as its AssignNumber text.
    PrintNumber(value, 5.9, 6.9);
    const std::vector<uint16_t> printed = Back();
    FillBack(0x2222);
    DrawTextAt(text, 5, 6);
    EXPECT_EQ(Back(), printed) << text.CStr();
  }

  // Nothing is drawn: the empty text, an empty font, fonts outside the slots, positions
  // far off the screen.
  FillBack(0x2222);
  Draw("", 0, 0);
  SetCurrentFont(12);
  Draw("empty font", 0, 0);
  // These assignments bypass SetCurrentFont's clamping, so drawing itself must ignore slots
  // outside 0..31.
  gCurrentFont = 32;
  Draw("no such font", 0, 0);
  gCurrentFont = -1;
  Draw("no such font", 0, 0);
  gCurrentFont = 0;
  // The coordinates include values near and beyond the int range. None of them may put any pixel
  // in the buffer.
  for (double far : {1e30, -1e30, 2147483600.0, -2147483600.0, 16777300.0}) {
    Draw("far away", far, 0);
    Draw("far away", 0, far);
  }
  EXPECT_EQ(Back(), std::vector<uint16_t>(kW * kH, 0x2222));
  // Not a number truncates to 0, as on the console.
  Draw("x", std::numeric_limits<double>::quiet_NaN(), 0);
  // Under truncation NaN becomes x 0, so the glyph is drawn on screen.
  EXPECT_NE(Back(), std::vector<uint16_t>(kW * kH, 0x2222));
}

TEST_F(Text, StartupLoadsTheSmallFontAndCentresLoading) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // ShowLoadingText looks for its font in the working directory, so the test moves into the
  // temporary directory and moves back at the end.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);

  // No "smalfont.bmp": the built-in 8 x 8 font, the text at (120, 116).
  gCurrentFont = 9;
  FillBack(0);
  ShowLoadingText();
  EXPECT_EQ(gCurrentFont, 0);
  EXPECT_EQ(Font(0).glyphWidth, 8);
  const std::vector<uint16_t> shown = Back();
  FillBack(0);
  // "Loading..." is 10 glyphs of 8 = 80 pixels, so x = (320 - 80) / 2 = 120 and y = (240 - 8) / 2
  // = 116.
  Draw("Loading...", 120, 116);
  EXPECT_EQ(Back(), shown);

  // With one (in another letter case), its glyph size centres the text.
  ASSERT_TRUE(WriteBmpFile(dir / "SmalFont.BMP", CellPicture(256, 128, 8)));
  FillBack(0);
  ShowLoadingText();
  EXPECT_EQ(Font(0).glyphWidth, 16);
  // With 16 x 16 glyphs the text is 160 wide at x = (320 - 160) / 2 = 80, y = (240 - 16) / 2 =
  // 112. Pixel 239 lies in the last '.', and pixel 240 lies past it.
  EXPECT_EQ(At(80, 112), Rgb565FromColour(CellColour('L')));
  EXPECT_EQ(At(79, 112), 0);
  EXPECT_EQ(At(80 + 160, 112), 0);
  EXPECT_EQ(At(80 + 159, 112), Rgb565FromColour(CellColour('.')));
  ASSERT_EQ(chdir(cwd), 0);
}

class BuiltinFontScene : public Text {
 protected:
  void DrawScene();
};

void BuiltinFontScene::DrawScene() {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The empty temporary directory makes ShowLoadingText fall back to the built-in font.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  FillBack(Rgb565FromColour(0x603010));
  ShowLoadingText();
  ASSERT_EQ(chdir(cwd), 0);

  std::string line;
  for (int code = 32; code < 128; ++code) {
    line += static_cast<char>(code);
    if (line.size() == 32) {
      // Lines end at codes 63, 95 and 127, so code / 32 - 1 gives rows 0, 1 and 2 at y 8, 18 and
      // 28.
      Draw(line.c_str(), 8, 8 + 10 * (code / 32 - 1));
      line.clear();
    }
  }
  Draw("Meadow Trail: the quick brown fox", 8, 44);
  PrintNumber(3.25, 8, 56);
  PrintNumber(-1e10, 64, 56);
  PrintNumber(1.0 / 3, 208, 56);
  Draw("cut on the left", -13.7, 70);
  Draw("and on the right", 250, 70);
  Draw("top row half out", 100, -4);
  gScreen.SetAlpha(128);
  Draw("added at half strength", 8, 84);
  gScreen.SetAlpha(-128);
  Draw("blended at half strength", 8, 94);
  // Alpha 0 restores normal drawing after the positive and negative strengths named by the scene's
  // labels.
  gScreen.SetAlpha(0);
  device->SetViewport(40, 140, 100, 20);
  Draw("inside a small viewport", 0, 4);
  // The viewport is set back to all zeros before the last line, which sits at y 236, so only 4 of
  // its 8 rows fit.
  device->SetViewport(0, 0, 0, 0);
  Draw("bottom row", 240, 236);
}

TEST_F(BuiltinFontScene, MatchesItsGoldenPicture) {
  DrawScene();
  EXPECT_TRUE(BackBufferMatchesGolden("text_builtin_font"));
}

TEST_F(BuiltinFontScene, AMismatchLeavesTheActualAndADifferencePicture) {
  // While goldens are being updated, the deliberately changed picture would be written as the new
  // golden.
  if (UpdatingGoldens()) GTEST_SKIP() << "would write the changed picture";
  DrawScene();
  // Flipping one 565 bit in one pixel must give exactly one differing pixel.
  At(3, 5) ^= 0x0020;
  const testing::AssertionResult result = BackBufferMatchesGolden("text_builtin_font");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos) << result.message();
  RgbaImage actual, diff;
  ASSERT_EQ(LoadPngImage(actual, "golden-out/text_builtin_font.actual.png", kNoColourKey), 1);
  ASSERT_EQ(LoadPngImage(diff, "golden-out/text_builtin_font.diff.png", kNoColourKey), 1);
  const uint8_t* changed = actual.PixelAt(3, 5);
  // The actual picture's pixel is packed back to 565 and must equal the changed back-buffer value.
  EXPECT_EQ(static_cast<uint16_t>((changed[0] >> 3) << 11 | (changed[1] >> 2) << 5 | (changed[2] >> 3)), At(3, 5));
  const uint8_t* marked = diff.PixelAt(3, 5);
  // The diff picture marks the differing pixel pure red and leaves its neighbour unmarked.
  EXPECT_EQ((std::vector<uint8_t>{marked[0], marked[1], marked[2]}), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_NE(diff.PixelAt(4, 5)[0], 255);
  // The output pictures are removed so the next run starts without them.
  std::remove("golden-out/text_builtin_font.actual.png");
  std::remove("golden-out/text_builtin_font.diff.png");
}

TEST_F(Text, BitmapFontTextMatchesItsGoldenPicture) {
  ASSERT_TRUE(WriteBmpFile(dir / "tall.bmp", TallTestFont()));
  FillBack(Rgb565FromColour(0x402020));
  Load(dir / "tall.bmp", 2);
  // The 128 x 256 picture is higher than wide, so it holds 256 glyphs, and the high codes below
  // draw underlined variants.
  ASSERT_EQ(Font(2).glyphCount, 256);
  Draw("Meadow Trail", 8, 8);
  Draw("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 8, 28);
  Draw("abcdefghijklmnopqrstuvwxyz", 8, 48);
  Draw("0123456789 !?.,:;()[]{}<>+-*/=#$%&@", 8, 68);
  Draw("high codes: \xC8\xE9\xF4 \xC1\xC2\xC3", 8, 88);
  PrintNumber(1234.5, 8, 108);
  gScreen.SetAlpha(-96);
  Draw("blended", 100, 108);
  gScreen.SetAlpha(0);

  // The built-in font goes into slot 0 after the loaded slot 2, and the later SetCurrentFont calls
  // switch between the two within the same picture.
  Load("", 0);
  SetCurrentFont(0);
  Draw("built-in font beside it", 8, 132);
  SetCurrentFont(2);
  Draw("and back again", 8, 144);
  EXPECT_TRUE(BackBufferMatchesGolden("text_bitmap_font"));
}

}  // namespace

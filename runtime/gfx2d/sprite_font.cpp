// Bitmap fonts: cutting a picture into glyphs, drawing text, and the built-in font picture.
#include "runtime/gfx2d/sprite_font.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"

// Entry e draws code 32 + e; MakeBuiltinFontImage reads only bits 0 to 29 of each entry, bit gy *
// 5 + gx for column gx of row gy.
const uint32_t kBuiltinGlyphs[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

namespace {

// Each built-in glyph sits in an 8 x 8 cell with its 5 x 6 bitmap offset by one pixel, which
// leaves room for the outline on every side.
constexpr int kBuiltinCell = 8;
constexpr int kBuiltinFirstCode = 32;
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 6;
// Opaque white in RGBA order.
constexpr uint8_t kGlyphInk[4] = {255, 255, 255, 255};
// Dark grey rather than black: black is the glyphs' key and would turn transparent.
constexpr uint8_t kGlyphOutline[4] = {8, 8, 8, 255};

}  // namespace

// glyphCount keeps its value; glyphWidth 0 is what DrawText treats as an empty font.
void SpriteFont::Clear() {
  for (int i = 0; i < glyphCount; ++i) glyphs[i].Free();
  glyphWidth = glyphHeight = 0;
}

// Cleared first, so a picture that cannot be read leaves no old glyphs behind.
int SpriteFont::Load(PictureSource source, int32_t key) {
  Clear();
  RgbaImage image;
  if (!ReadPicture(image, source, key)) return 0;
  return BuildFromImage(image);
}

int SpriteFont::BuildFromImage(const RgbaImage& image) {
  Clear();
  // A 128 x 64 picture is wide: 8 rows of 8 x 8 cells and 128 glyphs. A 128 x 256 picture is tall:
  // 16 rows of 8 x 16 cells and 256 glyphs.
  const bool tall = image.width < image.height;
  const int rows = tall ? 16 : 8;
  const int cellWidth = image.width / kColumns;
  const int cellHeight = image.height / rows;
  // A picture narrower than 16 or lower than its rows has no pixel per glyph.
  if (cellWidth <= 0 || cellHeight <= 0 || cellWidth > INT16_MAX || cellHeight > INT16_MAX) return 0;

  // glyphCount changes only after the size check, so a failed build keeps the previous count for
  // Clear.
  glyphCount = tall ? 256 : 128;
  for (int i = 0; i < glyphCount; ++i) {
    const int left = (i % kColumns) * cellWidth;
    const int top = (i / kColumns) * cellHeight;
    // The rectangle is inclusive and ordered left, right, top, bottom. Pixels right of or below
    // the last whole cell are never used.
    const SurfaceRect cell{left, left + cellWidth - 1, top, top + cellHeight - 1};
    // With key 0, alpha-0 pixels are stored as the key colour.
    glyphs[i].CreateFromImage(image, 0, &cell);
  }
  glyphWidth = static_cast<int16_t>(cellWidth);
  glyphHeight = static_cast<int16_t>(cellHeight);
  return 1;
}

void SpriteFont::DrawText(const char* text, int x, int y) const {
  if (text == nullptr || glyphWidth == 0) return;
  // Positions this far out are off any screen; bounding them keeps the blit's sums in range.
  constexpr int kFar = 1 << 24;
  int at = std::clamp(x, -kFar, kFar);
  const int row = std::clamp(y, -kFar, kFar);
  // Drawing stops at the terminating zero or once x reaches the far bound. Bytes pick glyphs
  // modulo the count, so in a 128-glyph font code 200 draws glyph 72.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0 && at < kFar; ++c) {
    const SpriteSurface& glyph = glyphs[*c % glyphCount];
    glyph.Blit(at, row, 0, 0, glyph.width, glyph.height);
    // Every glyph advances by the cell width, whatever it contains.
    at += glyphWidth;
  }
}

void OpenGLArcwell::MakeBuiltinFontImage(RgbaImage& image) {
  constexpr int kCellsAcross = 16;
  // 16 x 8 cells of 8 pixels make a 128 x 64 picture, which BuildFromImage reads as a wide
  // 128-glyph font. Resize leaves every unwritten pixel at alpha 0.
  if (!image.Resize(kCellsAcross * kBuiltinCell, 8 * kBuiltinCell)) return;
  // Codes 0..31 keep empty cells; entry e is code 32 + e.
  for (int e = 0; e < 96; ++e) {
    // Entry e goes to cell row 2 + e / 16. For example, e = 33 (code 65) lands at (8, 32).
    const int cellX = (e % kCellsAcross) * kBuiltinCell;
    const int cellY = (kBuiltinFirstCode / kCellsAcross + e / kCellsAcross) * kBuiltinCell;
    // ink shifts cell coordinates by one and treats anything outside the 5 x 6 bitmap as blank, so
    // the neighbour tests below need no bounds checks.
    auto ink = [&](int cx, int cy) {
      const int gx = cx - 1, gy = cy - 1;
      if (gx < 0 || gx >= kGlyphColumns || gy < 0 || gy >= kGlyphRows) return false;
      return ((kBuiltinGlyphs[e] >> (gy * kGlyphColumns + gx)) & 1) != 0;
    };
    // Column 7 is never written, which keeps a gap between glyphs. Columns 1 to 5 hold the bitmap;
    // columns 0 and 6 and rows 0 and 7 can only take outline.
    for (int cy = 0; cy < kBuiltinCell; ++cy)
      for (int cx = 0; cx < kBuiltinCell - 1; ++cx) {
        uint8_t* p = image.PixelAt(cellX + cx, cellY + cy);
        // Ink pixels become white. A blank pixel with ink among its four neighbours becomes the
        // outline colour, and any other pixel stays transparent.
        if (ink(cx, cy)) std::memcpy(p, kGlyphInk, 4);
        else if (ink(cx + 1, cy) || ink(cx - 1, cy) || ink(cx, cy + 1) || ink(cx, cy - 1))
          std::memcpy(p, kGlyphOutline, 4);
      }
  }
}

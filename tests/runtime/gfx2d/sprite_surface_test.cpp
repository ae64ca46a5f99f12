// Sprite surfaces: building from images, blits and stretches, rotation, grabs, overlap tests.
#include "runtime/gfx2d/sprite_surface.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "tests/platform/gp2x/console_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/runtime/gfx2d/surface_fixtures.h"

namespace {

// In MakeImage rows, T marks a transparent pixel, not the colour 0.
constexpr uint16_t T = 0;  // transparent in MakeImage rows
using Surfaces = ScreenTest;

// Colours are laid out as 0xBBGGRR: 0x0000FF is pure red and 0xFF0000 pure blue. The top byte of
// 0xFFFFFFFF is ignored. 0x070307 is below one step in every channel.
TEST(Colours, CommandColoursBecomeRgb565) {
  EXPECT_EQ(Rgb565FromColour(0x8000FF), 0xF810);
  EXPECT_EQ(Rgb565FromColour(0xFFFFFFFF), 0xFFFF);
  EXPECT_EQ(Rgb565FromColour(0x0000FF), 0xF800);
  EXPECT_EQ(Rgb565FromColour(0x00FF00), 0x07E0);
  EXPECT_EQ(Rgb565FromColour(0xFF0000), 0x001F);
  EXPECT_EQ(Rgb565FromColour(0x070307), 0x0000);
}

TEST_F(Surfaces, CreateFromImageKeysTransparentPixels) {
  RgbaImage image;
  SpriteSurface s;

  MakeImage(image, {{0x1111, 0x2222}, {0x3333, 0x4444}});
  // The image has no transparent pixel, so the key argument is not used.
  s.CreateFromImage(image, 0x8000FF);
  EXPECT_EQ(Pixels(s), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
  EXPECT_EQ(s.keyed, 0);
  EXPECT_EQ(s.colourKey, 0xFFFF) << "no transparent pixel: whatever key was given";

  MakeImage(image, {{0x1111, 0x2222}, {T, 0x4444}});
  image.PixelAt(1, 0)[3] = 1;  // any alpha but 0 is opaque
  s.CreateFromImage(image, 0x8000FF);
  // The transparent pixel becomes the key in RGB565, 0xF810. Only row 1, which holds it, is
  // flagged.
  EXPECT_EQ(Pixels(s), (std::vector<uint16_t>{0x1111, 0x2222, 0xF810, 0x4444}));
  EXPECT_EQ(s.keyed, 1);
  EXPECT_EQ(s.colourKey, 0xF810);
  EXPECT_EQ(s.rowFlags[0], 0);
  EXPECT_EQ(s.rowFlags[1], 1);

  MakeImage(image, {{0x1111, 0x2222, 0x5555}, {0x3333, T, 0x6666}});
  // This rect starts at column 1 and reaches past the right and bottom edges. It is cut at the
  // image, which leaves 2 of the 3 columns and both rows.
  const SurfaceRect pastTheEdge{1, 99, 0, 99};
  s.CreateFromImage(image, 0, &pastTheEdge);
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.height, 2);
  EXPECT_EQ(Pixels(s), (std::vector<uint16_t>{0x2222, 0x5555, 0x0000, 0x6666}));
  // With key 0, the transparent pixel is written as 0x0000.
  EXPECT_EQ(s.colourKey, 0);
}

TEST_F(Surfaces, LoadImageFileReadsAPictureOrLeavesTheSurfaceEmpty) {
  char dir[] = "/tmp/meadow-surface-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/two.png";
  const uint8_t bgra[] = {0, 0, 255, 255, 128, 0, 255, 0};  // opaque red, then a transparent pixel
  ASSERT_EQ(PngWrite(path.c_str(), bgra, 2, 1), 1);

  SpriteSurface s;
  s.LoadImageFile(path.c_str(), 0x8000FF);
  // Red reads as 0xF800, and the transparent pixel becomes the RGB565 key.
  EXPECT_EQ(Pixels(s), (std::vector<uint16_t>{0xF800, 0xF810}));
  EXPECT_EQ(s.keyed, 1);

  testing::internal::CaptureStdout();
  s.LoadImageFile((std::string(dir) + "/missing.png").c_str(), 0x8000FF);
  // The missing file's report is discarded; the check is that the surface is left empty.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.pixels, nullptr);
  // Removes the file and then the directory made by mkdtemp.
  std::remove(path.c_str());
  rmdir(dir);
}

TEST_F(Surfaces, PlaceholderIsABlueSquareWithAWhiteCross) {
  SpriteSurface s;
  s.CreatePlaceholder();
  ASSERT_EQ(s.width, 14);
  ASSERT_EQ(s.height, 14);
  EXPECT_EQ(s.keyed, 0);
  EXPECT_EQ(s.colourKey, 0xFFFF);
  auto at = [&](int x, int y) { return s.pixels[y * 14 + x]; };
  // These spot checks show blue 0x001F at a corner and beside the cross, and white 0xFFFF on it.
  EXPECT_EQ(at(0, 0), 0x001F);
  EXPECT_EQ(at(4, 4), 0xFFFF);
  EXPECT_EQ(at(10, 4), 0xFFFF);
  EXPECT_EQ(at(11, 4), 0xFFFF);
  EXPECT_EQ(at(5, 9), 0xFFFF);
  EXPECT_EQ(at(9, 9), 0xFFFF);
  EXPECT_EQ(at(3, 3), 0x001F);
  EXPECT_EQ(at(5, 4), 0x001F);
}

// Expected screen after a blit, drawn pixel by pixel from the rule: source column sx
// lands at viewport column dx + sx - sx0 and shows when that lies inside the clip; it is
// stored, or written with the pixel writer of the current blend mode.
std::vector<uint16_t> ExpectedBlit(const SpriteSurface& s, std::vector<uint16_t> screen, int dx, int dy, int sx0,
                                   int sy0, int sx1, int sy1) {
  // Rows and columns past the surface's size are dropped, the same as asking for no more than the
  // surface holds.
  for (int sy = sy0; sy < std::min(sy1, s.height); ++sy)
    for (int sx = sx0; sx < std::min(sx1, s.width); ++sx) {
      const int rx = dx + sx - sx0, ry = dy + sy - sy0;
      // The clip is tested in viewport coordinates, before the origin is added.
      if (rx < 0 || rx >= gScreen.clipWidth || ry < 0 || ry >= gScreen.clipHeight) continue;
      const uint16_t v = s.pixels[sy * s.width + sx];
      // Only a keyed surface skips pixels equal to its key.
      if (s.keyed && v == s.colourKey) continue;
      uint16_t& out = screen[(gScreen.originY + ry) * 320 + gScreen.originX + rx];
      // WritePixel applies the current blend mode, so the expected screen follows the same rule in
      // every mode.
      gScreen.WritePixel(&out, v);
    }
  return screen;
}

TEST_F(Surfaces, BlitClipsToTheViewportOnEverySide) {
  SpriteSurface plain, keyed;
  // Numbered pixels hold 100 * (y + 1) + x + 1, so a screen value names the source pixel it came
  // from.
  MakeNumbered(plain, 10, 4);
  RgbaImage image;
  MakeImage(image, {{1, 2, 3, 4, 5, 6, 7}, {8, 9, T, 11, 12, 13, 14}, {T, 16, 17, 18, 19, 20, T}});
  keyed.CreateFromImage(image, 0x8000FF);
  ASSERT_EQ(keyed.keyed, 1);
  // Wide enough for the blend's eight-pixel steps and a tail; rows 1 and 3 hold transparent pixels.
  SpriteSurface wide;
  MakeNumbered(wide, 37, 4);
  wide.colourKey = 0xF810;
  // Key pixels at the first column, inside the first step, at the start of the third eight-pixel
  // step and at the last column.
  for (int x : {0, 9, 16, 36}) wide.pixels[1 * 37 + x] = wide.colourKey;
  wide.pixels[3 * 37 + 20] = wide.colourKey;
  // These flags and the key are set by hand, to match the pixels placed above.
  wide.rowFlags[1] = wide.rowFlags[3] = wide.keyed = 1;

  const struct {
    int originX, originY, clipW, clipH;
    int dx, dy, sx0, sy0, sx1, sy1;
  } cases[] = {
      {0, 0, 320, 240, -5, 0, 0, 0, 10, 4},    // source columns 5..9 at screen 0..4
      {0, 0, 320, 240, 3, 2, 0, 0, 50, 50},    // no more than the surface
      {0, 0, 320, 240, -2, -1, 1, 1, 9, 3},
      {0, 0, 320, 240, 316, 238, 0, 0, 10, 4},  // right and bottom screen edges
      {20, 30, 6, 3, 2, 1, 0, 0, 10, 4},        // right and bottom viewport edges
      {20, 30, 6, 3, -1, -2, 2, 0, 10, 4},      // left and top viewport edges
      {20, 30, 6, 3, 7, 0, 0, 0, 10, 4},        // wholly right of the viewport
      {0, 0, 320, 240, 5, 5, 3, 0, 3, 4},       // empty source range
  };
  for (const SpriteSurface* s : {&plain, &keyed, &wide}) {
    // Alpha 0 stores plainly. 255 and -77 select other pixel writers.
    for (int alpha : {0, 255, -77}) {
      for (const auto& c : cases) {
        // The varied fill makes skipped pixels tell apart from drawn ones.
        FillVaried();
        SetOrigin(c.originX, c.originY, c.clipW, c.clipH);
        gScreen.SetAlpha(alpha);
        const std::vector<uint16_t> expected = ExpectedBlit(*s, BackPixels(), c.dx, c.dy, c.sx0, c.sy0, c.sx1, c.sy1);
        s->Blit(c.dx, c.dy, c.sx0, c.sy0, c.sx1, c.sy1);
        EXPECT_EQ(BackPixels(), expected) << "width " << s->width << " alpha " << alpha << " at " << c.dx << ","
                                       << c.dy << " origin " << c.originX;
      }
    }
  }
  // The one the text promises: dx -5 puts source columns 5..9 at screen columns 0..4.
  SetOrigin(0, 0, 320, 240);
  gScreen.SetAlpha(0);
  plain.Blit(-5, 0, 0, 0, 10, 4);
  // 106 is row 0, column 5 of the numbered surface, and 410 is row 3, column 9.
  EXPECT_EQ(At(0, 0), 106);
  EXPECT_EQ(At(4, 3), 410);
}

// Collects a screen rectangle row by row.
std::vector<uint16_t> Region(int x, int y, int w, int h) {
  std::vector<uint16_t> out;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) out.push_back(ScreenTest::At(col, row));
  return out;
}

TEST_F(Surfaces, StretchBlit) {
  SpriteSurface square, strip;
  MakeNumbered(square, 2, 2);  // 101 102 / 201 202
  MakeNumbered(strip, 3, 1);   // 101 102 103
  // 0x0841 is not a numbered value, so any pixel left at it was not drawn.
  const uint16_t o = 0x0841;
  const struct {
    const SpriteSurface* s;
    int originX, originY, clipW, clipH;
    int x0, y0, x1, y1;
    std::vector<uint16_t> region;  // screen 0..5 x 0..3
  } cases[] = {
      {&square, 0, 0, 320, 240, 0, 0, 4, 4, {101, 101, 102, 102, o, o, 101, 101, 102, 102, o, o,
                                             201, 201, 202, 202, o, o, 201, 201, 202, 202, o, o}},
      {&square, 0, 0, 320, 240, 4, 4, 0, 0, {101, 101, 102, 102, o, o, 101, 101, 102, 102, o, o,
                                             201, 201, 202, 202, o, o, 201, 201, 202, 202, o, o}},
      {&square, 0, 0, 320, 240, -2, 0, 2, 4, {102, 102, o, o, o, o, 102, 102, o, o, o, o,
                                              202, 202, o, o, o, o, 202, 202, o, o, o, o}},
      {&square, 1, 1, 3, 2, 0, 0, 4, 4, {o, o, o, o, o, o, o, 101, 101, 102, o, o,
                                         o, 101, 101, 102, o, o, o, o, o, o, o, o}},
      {&strip, 0, 0, 320, 240, 0, 0, 5, 1, {101, 101, 102, 102, 103, o, o, o, o, o, o, o,
                                            o, o, o, o, o, o, o, o, o, o, o, o}},
      {&strip, 0, 0, 320, 240, 0, 2, 2, 3, {o, o, o, o, o, o, o, o, o, o, o, o,
                                            101, 102, o, o, o, o, o, o, o, o, o, o}},
      {&square, 0, 0, 320, 240, 0, 3, 4, 3, std::vector<uint16_t>(24, o)},  // no height
      {&square, 0, 0, 320, 240, 3, 0, 3, 4, std::vector<uint16_t>(24, o)},  // no width
  };
  // The 2 x 2 to 4 x 4 case doubles every pixel, and the same corners given in reverse order draw
  // the same. A left edge at -2 drops the left half. The clipped case shows only the 3 x 2 window
  // at (1, 1). A 3-wide strip stretched to 5 gives 101 101 102 102 103, and squeezed to 2 gives
  // 101 102.
  for (const auto& c : cases) {
    FillBack(o);
    SetOrigin(c.originX, c.originY, c.clipW, c.clipH);
    c.s->StretchBlit(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(Region(0, 0, 6, 4), c.region) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }

  // Key pixels are skipped for a keyed surface, and in any blend mode.
  RgbaImage image;
  MakeImage(image, {{0xF810, T}});
  SpriteSurface keyed;
  keyed.CreateFromImage(image, 0x8000FF);
  SpriteSurface unkeyedWithKeyColour;
  MakeImage(image, {{0x1234, 0xFFFF}});
  unkeyedWithKeyColour.CreateFromImage(image, 0x8000FF);
  FillBack(o);
  keyed.StretchBlit(0, 0, 2, 1);
  // Both pixels count as key: the 0xF810 colour and the transparent one stored as 0xF810.
  EXPECT_EQ(Region(0, 0, 2, 1), (std::vector<uint16_t>{o, o}));
  unkeyedWithKeyColour.StretchBlit(0, 0, 2, 1);
  // Unkeyed, the plain store draws even the pixel equal to its key, 0xFFFF.
  EXPECT_EQ(Region(0, 0, 2, 1), (std::vector<uint16_t>{0x1234, 0xFFFF}));
  FillBack(0);
  gScreen.SetAlpha(255);
  unkeyedWithKeyColour.StretchBlit(0, 0, 2, 1);
  uint16_t added = 0;
  pixel_ops::Add{255}(&added, 0x1234);
  // Under additive blending at 255, the pixel equal to the unkeyed surface's key 0xFFFF is left
  // undrawn. Only 0x1234 is added onto 0.
  EXPECT_EQ(Region(0, 0, 2, 1), (std::vector<uint16_t>{added, 0}));
}

TEST_F(Surfaces, RotateInto) {
  SpriteSurface source, dest, other;
  MakeNumbered(source, 10, 10);

  // At angle 0 the 10 x 10 source sits centred in a 14 x 14 destination, with a two-pixel border
  // filled with the key and every row flagged.
  source.RotateInto(0.0f, dest);
  ASSERT_EQ(dest.width, 14);
  ASSERT_EQ(dest.height, 14);
  EXPECT_EQ(dest.keyed, 1);
  EXPECT_EQ(dest.colourKey, source.colourKey);
  for (int m = 0; m < 14; ++m) {
    EXPECT_EQ(dest.rowFlags[m], 1) << m;
    for (int i = 0; i < 14; ++i) {
      const bool inside = i >= 2 && i < 12 && m >= 2 && m < 12;
      const uint16_t expected = inside ? source.pixels[(m - 2) * 10 + (i - 2)] : source.colourKey;
      ASSERT_EQ(dest.pixels[m * 14 + i], expected) << i << "," << m;
    }
  }

  source.RotateInto(90.0f, dest);
  // After a 90-degree turn, destination (3, 4) holds source column 8, row 1.
  EXPECT_EQ(dest.pixels[4 * 14 + 3], source.pixels[(3 - 2) * 10 + (12 - 4)]);

  const std::pair<float, float> same[] = {{370.0f, 10.0f}, {-90.0f, 270.0f}, {720.0f, 360.0f}};
  // Angles that differ by whole turns give identical pixels.
  for (const auto& [a, b] : same) {
    source.RotateInto(a, dest);
    source.RotateInto(b, other);
    EXPECT_EQ(Pixels(dest), Pixels(other)) << a << " vs " << b;
  }

  // Angles the reduction loops could not bring into range still finish.
  for (float huge : {3.0e9f, -1.0e30f, std::numeric_limits<float>::infinity()}) {
    source.RotateInto(huge, dest);
    EXPECT_EQ(dest.width, 14) << huge;
  }

  SpriteSurface empty;
  // An empty source leaves the destination empty too.
  empty.RotateInto(45.0f, dest);
  EXPECT_EQ(dest.width, 0);
  EXPECT_EQ(dest.pixels, nullptr);
}

TEST_F(Surfaces, GrabRect) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) At(x, y) = static_cast<uint16_t>(1 + x + 320 * (y % 50));
  auto screenAt = [](int x, int y) { return At(x, y); };
  SpriteSurface s;

  // Wholly outside the viewport: an empty surface, not sizes without pixels.
  for (const auto& r : {std::vector<int>{400, 0, 410, 5}, {-20, 0, -10, 5}, {0, 240, 5, 250}, {0, -9, 5, -4}}) {
    s.GrabRect(r[0], r[1], r[2], r[3], 0x8000FF);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.pixels, nullptr);
  }

  // No width or no height: the surface is emptied quietly, without asking upper memory for nothing.
  s.GrabRect(0, 0, 4, 4, 0x8000FF);
  for (const auto& r : {std::vector<int>{5, 5, 5, 9}, {5, 5, 9, 5}, {7, 7, 7, 7}, {0, 0, 0, 0}}) {
    testing::internal::CaptureStdout();
    s.GrabRect(r[0], r[1], r[2], r[3], 0x8000FF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << r[0] << "," << r[1] << " " << r[2] << "," << r[3];
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.rowFlags, nullptr);
  }

  // The rect runs from (-2, -1) to (3, 2), so it is 5 x 3. The parts outside the viewport are
  // filled with the key 0xF810, and every row is flagged.
  s.GrabRect(-2, -1, 3, 2, 0x8000FF);  // sticks out to the left and the top
  ASSERT_EQ(s.width, 5);
  ASSERT_EQ(s.height, 3);
  EXPECT_EQ(s.keyed, 1);
  EXPECT_EQ(s.colourKey, 0xF810);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(s.rowFlags[y], 1);
    for (int x = 0; x < 5; ++x) {
      const bool visible = x >= 2 && y >= 1;
      EXPECT_EQ(s.pixels[y * 5 + x], visible ? screenAt(x - 2, y - 1) : 0xF810) << x << "," << y;
    }
  }

  s.GrabRect(10, 5, 7, 8, 0x8000FF);  // corners in the other order still start at (10, 5)
  ASSERT_EQ(s.width, 3);
  ASSERT_EQ(s.height, 3);
  EXPECT_EQ(s.pixels[0], screenAt(10, 5));
  EXPECT_EQ(s.pixels[8], screenAt(12, 7));
  // No grabbed pixel equals the key, so the surface is unkeyed with 0xFFFF.
  EXPECT_EQ(s.keyed, 0);
  EXPECT_EQ(s.colourKey, 0xFFFF);
  EXPECT_EQ(s.rowFlags[0] + s.rowFlags[1] + s.rowFlags[2], 0);

  // Planting the key colour at (21, 6) makes row 1 of the next grab count as keyed.
  At(21, 6) = 0xF810;
  s.GrabRect(20, 5, 23, 8, 0x8000FF);
  EXPECT_EQ(s.keyed, 1);
  EXPECT_EQ(s.colourKey, 0xF810);
  EXPECT_EQ(s.rowFlags[0], 0);
  EXPECT_EQ(s.rowFlags[1], 1);

  SetOrigin(100, 50, 20, 10);
  // The viewport is 20 pixels wide from screen column 100. Grab columns 18 and 19 fall inside it;
  // 20 and 21 are key.
  s.GrabRect(18, 0, 22, 2, 0x8000FF);  // relative to the viewport, cut at its right edge
  ASSERT_EQ(s.width, 4);
  EXPECT_EQ(s.pixels[0], screenAt(118, 50));
  EXPECT_EQ(s.pixels[1], screenAt(119, 50));
  EXPECT_EQ(s.pixels[2], 0xF810);
}

TEST_F(Surfaces, OverlapTests) {
  RgbaImage image;
  // Builds each surface with key 0x8000FF, so T pixels become 0xF810.
  auto make = [&](SpriteSurface& s, std::initializer_list<std::initializer_list<uint16_t>> rows) {
    MakeImage(image, rows);
    s.CreateFromImage(image, 0x8000FF);
  };
  SpriteSurface solidA, solidB, left, right, hollow, white, strip;
  make(solidA, {{1, 2}, {3, 4}});
  make(solidB, {{5, 6}, {7, 8}});
  make(left, {{9, T, T}});
  make(right, {{T, T, 9}});
  make(hollow, {{T, T}, {T, T}});
  make(white, {{0xFFFF}});  // unkeyed, key 0xFFFF: its one pixel equals its key
  make(strip, {{9, T, T, 9}});

  const struct {
    const SpriteSurface* a;
    int x, y;
    const SpriteSurface* b;
    int ox, oy;
    int expected;
  } cases[] = {
      {&solidA, 0, 0, &solidB, 2, 0, 1},  // unkeyed rectangles that only share an edge
      {&solidA, 0, 0, &solidB, 3, 0, 0},
      {&left, 0, 0, &right, 0, 0, 0},     // same place, solid pixels apart
      {&left, 0, 0, &right, -2, 0, 1},
      {&solidA, 0, 0, &hollow, 1, 1, 0},
      {&solidA, 0, 0, &left, 1, 1, 1},
      {&left, 0, 0, &white, 0, 0, 0},     // the other's key counts although it is not keyed
      {&left, 5, 5, &solidA, 4, 4, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.a->Collides(c.x, c.y, *c.b, c.ox, c.oy), c.expected) << c.x << "," << c.ox;

  // Frames of a strip: frame 0 is [9 T], frame 1 is [T 9].
  EXPECT_EQ(strip.CollidesPart(0, 0, 0, 0, 2, 1, strip, 0, 0, 2, 0, 2, 1), 0);
  EXPECT_EQ(strip.CollidesPart(0, 0, 0, 0, 2, 1, strip, -1, 0, 2, 0, 2, 1), 1);
  EXPECT_EQ(strip.CollidesPart(0, 0, 0, 0, 2, 1, strip, 5, 0, 2, 0, 2, 1), 0);

  // A single solid pair is found wherever it lies in the sampling passes.
  SpriteSurface big, dot;
  MakeNumbered(big, 5, 5);
  RgbaImage single;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      single.Resize(5, 5);
      uint8_t* p = single.PixelAt(x, y);
      // Red with alpha 255 makes (x, y) the single opaque pixel; the rest stay transparent.
      p[0] = p[3] = 255;
      dot.CreateFromImage(single, 0x8000FF);
      // Each of the 25 positions must be found against the solid surface and never against the
      // all-transparent one.
      EXPECT_EQ(dot.PixelsOverlap(0, 0, big, 0, 0, 0, 5, 0, 5), 1) << x << "," << y;
      EXPECT_EQ(dot.PixelsOverlap(0, 0, hollow, 0, 0, 0, 2, 0, 2), 0) << x << "," << y;
    }
}

TEST_F(Surfaces, CopyTransposeAndPresent) {
  SpriteSurface s, copy;
  RgbaImage image;
  MakeImage(image, {{1, 2, 3}, {4, T, 6}});
  s.CreateFromImage(image, 0x8000FF);
  copy.CopyFrom(s);
  EXPECT_EQ(Pixels(copy), Pixels(s));
  // The copy has its own pixel buffer, not the source's.
  EXPECT_NE(copy.pixels, s.pixels);
  EXPECT_EQ(copy.keyed, 1);
  EXPECT_EQ(copy.colourKey, 0xF810);
  EXPECT_EQ(copy.rowFlags[1], 1);

  s.Transpose();
  EXPECT_EQ(s.width, 2);
  EXPECT_EQ(s.height, 3);
  // Transposing the 3 x 2 surface reads it column by column into 2 x 3.
  EXPECT_EQ(Pixels(s), (std::vector<uint16_t>{1, 4, 2, 0xF810, 3, 6}));

  SpriteSurface big;
  // Larger than the 320 x 240 screen.
  MakeNumbered(big, 330, 250);
  SetOrigin(40, 30, 10, 10);
  gScreen.SetAlpha(-128);
  FillBack(0);
  big.Present();
  // Present fills the whole screen from the surface's top-left corner, ignoring the 10 x 10
  // viewport at (40, 30) and the blend mode.
  EXPECT_EQ(At(0, 0), big.pixels[0]);
  EXPECT_EQ(At(319, 239), big.pixels[239 * 330 + 319]);
}

TEST_F(Surfaces, SaveBmpReadsBackAsTheSamePixels) {
  TempDir dir("meadow-surface");
  SpriteSurface s, back;
  RgbaImage image;
  // Three columns pad every row; the key colour is written as it is.
  MakeImage(image, {{0xFFFF, 0x0841, 0xF810}, {0x07E0, T, 0x001F}});
  s.CreateFromImage(image, 0x8000FF);
  const std::string path = dir / "shot.bmp";
  ASSERT_EQ(s.SaveBmp(path.c_str()), 1);
  // Read without a key, so the stored 0xF810 comes back as a plain colour and matches the surface
  // pixel for pixel.
  back.LoadImageFile(path.c_str(), static_cast<uint32_t>(kNoColourKey));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(Pixels(back), Pixels(s));

  testing::internal::CaptureStdout();
  const std::string nowhere = dir / "no/such/folder/x.bmp";
  EXPECT_EQ(s.SaveBmp(nowhere.c_str()), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("can't write to file: "), std::string::npos) << printed;
  // The last report names the path it could not open.
  EXPECT_EQ(printed.substr(printed.rfind("can't open out file ")), "can't open out file " + nowhere + "\n");

  SpriteSurface empty;
  // An empty surface writes nothing and returns 0, so the file written above stays.
  EXPECT_EQ(empty.SaveBmp(path.c_str()), 0);
  back.LoadImageFile(path.c_str(), static_cast<uint32_t>(kNoColourKey));
  EXPECT_EQ(Pixels(back), Pixels(s)) << "an empty surface leaves the old file";
}

// Takes every free block of upper memory.
void ExhaustUpperMemory() {
  testing::internal::CaptureStdout();
  // Each request that fails halves the size, from 16 MiB down to 1 byte. Halving 1 gives 0, which
  // ends the loop. The blocks obtained are never freed.
  for (uint32_t size = 16384 * 1024; size >= 1;)
    if (UpperMalloc(size) == nullptr) size /= 2;
  // Discards the out-of-memory reports printed while draining memory.
  testing::internal::GetCapturedStdout();
}

TEST_F(Surfaces, OutOfUpperMemoryLeavesSurfacesEmpty) {
  SpriteSurface source;
  MakeNumbered(source, 4, 4);
  RgbaImage image;
  MakeImage(image, {{1, 2}});
  ExhaustUpperMemory();

  const std::pair<const char*, void (*)(SpriteSurface&, const SpriteSurface&, const RgbaImage&)> makers[] = {
      {"image", [](SpriteSurface& s, const SpriteSurface&, const RgbaImage& i) { s.CreateFromImage(i, 0); }},
      {"placeholder", [](SpriteSurface& s, const SpriteSurface&, const RgbaImage&) { s.CreatePlaceholder(); }},
      {"copy", [](SpriteSurface& s, const SpriteSurface& src, const RgbaImage&) { s.CopyFrom(src); }},
      {"screen", [](SpriteSurface& s, const SpriteSurface&, const RgbaImage&) { s.GrabScreen(); }},
      {"rect", [](SpriteSurface& s, const SpriteSurface&, const RgbaImage&) { s.GrabRect(0, 0, 4, 4, 0); }},
  };
  for (const auto& [name, make] : makers) {
    SpriteSurface s;
    testing::internal::CaptureStdout();
    make(s, source, image);
    const std::string out = testing::internal::GetCapturedStdout();
    // Every maker reports both the allocator's failure and its own, and leaves the surface fully
    // empty.
    EXPECT_NE(out.find("UpperMalloc out of mem!"), std::string::npos) << name;
    EXPECT_NE(out.find("Out of memory\n"), std::string::npos) << name;
    EXPECT_EQ(s.width, 0) << name;
    EXPECT_EQ(s.pixels, nullptr) << name;
    EXPECT_EQ(s.rowFlags, nullptr) << name;
  }

  SpriteSurface dest;
  testing::internal::CaptureStdout();
  source.RotateInto(30.0f, dest);
  // Rotation prints the allocator's report twice and adds no report of its own, leaving the
  // destination empty.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UpperMalloc out of mem!UpperMalloc out of mem!");
  EXPECT_EQ(dest.width, 0);

  testing::internal::CaptureStdout();
  source.Transpose();
  // Transpose reports one failed allocation plus its own, and empties the source.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UpperMalloc out of mem!Out of memory\n");
  EXPECT_EQ(source.width, 0);
}

}  // namespace

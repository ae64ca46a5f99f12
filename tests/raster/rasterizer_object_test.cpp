// The rasterizer object: clip rectangle, row skip, binding and dispatch.
#include <gtest/gtest.h>

#include <string>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;

// Each row expects min = max(x, 0) and max = max(x + w, 0). For x = -10 and w = 5 the right edge,
// -5, is also cut to 0. The last row shows that an x + w past the int32 range stays at INT32_MAX
// and does not wrap.
TEST(RasterizerObject, ClipRectCutsNegativeCorners) {
  const struct {
    int32_t x, y, w, h, minX, minY, maxX, maxY;
  } cases[] = {
      {-10, 5, 30, 20, 0, 5, 20, 25},
      {-10, 0, 5, 10, 0, 0, 0, 10},
      {3, 4, 5, 6, 3, 4, 8, 10},
      {0, -7, 320, 5, 0, 0, 320, 0},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  swr::RasterizerSubdivAffine r;
  for (const auto& c : cases) {
    r.SetClipRect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.clipMinX, c.minX);
    EXPECT_EQ(r.clipMinY, c.minY);
    EXPECT_EQ(r.clipMaxX, c.maxX);
    EXPECT_EQ(r.clipMaxY, c.maxY);
  }
}

TEST(RasterizerObject, BindingSetsCountAndRoutinesOfEveryVariant) {
  swr::RasterizerSubdivAffine r;
  // Indexed by the variant's bits. Bit 1 adds no varying, bit 2 adds one, bit 4 adds three and bit
  // 8 adds two. So variant 12 expects 3 + 2 = 5, and each odd entry equals its even twin.
  const int32_t counts[16] = {0, 0, 1, 1, 3, 3, 4, 4, 2, 2, 3, 3, 5, 5, 6, 6};
  for (swr::ShaderVariant v = 0; v < swr::kShaderVariantCount; ++v) {
    swr::BindRasterizer(r, v);
    EXPECT_EQ(r.GetVaryingCount(), counts[v]) << swr::kShaderVariantNames[v];
    EXPECT_NE(r.triangleRoutine, nullptr);
    EXPECT_NE(r.lineRoutine, nullptr);
    EXPECT_NE(r.pointRoutine, nullptr);
    EXPECT_NE(swr::RoutinesOf(v).span, nullptr);
    // Comparing against every lower-numbered variant shows that all 16 triangle routines differ,
    // including the pairs that differ only in bit 1.
    for (swr::ShaderVariant w = 0; w < v; ++w) EXPECT_NE(swr::RoutinesOf(w).triangle, r.triangleRoutine);
  }
  EXPECT_EQ(std::string(swr::kShaderVariantNames[15]), "TexColLitDepth");
  // Binding through the base-class reference gives variant 6 the same count and line routine that
  // a full bind gives.
  swr::RasterizerTemplateShaderBase& base = r;
  swr::BindShaderBase(base, 6);
  EXPECT_EQ(base.GetVaryingCount(), 4);
  EXPECT_EQ(base.lineRoutine, swr::RoutinesOf(6).line);
}

// The first round shows that unset routines draw nothing. The zero clip rectangle then blocks a
// bound variant. The final full rectangle shows that the same vertices do cover pixels, so the
// blank results came from binding and clipping.
TEST(RasterizerObject, UnboundRoutinesAndEmptyClipDrawNothing) {
  Canvas canvas(16, 16);
  const ClipVertex a = Pixel(0, 0), b = Pixel(0, 12), c = Pixel(12, 0), d = Pixel(3, 3);
  canvas.Triangle(a, b, c);  // nothing bound yet
  canvas.Line(a, d);
  canvas.Point(d);
  EXPECT_EQ(canvas.CountNot(0), 0);

  canvas.Bind(swr::kVariantDepth);
  canvas.r.SetClipRect(0, 0, 0, 0);  // the set-up's rectangle before any viewport
  canvas.Triangle(a, b, c);
  canvas.Line(a, d);
  canvas.Point(d);
  EXPECT_EQ(canvas.CountNot(0), 0);

  canvas.r.SetClipRect(0, 0, 16, 16);
  canvas.Triangle(a, b, c);
  EXPECT_GT(canvas.CountNot(0), 0);
}

// Only rows with ((y + phase) & mask) == 0 are written, by every primitive.
TEST(RasterizerObject, RowSkipPatternKeepsEvenOrOddRows) {
  for (int32_t phase : {0, 1}) {
    Canvas canvas(16, 16);
    canvas.r.rowSkipMask = 1;
    canvas.r.rowSkipPhase = phase;
    canvas.Bind(0);
    canvas.Triangle(Pixel(0, 0), Pixel(0, 8), Pixel(8, 0));
    canvas.Line(Pixel(9, 0), Pixel(9, 15));
    for (int y = 0; y < 16; ++y) canvas.Point(Pixel(12, y));
    // The second triangle goes through the perspective fill, so both fill paths are checked
    // against the same row pattern.
    canvas.r.perspectiveCorrect = 1;
    canvas.Triangle(Pixel(0, 9), Pixel(0, 15), Pixel(8, 9));
    for (int y = 0; y < 16; ++y) {
      const bool written = ((y + phase) & 1) == 0;
      EXPECT_EQ(canvas.Colour(9, y) == 0xFFFF, written && y > 0) << y;
      EXPECT_EQ(canvas.Colour(12, y) == 0xFFFF, written) << y;
      // Rows 8 and 15 hold the triangles' bottom vertices and are left out, so column 0 is checked
      // only where a triangle covers it.
      if (y < 8 || (y >= 9 && y < 15)) {
        EXPECT_EQ(canvas.Colour(0, y) == 0xFFFF, written) << y;
      }
    }
  }
}

}  // namespace

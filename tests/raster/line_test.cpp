// Line routines: whole-pixel DDA in every octant, end rules, clipping and interpolation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;
using Pixels = std::vector<std::pair<int, int>>;

// The pixels a line lights on a canvas, in drawing order (each pixel's Col red field
// records its step number, so the order can be read back).
Pixels Drawn(int x0, int y0, int x1, int y1, int size = 32, int offset = 16) {
  Canvas canvas(size, size);
  canvas.Bind(swr::kVariantCol);
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  // red steps from 0 to n / 31 x 1.0, so that step k carries red field k (exact steps).
  const int32_t redEnd = n * ((1 << 19) / 255 + 1);
  canvas.Line(Pixel(x0 + offset, y0 + offset, 0, {0, kOne, 0}), Pixel(x1 + offset, y1 + offset, 0, {redEnd, kOne, 0}));
  Pixels out(static_cast<size_t>(n), {INT32_MIN, INT32_MIN});
  int count = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint16_t c = canvas.Colour(x, y);
      if (c == 0) continue;
      ++count;
      const int k = c >> 11;
      if (k >= 1 && k <= n) out[k - 1] = {x - offset, y - offset};
    }
  EXPECT_EQ(count, n);
  return out;
}

TEST(Lines, WorkedExamplesFloorTheMinorCoordinate) {
  EXPECT_EQ(Drawn(0, 0, 10, 3), (Pixels{{1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}, {10, 3}}));
  EXPECT_EQ(Drawn(10, 3, 0, 0), (Pixels{{9, 2}, {8, 2}, {7, 2}, {6, 1}, {5, 1}, {4, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}));
  EXPECT_EQ(Drawn(0, 0, 4, 4), (Pixels{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));  // a tie walks y, one x per step
  EXPECT_EQ(Drawn(3, 5, 6, 5), (Pixels{{4, 5}, {5, 5}, {6, 5}}));
  EXPECT_EQ(Drawn(3, 5, 0, 5), (Pixels{{2, 5}, {1, 5}, {0, 5}}));
}

// Every octant against floor(k x minor delta / n) from the start, start pixel skipped.
TEST(Lines, EveryOctantMatchesTheFlooredReference) {
  const int ends[][2] = {{7, 3}, {3, 7}, {-3, 7}, {-7, 3}, {-7, -3}, {-3, -7}, {3, -7}, {7, -3},
                         {5, 5}, {-5, 5}, {0, 9}, {0, -9}, {9, 0}, {-9, 0}, {11, -1}};
  for (const auto& e : ends) {
    const int dx = e[0], dy = e[1];
    const bool xMajor = std::abs(dx) > std::abs(dy);
    const int n = xMajor ? std::abs(dx) : std::abs(dy);
    Pixels expected;
    for (int k = 1; k <= n; ++k) {
      const int minorDelta = xMajor ? dy : dx;
      const int minor = (k * minorDelta >= 0) ? k * minorDelta / n : -((-k * minorDelta + n - 1) / n);
      const int major = (xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1)) * k;
      expected.push_back(xMajor ? std::make_pair(major, minor) : std::make_pair(minor, major));
    }
    EXPECT_EQ(Drawn(0, 0, dx, dy), expected) << dx << "," << dy;
  }
}

TEST(Lines, EndsWithinOnePixelDrawNothing) {
  Canvas canvas(8, 8);
  canvas.Bind(0);
  canvas.Line(Vertex28(0x30, 0x30), Vertex28(0x3F, 0x3F));
  canvas.Line(Vertex28(0x30, 0x3F), Vertex28(0x3F, 0x30));
  EXPECT_EQ(canvas.CountNot(0), 0);
  canvas.Line(Vertex28(0x3F, 0x3F), Vertex28(0x40, 0x3F));  // one pixel apart: draws the end
  EXPECT_EQ(canvas.Colour(4, 3), 0xFFFF);
  EXPECT_EQ(canvas.CountNot(0), 1);
}

// A steep textured, coloured, lit, depth-tested line ends with exactly its end values.
TEST(Lines, EndPixelCarriesExactlyTheEndValues) {
  uint16_t texels[4 * 4];
  for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint16_t>(0xFFFF - i * 0x0841);
  const ClipVertex a = Pixel(2, 1, 0x10000000, {0, 0, 0, 0, 0, 0});
  const ClipVertex b = Pixel(5, 30, 0x7FFF1234, {0x1FFFF, 0xBFFF, kOne, kOne / 3, 12345, 31 * kOne});
  Canvas canvas(8, 32);
  canvas.r.texture = RasterTexture{texels, 4, 4, 0, 0};
  canvas.Bind(15);
  canvas.Line(a, b);
  Canvas point(8, 32);
  point.r.texture = canvas.r.texture;
  point.Bind(15);
  point.Point(b);
  EXPECT_EQ(canvas.Colour(5, 30), point.Colour(5, 30));
  EXPECT_EQ(canvas.Depth(5, 30), 0x7FFF);
  EXPECT_EQ(canvas.Colour(2, 1), 0);  // the start pixel is not drawn
}

// Lines crossing the clip rectangle draw exactly their pixels inside it, with the values
// of the unclipped line.
TEST(Lines, ClippingKeepsThePixelsAndValuesInside) {
  std::mt19937 random(202);
  for (int i = 0; i < 400; ++i) {
    auto coordinate = [&] { return static_cast<int32_t>(random() % 1200) - 400; };
    const ClipVertex a = Vertex28(coordinate(), coordinate(), 0, {static_cast<int32_t>(random() % 0x20000), 0, kOne});
    const ClipVertex b = Vertex28(coordinate(), coordinate(), 0, {static_cast<int32_t>(random() % 0x20000), kOne, 0});
    Canvas whole(40, 40), clipped(40, 40);
    whole.Bind(swr::kVariantCol);
    clipped.Bind(swr::kVariantCol);
    const int cx = static_cast<int>(random() % 20), cy = static_cast<int>(random() % 20);
    const int cw = static_cast<int>(random() % 21), ch = static_cast<int>(random() % 21);
    clipped.r.SetClipRect(cx, cy, cw, ch);
    whole.Line(a, b);
    clipped.Line(a, b);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= cx && x < cx + cw && y >= cy && y < cy + ch;
        ASSERT_EQ(clipped.Colour(x, y), inside ? whole.Colour(x, y) : 0) << i << ": " << x << "," << y;
      }
  }
}

TEST(Lines, DepthEqualPassesAndKeyedTexelWritesDepth) {
  const uint16_t key = 0xF810;
  Canvas canvas(8, 8, 0x1111);
  canvas.r.texture = RasterTexture{&key, 1, 1, key, 1};
  canvas.Bind(swr::kVariantTex | swr::kVariantDepth);
  canvas.Line(Pixel(0, 2, 0x20000000, {0, 0}), Pixel(5, 2, 0x20000000, {0, 0}));
  for (int x = 1; x <= 5; ++x) {
    EXPECT_EQ(canvas.Colour(x, 2), 0x1111);
    EXPECT_EQ(canvas.Depth(x, 2), 0x2000);
  }
  canvas.Bind(swr::kVariantDepth);
  canvas.Line(Pixel(0, 2, 0x20000000), Pixel(3, 2, 0x20000000));
  canvas.Line(Pixel(0, 2, 0x20010000), Pixel(5, 2, 0x20010000));
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(canvas.Colour(x, 2), x <= 3 ? 0xFFFF : 0x1111) << x;
}

}  // namespace

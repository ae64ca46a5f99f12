// Triangle scan conversion: coverage by the top-left rule, rejection, clipping, interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;

TEST(Triangles, DoubledAreaOf15IsRejectedAnd16Drawn) {
  Canvas canvas(8, 8);
  canvas.Bind(0);
  // area2 = 15 x 1 and 16 x 1, both covering sample (1, 1) in exact arithmetic terms or not.
  canvas.Triangle(Vertex28(16, 16), Vertex28(16, 17), Vertex28(31, 16));
  EXPECT_EQ(canvas.CountNot(0), 0);
  canvas.Triangle(Vertex28(16, 16), Vertex28(16, 17), Vertex28(32, 16));
  EXPECT_EQ(canvas.CountNot(0), 1);
  EXPECT_EQ(canvas.Colour(1, 1), 0xFFFF);
  // The other winding draws nothing.
  canvas.Fill(0, 0xFFFF);
  canvas.Triangle(Pixel(0, 0), Pixel(6, 0), Pixel(0, 6));
  EXPECT_EQ(canvas.CountNot(0), 0);
}

// Thousands of seeded triangles (negative coordinates, flat tops and bottoms, random clip
// rectangles, both fill paths) fill exactly the pixels the exact reference assigns them.
TEST(Triangles, CoverageMatchesTheExactTopLeftRule) {
  std::mt19937 random(6201);
  constexpr int kSize = 24;
  int drawn = 0;
  for (int i = 0; i < 4000; ++i) {
    auto coordinate = [&] {
      // Whole and half pixels often, to land samples on edges and vertices.
      const int32_t value = static_cast<int32_t>(random() % (kSize * 16 + 160)) - 80;
      const unsigned snap = random() % 3;
      return snap == 0 ? value & ~15 : (snap == 1 ? value & ~7 : value);
    };
    ClipVertex a = Vertex28(coordinate(), coordinate()), b = Vertex28(coordinate(), coordinate()),
               c = Vertex28(coordinate(), coordinate());
    if (i % 5 == 0) b.y = a.y;  // flat top or bottom
    if (Area2(a, b, c) < 0) std::swap(b, c);
    Canvas canvas(kSize, kSize);
    const int cx = static_cast<int>(random() % 8), cy = static_cast<int>(random() % 8);
    const int cw = static_cast<int>(random() % (kSize - cx + 1)), ch = static_cast<int>(random() % (kSize - cy + 1));
    canvas.r.SetClipRect(cx, cy, cw, ch);
    canvas.r.perspectiveCorrect = i % 2;
    canvas.Bind(i % 2 ? swr::kVariantTex : 0);
    const uint16_t texel = 0x1234;
    canvas.r.texture = RasterTexture{&texel, 1, 1, 0, 0};
    canvas.Triangle(a, b, c);
    const bool drawable = Area2(a, b, c) >= 16;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const bool inside = drawable && x >= cx && x < cx + cw && y >= cy && y < cy + ch && Covers(a, b, c, x, y);
        drawn += inside;
        ASSERT_EQ(canvas.Colour(x, y) != 0, inside)
            << "triangle " << i << " (" << a.x << "," << a.y << ") (" << b.x << "," << b.y << ") (" << c.x << ","
            << c.y << ") pixel " << x << "," << y;
      }
  }
  EXPECT_GT(drawn, 30000);
}

// A fan around a centre covering the canvas draws every pixel exactly once.
TEST(Triangles, FanCoversEachPixelOnce) {
  constexpr int kSize = 40;
  Canvas canvas(kSize, kSize);
  canvas.Bind(swr::kVariantCol);
  std::mt19937 random(5);
  std::vector<int> count(kSize * kSize, 0);
  auto drawCounted = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    canvas.Fill(0, 0xFFFF);
    canvas.Triangle(a, b, c);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) count[y * kSize + x] += canvas.Colour(x, y) != 0;
  };
  const ClipVertex centre = Vertex28(20 * 16 + 5, 19 * 16 + 11, 0, {kOne, kOne, kOne});
  const int ring = 24;
  // A closed ring of points beyond the canvas edges, counter-clockwise on the screen.
  std::vector<ClipVertex> rim;
  for (int k = 0; k < ring; ++k) {
    const double angle = -2 * 3.14159265358979 * k / ring;
    const int32_t radius = 16 * 34 + static_cast<int32_t>(random() % 64);
    rim.push_back(Vertex28(centre.x + static_cast<int32_t>(radius * std::cos(angle)),
                           centre.y + static_cast<int32_t>(radius * std::sin(angle)), 0, {kOne, kOne, kOne}));
  }
  for (int k = 0; k < ring; ++k) {
    const ClipVertex& p = rim[k];
    const ClipVertex& q = rim[(k + 1) % ring];
    if (Area2(centre, p, q) > 0) drawCounted(centre, p, q);
    else drawCounted(centre, q, p);
  }
  for (int i = 0; i < kSize * kSize; ++i) ASSERT_EQ(count[i], 1) << "pixel " << i % kSize << "," << i / kSize;
}

TEST(Triangles, FlatTopAndFlatBottomDrawTheirHalf) {
  Canvas canvas(12, 12);
  canvas.Bind(0);
  canvas.Triangle(Pixel(1, 1), Pixel(5, 6), Pixel(9, 1));  // flat top: rows 1 to 5
  for (int y = 0; y < 12; ++y) EXPECT_EQ(canvas.Colour(5, y) != 0, y >= 1 && y <= 5) << y;
  canvas.Fill(0, 0xFFFF);
  // Flat bottom: rows 1 to 5, but the apex's row is empty (its sample is on the right edge).
  canvas.Triangle(Pixel(5, 1), Pixel(1, 6), Pixel(9, 6));
  for (int y = 0; y < 12; ++y) EXPECT_EQ(canvas.Colour(5, y) != 0, y >= 2 && y <= 5) << y;
  EXPECT_EQ(canvas.Colour(1, 5), 0);
  EXPECT_EQ(canvas.Colour(2, 5), 0xFFFF);
}

// Varyings follow the plane through the vertices; a row clipped on the left starts with the
// values at the clip column, and rows below the clip are only stepped.
TEST(Triangles, AffineValuesFollowThePlaneAndTheClip) {
  // red = x / 32, green = y / 32 (exact in 16.16), blue 1.0.
  auto at = [](int x, int y) { return Pixel(x, y, 0, {x * kOne / 32, y * kOne / 32, kOne}); };
  Canvas whole(32, 32), clipped(32, 32);
  whole.Bind(swr::kVariantCol);
  clipped.Bind(swr::kVariantCol);
  clipped.r.SetClipRect(7, 3, 13, 11);
  for (Canvas* canvas : {&whole, &clipped}) canvas->Triangle(at(-20, -4), at(-2, 40), at(31, 2));
  int checked = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint16_t w = whole.Colour(x, y);
      if (w == 0) continue;
      const uint32_t red = (255u * (x * kOne / 32)) >> 19, green = (255u * (y * kOne / 32)) >> 18;
      ASSERT_NEAR(w >> 11, red, 1) << x << "," << y;
      ASSERT_NEAR((w >> 5) & 63, green, 1) << x << "," << y;
      const bool inside = x >= 7 && x < 20 && y >= 3 && y < 14;
      ASSERT_EQ(clipped.Colour(x, y), inside ? w : 0) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 400);
}

TEST(Triangles, DepthTestKeepsNearerPixels) {
  Canvas canvas(16, 16);
  canvas.Bind(swr::kVariantCol | swr::kVariantDepth);
  const int32_t red = kOne, blue = kOne;
  // A far red triangle, then a nearer blue one over half of it, then a far one again.
  canvas.Triangle(Pixel(0, 0, 0x50000000, {red, 0, 0}), Pixel(0, 16, 0x50000000, {red, 0, 0}),
                  Pixel(16, 0, 0x50000000, {red, 0, 0}));
  canvas.Triangle(Pixel(0, 0, 0x30000000, {0, 0, blue}), Pixel(0, 8, 0x30000000, {0, 0, blue}),
                  Pixel(8, 0, 0x30000000, {0, 0, blue}));
  canvas.Triangle(Pixel(0, 0, 0x40000000, {0, kOne, 0}), Pixel(0, 16, 0x40000000, {0, kOne, 0}),
                  Pixel(16, 0, 0x40000000, {0, kOne, 0}));
  EXPECT_EQ(canvas.Colour(1, 1), 0x001F);
  EXPECT_EQ(canvas.Depth(1, 1), 0x3000);
  EXPECT_EQ(canvas.Colour(10, 2), 0x07E0);
  EXPECT_EQ(canvas.Depth(10, 2), 0x4000);
  // Equal depth passes and rewrites.
  canvas.Triangle(Pixel(0, 0, 0x30000000, {red, 0, 0}), Pixel(0, 8, 0x30000000, {red, 0, 0}),
                  Pixel(8, 0, 0x30000000, {red, 0, 0}));
  EXPECT_EQ(canvas.Colour(1, 1), 0xF800);
}

// TexLit draws exactly what Tex draws, whatever its light; the same with depth.
TEST(Triangles, TexLitIgnoresItsLight) {
  uint16_t texels[8 * 8];
  for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint16_t>(i * 977);
  for (int depth = 0; depth < 2; ++depth) {
    Canvas tex(20, 20), texLit(20, 20);
    for (Canvas* c : {&tex, &texLit}) c->r.texture = RasterTexture{texels, 8, 8, 0, 0};
    tex.Bind(swr::kVariantTex | depth);
    texLit.Bind(swr::kVariantTex | swr::kVariantLit | depth);
    const ClipVertex a = Pixel(1, 1, 0, {0, 0, 0}), b = Pixel(2, 19, 0, {kOne, 3 * kOne, 31 * kOne}),
                     c = Pixel(19, 4, 0, {2 * kOne, -kOne, -50 * kOne});
    tex.Triangle(a, b, c);
    texLit.Triangle(a, b, c);
    EXPECT_EQ(tex.colourStore, texLit.colourStore);
    EXPECT_GT(tex.CountNot(0), 100);
  }
}

}  // namespace

namespace {

using namespace raster_test;

// Rows fetch texels by stepped products where the fractions do not wrap; they must pick the
// texel a per-pixel fetch picks. A ramp texture 65537 texels long shows u's (or v's)
// fraction itself at every pixel (its size also turns the stepped fetch off); one 65536 long
// must then show floor(fraction x 65535 / 65536) at the same pixel.
TEST(Triangles, RowTexelFetchMatchesThePerPixelFetch) {
  std::vector<uint16_t> ramp(65537);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i);
  std::vector<uint16_t> reversed(ramp.rbegin(), ramp.rend());  // rows count up from the last
  std::mt19937 random(204);
  for (int i = 0; i < 300; ++i) {
    auto coordinate = [&] { return static_cast<int32_t>(random() % (64 * 16)) - 64; };
    ClipVertex v[3];
    for (auto& p : v) {
      p = Vertex28(coordinate(), coordinate() / 2, 0,
                   {static_cast<int32_t>(random() % (3 * kOne)) - kOne, static_cast<int32_t>(random() % (3 * kOne)) - kOne});
    }
    if (Area2(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
    for (int axis = 0; axis < 2; ++axis) {
      Canvas exact(64, 32), stepped(64, 32);
      const int32_t w = axis == 0 ? 65537 : 1, h = axis == 0 ? 1 : 65537;
      exact.r.texture = RasterTexture{axis == 0 ? ramp.data() : reversed.data(), w, h, 0, 0};
      stepped.r.texture = RasterTexture{axis == 0 ? ramp.data() : reversed.data() + 1, w == 1 ? 1 : 65536,
                                        h == 1 ? 1 : 65536, 0, 0};
      for (Canvas* c : {&exact, &stepped}) {
        c->Fill(0xDEAD, 0xFFFF);
        c->Bind(swr::kVariantTex | swr::kVariantDepth);
        c->Triangle(v[0], v[1], v[2]);
      }
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          if (exact.Depth(x, y) == 0xFFFF) continue;
          const uint32_t fraction = exact.Colour(x, y);
          const uint32_t expected = (fraction * 65535u) >> 16;
          ASSERT_EQ(stepped.Colour(x, y), expected)
              << i << " axis " << axis << " at " << x << "," << y;
        }
    }
  }
}

// Long rows step u's and v's scaled fractions together; drawn one column at a time through
// a clip rectangle one pixel wide, every row is a single pixel fetched on its own, so both
// drawings must agree on textures whose texels all differ, both fractions moving each way.
TEST(Triangles, LongRowsFetchTheTexelsOfSinglePixels) {
  std::mt19937 random(2041);
  for (const auto& size : {std::pair<int32_t, int32_t>{64, 32}, {37, 23}, {2, 300}, {256, 256}}) {
    std::vector<uint16_t> texels(static_cast<size_t>(size.first) * size.second);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i + 1);
    for (int i = 0; i < 120; ++i) {
      auto coordinate = [&] { return static_cast<int32_t>(random() % (72 * 16)) - 64; };
      // Mostly inside one repeat of the texture, sometimes across its edges.
      auto texture = [&] { return static_cast<int32_t>(random() % (i % 4 == 0 ? 3 * kOne : kOne)) - (i % 4 == 0 ? kOne : 0); };
      ClipVertex v[3];
      for (auto& p : v) p = Vertex28(coordinate(), coordinate() / 2, static_cast<int32_t>(random()), {texture(), texture()});
      if (Area2(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
      Canvas whole(64, 32), columns(64, 32);
      for (Canvas* c : {&whole, &columns}) {
        c->Bind(swr::kVariantTex | swr::kVariantDepth);
        c->r.texture = RasterTexture{texels.data(), size.first, size.second, 0, 0};
      }
      whole.Triangle(v[0], v[1], v[2]);
      for (int x = 0; x < 64; ++x) {
        columns.r.SetClipRect(x, 0, 1, 32);
        columns.Triangle(v[0], v[1], v[2]);
      }
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          ASSERT_EQ(whole.Colour(x, y), columns.Colour(x, y))
              << size.first << "x" << size.second << " triangle " << i << " at " << x << "," << y;
        }
    }
  }
}

// Triangles whose texture coordinates stay inside one repeat are drawn row by row from the
// plane of each value with the texture's row table; every textured variant must write the
// same colours and depths as without the table, large or small, clipped or not, near and
// across the edges of a repeat, and a rasterizer that changes texture must follow it.
TEST(Triangles, RowTableDrawsWhatThePlainRowsDraw) {
  std::mt19937 random(2042);
  std::vector<uint16_t> texels(64 * 48), other(64 * 48), tall(64 * 200);
  // Every fifth texel the key.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i % 5 == 0 ? 0x0101 : i * 7 + 1);
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint16_t>(i * 13 + 5);
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<uint16_t>(i * 3 + 2);
  const RasterTexture textures[] = {{texels.data(), 64, 48, 0x0101, 1}, {other.data(), 64, 48, 0, 0},
                                    {tall.data(), 64, 200, 0x0203, 1}};
  // Taller than the runs of a small triangle hold, for the thin ones.
  Canvas table(48, 100), plain(48, 100);
  plain.r.rowTableMostRows = 0;
  for (swr::ShaderVariant variant = swr::kVariantTex; variant < swr::kShaderVariantCount; ++variant) {
    for (int i = 0; i < 150; ++i) {
      auto coordinate = [&](int range) { return static_cast<int32_t>(random() % (range * 16)) - 8 * 16; };
      // Inside one repeat, touching 0 or 1.0 exactly, or across repeats.
      const int kind = i % 3;
      auto texture = [&] {
        if (kind == 0) return static_cast<int32_t>(random() % kOne);
        if (kind == 1) return static_cast<int32_t>(random() % 2) * (kOne - 1) + static_cast<int32_t>(random() % 3) - 1;
        return static_cast<int32_t>(random() % (4 * kOne)) - 2 * kOne;
      };
      // Large triangles; small ones, drawn from their rows' runs when they lie inside the
      // rectangle; tall ones of small area, up to as many rows as the runs hold; and thin ones
      // of small area but more rows, which take the long way.
      const bool small = i % 2 == 1, thin = i % 10 == 4, tall = i % 10 == 6;
      const int32_t cornerX = coordinate(56), cornerY = coordinate(48);
      auto x = [&] {
        if (thin || tall) return cornerX + static_cast<int32_t>(random() % (tall ? 32 : 24));
        return small ? cornerX + static_cast<int32_t>(random() % (9 * 16)) : coordinate(64);
      };
      auto y = [&] {
        if (thin) return static_cast<int32_t>(random() % 2) * 90 * 16 - 5 * 16 + static_cast<int32_t>(random() % 16);
        if (tall) return 16 * 16 + static_cast<int32_t>(random() % 2) * (48 * 16 + static_cast<int32_t>(random() % 256));
        return small ? cornerY + static_cast<int32_t>(random() % (9 * 16)) : coordinate(56);
      };
      ClipVertex v[3];
      for (auto& p : v) {
        p = Vertex28(x(), y(), static_cast<int32_t>(random()),
                     {texture(), texture(), static_cast<int32_t>(random() % kOne), static_cast<int32_t>(random() % kOne),
                      static_cast<int32_t>(random() % kOne), static_cast<int32_t>(random() % (32 * kOne))});
        // The varyings after u and v sit where this variant reads them.
        if ((variant & swr::kVariantCol) == 0) p.varyings[2] = p.varyings[5];
      }
      if (Area2(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
      const bool clip = random() % 2 == 0;
      const int32_t cx = static_cast<int32_t>(random() % 20), cy = static_cast<int32_t>(random() % 16);
      if (small && i % 4 == 3) {
        // Moved to lie across a side of the rectangle by up to a pixel either way, where small
        // triangles change from their runs to the long way.
        const int side = static_cast<int>(random() % 4);
        const int32_t offset = static_cast<int32_t>(random() % 33) - 16;
        const bool vertical = side >= 2;
        auto at = [&](ClipVertex& p) -> int32_t& { return vertical ? p.y : p.x; };
        const int32_t low = std::min({at(v[0]), at(v[1]), at(v[2])}), high = std::max({at(v[0]), at(v[1]), at(v[2])});
        const int32_t origin = vertical ? (clip ? cy : 0) : (clip ? cx : 0);
        const int32_t extent = vertical ? (clip ? 17 : 100) : (clip ? 21 : 48);
        const int32_t shift = (side % 2 == 0) ? 16 * origin + offset - low : 16 * (origin + extent) + offset - high;
        for (auto& p : v) at(p) += shift;
      }
      const RasterTexture& t = textures[random() % 3];
      const uint16_t depth = static_cast<uint16_t>(random());
      for (Canvas* c : {&table, &plain}) {
        c->Fill(0xDEAD, depth);
        c->Bind(variant);
        c->r.texture = t;
        if (clip) {
          c->r.SetClipRect(cx, cy, 21, 17);
        } else {
          c->r.SetClipRect(0, 0, 48, 100);
        }
        c->Triangle(v[0], v[1], v[2]);
      }
      ASSERT_TRUE(table.GuardsIntact());
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 48; ++x) {
          ASSERT_EQ(table.Colour(x, y), plain.Colour(x, y))
              << swr::kShaderVariantNames[variant] << " triangle " << i << " at " << x << "," << y;
          ASSERT_EQ(table.Depth(x, y), plain.Depth(x, y))
              << swr::kShaderVariantNames[variant] << " triangle " << i << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace

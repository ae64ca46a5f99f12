// What every variant does at one pixel, seen through the point routines.
#include <gtest/gtest.h>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;
using swr::kVariantCol;
using swr::kVariantDepth;
using swr::kVariantLit;
using swr::kVariantTex;

// A 4 x 4 texture whose texel (column c, row r) is 0x100 * r + c, and one key texel.
struct TestTexture {
  uint16_t texels[16];
  TestTexture() {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) texels[r * 4 + c] = static_cast<uint16_t>(0x100 * r + c);
  }
  RasterTexture Bound(int w = 4, int h = 4, uint16_t key = 0xF810, uint8_t keyOn = 1) const {
    return RasterTexture{texels, w, h, key, keyOn};
  }
};

TEST(PixelStage, PointLandsOnFlooredPixelInsideTheClip) {
  Canvas canvas(16, 16);
  canvas.Bind(0);
  canvas.r.SetClipRect(0, 2, 16, 14);
  canvas.Point(Vertex28(0x7F, 0x2F));  // 7.9375, 2.9375
  canvas.Point(Vertex28(-1, 0x50));    // column -1
  canvas.Point(Vertex28(0x50, 0x1F));  // row 1, above the clip
  EXPECT_EQ(canvas.Colour(7, 2), 0xFFFF);
  EXPECT_EQ(canvas.CountNot(0), 1);
}

TEST(PixelStage, DepthTestPassesFreshAndEqualDepthsOnly) {
  Canvas canvas(4, 4, 0x1234);
  canvas.Bind(kVariantCol | kVariantDepth);
  const struct {
    int32_t z;
    int32_t red;
    uint16_t colour, depth;
  } steps[] = {
      {0x40000000, kOne, 0xF800, 0x4000},      // fresh buffer: passes
      {0x4000FFFF, 0, 0x0000, 0x4000},         // equal depth: passes and overwrites
      {0x40010000, kOne, 0x0000, 0x4000},      // farther: nothing written
      {0x3FFF0000, kOne / 2, 0x7800, 0x3FFF},  // nearer: passes
  };
  for (const auto& s : steps) {
    canvas.Point(Pixel(1, 1, s.z, {s.red, 0, 0}));
    EXPECT_EQ(canvas.Colour(1, 1), s.colour) << std::hex << s.z;
    EXPECT_EQ(canvas.Depth(1, 1), s.depth) << std::hex << s.z;
  }
  // A Depth variant without a depth buffer draws as its twin without depth.
  canvas.r.targets.depthBuffer = nullptr;
  canvas.Point(Pixel(2, 2, 0x7FFF0000, {kOne, kOne, kOne}));
  EXPECT_EQ(canvas.Colour(2, 2), 0xFFFF);
}

TEST(PixelStage, TexelWrapsInUAndVWithScaleSizeMinusOne) {
  TestTexture texture;
  const struct {
    int32_t u, v;
    uint16_t texel;
  } cases[] = {
      {0, 0, 0x300},                   // v = 0 is the last row
      {kOne, kOne, 0x300},             // 1.0 wraps to 0
      {kOne / 4 + kOne, 0, 0x300},     // 1.25: floor(0.25 x 3) = 0
      {-kOne / 4, 0, 0x302},           // -0.25 is 0.75: column 2
      {0xFFFF, 0xFFFF, 0x102},         // last column and first row never sampled
      {kOne / 2, kOne / 2, 0x201},     // column 1, row 3 - 1
      {kOne * 3 + kOne / 2, -kOne / 2, 0x201},
  };
  for (const auto& c : cases) {
    Canvas canvas(2, 2);
    canvas.r.texture = texture.Bound();
    canvas.Bind(kVariantTex);
    canvas.Point(Pixel(0, 0, 0, {c.u, c.v}));
    EXPECT_EQ(canvas.Colour(0, 0), c.texel) << std::hex << c.u << " " << c.v;
  }
  // A 64-texel-high texture: v = 0.5 samples row 63 - 31.
  uint16_t tall[64];
  for (int i = 0; i < 64; ++i) tall[i] = static_cast<uint16_t>(i + 1);
  Canvas canvas(2, 2);
  canvas.r.texture = RasterTexture{tall, 1, 64, 0, 0};
  canvas.Bind(kVariantTex);
  canvas.Point(Pixel(0, 0, 0, {0, kOne / 2}));
  EXPECT_EQ(canvas.Colour(0, 0), 33);
}

TEST(PixelStage, KeyedTexelWritesDepthButNoColour) {
  TestTexture texture;
  for (uint8_t keyOn : {0, 1}) {
    Canvas canvas(2, 2, 0x5555);
    canvas.r.texture = texture.Bound(4, 4, 0x300, keyOn);
    canvas.Bind(kVariantTex | kVariantDepth);
    canvas.Point(Pixel(0, 0, 0x12340000, {0, 0}));
    EXPECT_EQ(canvas.Colour(0, 0), keyOn ? 0x5555 : 0x300);
    EXPECT_EQ(canvas.Depth(0, 0), 0x1234);
  }
}

// The colour rules, one row per case: variant, texel at (u, v) = (0, 0), varyings.
TEST(PixelStage, ColourRulesOfEveryKey) {
  const int32_t half = kOne / 2;
  const struct {
    swr::ShaderVariant variant;
    uint16_t texel;
    std::initializer_list<int32_t> varyings;  // after u, v for Tex variants
    uint16_t colour;
  } cases[] = {
      {0, 0, {}, 0xFFFF},
      {kVariantCol, 0, {kOne, kOne, kOne}, 0xFFFF},
      {kVariantCol, 0, {half, half, half}, 0x7BEF},
      {kVariantCol, 0, {half, 0, 0}, 0x7800},
      {kVariantCol, 0, {kOne, 65794, 0}, 0x0000},  // green overflows into red, red out of 16 bits
      {kVariantCol, 0, {0, 65794, 0}, 0x0800},
      {kVariantCol, 0, {-1, -1, -1}, 0x0000},      // just below zero counts as zero
      {kVariantLit, 0, {31 * kOne}, 0xFFFF},       // 31.0 is full white
      {kVariantLit, 0, {300 * kOne}, 0xFFFF},
      {kVariantLit, 0, {-3 * kOne}, 0x0000},
      {kVariantLit, 0, {31 * kOne / 2}, 0x7BEF},   // half light: fields 15, 31, 15
      {kVariantCol | kVariantLit, 0, {kOne, kOne, kOne, 31 * kOne}, 0xFFFF},
      {kVariantCol | kVariantLit, 0, {kOne, 0, half, 31 * kOne / 2}, 0x7807},
      {kVariantTex, 0x1234, {}, 0x1234},
      {kVariantTex | kVariantLit, 0x1234, {0}, 0x1234},  // light takes no part
      {kVariantTex | kVariantCol, 0xFFFF, {kOne, kOne, kOne}, 0xFFFF},
      {kVariantTex | kVariantCol, 0xFFFF, {half, half, half}, 0x7BEF},
      {kVariantTex | kVariantCol, 0x07E0, {0, 2 * kOne, 0}, 0x0FC0},  // not clamped above 1.0
      {kVariantTex | kVariantCol, 0xFFFF, {-5, 0, 0}, 0x0000},
      {kVariantTex | kVariantCol | kVariantLit, 0xFFFF, {kOne, kOne, kOne, 31 * kOne}, 0xFFFF},
      {kVariantTex | kVariantCol | kVariantLit, 0xFFFF, {kOne, kOne, kOne, 0}, 0x0000},
      {kVariantTex | kVariantCol | kVariantLit, 0xF800, {kOne, kOne, kOne, 31 * kOne / 2}, 0x7800},
  };
  for (const auto& c : cases) {
    for (int depth = 0; depth < 2; ++depth) {
      const swr::ShaderVariant v = c.variant | depth;
      Canvas canvas(2, 2, 0x4321);
      canvas.r.texture = RasterTexture{&c.texel, 1, 1, 0, 0};
      ClipVertex p = Pixel(1, 1);
      int i = (v & kVariantTex) ? 2 : 0;
      for (int32_t value : c.varyings) p.varyings[i++] = value;
      canvas.Bind(v);
      canvas.Point(p);
      EXPECT_EQ(canvas.Colour(1, 1), c.colour) << swr::kShaderVariantNames[v] << " case " << (&c - cases);
    }
  }
}

}  // namespace

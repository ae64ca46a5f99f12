// Golden pictures: one small scene drawn by each of the sixteen variants, affine and perspective.
#include <gtest/gtest.h>

#include <vector>

#include "tests/raster/raster_fixture.h"
#include "tests/support/golden.h"

namespace {

using namespace raster_test;

constexpr int kTile = 48;
constexpr uint16_t kKey = 0xF810;

// 16 x 16 texels: a two-tone checker with a colour ramp and a keyed ring around the centre.
std::vector<uint16_t> SceneTexture() {
  std::vector<uint16_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15, d2 = dx * dx + dy * dy;
      const bool light = ((x / 4) + (y / 4)) % 2 == 0;
      const uint16_t ramp = static_cast<uint16_t>(((x * 2) << 11) | ((y * 4) << 5));
      texels[y * 16 + x] = (d2 >= 60 && d2 < 110) ? kKey : (light ? static_cast<uint16_t>(ramp | 0x001F) : ramp);
    }
  return texels;
}

// A vertex of the scene at tile pixel (x, y): depth, w, then u, v, r, g, b, light as the
// variant takes them.
ClipVertex SceneVertex(swr::ShaderVariant v, int32_t x, int32_t y, int32_t z, int32_t w, int32_t u, int32_t tv,
                       int32_t r, int32_t g, int32_t b, int32_t light) {
  ClipVertex p = Vertex28(x * 16 + 5, y * 16 + 3, z);
  p.w = w;
  int i = 0;
  if (v & swr::kVariantTex) {
    p.varyings[i++] = u;
    p.varyings[i++] = tv;
  }
  if (v & swr::kVariantCol) {
    p.varyings[i++] = r;
    p.varyings[i++] = g;
    p.varyings[i++] = b;
  }
  if (v & swr::kVariantLit) p.varyings[i++] = light;
  return p;
}

// Each variant in its own 48 x 48 tile, four to a row: two triangles crossing in depth, and
// on the affine picture a fan of lines and a row of points.
std::vector<uint16_t> DrawScene(bool perspective) {
  const std::vector<uint16_t> texels = SceneTexture();
  Canvas canvas(4 * kTile, 4 * kTile, 0x2104);
  canvas.r.texture = RasterTexture{texels.data(), 16, 16, kKey, 1};
  canvas.r.perspectiveCorrect = perspective ? 1 : 0;
  for (swr::ShaderVariant v = 0; v < swr::kShaderVariantCount; ++v) {
    const int ox = (v % 4) * kTile, oy = (v / 4) * kTile;
    canvas.r.SetClipRect(ox, oy, kTile, kTile);
    canvas.Bind(v);
    auto at = [&](int32_t x, int32_t y, int32_t z, int32_t w, int32_t u, int32_t tv, int32_t r, int32_t g, int32_t b,
                  int32_t light) { return SceneVertex(v, ox + x, oy + y, z, w, u, tv, r, g, b, light); };
    const int32_t one = kOne;
    canvas.Triangle(at(1, 1, 0x60000000, one, 0, 2 * one, one, one / 4, 0, 31 * one),
                    at(3, 46, 0x60000000, 4 * one, 0, 0, 0, one, one / 4, 4 * one),
                    at(46, 4, 0x60000000, one / 2, 2 * one, 2 * one, one / 4, 0, one, 20 * one));
    canvas.Triangle(at(8, 44, 0x20000000, one, 0, 0, one, one, one, 31 * one),
                    at(47, 46, 0x70000000, 2 * one, one, 0, one, 0, one, 10 * one),
                    at(28, 6, 0x90000000, one, one / 2, one, 0, one, one, 31 * one));
    if (perspective) continue;
    for (int k = 0; k < 6; ++k) {
      canvas.Line(at(2, 24, 0x10000000, one, 0, 0, one, 0, 0, 31 * one),
                  at(44, 30 + 3 * k, 0x10000000, one, one, one / 2, 0, one, k * one / 5, (31 - 5 * k) * one));
    }
    for (int k = 0; k < 12; ++k) {
      canvas.Point(at(4 + 3 * k, 42, 0x08000000, one, k * one / 11, one / 2, k * one / 11, one, one - k * one / 11,
                      31 * one));
    }
  }
  EXPECT_TRUE(canvas.GuardsIntact());
  return std::vector<uint16_t>(canvas.Pixels(), canvas.Pixels() + 16 * kTile * kTile);
}

TEST(GoldenVariants, AffineSceneOfEveryVariant) {
  const std::vector<uint16_t> pixels = DrawScene(false);
  EXPECT_TRUE(MatchesGolden("raster_variants_affine", pixels.data(), 4 * kTile, 4 * kTile, 4 * kTile));
}

TEST(GoldenVariants, PerspectiveSceneOfEveryVariant) {
  const std::vector<uint16_t> pixels = DrawScene(true);
  EXPECT_TRUE(MatchesGolden("raster_variants_perspective", pixels.data(), 4 * kTile, 4 * kTile, 4 * kTile));
}

}  // namespace

// No routine writes outside the colour or depth buffer, whatever its inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;

// Random values over the whole 32-bit range, or near the canvas, or at the range's ends.
int32_t Wild(std::mt19937& random) {
  // Four kinds, each one time in four: the full 32-bit range, -256 to 767 near the canvas, within
  // 16 of INT32_MAX or INT32_MIN, and -2^26 to 2^26 - 1.
  switch (random() % 4) {
    case 0: return static_cast<int32_t>(random());
    case 1: return static_cast<int32_t>(random() % 1024) - 256;
    case 2: return (random() & 1) ? INT32_MAX - static_cast<int32_t>(random() % 16) : INT32_MIN + static_cast<int32_t>(random() % 16);
    default: return static_cast<int32_t>(random() % (1 << 27)) - (1 << 26);
  }
}

// Every field is wild, including w and all varyings, so w can be zero or negative.
ClipVertex WildVertex(std::mt19937& random) {
  ClipVertex v{};
  v.x = Wild(random);
  v.y = Wild(random);
  v.z = Wild(random);
  v.w = Wild(random);
  for (auto& value : v.varyings) value = Wild(random);
  return v;
}

// Every primitive of every variant, on both fill paths, with the given texture.
void DrawEverything(Canvas& canvas, std::mt19937& random, int count) {
  for (int i = 0; i < count; ++i) {
    // Each round draws with a random variant, fill path and row-skip phase. The mask is zero in
    // about three rounds of four.
    canvas.Bind(static_cast<swr::ShaderVariant>(random() % 16));
    canvas.r.perspectiveCorrect = random() % 2;
    canvas.r.rowSkipMask = (random() % 4 == 0) ? Wild(random) : 0;
    canvas.r.rowSkipPhase = Wild(random);
    const ClipVertex a = WildVertex(random), b = WildVertex(random), c = WildVertex(random);
    canvas.Triangle(a, b, c);
    // The same three vertices are drawn in both windings, so each triangle is tried in both
    // orientations.
    canvas.Triangle(a, c, b);
    canvas.Line(a, b);
    canvas.Point(a);
    // A span routine of another random variant is called directly, skipping triangle set-up. Its
    // edge comes from vertex a, its right end from b, its q step from c's w, and its clip bounds
    // are wild.
    swr::SpanEdge left, right;
    left.x = a.x >> 16;
    left.y = a.y >> 20;
    left.q = a.w;
    left.z = a.z;
    right.x = b.x >> 16;
    swr::SpanGradients gradients;
    gradients.dq = c.w;
    left.gradients = &gradients;
    (canvas.r.*swr::RoutinesOf(static_cast<swr::ShaderVariant>(random() % 16)).span)(left, right, Wild(random), Wild(random));
  }
}

TEST(Safety, WildVerticesStayInsideTheBuffers) {
  std::mt19937 random(1616);
  uint16_t texels[6] = {1, 2, 3, 4, 5, 6};
  Canvas canvas(23, 17);
  // A 3 x 2 texture with key 1 switched on, so keyed texels are also hit.
  canvas.r.texture = RasterTexture{texels, 3, 2, 1, 1};
  DrawEverything(canvas, random, 20000);
  EXPECT_TRUE(canvas.GuardsIntact());
}

TEST(Safety, TexturesWithoutTexelsDrawNothing) {
  std::mt19937 random(7);
  const uint16_t texel = 0x1234;
  // Zero width, zero height, negative width and a null texel pointer. Each must leave the canvas
  // at 0 on both fill paths.
  const RasterTexture textures[] = {{&texel, 0, 1, 0, 0}, {&texel, 1, 0, 0, 0}, {&texel, -3, 5, 0, 0},
                                    {nullptr, 1, 1, 0, 0}};
  for (const auto& texture : textures) {
    Canvas canvas(8, 8);
    canvas.r.texture = texture;
    canvas.Bind(swr::kVariantTex | swr::kVariantCol | swr::kVariantDepth);
    const ClipVertex a = Pixel(0, 0, 0, {0, 0, kOne, kOne, kOne}), b = Pixel(0, 8), c = Pixel(8, 0);
    canvas.Triangle(a, b, c);
    canvas.Line(a, Pixel(7, 7));
    canvas.Point(Pixel(3, 3));
    canvas.r.perspectiveCorrect = 1;
    canvas.Triangle(a, b, c);
    EXPECT_EQ(canvas.CountNot(0), 0);
    EXPECT_TRUE(canvas.GuardsIntact());
  }
}

// A triangle reaching from far outside the canvas is still drawn exactly.
TEST(Safety, DistantVerticesKeepExactCoverage) {
  Canvas canvas(20, 20);
  canvas.Bind(0);
  // The vertices lie about 2000 pixels off both sides. Every canvas pixel is compared with the
  // exact Covers reference, and drawn > 300 keeps the comparison from passing on an empty
  // triangle.
  const ClipVertex a = Pixel(-2000, -10), b = Pixel(-2000, 30), c = Vertex28(2000 * 16 + 7, 10 * 16 + 5);
  canvas.Triangle(a, b, c);
  int drawn = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(canvas.Colour(x, y) != 0, Covers(a, b, c, x, y)) << x << "," << y;
      drawn += Covers(a, b, c, x, y);
    }
  }
  EXPECT_GT(drawn, 300);
}

// The clip rectangle must lie inside the targets: debug builds stop on it, release builds
// cut it to them.
TEST(Safety, ClipRectangleBeyondTheTargets) {
  Canvas canvas(12, 9);
  canvas.Bind(swr::kVariantDepth);
  // The rectangle reaches past the 12 x 9 targets on every side. Debug builds must abort on the
  // triangle; release builds fill exactly all 108 pixels.
  canvas.r.SetClipRect(-5, -5, 40, 40);
  EXPECT_DEBUG_DEATH(canvas.Triangle(Pixel(-30, -30), Pixel(-30, 60), Pixel(60, -30)), "");
#ifdef NDEBUG
  EXPECT_EQ(canvas.CountNot(0), 12 * 9);
  std::mt19937 random(99);
  uint16_t texel = 7;
  canvas.r.texture = RasterTexture{&texel, 1, 1, 0, 0};
  for (int i = 0; i < 2000; ++i) {
    // The fields are written directly, not through SetClipRect, so inverted and out-of-range
    // bounds reach every routine. The guard words must still be intact afterwards.
    canvas.r.clipMinX = Wild(random);
    canvas.r.clipMinY = Wild(random);
    canvas.r.clipMaxX = Wild(random);
    canvas.r.clipMaxY = Wild(random);
    canvas.r.targets.pitch = (random() % 8 == 0) ? std::min(Wild(random), 12) : 12;  // rows must fit
    canvas.r.targets.width = (random() % 8 == 0) ? Wild(random) : 12;
    DrawEverything(canvas, random, 5);
  }
  EXPECT_TRUE(canvas.GuardsIntact());
#endif
}

}  // namespace

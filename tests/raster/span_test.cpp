// Perspective span routines: blocks of 16, the remainder, clipping, and w = 1 against affine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace {

using namespace raster_test;

// A one-row texture whose texel at column c is c: a Tex pixel shows floor(u's fraction x
// 65535 / 65536), u's fraction to one unit.
struct RampTexture {
  std::vector<uint16_t> texels = std::vector<uint16_t>(65536);
  RampTexture() {
    for (int c = 0; c < 65536; ++c) texels[c] = static_cast<uint16_t>(c);
  }
  RasterTexture Bound() const { return RasterTexture{texels.data(), 65536, 1, 0, 0}; }
};
int32_t Shown(int32_t u) { return static_cast<int32_t>((static_cast<uint32_t>(u & 0xFFFF) * 65535u) >> 16); }

struct SpanCanvas : Canvas {
  swr::SpanGradients gradients;
  RampTexture ramp;
  SpanCanvas() : Canvas(96, 3) { r.texture = ramp.Bound(); }
  void Span(swr::ShaderVariant v, swr::SpanEdge left, int32_t rightX, int32_t minX = 0, int32_t maxX = 96) {
    left.gradients = &gradients;
    swr::SpanEdge right;
    right.x = rightX;
    (r.*swr::RoutinesOf(v).span)(left, right, minX, maxX);
  }
};

swr::SpanEdge Left(int32_t x, int32_t y, int32_t q, int32_t z, int32_t uq) {
  swr::SpanEdge e;
  e.x = x;
  e.y = y;
  e.q = q;
  e.z = z;
  e.v[0] = uq;
  return e;
}

// With q = 1.0 a span of 16 is one exact block; one of 37 is two exact blocks and a block
// of 5 whose steps come from the reciprocal of 5 and truncate toward the start value.
TEST(Spans, BlocksOf16AndTheRemainder) {
  for (int length : {16, 37, 1, 15}) {
    SpanCanvas canvas;
    canvas.gradients.dv[0] = 0x300;
    canvas.gradients.dz = 0x1000;
    canvas.Span(swr::kVariantTex | swr::kVariantDepth, Left(4, 1, kOne, 0x10000000, 0x100), 4 + length);
    const int full = length / 16 * 16;
    for (int k = 0; k < length; ++k) {
      const int32_t exact = 0x100 + k * 0x300;
      const int inRemainder = k - full;
      if (inRemainder < 0) {
        EXPECT_EQ(canvas.Colour(4 + k, 1), Shown(exact)) << length << " pixel " << k;
        EXPECT_EQ(canvas.Depth(4 + k, 1), (0x10000000 + k * 0x1000) >> 16);
      } else {
        EXPECT_NEAR(canvas.Colour(4 + k, 1), Shown(exact), inRemainder + 1) << length << " pixel " << k;
      }
    }
    EXPECT_EQ(canvas.Colour(3, 1), 0);
    EXPECT_EQ(canvas.Colour(4 + length, 1), 0);
    EXPECT_EQ(canvas.CountNot(0), length);
  }
}

// Block ends carry u = (u q) / q; inside a block u moves linearly.
TEST(Spans, BlockEndsArePerspectiveCorrect) {
  SpanCanvas canvas;
  const int32_t q0 = kOne, dq = -kOne / 128, uq0 = 0x2000, duq = 0x200;
  canvas.gradients.dq = dq;
  canvas.gradients.dv[0] = duq;
  canvas.Span(swr::kVariantTex, Left(0, 0, q0, 0, uq0), 64);
  for (int k : {0, 16, 32, 48}) {
    const double u = (uq0 + k * static_cast<double>(duq)) / ((q0 + k * static_cast<double>(dq)) / kOne);
    EXPECT_NEAR(canvas.Colour(k, 0), Shown(static_cast<int32_t>(u)), 3) << k;
  }
  // Inside a block: between the two ends, linear.
  const int a = canvas.Colour(16, 0), b = canvas.Colour(32, 0);
  EXPECT_NEAR(canvas.Colour(24, 0), a + (b - a) / 2, 9);  // steps truncated toward zero
}

// A span starting left of the clip begins at the clip with the edge's values there; one
// ending right of it stops at the clip; one whose right end is not past its left draws nothing.
TEST(Spans, ClippedAndEmptySpans) {
  SpanCanvas clipped, moved;
  for (SpanCanvas* c : {&clipped, &moved}) {
    c->gradients.dq = 37;
    c->gradients.dv[0] = 0x321;
    c->gradients.dz = -0x10000;
  }
  clipped.Span(swr::kVariantTex | swr::kVariantDepth, Left(-9, 2, kOne, 0x40000000, 0x100), 90, 5, 60);
  const int k = 5 - (-9);
  moved.Span(swr::kVariantTex | swr::kVariantDepth,
             Left(5, 2, kOne + k * 37, 0x40000000 - k * 0x10000, 0x100 + k * 0x321), 60);
  EXPECT_EQ(clipped.colourStore, moved.colourStore);
  EXPECT_EQ(clipped.depthStore, moved.depthStore);
  EXPECT_EQ(clipped.CountNot(0), 55);
  EXPECT_NE(clipped.Colour(59, 2), 0);

  SpanCanvas empty;
  for (int32_t rightX : {10, 9, -100}) empty.Span(swr::kVariantDepth, Left(10, 0, kOne, 0, 0), rightX);
  empty.Span(0, Left(10, 0, kOne, 0, 0), 40, 40, 96);  // left of the clip entirely
  EXPECT_EQ(empty.CountNot(0), 0);
  empty.Span(0, Left(10, 0, kOne, 0, 0), 40);
  EXPECT_EQ(empty.CountNot(0), 30);
}

// With w = 1 at every vertex the perspective fill draws the affine fill's pixels with the
// same values, up to the truncation of its block steps.
TEST(Spans, PerspectiveWithUnitWMatchesAffine) {
  RampTexture ramp;
  std::mt19937 random(103);
  for (int i = 0; i < 200; ++i) {
    auto coordinate = [&] { return static_cast<int32_t>(random() % (100 * 16)) - 80; };
    ClipVertex v[3];
    for (auto& p : v) {
      p = Vertex28(coordinate(), coordinate() / 2, static_cast<int32_t>(random() & 0x7FFFFFFF),
                   {static_cast<int32_t>(random() % 0x8000) + 0x4000, 0});
    }
    if ((static_cast<int64_t>(v[2].y) - v[0].y) * (v[0].x - v[1].x) - (static_cast<int64_t>(v[0].y) - v[1].y) * (v[2].x - v[0].x) < 0)
      std::swap(v[1], v[2]);
    Canvas affine(96, 48), perspective(96, 48);
    for (Canvas* c : {&affine, &perspective}) {
      c->r.texture = ramp.Bound();
      c->Bind(swr::kVariantTex | swr::kVariantDepth);
    }
    perspective.r.perspectiveCorrect = 1;
    affine.Triangle(v[0], v[1], v[2]);
    perspective.Triangle(v[0], v[1], v[2]);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 96; ++x) {
        ASSERT_EQ(affine.Depth(x, y) == 0xFFFF, perspective.Depth(x, y) == 0xFFFF) << i << ": " << x << "," << y;
        if (affine.Depth(x, y) == 0xFFFF) continue;
        ASSERT_NEAR(affine.Depth(x, y), perspective.Depth(x, y), 4) << i;
        ASSERT_NEAR(affine.Colour(x, y), perspective.Colour(x, y), 24) << i << ": " << x << "," << y;
      }
  }
}

}  // namespace

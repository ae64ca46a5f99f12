// The GL calls of the screen set-up and the 2D viewport, and the fixed-point helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gl/fixed_math.h"
#include "gl/sgl.h"
#include "gl/sgl_state.h"

namespace {

TEST(Fixed, MultiplyRoundsDownAndDivideTowardZero) {
  const struct {
    Fixed16 a, b, product;
  } products[] = {
      {0x18000, 0x18000, 0x24000},   // 1.5 x 1.5
      {-1, 1, -1},                   // -2^-32 rounds down, not to 0
      {1, 1, 0},
      {-0x8000, 0x8001, -0x4001},
      {0x7FFF0000, 0x20000, -0x20000},  // 32767 x 2 keeps the low 32 bits
  };
  for (const auto& p : products) EXPECT_EQ(FixedMul(p.a, p.b), p.product) << p.a << " x " << p.b;

  const struct {
    Fixed16 a, b, quotient;
  } quotients[] = {
      {0x10000, 0x30000, 21845}, {-0x10000, 0x30000, -21845}, {0x10000, -0x30000, -21845},
      {0x20000, 0x8000, 0x40000}, {0x10000, 0, INT32_MAX},    {-0x10000, 0, INT32_MIN},
      {0, 0, 0},
  };
  for (const auto& q : quotients) EXPECT_EQ(FixedDiv(q.a, q.b), q.quotient) << q.a << " / " << q.b;
}

TEST(Fixed, FloatToFixedTruncatesAndSaturates) {
  const struct {
    float f;
    Fixed16 fixed;
  } cases[] = {
      {1.5f, 98304},
      {-1.5f, -98304},
      {-0.00001f, 0},
      {1.0e10f, INT32_MAX},
      {-1.0e10f, INT32_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToFixed(c.f), c.fixed) << c.f;
  EXPECT_EQ(IntToFixed(-3), -3 * 65536);
}

TEST(Sgl, CullFaceModes) {
  const struct {
    int32_t mode, cull;
  } cases[] = {{kSglFront, 2}, {kSglBack, 1}, {0, 0}, {0x406, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SglCullFace(c.mode);
    EXPECT_EQ(gGeometryStage.cullMode, c.cull) << std::hex << c.mode;
  }
}

// Clip-space x and y of a point through the projection.
std::pair<Fixed16, Fixed16> Project(int x, int y) {
  const Fixed16* m = gSglState.projection;
  const int64_t px = IntToFixed(x), py = IntToFixed(y);
  return {FixedShiftSum(m[0] * px + m[1] * py) + m[3], FixedShiftSum(m[4] * px + m[5] * py) + m[7]};
}

TEST(Sgl, OrthoMapsTheScreenOntoClipSpace) {
  SglOrtho(0, 320, 240, 0, -1.0f, 1.0f);
  EXPECT_EQ(Project(0, 0), std::make_pair(-65536, 65536));
  const auto [x, y] = Project(320, 240);
  // 2 / 320 and 2 / -240 are truncated fixed quotients, so the far edge falls short.
  EXPECT_NEAR(x, 65536, 256);
  EXPECT_NEAR(y, -65536, 256);
  EXPECT_EQ(Project(160, 120), std::make_pair(-96, 16));
  EXPECT_EQ(gSglState.projection[10], -65536);
  EXPECT_EQ(gSglState.projection[11], 0);
  EXPECT_EQ(gSglState.projection[15], 65536);

  SglOrtho(5, 5, 5, 5, 0.0f, 0.0f);  // degenerate: no division trap
  EXPECT_EQ(gSglState.projection[0], INT32_MAX);
}

TEST(Sgl, ViewportSetsTheStageAndAClipRectangleInsideTheBuffers) {
  static uint16_t colour[320 * 240], depth[320 * 240];
  SglReset(colour, depth, 320, 240);
  const struct {
    int32_t x, y, w, h;
    int32_t minX, minY, maxX, maxY;
  } cases[] = {
      {-10, 5, 50, 20, 0, 5, 40, 25},
      {-10, 0, 5, 10, 0, 0, 0, 10},
      {0, 0, 320, 240, 0, 0, 320, 240},
      {-50, -50, 1000, 1000, 0, 0, 320, 240},        // never past the buffers
      {400, 300, 10, 10, 400, 300, 320, 240},        // empty: wholly off the buffers
      {INT32_MAX, 0, 10, 10, INT32_MAX, 0, 320, 10},  // no overflow on the far edge
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SglViewport(c.x, c.y, c.w, c.h);
    EXPECT_EQ(gRasterizer.clipMinX, c.minX) << c.x;
    EXPECT_EQ(gRasterizer.clipMinY, c.minY);
    EXPECT_EQ(gRasterizer.clipMaxX, c.maxX) << c.x;
    EXPECT_EQ(gRasterizer.clipMaxY, c.maxY);
  }
  SglViewport(-10, 5, 51, 21);
  EXPECT_EQ(gGeometryStage.halfWidth, 25);
  EXPECT_EQ(gGeometryStage.halfHeight, 10);
  EXPECT_EQ(gGeometryStage.centreX, 15 * 65536);
  EXPECT_EQ(gGeometryStage.centreY, 15 * 65536);

  // A smaller screen set up later cuts the rectangle kept from before.
  SglViewport(0, 0, 320, 240);
  SglReset(colour, depth, 100, 50);
  EXPECT_EQ(gRasterizer.clipMaxX, 100);
  EXPECT_EQ(gRasterizer.clipMaxY, 50);
  SglSetTargetBuffers(nullptr, nullptr);
  EXPECT_EQ(gRasterizer.clipMaxX, 0) << "no colour buffer: nothing may be drawn";
  SglReset(colour, depth, 320, 240);
}

TEST(Sgl, ResetKeepsMatricesAndCullModeAndTurnsPerspectiveOff) {
  uint16_t colour[4], depth[4];
  SglCullFace(0x405);
  SglLoadIdentity();
  gSglState.projection[0] = 123;
  gSglState.colourKey = 1;
  gSglState.colourKeyEnabled = 0;
  gSglState.currentList = 4;
  SglSetDepthTest(7);
  EXPECT_EQ(gSglState.depthTest, 1);
  gRasterizer.perspectiveCorrect = 1;
  gSglState.lists.Resize(3);
  gSglState.lists[1].vertices.Resize(10);

  SglReset(colour, depth, 2, 2);
  EXPECT_EQ(gSglState.lists.Count(), 0);
  EXPECT_EQ(gSglState.lists.Capacity(), 0);
  EXPECT_EQ(gRasterizer.targets.colourBuffer, colour);
  EXPECT_EQ(gRasterizer.targets.depthBuffer, depth);
  EXPECT_EQ(gRasterizer.targets.pitch, 2);
  EXPECT_EQ(gSglState.colourKey, 0xF810);
  EXPECT_EQ(gSglState.colourKeyEnabled, 1);
  EXPECT_EQ(gSglState.currentList, -1);
  EXPECT_EQ(gSglState.depthTest, 0);
  EXPECT_EQ(gRasterizer.perspectiveCorrect, 0);
  EXPECT_EQ(gSglState.projection[0], 123);
  EXPECT_EQ(gSglState.Top()[5], 65536);
  EXPECT_EQ(gGeometryStage.cullMode, 1);

  uint16_t other[4];
  SglSetTargetBuffers(other, nullptr);
  EXPECT_EQ(gRasterizer.targets.colourBuffer, other);
  EXPECT_EQ(gRasterizer.targets.pitch, 2);
  SglSetDepthTest(1);
  EXPECT_FALSE(SglDepthTestActive()) << "no depth buffer";
  SglSetTargetBuffers(other, depth);
  EXPECT_TRUE(SglDepthTestActive());
}

TEST(Rasterizer, UnboundRoutinesDrawNothing) {
  swr::RasterizerSubdivAffine rasterizer;
  EXPECT_EQ(rasterizer.perspectiveCorrect, 1);
  EXPECT_EQ(rasterizer.GetVaryingCount(), 0);
  ClipVertex v{};
  rasterizer.DrawTriangle(&v, &v, &v);
  rasterizer.DrawLine(&v, &v);
  rasterizer.DrawPoint(&v);
  GeometryStage stage(&rasterizer);
  EXPECT_EQ(stage.cullMode, 2);
  EXPECT_EQ(stage.depthCentre, 0x1FFFFFFF);
  EXPECT_EQ(stage.vertexLoop, nullptr);
}

}  // namespace

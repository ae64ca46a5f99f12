// The 2D device's drawing through the GL front end: rotated, zoomed and scaled animation
// frames and textured polygons, checked on the quads they submit and on golden pictures.
#include <cmath>
#include <vector>

#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "tests/gl/recording_rasterizer.h"
#include "tests/runtime/gfx2d/drawing_fixture.h"
#include "tests/support/golden.h"

namespace {

constexpr int kTiles = 4;

class GlDrawing : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // Frame f holds f + 1 bars from its left edge: turns and mirror images show.
    MakeFrameStrip(kStrip);
    // A 32 x 32 checker of four colours with a transparent hole.
    MakeSprite(kTiles, 32, 32, [](int x, int y) {
      if (std::abs(x - 16) + std::abs(y - 16) < 5) return 0u;
      const int q = (x / 8 + y / 8) % 4;
      return Opaque(q == 0 ? 240 : 40, q == 1 ? 200 : 60, q == 2 ? 230 : 30 + 40 * q);
    });
  }

  // The vertices a call submits, caught by recording them into a list.
  template <typename Fn>
  std::vector<FixedVertex> Submitted(Fn draw) {
    const int32_t list = SglGenLists(1);
    SglNewList(list);
    draw();
    SglEndList(0);
    const DisplayList& l = gSglState.lists[list];
    return std::vector<FixedVertex>(l.vertices.begin(), l.vertices.end());
  }

  static Fixed16 F(double v) { return static_cast<Fixed16>(v * 65536); }
};

TEST_F(GlDrawing, ScaledFrameCornersAndTexturePositions) {
  // Frame 5 of the 4-column strip: column 1, row 1 (the lower half of the picture, which
  // is v 0 to 0.5 as texture rows run bottom to top).
  const auto v = Submitted([] { DrawAnimFrameScaled(kStrip, 5, 10.2, 20.0, 16, 16); });
  ASSERT_EQ(v.size(), 4u);
  const double x1 = 27.1f, y1 = 36.1f;  // 11 + 16 + 0.1 and 20 + 16 + 0.1 in floats
  const struct {
    double x, y, u, v;
  } corners[] = {{11, 20, 0.25, 0.5}, {11, y1, 0.25, 0}, {x1, y1, 0.5, 0}, {x1, 20, 0.5, 0.5}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, FloatToFixed(static_cast<float>(corners[i].x))) << i;
    EXPECT_EQ(v[i].y, FloatToFixed(static_cast<float>(corners[i].y))) << i;
    EXPECT_EQ(v[i].u, F(corners[i].u)) << i;
    EXPECT_EQ(v[i].v, F(corners[i].v)) << i;
    EXPECT_EQ(v[i].r, F(1)) << "white";
  }
  EXPECT_EQ(gBoundSprite, kStrip);
  EXPECT_EQ(gSglState.texturePixels, device->sprites[kStrip].pixels);
  EXPECT_EQ(gSglState.colourKey, device->sprites[kStrip].colourKey);
}

TEST_F(GlDrawing, RotoZoomTurnsCounterClockwiseAboutTheFrameCentre) {
  // A quarter turn at zoom 2: the top-left corner of the frame goes to the bottom-left.
  const auto v = Submitted([] { DrawAnimFrameRotoZoom(kStrip, 0, 100, 50, 90, 2); });
  ASSERT_EQ(v.size(), 4u);
  // Centre (108, 58), half sizes 16: corners rounded up.
  const double expected[4][2] = {{92, 74}, {124, 74}, {124, 42}, {92, 42}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i].x, F(expected[i][0]), F(1)) << i;
    EXPECT_NEAR(v[i].y, F(expected[i][1]), F(1)) << i;
  }
  EXPECT_EQ(v[0].v, F(1)) << "the frame's top row";

  // Sprites without frames, or narrower than a frame, and slots outside the table draw nothing.
  device->SetAnimFrameSize(kTiles, 0, 16);
  device->SetAnimFrameSize(kStrip + 1, 16, 16);
  for (int n : {kTiles, kStrip + 1, -1, 70000})
    EXPECT_TRUE(Submitted([n] {
                  DrawAnimFrameRotoZoom(n, 0, 0, 0, 30, 1);
                  DrawAnimFrameScaled(n, 3, 0, 0, 8, 8);
                }).empty())
        << n;
}

TEST_F(GlDrawing, PolygonVerticesAndRepeatedEnds) {
  StartPolygon(kTiles);
  AddPolygonVertex(10, 20, 8, 24, 0x0000FF);
  AddPolygonVertex(10, 60, 8, 0, 0xFF8000);
  AddPolygonVertex(50, 60, 32, 0, 0x00FF00);
  const auto v = Submitted([] { EndPolygon(); });
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].u, F(0.25));
  EXPECT_EQ(v[0].v, F(0.25)) << "(image height - v) / texture height";
  EXPECT_EQ(v[1].v, F(1));
  EXPECT_EQ(v[0].r, F(1));
  EXPECT_EQ(v[0].g, 0);
  EXPECT_EQ(v[1].g, FloatToFixed(128 / 255.0f));
  EXPECT_EQ(v[1].b, F(1));
  EXPECT_EQ(v[2].g, F(1));

  // EndPolygon again draws the same polygon again.
  RecordingRasterizer recorder;
  gGeometryStage.rasterizer = &recorder;
  EndPolygon();
  EndPolygon();
  gGeometryStage.rasterizer = &gRasterizer;
  ASSERT_EQ(recorder.drawn.size(), 2u);
  EXPECT_EQ(recorder.drawn[0].vertices[0].x, recorder.drawn[1].vertices[0].x);

  // Untextured: no texture positions, and the variant has colours only.
  StartPolygon(-1);
  AddPolygonVertex(0, 0, 5, 5, 0xFFFFFF);
  EXPECT_EQ(gBoundSprite, -1);
  EXPECT_EQ(Submitted([] { EndPolygon(); })[0].u, 0);
  EXPECT_EQ(gSglState.texturePixels, nullptr);

  // A polygon far larger than the buffer's first capacity.
  StartPolygon(kTiles);
  for (int i = 0; i < 1500; ++i) AddPolygonVertex(160 + i % 7, 120 + i % 5, 0, 0, 0x808080);
  EXPECT_EQ(Submitted([] { EndPolygon(); }).size(), 1500u);
}

TEST_F(GlDrawing, GoldenFramesAndPolygons) {
  for (int y = 0; y < 240; y += 8) DrawRect(0, y, 320, 8, (y / 2) << 8 | (60 + y / 2) << 16 | y / 8);
  // Each frame turned a little further and zoomed, then scaled onto growing rectangles.
  for (int f = 0; f < 8; ++f) {
    DrawAnimFrameRotoZoom(kStrip, f, 10 + f * 38, 20, f * 45.0, 1 + f * 0.25);
    DrawAnimFrameScaled(kStrip, f, 8 + f * 38, 90, 8 + f * 3, 24 - f * 2);
  }
  DrawAnimFrameRotoZoom(kStrip, 2, 300, 100, -30, 3);  // cut by the screen's edge
  // A textured, shaded pentagon, and an untextured colour wheel.
  StartPolygon(kTiles);
  const int px[] = {40, 20, 60, 110, 100}, py[] = {140, 190, 230, 200, 150};
  const uint32_t colours[] = {0xFFFFFF, 0x8080FF, 0xFFFFFF, 0x80FF80, 0xFFFFFF};
  for (int i = 0; i < 5; ++i) AddPolygonVertex(px[i], py[i], (px[i] - 20) * 0.5f, (py[i] - 140) * 0.4f, colours[i]);
  EndPolygon();
  StartPolygon(-1);
  AddPolygonVertex(220, 185, 0, 0, 0xFFFFFF);
  for (int i = 0; i <= 12; ++i) {
    const double a = i * M_PI / 6;
    const uint32_t c = i % 3 == 0 ? 0x0000FF : (i % 3 == 1 ? 0x00FF00 : 0xFF0000);
    AddPolygonVertex(static_cast<int>(220 + 45 * std::cos(a)), static_cast<int>(185 - 45 * std::sin(a)), 0, 0, c);
  }
  EndPolygon();
  // Inside a viewport the GL quads are placed from its corner and cut at its edges.
  SetViewport(118, 150, 50, 60);
  DrawRect(0, 0, 50, 60, 0x303030);
  DrawAnimFrameRotoZoom(kStrip, 6, 10, 20, 20, 3.5);
  SetViewport(0, 0, 0, 0);
  EXPECT_TRUE(MatchesGolden("gl_frames_polygons", gScreen.backBuffer, 320, 240, 320));
}

}  // namespace

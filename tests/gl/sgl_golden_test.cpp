// Whole scenes drawn through the Sgl calls into a 320 x 240 screen, compared pixel for
// pixel with the PNGs under tests/golden/.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "tests/support/golden.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint16_t kKey = 0xF81F;

uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

class SglScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) colour[y * kWidth + x] = Rgb565(20 + y / 6, 24 + y / 5, 60 + y / 4);
    std::fill(std::begin(depth), std::end(depth), 0xFFFF);
    SglReset(colour, depth, kWidth, kHeight);
    gSglState.stackIndex = 0;
    SglLoadIdentity();
    SglViewport(0, 0, kWidth, kHeight);
    SglCullFace(0);
    SglBindTexture(nullptr, 0, 0);
    // A 16 x 16 checker of warm and cool squares, with keyed corners and a bright border.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint16_t t = ((x / 4 + y / 4) % 2) ? Rgb565(230, 160, 40) : Rgb565(40, 120, 220);
        if (x == 0 || y == 0 || x == 15 || y == 15) t = Rgb565(250, 250, 250);
        if ((x < 3 || x > 12) && (y < 3 || y > 12)) t = kKey;
        if (y > 4 && y < 11 && x == 7) t = Rgb565(200, 30, 30);  // an arrow's shaft: shows orientation
        if (y == 11 && x > 4 && x < 10 && std::abs(x - 7) <= 11 - y + 2) t = Rgb565(200, 30, 30);
        texture[y * 16 + x] = t;
      }
  }
  void TearDown() override {
    SglSetDepthTest(0);
    SglBindTexture(nullptr, 0, 0);
    SglCullFace(kSglFront);
  }

  ::testing::AssertionResult Matches(const char* name) { return MatchesGolden(name, colour, kWidth, kHeight, kWidth); }

  // x, y, u, v per corner: a fan from the top-left corner counter-clockwise on the screen.
  static void Quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1) {
    const float q[16] = {x, y, u0, v1, x, y + h, u0, v0, x + w, y + h, u1, v0, x + w, y, u1, v1};
    SglSubmitPrimitives(kSglTriangleFan, 4, q, 0, 0, 1, 0, 0);
  }

  uint16_t colour[kWidth * kHeight];
  uint16_t depth[kWidth * kHeight];
  uint16_t texture[16 * 16];
};

TEST_F(SglScenes, OrthographicTexturedQuads) {
  SglOrtho(0, kWidth, kHeight, 0, -1, 1);
  SglBindTexture(texture, 16, 16);
  SglSetColourKey(kKey, 1);
  Quad(10, 10, 96, 96, 0, 0, 1, 1);
  Quad(120, 10, 64, 128, 0, 0, 2, 4);  // repeated
  SglSetColourKey(kKey, 0);
  Quad(200, 10, 48, 48, 1, 1, 0, 0);  // mirrored both ways, key not honoured
  SglSetColourKey(kKey, 1);
  // Turned by 30 degrees about its centre through the modelview matrix.
  const float c = std::cos(0.5236f), s = std::sin(0.5236f);
  const float turn[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 230, 170, 0, 1};
  SglPushMatrix();
  SglMultMatrix(turn);
  Quad(-40, -40, 80, 80, 0, 0, 1, 1);
  SglPopMatrix();
  // Half off the screen's left and bottom edges.
  Quad(-30, 180, 90, 90, 0, 0, 1, 1);
  EXPECT_TRUE(Matches("sgl_ortho_textured_quads"));
}

// A unit cube's 12 triangles as x, y, z, u, v, r, g, b, a, counter-clockwise seen from
// outside; each face has its own colour, darker at one corner.
std::vector<float> Cube() {
  const int faces[6][4][3] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},      {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},      {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},      {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
  };
  const float tint[6][3] = {{1, 0.3f, 0.3f}, {0.3f, 1, 0.3f}, {0.3f, 0.3f, 1}, {1, 1, 0.3f}, {0.3f, 1, 1}, {1, 0.3f, 1}};
  std::vector<float> out;
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 1, 2, 0, 2, 3}) {
      const float shade = k == 0 ? 0.4f : 1.0f;
      for (int a = 0; a < 3; ++a) out.push_back(static_cast<float>(faces[f][k][a]));
      out.insert(out.end(), {0, 0, tint[f][0] * shade, tint[f][1] * shade, tint[f][2] * shade, 1});
    }
  return out;
}

TEST_F(SglScenes, PerspectiveCubesWithDepthAndCulling) {
  SglPerspective(60, 320.0f / 240.0f, 1, 20);
  SglLookAt(2.4f, 2, 4.2f, 0, 0, 0, 0, 1, 0);
  SglSetDepthTest(1);
  SglCullFace(kSglFront);  // winding 2: the faces turned away
  const std::vector<float> cube = Cube();
  SglSubmitPrimitives(kSglTriangles, 36, cube.data(), 1, 0, 0, 1, 0);
  // A second cube pushed into the first: the depth test settles where they meet.
  const float place[16] = {0.6f, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 0.6f, 0, 0.9f, 0.7f, 0.8f, 1};
  SglPushMatrix();
  SglMultMatrix(place);
  SglSubmitPrimitives(kSglTriangles, 36, cube.data(), 1, 0, 0, 1, 0);
  SglPopMatrix();
  // A third reaches past the near plane and is cut there; without culling its inside shows.
  const float near[16] = {0.3f, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0, 0.3f, 0, 1.75f, 1.25f, 3.35f, 1};
  SglCullFace(0);
  SglPushMatrix();
  SglMultMatrix(near);
  SglSubmitPrimitives(kSglTriangles, 36, cube.data(), 1, 0, 0, 1, 0);
  SglPopMatrix();
  EXPECT_TRUE(Matches("sgl_perspective_cubes"));
}

TEST_F(SglScenes, DisplayListsRecordedAndReplayed) {
  SglOrtho(0, kWidth, kHeight, 0, -1, 1);
  SglBindTexture(texture, 16, 16);
  SglSetColourKey(kKey, 1);
  const int32_t first = SglGenLists(2);
  // List 0: a textured ribbon as a strip; list 1: a coloured star as a fan.
  SglNewList(first);
  std::vector<float> ribbon;
  for (int i = 0; i < 10; ++i) {
    const float x = i * 8.0f, wave = 6 * std::sin(i * 0.8f);
    ribbon.insert(ribbon.end(), {x, wave, i * 0.25f, 1, x, wave + 20, i * 0.25f, 0});
  }
  SglSubmitPrimitives(kSglTriangleStrip, 20, ribbon.data(), 0, 0, 1, 0, 0);
  SglEndList(first);
  SglNewList(first + 1);
  std::vector<float> star = {0, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i <= 10; ++i) {
    const float r = i % 2 ? 12.0f : 28.0f, a = -i * 0.6283f;
    star.insert(star.end(), {r * std::cos(a), r * std::sin(a), 0, 0, i % 2 ? 1.0f : 0.2f, 0.5f, i % 2 ? 0.2f : 1.0f, 1});
  }
  SglSubmitPrimitives(kSglTriangleFan, 12, star.data(), 0, 0, 0, 1, 0);
  SglEndList(first + 1);
  EXPECT_EQ(colour[0], Rgb565(20, 24, 60)) << "recording draws nothing";

  for (int i = 0; i < 4; ++i) {
    const float step[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20.0f + i * 70, 30.0f + i * 40, 0, 1};
    SglPushMatrix();
    SglMultMatrix(step);
    SglCallLists(first, 2);
    SglPopMatrix();
  }
  // Replayed turned and stretched, and with the texture unbound (the ribbon goes plain white).
  const float turn[16] = {0, 1.5f, 0, 0, -1.5f, 0, 0, 0, 0, 0, 1, 0, 300, 20, 0, 1};
  SglPushMatrix();
  SglMultMatrix(turn);
  SglBindTexture(nullptr, 0, 0);
  SglCallLists(first, 1);
  SglPopMatrix();
  EXPECT_TRUE(Matches("sgl_display_lists"));
}

TEST_F(SglScenes, VertexColours) {
  SglOrtho(0, kWidth, kHeight, 0, -1, 1);
  // x, y, u, v, r, g, b, a: a triangle of the three primaries, a grey-to-white fan and a
  // strip of a rainbow; then the same triangle textured and tinted.
  const float primaries[24] = {20, 200, 0, 0, 1, 0, 0, 1, 150, 200, 0, 0, 0, 1, 0, 1, 85, 20, 0, 0, 0, 0, 1, 1};
  SglSubmitPrimitives(kSglTriangles, 3, primaries, 0, 0, 0, 1, 0);
  std::vector<float> fan = {240, 70, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i <= 16; ++i) {
    const float a = -i * 0.3927f, g = 0.2f + 0.05f * i;
    fan.insert(fan.end(), {240 + 60 * std::cos(a), 70 + 50 * std::sin(a), 0, 0, g, g, g, 1});
  }
  SglSubmitPrimitives(kSglTriangleFan, 18, fan.data(), 0, 0, 0, 1, 0);
  std::vector<float> strip;
  const float rainbow[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  for (int i = 0; i < 6; ++i)
    for (const float y : {150.0f, 180.0f})
      strip.insert(strip.end(), {170.0f + i * 28, y, 0, 0, rainbow[i][0], rainbow[i][1], rainbow[i][2], 1});
  SglSubmitPrimitives(kSglTriangleStrip, 12, strip.data(), 0, 0, 0, 1, 0);
  SglBindTexture(texture, 16, 16);
  SglSetColourKey(kKey, 1);
  const float tinted[32] = {170, 190, 0, 1, 1, 1, 1, 1, 170, 235, 0, 0, 1, 0.5f, 0.5f, 1,
                            310, 235, 3, 0, 0.5f, 0.5f, 1, 1, 310, 190, 3, 1, 1, 1, 0.3f, 1};
  SglSubmitPrimitives(kSglTriangleFan, 4, tinted, 0, 0, 1, 1, 0);
  EXPECT_TRUE(Matches("sgl_vertex_colours"));
}

}  // namespace

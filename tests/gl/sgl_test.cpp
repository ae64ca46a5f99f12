// The GL calls of the screen set-up and the 2D viewport, and the fixed-point helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <limits>
#include <vector>

#include "gl/fixed_math.h"
#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "gl/vertex_stage.h"
#include "tests/gl/recording_rasterizer.h"

namespace {

// FixedMul keeps the 64-bit product shifted down by 16 and floors it. 0x18000 × 0x18000 =
// 0x240000000, shifted to 0x24000 (2.25). -0x8000 × 0x8001 = -0x40008000 floors to -0x4001. 32767
// × 2 = 65534 does not fit, and its low 32 bits, 0xFFFE0000, read back as -0x20000.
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
  // Each failure message prints both operands, so a failing row in the table can be found from the
  // output alone.
  for (const auto& p : products) EXPECT_EQ(FixedMul(p.a, p.b), p.product) << p.a << " x " << p.b;

  // FixedDiv truncates toward zero, so one third is 21845 with either sign, not -21846. A zero
  // divisor saturates by the numerator's sign, and 0 / 0 gives 0.
  const struct {
    Fixed16 a, b, quotient;
  } quotients[] = {
      {0x10000, 0x30000, 21845}, {-0x10000, 0x30000, -21845}, {0x10000, -0x30000, -21845},
      {0x20000, 0x8000, 0x40000}, {0x10000, 0, INT32_MAX},    {-0x10000, 0, INT32_MIN},
      {0, 0, 0},
  };
  for (const auto& q : quotients) EXPECT_EQ(FixedDiv(q.a, q.b), q.quotient) << q.a << " / " << q.b;
}

// Conversion multiplies by 65536 and truncates toward zero. 1.5 gives 98304, and -0.00001 gives
// -0.655, which becomes 0. Out-of-range values and infinity saturate, and NaN becomes 0.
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

// Front maps to stage cull mode 2 and back to 1. Zero, and any value that is neither, turns
// culling off.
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
  // The matrix is read row by row, with m[3] and m[7] as the translation column. Column 2 drops
  // out because z is taken as 0, and w as 1. The 64-bit sums of raw 16.16 products go through
  // FixedShiftSum, and the translation is added afterwards.
  const Fixed16* m = gSglState.projection;
  const int64_t px = IntToFixed(x), py = IntToFixed(y);
  return {FixedShiftSum(m[0] * px + m[1] * py) + m[3], FixedShiftSum(m[4] * px + m[5] * py) + m[7]};
}

// With y flipped (bottom 240, top 0), screen (0, 0) lands on clip (-1, 1).
TEST(Sgl, OrthoMapsTheScreenOntoClipSpace) {
  SglOrtho(0, 320, 240, 0, -1.0f, 1.0f);
  EXPECT_EQ(Project(0, 0), std::make_pair(-65536, 65536));
  const auto [x, y] = Project(320, 240);
  // 2 / 320 and 2 / -240 are truncated fixed quotients, so the far edge falls short.
  EXPECT_NEAR(x, 65536, 256);
  EXPECT_NEAR(y, -65536, 256);
  // The centre lands at (-96, 16) rather than (0, 0) because of the same truncated scale factors.
  EXPECT_EQ(Project(160, 120), std::make_pair(-96, 16));
  // -2 / (far - near) = -1, and -(far + near) / (far - near) = 0, both exact in 16.16.
  EXPECT_EQ(gSglState.projection[10], -65536);
  EXPECT_EQ(gSglState.projection[11], 0);
  EXPECT_EQ(gSglState.projection[15], 65536);

  // A zero width gives the saturated quotient, the same one FixedDiv returns for a zero divisor.
  SglOrtho(5, 5, 5, 5, 0.0f, 0.0f);  // degenerate: no division trap
  EXPECT_EQ(gSglState.projection[0], INT32_MAX);
}

// The clip rectangle is the viewport intersected with the 320 × 240 buffers. {-10, 5, 50, 20}
// spans x -10..40 and becomes 0..40. A rectangle lying wholly off the buffers keeps min above max,
// which leaves it empty.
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
  // Half sizes use integer division, 51 / 2 = 25 and 21 / 2 = 10. Each centre is the origin plus
  // its half size in 16.16: -10 + 25 = 15 and 5 + 10 = 15.
  SglViewport(-10, 5, 51, 21);
  EXPECT_EQ(gGeometryStage.halfWidth, 25);
  EXPECT_EQ(gGeometryStage.halfHeight, 10);
  EXPECT_EQ(gGeometryStage.centreX, 15 * 65536);
  EXPECT_EQ(gGeometryStage.centreY, 15 * 65536);

  // A smaller screen set up later cuts the rectangle kept from before.
  SglViewport(0, 0, 320, 240);
  // Resetting to a smaller screen clamps the rectangle kept from the previous viewport to the new
  // buffer size.
  SglReset(colour, depth, 100, 50);
  EXPECT_EQ(gRasterizer.clipMaxX, 100);
  EXPECT_EQ(gRasterizer.clipMaxY, 50);
  SglSetTargetBuffers(nullptr, nullptr);
  EXPECT_EQ(gRasterizer.clipMaxX, 0) << "no colour buffer: nothing may be drawn";
  // The state is global, so the full 320 × 240 buffers are restored for the tests that follow.
  SglReset(colour, depth, 320, 240);
}

// Everything set before the reset is either something the reset must clear or something it must
// leave as it is.
TEST(Sgl, ResetKeepsMatricesAndCullModeAndTurnsPerspectiveOff) {
  uint16_t colour[4], depth[4];
  // This cull setting is expected to survive the reset; it is checked below as 1.
  SglCullFace(0x405);
  SglLoadIdentity();
  gSglState.projection[0] = 123;
  gSglState.colourKey = 1;
  gSglState.colourKeyEnabled = 0;
  gSglState.currentList = 4;
  // Any non-zero argument is stored as 1.
  SglSetDepthTest(7);
  EXPECT_EQ(gSglState.depthTest, 1);
  gRasterizer.perspectiveCorrect = 1;
  gSglState.lists.Resize(3);
  gSglState.lists[1].vertices.Resize(10);

  // The reset empties the list table and releases its storage. It also clears the recording list,
  // depth test and perspective flag, and restores the default colour key with keying enabled.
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
  // Projection and modelview are untouched: the 123 poked into projection[0] is still there.
  EXPECT_EQ(gSglState.projection[0], 123);
  EXPECT_EQ(gSglState.Top()[5], 65536);
  EXPECT_EQ(gGeometryStage.cullMode, 1);

  uint16_t other[4];
  // Changing only the targets keeps the pitch that the reset set.
  SglSetTargetBuffers(other, nullptr);
  EXPECT_EQ(gRasterizer.targets.colourBuffer, other);
  EXPECT_EQ(gRasterizer.targets.pitch, 2);
  // The depth test is active only when it is enabled and a depth buffer is bound.
  SglSetDepthTest(1);
  EXPECT_FALSE(SglDepthTestActive()) << "no depth buffer";
  SglSetTargetBuffers(other, depth);
  EXPECT_TRUE(SglDepthTestActive());
}

// 16.16 of a double, for expectations.
Fixed16 F(double v) { return static_cast<Fixed16>(v * 65536); }

// The stack starts at index 0 holding the identity.
TEST(SglMatrix, StackPushesPopsAndStopsAtItsEnds) {
  SglState& s = gSglState;
  s.stackIndex = 0;
  SglLoadIdentity();
  // Column-major input: elements 12 to 14 are the translation and end up in Top()[3], [7] and [11]
  // of the row-major stack entry.
  const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};  // column-major
  SglPushMatrix();
  EXPECT_EQ(s.stackIndex, 1);
  SglMultMatrix(scale);
  EXPECT_EQ(s.Top()[0], F(2));
  EXPECT_EQ(s.Top()[3], F(5)) << "translation lands in the last column";
  EXPECT_EQ(s.Top()[11], F(7));
  // Top becomes S × S, so the translation is S·t + t: 2·5 + 5 = 15 and 3·6 + 6 = 24.
  SglMultMatrix(scale);  // top x M: the translation is scaled by the first matrix
  EXPECT_EQ(s.Top()[3], F(2 * 5 + 5));
  EXPECT_EQ(s.Top()[7], F(3 * 6 + 6));
  SglPopMatrix();
  EXPECT_EQ(s.stackIndex, 0);
  EXPECT_EQ(s.Top()[0], F(1));
  SglPopMatrix();
  EXPECT_EQ(s.stackIndex, 0) << "a pop at the bottom stays there";

  // Sixteen entries: the sixteenth push would write past the stack and is ignored.
  s.modelview[SglState::kStackDepth - 1][0] = 0;
  // Pushes stop at the last entry. That entry's element 0 was zeroed beforehand and now reads 1,
  // so a push copies the current top into the new entry.
  for (int i = 0; i < 40; ++i) SglPushMatrix();
  EXPECT_EQ(s.stackIndex, SglState::kStackDepth - 1);
  EXPECT_EQ(s.Top()[0], F(1));
  for (int i = 0; i < 40; ++i) SglPopMatrix();
  EXPECT_EQ(s.stackIndex, 0);
}

// m is the output buffer for the direct builder calls further down.
TEST(SglMatrix, Projections) {
  Fixed16 m[16];
  // Near equal to far, a zero aspect or a zero angle: the identity.
  for (const auto& args : {std::array<float, 4>{60, 1, 5, 5}, {60, 0, 1, 10}, {0, 1, 1, 10}}) {
    SglPerspective(args[0], args[1], args[2], args[3]);
    // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of a 4 × 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gSglState.projection[i], i % 5 == 0 ? 65536 : 0) << args[0] << " " << i;
  }
  // 90 degrees, aspect 2, near 1, far 3.
  SglPerspective(90, 2, 1, 3);
  const Fixed16* p = gSglState.projection;
  EXPECT_NEAR(p[5], F(1), 200) << "cot 45 degrees";
  EXPECT_NEAR(p[0], F(0.5), 100);
  EXPECT_EQ(p[10], F(-2));
  EXPECT_EQ(p[11], F(-3));
  EXPECT_EQ(p[14], F(-1));
  EXPECT_EQ(p[15], 0);

  // 2n / (r - l) = 2 / 2 = 1 and 2n / (t - b) = 2 / 4 = 0.5. The rest match the perspective above,
  // which has the same near, far and aspect.
  BuildFrustumMatrix(F(-1), F(1), F(-2), F(2), F(1), F(3), m);
  const Fixed16 frustum[16] = {F(1), 0, 0, 0, 0, F(0.5), 0, 0, 0, 0, F(-2), F(-3), 0, 0, F(-1), 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], frustum[i]) << i;

  // -(r + l) / (r - l) = -1, and with bottom 240 and top 0, -(t + b) / (t - b) = -240 / -240 = 1.
  BuildOrthoMatrix(F(0), F(320), F(240), F(0), F(-1), F(1), m);
  EXPECT_EQ(m[3], F(-1));
  EXPECT_EQ(m[7], F(1));
}

TEST(SglMatrix, LookAtReplacesTheTopWithTheCamera) {
  gSglState.stackIndex = 0;
  // Filling the top with junk shows that look-at replaces the top rather than multiplying into it.
  for (int i = 0; i < 16; ++i) gSglState.Top()[i] = 12345;  // the previous top takes no part
  // From (0, 0, 5) toward the origin the rotation is the identity and the translation is z = -5.
  SglLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
  const Fixed16* t = gSglState.Top();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[4 * r + c], r == c ? 65536 : 0, 2) << r << c;  // truncations add up
  EXPECT_NEAR(t[3], 0, 1);
  EXPECT_NEAR(t[7], 0, 1);
  EXPECT_NEAR(t[11], F(-5), 5);
  EXPECT_EQ(t[15], 65536);

  // Looking along +x from (1, 2, 3): the point (4, 2, 3) lies 3 ahead on the view axis.
  SglLookAt(1, 2, 3, 11, 2, 3, 0, 1, 0);
  const Fixed16 ahead[4] = {F(4), F(2), F(3), F(1)};
  Fixed16 eye[4];
  // Each row of the top matrix is dotted with the point. The camera looks down -z, so 3 units
  // ahead gives z = -3.
  for (int r = 0; r < 4; ++r) eye[r] = FixedDot4(t[4 * r], ahead[0], t[4 * r + 1], ahead[1], t[4 * r + 2], ahead[2], t[4 * r + 3], ahead[3]);
  EXPECT_NEAR(eye[0], 0, 32);
  EXPECT_NEAR(eye[1], 0, 32);
  EXPECT_NEAR(eye[2], F(-3), 32);
  // The identity is left on the top for later tests.
  SglLoadIdentity();
}

class SglLists : public ::testing::Test {
 protected:
  void SetUp() override {
    SglReset(colour, depth, 32, 32);
    SglBindTexture(nullptr, 0, 0);
    // The global stage draws into the recorder until TearDown restores the real rasterizer.
    gGeometryStage.rasterizer = &recorder;
    gGeometryStage.SetCullMode(0);
    gSglState.stackIndex = 0;
    SglLoadIdentity();
    // The orthographic projection maps the 32 × 32 pixels directly, with y pointing down.
    SglOrtho(0, 32, 32, 0, -1, 1);
    SglViewport(0, 0, 32, 32);
  }
  void TearDown() override {
    gGeometryStage.rasterizer = &gRasterizer;
    SglReset(colour, depth, 32, 32);
    SglCullFace(kSglFront);
  }

  // Records a submission into a fresh list and returns its index list.
  std::vector<int32_t> Indices(int32_t mode, int32_t count, const float* source, int32_t hasZ = 0,
                               int32_t hasNormals = 0, int32_t hasTex = 0, int32_t hasColours = 0,
                               int32_t colourSlots = 0) {
    // A new list is generated on each call, so earlier recordings never mix with this one.
    const int32_t list = SglGenLists(1);
    SglNewList(list);
    SglSubmitPrimitives(mode, count, source, hasZ, hasNormals, hasTex, hasColours, colourSlots);
    SglEndList(0);
    const DisplayList& l = gSglState.lists[list];
    return std::vector<int32_t>(l.indices.begin(), l.indices.end());
  }

  uint16_t colour[32 * 32] = {};
  uint16_t depth[32 * 32] = {};
  RecordingRasterizer recorder;
};

// Leftover vertices are dropped: 7 triangle vertices make 2 triangles. A fan of n vertices makes n
// - 2 triangles sharing vertex 0. A strip reverses every second triangle, as in (2, 1, 3), to keep
// the winding. Counts under 3, an unknown mode and a negative count make nothing.
TEST_F(SglLists, ModesMakeTheirTriangles) {
  float xy[2 * 8 + 2 * 8] = {};  // x, y, u, v per vertex
  const struct {
    int32_t mode, count;
    std::vector<int32_t> indices;
  } cases[] = {
      {kSglTriangles, 7, {0, 1, 2, 3, 4, 5}},
      {kSglTriangleFan, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {kSglTriangleStrip, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {kSglTriangles, 2, {}},
      {7, 6, {}},
      {kSglTriangleFan, -3, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Indices(c.mode, c.count, xy), c.indices) << c.mode << " " << c.count;
  EXPECT_TRUE(recorder.drawn.empty()) << "recording draws nothing";
}

// With every attribute present the stride is 12 floats. Values not exact in binary, such as 0.1,
// are compared through FloatToFixed.
TEST_F(SglLists, VerticesFollowTheSourceLayout) {
  // x, y, z, nx, ny, nz, u, v, r, g, b, a per vertex.
  const float full[12 * 3] = {1, 2, 3, 0.5f, 0.25f, 1, 0.75f, 0.125f, 0.1f, 0.2f, 0.3f, 9,
                              4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int32_t list = SglGenLists(1);
  SglNewList(list);
  SglSubmitPrimitives(kSglTriangles, 3, full, 1, 1, 1, 1, 0);
  SglEndList(0);
  const FixedVertex& v = gSglState.lists[list].vertices[0];
  EXPECT_EQ(gSglState.lists[list].vertices[1].x, F(4));
  EXPECT_EQ(v.z, F(3));
  EXPECT_EQ(v.nz, F(1));
  EXPECT_EQ(v.u, F(0.75));
  EXPECT_EQ(v.v, F(0.125));
  EXPECT_EQ(v.r, FloatToFixed(0.1f));
  EXPECT_EQ(v.b, FloatToFixed(0.3f));

  // x, y, u, v and four colour slots that are not read: white, and the next vertex is
  // found eight floats on.
  const float slots[8 * 3] = {1, 2, 0.5f, 0.5f, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0};
  list = SglGenLists(1);
  SglNewList(list);
  SglSubmitPrimitives(kSglTriangles, 3, slots, 0, 0, 0, 0, 1);
  SglEndList(0);
  const DisplayList& l = gSglState.lists[list];
  EXPECT_EQ(l.vertices[1].x, F(3));
  EXPECT_EQ(l.vertices[2].y, F(6));
  EXPECT_EQ(l.vertices[0].u, 0) << "texture coordinates not in use";
  EXPECT_EQ(l.vertices[0].r, F(1));
  EXPECT_EQ(l.vertices[0].g, F(1));
  EXPECT_EQ(l.hasColours, 0);
}

// The first request returns index 0 and reserves 512 entries. Asking for 600 more returns 3 and
// grows the capacity to 640 for the 603 entries. Zero or negative counts return the current count
// and add nothing.
TEST_F(SglLists, TableGrowsAndBadNumbersDoNothing) {
  EXPECT_EQ(SglGenLists(3), 0);
  EXPECT_EQ(gSglState.lists.Capacity(), 512);
  EXPECT_EQ(SglGenLists(600), 3);
  EXPECT_EQ(gSglState.lists.Capacity(), 640);
  EXPECT_EQ(SglGenLists(0), 603);
  EXPECT_EQ(SglGenLists(-5), 603);
  EXPECT_EQ(gSglState.lists.Count(), 603);

  const float quad[4 * 4] = {0, 0, 0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0, 0, 0};
  // A number outside 0..602 is returned unchanged and starts no recording.
  for (int32_t bad : {-1, 603, INT32_MAX}) {
    EXPECT_EQ(SglNewList(bad), bad);
    EXPECT_EQ(gSglState.currentList, -1);
  }
  SglNewList(2);
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  SglEndList(0);
  // Only list 2 has contents, a four-vertex fan that makes 2 triangles.
  SglCallLists(-2, 5);                // lists -2 .. 2: only list 2 exists and has triangles
  SglCallLists(INT32_MAX - 1, 5);     // nothing, and no overflow
  SglCallLists(2, 0);
  EXPECT_EQ(recorder.drawn.size(), 2u);
  // A second submission while recording replaces the first; list 2 is replayed unchanged.
  SglNewList(1);
  SglSubmitPrimitives(kSglTriangles, 3, quad, 0, 0, 0, 0, 0);
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  SglEndList(0);
  EXPECT_EQ(gSglState.lists[1].indices.Count(), 6);
  EXPECT_EQ(gSglState.lists[1].vertices.Count(), 4);
  recorder.drawn.clear();
  // Lists 1 and 2 each replay 2 triangles.
  SglCallLists(1, 2);
  EXPECT_EQ(recorder.drawn.size(), 4u);

  SglReset(colour, depth, 32, 32);
  EXPECT_EQ(gSglState.lists.Count(), 0);
  recorder.drawn.clear();
  SglCallLists(0, 3);
  EXPECT_TRUE(recorder.drawn.empty()) << "old numbers after a reset do nothing";
}

// Positions reach the rasterizer in 28.4, so pixel 4 is 64.
TEST_F(SglLists, ImmediateDrawMapsThroughTheMatrices) {
  // A fan quad from (4, 2) to (12, 10) on the 32 x 32 screen, drawn at once.
  const float quad[4 * 4] = {4, 2, 0, 0, 4, 10, 0, 0, 12, 10, 0, 0, 12, 2, 0, 0};
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  ASSERT_EQ(recorder.drawn.size(), 2u);
  const auto& first = recorder.drawn[0].vertices;  // top-left, bottom-left, bottom-right
  EXPECT_NEAR(first[0].x, 4 * 16, 1);
  EXPECT_NEAR(first[0].y, 2 * 16, 1);
  EXPECT_NEAR(first[1].y, 10 * 16, 1);
  EXPECT_NEAR(first[2].x, 12 * 16, 1);

  // Culling of the 2D device's default face keeps this winding; the other one goes.
  recorder.drawn.clear();
  SglCullFace(kSglFront);
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  // Front culling keeps both triangles of this quad.
  EXPECT_EQ(recorder.drawn.size(), 2u);
  SglCullFace(kSglBack);
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  // The recorder was not cleared, so the unchanged count of 2 means back culling drew nothing.
  EXPECT_EQ(recorder.drawn.size(), 2u);

  // Translated by a pushed matrix, then back.
  recorder.drawn.clear();
  SglCullFace(0);
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  SglPushMatrix();
  SglMultMatrix(shift);
  SglSubmitPrimitives(kSglTriangleFan, 4, quad, 0, 0, 0, 0, 0);
  SglPopMatrix();
  ASSERT_EQ(recorder.drawn.size(), 2u);
  // The +10 x translation moves the first corner from 4 to 14 pixels.
  EXPECT_NEAR(recorder.drawn[0].vertices[0].x, 14 * 16, 1);
}

// The varying count is 2 for texture coordinates, 3 for colour and 5 for both. Texture coordinates
// count only when a texture is bound, and colour counts without one.
TEST_F(SglLists, VariantFollowsListAndState) {
  const uint16_t texels[4] = {1, 2, 3, 4};
  const float quad[3 * 8] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 8, 0, 1, 1, 1, 1, 1, 8, 8, 1, 1, 1, 1, 1, 1};
  const struct {
    bool texture, hasTex, hasColours;
    int32_t varyings;
    swr::ShaderVariant loop;
  } cases[] = {
      {false, false, false, 0, 0},
      {false, true, false, 0, 0},  // texture coordinates but nothing bound: no Tex
      {true, true, false, 2, swr::kVariantTex},
      {true, false, true, 3, swr::kVariantCol},
      {true, true, true, 5, swr::kVariantTex | swr::kVariantCol},
  };
  for (const auto& c : cases) {
    SglBindTexture(c.texture ? texels : nullptr, 2, 2);
    SglSubmitPrimitives(kSglTriangles, 3, quad, 0, 0, c.hasTex, c.hasColours, 1);
    EXPECT_EQ(gRasterizer.varyingCount, c.varyings);
    EXPECT_EQ(gGeometryStage.vertexLoop, VertexLoopOf(c.loop));
  }
  // Normals alone make no Lit variant: nothing turns lighting on.
  const float lit[3 * 6] = {0, 0, 0, 1, 0, 0, 0, 8, 0, 1, 0, 0, 8, 8, 0, 1, 0, 0};
  // Normals alone give zero varyings.
  SglSubmitPrimitives(kSglTriangles, 3, lit, 0, 1, 0, 0, 0);
  EXPECT_EQ(gRasterizer.varyingCount, 0);

  // The rasterizer samples what is bound, with the key in force.
  SglBindTexture(texels, 2, 2);
  SglSetColourKey(3, 1);
  EXPECT_EQ(gRasterizer.texture.pixels, texels);
  EXPECT_EQ(gRasterizer.texture.width, 2);
  EXPECT_EQ(gRasterizer.texture.colourKey, 3);
  EXPECT_EQ(gRasterizer.texture.colourKeyEnabled, 1);
  // A zero width means no texture is bound.
  SglBindTexture(texels, 0, 2);
  EXPECT_FALSE(SglTextureBound()) << "a texture of no texels is none";
  SglBindTexture(nullptr, 2, 2);
  EXPECT_EQ(gRasterizer.texture.width, 0);
  // The reset restores the default key in the rasterizer's texture state as well.
  SglReset(colour, depth, 32, 32);
  EXPECT_EQ(gRasterizer.texture.colourKey, 0xF810);
  EXPECT_EQ(gRasterizer.texture.colourKeyEnabled, 1);
}

TEST(Rasterizer, UnboundRoutinesDrawNothing) {
  swr::RasterizerSubdivAffine rasterizer;
  // Perspective correction is on by default, whereas a reset turns it off on the global
  // rasterizer.
  EXPECT_EQ(rasterizer.perspectiveCorrect, 1);
  EXPECT_EQ(rasterizer.GetVaryingCount(), 0);
  ClipVertex v{};
  rasterizer.DrawTriangle(&v, &v, &v);
  rasterizer.DrawLine(&v, &v);
  rasterizer.DrawPoint(&v);
  GeometryStage stage(&rasterizer);
  // A fresh stage culls winding 2 and has no vertex loop until one is bound.
  EXPECT_EQ(stage.cullMode, 2);
  EXPECT_EQ(stage.depthCentre, 0x1FFFFFFF);
  EXPECT_EQ(stage.vertexLoop, nullptr);
}

}  // namespace

// The geometry stage on small exact scenes: clipping against each plane, projection to
// 28.4 pixels, winding, culling and the order in which triangles reach the rasterizer;
// and the vertex stage's cache and shading.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "gl/geometry_stage.h"
#include "gl/sgl_state.h"
#include "gl/vertex_stage.h"
#include "tests/gl/recording_rasterizer.h"

namespace {

constexpr Fixed16 kOne = kFixedOne;
constexpr Fixed16 kDepthCentre = GeometryStage::kInitialDepthValue;

ClipVertex Clip(double x, double y, double z = 0, double w = 1) {
  ClipVertex v{};
  v.x = static_cast<Fixed16>(x * kOne);
  v.y = static_cast<Fixed16>(y * kOne);
  v.z = static_cast<Fixed16>(z * kOne);
  v.w = static_cast<Fixed16>(w * kOne);
  return v;
}

class Stage : public ::testing::Test {
 protected:
  void SetUp() override {
    stage.SetViewport(0, 0, 320, 240);
    stage.SetCullMode(GeometryStage::kCullNone);
  }

  // One batch of the given vertices and indices, flushed as `mode`.
  void Flush(int32_t mode, std::initializer_list<ClipVertex> vertices, std::initializer_list<int32_t> indices) {
    stage.primitiveMode = mode;
    for (const ClipVertex& v : vertices) *stage.NewVertex() = v;
    for (int32_t i : indices) ASSERT_EQ(stage.AddIndex(i), 0);
    stage.Flush();
    EXPECT_EQ(stage.clipVertexCount, 0);
    EXPECT_EQ(stage.indexCount, 0);
  }

  // 28.4 screen position of a clip-space point with w = 1.
  static int32_t ScreenX(double x) { return static_cast<int32_t>((160 + 160 * x) * 16); }
  static int32_t ScreenY(double y) { return static_cast<int32_t>((120 - 120 * y) * 16); }

  RecordingRasterizer rasterizer;
  GeometryStage stage{&rasterizer};
};

TEST_F(Stage, ProjectsToTwentyEightFourPixels) {
  Flush(GeometryStage::kTriangles,
        {Clip(0, 0, 0, 1), Clip(2, 2, 2, 2), Clip(-0.5, -0.5, -0.5, 1)}, {0, 1, 2});
  ASSERT_EQ(rasterizer.drawn.size(), 1u);
  // Winding 2 (clockwise on the screen): handed on as (C, B, A).
  const auto& v = rasterizer.drawn[0].vertices;
  EXPECT_EQ(v[2].x, 2560);  // the pixel (160, 120)
  EXPECT_EQ(v[2].y, 1920);
  EXPECT_EQ(v[2].z, kDepthCentre);
  EXPECT_EQ(v[2].w, kOne);
  EXPECT_EQ(v[1].x, ScreenX(1));  // divided by w = 2: the far corner
  EXPECT_EQ(v[1].y, ScreenY(1));
  EXPECT_EQ(v[1].z, 2 * kDepthCentre);
  EXPECT_EQ(v[1].w, 2 * kOne) << "w is kept";
  EXPECT_EQ(v[0].x, ScreenX(-0.5));
  EXPECT_EQ(v[0].y, ScreenY(-0.5));
  EXPECT_EQ(v[0].z, kDepthCentre - kDepthCentre / 2 - 1);
}

TEST_F(Stage, WindingSettlesTheOrderAndCullingDropsOneWinding) {
  // Three triangles in index order: counter-clockwise on the screen (y up in clip space
  // is y down on the screen), clockwise, and one of zero area.
  // Three triangles in index order: clockwise on the screen (winding 2), counter-clockwise
  // (winding 1; y up in clip space is y down on the screen), and one of zero area.
  const ClipVertex a = Clip(0, 0), b = Clip(0.5, 0), c = Clip(0, 0.5);
  const struct {
    int32_t cullMode;
    std::vector<int> drawnTriangles;
  } cases[] = {{GeometryStage::kCullNone, {0, 1, 2}},
               {GeometryStage::kCullWinding1, {0, 2}},
               {GeometryStage::kCullWinding2, {1}}};
  for (const auto& c0 : cases) {
    rasterizer.drawn.clear();
    stage.SetCullMode(c0.cullMode);
    Flush(GeometryStage::kTriangles, {a, b, c, Clip(1, 1)}, {0, 2, 1, 0, 1, 2, 0, 3, 3});
    ASSERT_EQ(rasterizer.drawn.size(), c0.drawnTriangles.size()) << c0.cullMode;
    for (size_t i = 0; i < c0.drawnTriangles.size(); ++i) {
      const auto& v = rasterizer.drawn[i].vertices;
      // What the rasterizer receives always has a non-negative doubled area.
      const int64_t area = int64_t{v[2].y - v[0].y} * (v[0].x - v[1].x) - int64_t{v[0].y - v[1].y} * (v[2].x - v[0].x);
      EXPECT_GE(area, 0);
      switch (c0.drawnTriangles[i]) {
        case 0:  // (a, c, b), winding 2: handed on reversed as (b, c, a)
          EXPECT_EQ(v[0].x, ScreenX(0.5));
          EXPECT_EQ(v[1].y, ScreenY(0.5));
          EXPECT_EQ(v[2].x, ScreenX(0));
          EXPECT_EQ(v[2].y, ScreenY(0));
          EXPECT_GT(area, 0);
          break;
        case 1:  // (a, b, c), winding 1: as given
          EXPECT_EQ(v[0].x, ScreenX(0));
          EXPECT_EQ(v[0].y, ScreenY(0));
          EXPECT_EQ(v[1].x, ScreenX(0.5));
          EXPECT_EQ(v[2].y, ScreenY(0.5));
          EXPECT_GT(area, 0);
          break;
        default:
          EXPECT_EQ(area, 0) << "zero area is winding 2";
      }
    }
  }
}

TEST_F(Stage, ClipsAgainstEachPlane) {
  // A triangle with one vertex two units beyond plane k (x > w, x < -w, y > w, y < -w,
  // z > w, z < -w) becomes a quadrilateral: the triple and one appended fan triangle.
  for (int plane = 0; plane < 6; ++plane) {
    SCOPED_TRACE(plane);
    rasterizer.drawn.clear();
    const int axis = plane / 2;
    const double sign = plane % 2 == 0 ? 1 : -1;
    double far[3] = {0, 0, 0}, side[3] = {0, 0, 0};
    far[axis] = 2 * sign;
    side[axis == 0 ? 1 : 0] = 0.5;
    Flush(GeometryStage::kTriangles,
          {Clip(0, 0, 0), Clip(far[0], far[1], far[2]), Clip(side[0], side[1], side[2])}, {0, 1, 2});
    ASSERT_EQ(rasterizer.drawn.size(), 2u);
    std::set<const ClipVertex*> slots;
    for (const auto& t : rasterizer.drawn) slots.insert(t.slots.begin(), t.slots.end());
    EXPECT_EQ(slots.size(), 4u) << "two kept vertices and two new ones";
    // The new vertices lie on the plane (within the reciprocal's precision); nothing
    // drawn lies beyond it.
    int onPlane = 0;
    for (const ClipVertex* v : slots) {
      const int32_t coordinate = axis == 0 ? v->x : (axis == 1 ? v->y : v->z);
      const int32_t edge = axis == 0 ? ScreenX(sign) : (axis == 1 ? ScreenY(sign) : kDepthCentre + sign * kDepthCentre);
      const int32_t tolerance = axis == 2 ? 1 << 15 : 1;
      if (std::abs(coordinate - edge) <= tolerance) ++onPlane;
      if (axis == 0) {
        EXPECT_LE(sign * coordinate, sign * edge + tolerance);
      } else if (axis == 1) {
        EXPECT_GE(sign * coordinate, sign * edge - tolerance);
      }
    }
    EXPECT_EQ(onPlane, 2);
    // The fan shares its first vertex: (p0, p1, p2), (p0, p2, p3).
    EXPECT_TRUE(rasterizer.drawn[0].slots[0] == rasterizer.drawn[1].slots[0] ||
                rasterizer.drawn[0].slots[2] == rasterizer.drawn[1].slots[2]);
  }
}

TEST_F(Stage, ExactClippedQuadrilateral) {
  // A(0, 0), B(2, 0), C(0, 0.5) against x = w: A, P(1, 0), Q(1, 0.25), C.
  Flush(GeometryStage::kTriangles, {Clip(0, 0), Clip(2, 0), Clip(0, 0.5)}, {0, 1, 2});
  ASSERT_EQ(rasterizer.drawn.size(), 2u);
  const auto& first = rasterizer.drawn[0].vertices;   // (A, P, Q), winding 1
  const auto& second = rasterizer.drawn[1].vertices;  // (A, Q, C)
  EXPECT_EQ(first[0].x, ScreenX(0));
  EXPECT_NEAR(first[1].x, ScreenX(1), 1);
  EXPECT_EQ(first[1].y, ScreenY(0));
  EXPECT_NEAR(first[2].x, ScreenX(1), 1);
  EXPECT_NEAR(first[2].y, ScreenY(0.25), 1);
  EXPECT_EQ(rasterizer.drawn[1].slots[0], rasterizer.drawn[0].slots[0]);
  EXPECT_EQ(rasterizer.drawn[1].slots[1], rasterizer.drawn[0].slots[2]);
  EXPECT_EQ(second[2].y, ScreenY(0.5));
}

TEST_F(Stage, SharedEdgeGetsTheSamePointInBothTriangles) {
  // Two triangles sharing the edge (0, 1), which crosses y = w, walked in opposite directions.
  const ClipVertex inside = Clip(0.1, 0.2, 0, 1), outside = Clip(0.7, 3.1, 0, 1.3);
  Flush(GeometryStage::kTriangles, {inside, outside, Clip(-0.6, 0.1), Clip(0.9, 0.3)}, {0, 1, 2, 1, 0, 3});
  std::vector<std::pair<int32_t, int32_t>> onEdge;
  for (const auto& t : rasterizer.drawn)
    for (const ClipVertex& v : t.vertices)
      if (v.y == ScreenY(1) || std::abs(v.y - ScreenY(1)) <= 1) onEdge.emplace_back(v.x, v.y);
  ASSERT_GE(onEdge.size(), 2u);
  std::set<std::pair<int32_t, int32_t>> points(onEdge.begin(), onEdge.end());
  // Each triangle has its own second cut; the shared edge's cut is one point.
  EXPECT_EQ(points.size(), 3u);
}

TEST_F(Stage, DropsWhatLiesOutside) {
  // All beyond x = w; one touching the plane only at a vertex (clipped to that vertex);
  // then one inside with a vertex on the plane, which alone is drawn: itself and, as the
  // clipper copies a vertex lying on the plane, zero-area slivers the rasterizer skips.
  Flush(GeometryStage::kTriangles,
        {Clip(2, 0), Clip(3, 0), Clip(2, 1), Clip(1, 0), Clip(0, 0), Clip(0, 0.5)},
        {0, 1, 2, 3, 1, 2, 4, 3, 5});
  int withArea = 0;
  for (const auto& t : rasterizer.drawn) {
    const auto& v = t.vertices;
    for (const ClipVertex* slot : t.slots) EXPECT_GE(slot - stage.clipVertices, 3);
    withArea += int64_t{v[2].y - v[0].y} * (v[0].x - v[1].x) - int64_t{v[0].y - v[1].y} * (v[2].x - v[0].x) > 0;
  }
  EXPECT_EQ(withArea, 1);
}

TEST_F(Stage, BatchesThatClipEverywhereStayInsideTheStage) {
  // 32 triangles through the centre, each crossing all six planes: the most a full batch
  // can grow to.
  stage.primitiveMode = GeometryStage::kTriangles;
  for (int t = 0; t < 32; ++t) {
    const double e = t * 0.01;
    *stage.NewVertex() = Clip(-9 - e, -9, -9);
    *stage.NewVertex() = Clip(9, -9 + e, 9);
    *stage.NewVertex() = Clip(0, 9, e);
  }
  int flushed = 0;
  for (int i = 0; i < 96; ++i) flushed += stage.AddIndex(i);
  EXPECT_EQ(flushed, 1);
  EXPECT_GE(rasterizer.drawn.size(), 32u * 2);
  // Cut points lie on the planes to within a fraction of a pixel.
  for (const auto& t : rasterizer.drawn)
    for (const ClipVertex& v : t.vertices) {
      EXPECT_GE(v.x, -8);
      EXPECT_LE(v.x, ScreenX(1) + 8);
    }
}

TEST_F(Stage, LinesAreCutAtThePlanes) {
  const ClipVertex a = Clip(-3, 0.5), b = Clip(0.5, 0.5), c = Clip(2, 0), d = Clip(3, 0);
  // Through x = -w; both ends beyond x = w; cut parameters adding to exactly 1.0 (the
  // line only touches the corner x = -w, y = w); one wholly inside.
  Flush(GeometryStage::kLines, {a, b, c, d, Clip(-2, 0), Clip(0, 2), Clip(0, 0), Clip(0.5, 0)},
        {0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_EQ(rasterizer.drawn.size(), 2u);
  const auto& cut = rasterizer.drawn[0].vertices;
  EXPECT_NEAR(cut[0].x, ScreenX(-1), 1) << "the outside end moves onto the plane";
  EXPECT_EQ(cut[0].y, ScreenY(0.5));
  EXPECT_EQ(cut[1].x, ScreenX(0.5)) << "the inside end stays";
  EXPECT_EQ(rasterizer.drawn[1].slots[0], &stage.clipVertices[6]);
}

TEST_F(Stage, PointsOutsideAreDroppedAndOnThePlaneKept) {
  Flush(GeometryStage::kPoints, {Clip(1, 0), Clip(1.01, 0), Clip(0, -1), Clip(0, 0, -1.5)}, {0, 1, 2, 3});
  ASSERT_EQ(rasterizer.drawn.size(), 2u);
  EXPECT_EQ(rasterizer.drawn[0].vertices[0].x, ScreenX(1));
  EXPECT_EQ(rasterizer.drawn[1].vertices[0].y, ScreenY(-1));
}

// The vertex loops over a small vertex array through the identity.
class Vertices : public Stage {
 protected:
  void SetUp() override {
    Stage::SetUp();
    std::memset(gSglState.combined, 0, sizeof(gSglState.combined));
    gSglState.combined[0] = gSglState.combined[5] = gSglState.combined[10] = gSglState.combined[15] = kOne;
    for (int i = 0; i < 20; ++i) {
      FixedVertex& v = vertices[i];
      v = FixedVertex{};
      v.x = (i % 5) * kOne / 8;
      v.y = (i / 5) * kOne / 8 + (i % 2) * kOne / 64;
      v.u = i * kOne;
      v.v = -i * kOne;
      v.r = kOne / 2;
      v.g = kOne / 4;
      v.b = kOne / 8;
      v.nz = kOne;
    }
    stage.SetAttribute(0, sizeof(FixedVertex), vertices);
  }

  size_t DistinctSlots() const {
    std::set<const ClipVertex*> slots;
    for (const auto& t : rasterizer.drawn) slots.insert(t.slots.begin(), t.slots.end());
    return slots.size();
  }

  FixedVertex vertices[20];
};

TEST_F(Vertices, TheCacheTransformsEachVertexOncePerBatch) {
  const struct {
    std::vector<int32_t> indices;
    size_t clipVertices;
  } cases[] = {
      {{0, 1, 2, 2, 1, 3}, 4},
      {{0, 16, 0}, 3},  // 16 evicts 0
      {{0, 1, 2, 0, 2, 3, 0, 3, 4}, 5},
  };
  BindVertexLoop(stage, 0);
  for (const auto& c : cases) {
    rasterizer.drawn.clear();
    for (ClipVertex& v : stage.clipVertices) v.varyings[0] = 0x5A5A5A5A;
    stage.DrawTriangles(static_cast<int32_t>(c.indices.size()), c.indices.data());
    EXPECT_EQ(rasterizer.drawn.size(), c.indices.size() / 3);
    EXPECT_EQ(DistinctSlots(), c.clipVertices) << c.indices.size();
    EXPECT_EQ(rasterizer.drawn[0].vertices[0].varyings[0], 0x5A5A5A5A) << "Plain stores no varyings";
  }
  // Past the batch limit the cache starts again with the batch: 40 triangles, each drawn.
  std::vector<int32_t> many;
  for (int t = 0; t < 40; ++t) many.insert(many.end(), {t % 20, (t + 1) % 20, (t + 5) % 20});
  rasterizer.drawn.clear();
  stage.DrawTriangles(static_cast<int32_t>(many.size()), many.data());
  EXPECT_EQ(rasterizer.drawn.size(), 40u);
  for (size_t t = 0; t < rasterizer.drawn.size(); ++t) {
    std::set<int32_t> xs;
    for (const ClipVertex& v : rasterizer.drawn[t].vertices) xs.insert(v.x);
    std::set<int32_t> expected;
    for (int k = 0; k < 3; ++k) expected.insert(ScreenX(vertices[many[3 * t + k]].x / double(kOne)));
    EXPECT_EQ(xs.size(), expected.size()) << t;
  }
}

TEST_F(Vertices, VaryingsArePackedByKey) {
  using namespace swr;
  gSglState.lightDirection[0] = gSglState.lightDirection[1] = gSglState.lightDirection[2] = 0;
  const Fixed16 u = 2 * kOne, v = -2 * kOne, r = kOne / 2, g = kOne / 4, b = kOne / 8, halfLight = 31 * kOne / 2;
  const struct {
    ShaderVariant key;
    std::vector<Fixed16> varyings;
  } cases[] = {
      {kVariantTex, {u, v}},
      {kVariantCol, {r, g, b}},
      {kVariantLit, {halfLight}},
      {kVariantCol | kVariantLit, {r, g, b, halfLight}},
      {kVariantTex | kVariantLit, {u, v, halfLight}},
      {kVariantTex | kVariantCol, {u, v, r, g, b}},
      {kVariantTex | kVariantCol | kVariantLit | kVariantDepth, {u, v, r, g, b, halfLight}},
  };
  const int32_t triangle[3] = {2, 3, 7};
  for (const auto& c : cases) {
    rasterizer.drawn.clear();
    BindVertexLoop(stage, c.key);
    stage.DrawTriangles(3, triangle);
    ASSERT_EQ(rasterizer.drawn.size(), 1u);
    const ClipVertex& out = rasterizer.drawn[0].vertices[0];  // vertex 2: winding 1 keeps the order
    for (size_t k = 0; k < c.varyings.size(); ++k) EXPECT_EQ(out.varyings[k], c.varyings[k]) << c.key << " " << k;
  }
  // Light along the normal gives 31.0, against it 0.
  gSglState.lightDirection[2] = kOne;
  rasterizer.drawn.clear();
  BindVertexLoop(stage, kVariantLit);
  stage.DrawTriangles(3, triangle);
  EXPECT_EQ(rasterizer.drawn[0].vertices[0].varyings[0], 31 * kOne);
  gSglState.lightDirection[2] = -kOne;
  rasterizer.drawn.clear();
  stage.DrawTriangles(3, triangle);
  EXPECT_EQ(rasterizer.drawn[0].vertices[0].varyings[0], 0);
  gSglState.lightDirection[2] = 0;
}

}  // namespace

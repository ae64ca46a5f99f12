// Collision geometry: each primitive test against planes, triangles and polygons, with exact
// answers.
#include "engine3d/collision_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Floats = std::vector<float>;

TEST(ClassifyPointPlane, SidesAndTheDistanceWrittenInEveryCase) {
  const float n[3] = {0, 1, 0}, q[3] = {0, 0, 0};
  const struct {
    float height;
    int32_t side;
  } rows[] = {{0.25f, kOnPlane}, {1.0f, kInFrontOfPlane}, {-1.0f, kBehindPlane}, {0.5f, kBehindPlane}};
  for (const auto& row : rows) {
    const float p[3] = {3, row.height, -2};
    float d = -99.0f;
    EXPECT_EQ(ClassifyPointPlane(p, n, q, 0.5f, &d), row.side) << row.height;
    EXPECT_EQ(d, row.height);
  }
}

// The square lies in z = 0 around the origin. A point in the middle of an edge still counts as
// inside, and counts of 0 or -3 answer 0.
TEST(PointInPolygon, AngleSumDecides) {
  const Floats square{-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  // The midpoint of (0,0)-(1,1) makes the cosine round to -1.00000012: clamped, not NaN.
  const Floats roundsPastMinusOne{0, 0, 0, 1, 1, 0, 1, 0, 0};
  const struct {
    const Floats* polygon;
    int32_t count;
    Floats p;
    int32_t inside;
  } rows[] = {
      {&square, 4, {0, 0, 0}, 1},  {&square, 4, {0.9f, -0.9f, 0}, 1},
      {&square, 4, {2, 0, 0}, 0},  {&square, 4, {0, 0, 1}, 0},  // above the plane
      {&square, 0, {0, 0, 0}, 0},  {&square, -3, {0, 0, 0}, 0},
      {&square, 4, {1, 1, 0}, 0},  // on a corner: two edges give no angle
      {&square, 4, {0, -1, 0}, 1}, {&roundsPastMinusOne, 3, {0.5f, 0.5f, 0}, 1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PointInPolygon(row.p.data(), row.polygon->data(), row.count), row.inside)
        << row.p[0] << ", " << row.p[1] << ", " << row.p[2] << " of " << row.count;
}

// The box is centred at the origin with unit half axes along x, y and z, so it spans -1 to 1. A
// triangle touching its face x = 1 overlaps; moved 0.001 away it does not. The third row lies in
// the plane x + y + z = 3.5, while the box reaches only 1 + 1 + 1 = 3 along that normal.
TEST(BoxTriangleOverlap, SeparatingAxes) {
  const float centre[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
  const struct {
    const char* what;
    Floats t;
    int32_t overlap;
  } rows[] = {
      {"first corner on the face x = 1", {1, 0, 0, 2, 0, 0, 2, 1, 0}, 1},
      {"moved 0.001 off it", {1.001f, 0, 0, 2.001f, 0, 0, 2.001f, 1, 0}, 0},
      {"only the normal separates", {3.5f, 0, 0, 0, 3.5f, 0, 0, 0, 3.5f}, 0},
      {"cutting through", {-5, -5, 0, 5, -5, 0, 0, 5, 0}, 1},
      {"inside", {-0.5f, -0.5f, 0.2f, 0.5f, -0.5f, 0.2f, 0, 0.5f, 0.2f}, 1},
      {"only an edge axis separates", {1.6f, 0.5f, -0.5f, 0.5f, 1.6f, -0.5f, 1.2f, 1.2f, 0.5f}, 0},
      {"beyond a corner", {1.2f, 1.2f, 1.2f, 3, 1.2f, 1.2f, 1.2f, 3, 1.2f}, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(BoxTriangleOverlap(centre, a, b, c, &row.t[0], &row.t[3], &row.t[6]), row.overlap) << row.what;

  // Half axes need not be orthogonal or unit: a slanted slab reaching (2, 2, 0).
  const float sa[3] = {2, 2, 0}, sb[3] = {0.1f, 0, 0}, sc[3] = {0, 0, 0.1f};
  // The slab's half axes have y parts 2, 0 and 0, so it reaches y = 2 at most: the triangle at y =
  // 1.95 is within reach, and the one at y = 2.3 is beyond it.
  const Floats near{1.5f, 1.95f, -1, 2.5f, 1.95f, -1, 2, 1.95f, 1};
  const Floats far{1.5f, 2.3f, -1, 2.5f, 2.3f, -1, 2, 2.3f, 1};
  EXPECT_EQ(BoxTriangleOverlap(centre, sa, sb, sc, &near[0], &near[3], &near[6]), 1);
  EXPECT_EQ(BoxTriangleOverlap(centre, sa, sb, sc, &far[0], &far[3], &far[6]), 0);
}

// The triangle lies in z = 1, and the factor scales end minus start from the start: from z = -1 to
// z = 0 the plane lies two steps on, giving 2. A hit behind the start gives a negative factor,
// while misses, parallel rays, degenerate triangles and a meeting at the start itself all give 0.
TEST(RayTriangleFactor, FactorOfTheMeetingPoint) {
  const Floats facing{-1, -1, 1, 1, -1, 1, 0, 1, 1};
  const Floats collinear{0, 0, 0, 1, 1, 1, 2, 2, 2};
  // Not flat by its cross product, but flat to its dot products: the quotients are 0/0.
  const Floats sliver{0, 0, 0, 1, 0, 0, 1, 1e-20f, 0};
  const struct {
    const char* what;
    const Floats* t;
    Floats start, end;
    float factor;
  } rows[] = {
      {"in front, beyond the second point", &facing, {0, 0, -1}, {0, 0, 0}, 2.0f},
      {"behind the start", &facing, {0, 0, 0}, {0, 0, -1}, -1.0f},
      {"at the second point", &facing, {0, 0, 0}, {0, 0, 1}, 1.0f},
      {"slanted", &facing, {0, 0, 0}, {0.25f, 0, 0.5f}, 2.0f},
      {"beside the triangle", &facing, {5, 5, -1}, {5, 5, 0}, 0.0f},
      {"meeting at the start", &facing, {0, 0, 1}, {0, 0, 2}, 0.0f},
      {"parallel", &facing, {0, 0, 0}, {1, 0, 0}, 0.0f},
      {"collinear corners", &collinear, {0, 0, -1}, {0, 1, 0}, 0.0f},
      {"sliver", &sliver, {5, 7, -1}, {5, 7, 0}, 0.0f},
  };
  for (const auto& row : rows)
    EXPECT_EQ(RayTriangleFactor(row.t->data(), row.start.data(), row.end.data()), row.factor) << row.what;
}

TEST(ConeTriangleOverlap, CornersEdgesAndFace) {
  const float axis[3] = {0, 0, 1}, vertex[3] = {0, 0, 0};
  // 0.017453292 turns degrees into radians: the cone opens 10 degrees around +z from the origin
  // and is passed as that cosine.
  const float cos10 = std::cos(10.0f * 0.017453292f);
  const struct {
    const char* what;
    Floats t;
    int32_t overlap;
  } rows[] = {
      {"one corner inside, the others behind", {0, 0, 5, 1, 1, -5, -1, 1, -5}, 1},
      {"wholly behind the vertex", {-1, -1, -2, 1, -1, -2, 0, 1, -2}, 0},
      {"the axis through the face", {-10, -10, 1, 10, -10, 1, 0, 10, 1}, 1},
      {"beside the cone", {5, 5, 1, 6, 5, 1, 5, 6, 1}, 0},
      {"an edge across, both ends in front", {-10, 0.5f, 5, 10, 0.5f, 5, 0, 20, 5}, 1},
      {"an edge across, first end in front", {-3, 0, 10, 5, 0, -10, -20, 30, -10}, 1},
      {"an edge across, second end in front", {5, 0, -10, -3, 0, 10, -20, 30, -10}, 1},
      // The axis meets this plane behind the vertex, inside the triangle: no overlap.
      {"the axis through the face behind the vertex", {100, 0, 0.5f, -10, 10, -1.15f, -10, -10, -1.15f}, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ConeTriangleOverlap(axis, vertex, cos10, row.t.data()), row.overlap) << row.what;
}

// The edge runs along x from 0 to 10. Points project onto it with y and z dropped, and projections
// past either end clamp to that end, so -40 gives 0 and 40 gives 10. out starts at -1 so that a
// skipped write would fail.
TEST(ClosestPointOnEdge, ClampedProjection) {
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  const struct {
    Floats p, out;
  } rows[] = {
      {{5, 3, 0}, {5, 0, 0}},   {{2.5f, -1, 7}, {2.5f, 0, 0}}, {{-4, 0, 0}, {0, 0, 0}},
      {{-40, 0, 0}, {0, 0, 0}}, {{40, 0, 0}, {10, 0, 0}},      {{10, 1, 0}, {10, 0, 0}},
  };
  for (const auto& row : rows) {
    float out[3] = {-1, -1, -1};
    ClosestPointOnEdge(out, a, b, row.p.data());
    EXPECT_EQ(Floats(out, out + 3), row.out) << row.p[0] << ", " << row.p[1] << ", " << row.p[2];
  }
  // An edge whose squared length is not above 1e-7 has no length: its start stands for it.
  const float shortEnd[3] = {0.0003f, 0, 0}, p[3] = {1, 0, 0};
  float out[3];
  // 0.0003 squared is 9e-8, not above 1e-7, so the start (0, 0, 0) comes back even for p = (1, 0,
  // 0).
  ClosestPointOnEdge(out, a, shortEnd, p);
  EXPECT_EQ(Floats(out, out + 3), Floats({0, 0, 0}));
}

// The triangle has its right angle at the origin and legs of 10 in z = 0; touching at exactly one
// radius does not count. (6, 6) is 2/√2 ≈ 1.41 from the hypotenuse x + y = 10 and misses radius 1,
// (5.5, 5.5) is 1/√2 ≈ 0.71 away and touches, and (-4, 0, 0) is 4 from the corner, beyond 3.7.
TEST(SphereTests, AgainstTrianglesAndPolygons) {
  const Floats triangle{0, 0, 0, 10, 0, 0, 0, 10, 0};
  const Floats square{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
  const struct {
    const char* what;
    const Floats* polygon;
    int32_t count;
    Floats centre;
    float radius;
    int32_t touch;
  } rows[] = {
      {"centre exactly one radius above", &triangle, 3, {3, 3, 1}, 1.0f, 0},
      {"projected centre inside", &triangle, 3, {2, 2, 0.5f}, 1.0f, 1},
      {"near the first corner", &triangle, 3, {-0.5f, -0.5f, 0.5f}, 1.0f, 1},
      {"beside the middle of an edge", &triangle, 3, {5, -0.5f, 0.3f}, 0.7f, 1},
      {"beyond the first corner, out of reach", &triangle, 3, {-4, 0, 0}, 3.7f, 0},
      {"beyond the hypotenuse", &triangle, 3, {6, 6, 0}, 1.0f, 0},
      {"beside the hypotenuse", &triangle, 3, {5.5f, 5.5f, 0}, 1.0f, 1},
      {"fourth corner's edges", &square, 4, {10.5f, 5, 0}, 1.0f, 1},
      {"inside the fourth corner", &square, 4, {9, 9, 0.5f}, 1.0f, 1},
      {"too few points", &triangle, 2, {2, 2, 0.5f}, 1.0f, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SpherePolygonCollide(row.polygon->data(), row.centre.data(), row.count, row.radius), row.touch)
        << row.what;

  // Only the edges count here: (2, 2, 0) lies inside the triangle but 2 from its nearest edge, so
  // radius 1 misses, while (-1, 5, 0) is 1 from the edge along x = 0, within 1.5.
  const struct {
    Floats centre;
    float radius;
    int32_t count;
    int32_t touch;
  } edgeRows[] = {
      {{5, -0.5f, 0}, 0.7f, 3, 1}, {{2, 2, 0}, 1.0f, 3, 0},     {{0, 0, 1}, 1.0f, 3, 0},  // exactly R away
      {{-1, 5, 0}, 1.5f, 3, 1},    {{5, -0.5f, 0}, 0.7f, 0, 0},
  };
  for (const auto& row : edgeRows)
    EXPECT_EQ(EdgeSphereCollide(row.centre.data(), triangle.data(), row.count, row.radius), row.touch)
        << row.centre[0] << ", " << row.centre[1] << ", " << row.centre[2];
}

// The segment must cross z = 0 inside the triangle. Both ends on one side, one end on the plane, a
// crossing at (9, 9) beyond the hypotenuse, or a count of 2 all give 0, and the direction of
// travel does not matter.
TEST(SegmentsAndLines, ThroughPolygonsAndPlanes) {
  const Floats triangle{0, 0, 0, 10, 0, 0, 0, 10, 0};
  const struct {
    Floats l0, l1;
    int32_t count;
    int32_t through;
  } rows[] = {
      {{1, 1, -1}, {1, 1, 1}, 3, 1}, {{1, 1, 1}, {1, 1, -3}, 3, 1}, {{1, 1, 1}, {1, 1, 2}, 3, 0},
      {{1, 1, 0}, {1, 1, 1}, 3, 0},  {{9, 9, -1}, {9, 9, 1}, 3, 0}, {{1, 1, -1}, {1, 1, 1}, 2, 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(SegmentPolygonIntersect(triangle.data(), row.l0.data(), row.l1.data(), row.count), row.through)
        << row.l0[2] << " to " << row.l1[2];

  const float n[3] = {0, 0, 1};  // the plane z = 2
  const struct {
    Floats l0, l1, out;
  } lines[] = {
      {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}},
      {{1, 1, 5}, {1, 1, 9}, {1, 1, 2}},
      {{3, -1, 0}, {3, -1, 0.5f}, {3, -1, 2}},
      {{0, 0, 0}, {2, 1, 0}, {0, 0, 0}},  // parallel: the line's first point
  };
  // The whole line counts, not the segment between its points: from z 0 and 1 it meets the plane
  // at z = 2 past the second point, and from z 5 and 9 before the first.
  for (const auto& row : lines) {
    float out[3];
    LinePlaneIntersection(out, n, row.l0.data(), row.l1.data(), -2.0f);
    EXPECT_EQ(Floats(out, out + 3), row.out);
  }
  // The line from the origin with direction (1, 0, 1) gains one in x for each one in z, so it
  // meets z = 2 at x = 2.
  float out[3];
  const float l0[3] = {0, 0, 0}, l1[3] = {1, 0, 1};
  LinePlaneIntersection(out, n, l0, l1, -2.0f);
  EXPECT_NEAR(out[0], 2.0f, 1e-6f);
  EXPECT_NEAR(out[2], 2.0f, 1e-6f);
}

}  // namespace

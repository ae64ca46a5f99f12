// Collision queries: object slots' frames against boxes, spheres, rays and cones, in the object's
// own space under the level matrix, and the ray query against a double-precision brute force.
#include "engine3d/collision_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "tests/engine3d/engine3d_fixtures.h"

namespace {

using Matrix = std::array<float, 16>;
using Triangles = std::vector<Vec3f>;  // three points a triangle

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix Translation(float x, float y, float z) {
  Matrix m = kIdentity;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

Matrix Scaling(float s) {
  Matrix m = kIdentity;
  m[0] = m[5] = m[10] = s;
  return m;
}

// A quarter turn about y, exact: (x, y, z) goes to (z, y, -x).
constexpr Matrix kQuarterTurnY{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};

// The unit triangle facing z, at height z.
Triangles FacingZ(float z) { return {{-1, -1, z}, {1, -1, z}, {0, 1, z}}; }

Triangles Join(std::initializer_list<Triangles> parts) {
  Triangles out;
  for (const Triangles& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class CollisionQueryTest : public WorldTest {
 protected:
  // Appends a mesh to the slot with one group per frame, its triangle list and bounds set.
  void AddMesh(int slot, const std::vector<Triangles>& frames) {
    ObjectSlot& s = world->slots[slot];
    MeshObjectX& mesh = s.meshes.AppendDefault();
    for (const Triangles& frame : frames) {
      MeshGroup& group = mesh.groups.AppendDefault();
      for (const Vec3f& p : frame) {
        MeshVertex r;
        r.position = p;
        group.triangles.Append(r);
      }
    }
    mesh.ComputeBounds();
    s.present = 1;
  }

  float Ray(int slot, const Matrix& level, Vec3f s, Vec3f d, uint32_t frame = 0) {
    return CollideObjectRay(*world, slot, frame, level.data(), s.x, s.y, s.z, d.x, d.y, d.z);
  }
  int32_t Sphere(int slot, const Matrix& level, float r, Vec3f c, uint32_t frame = 0) {
    return CollideObjectSphere(*world, slot, frame, level.data(), r, c.x, c.y, c.z);
  }
  int32_t Box(int slot, const Matrix& level, Vec3f c, Vec3f a, Vec3f b, Vec3f cz, uint32_t frame = 0) {
    return CollideObjectBox(*world, slot, frame, level.data(), &c.x, &a.x, &b.x, &cz.x);
  }
  float Cone(int slot, const Matrix& level, Vec3f apex, Vec3f axis, float angle, uint32_t frame = 0) {
    return CollideObjectCone(*world, slot, frame, level.data(), apex.x, apex.y, apex.z, axis.x, axis.y, axis.z, angle);
  }
};

TEST_F(CollisionQueryTest, NumbersOutOfRangeAndEmptyGroupsAnswerZero) {
  // Slot 5: frame 0 a triangle at the origin, frame 1 only two records.
  AddMesh(5, {FacingZ(0), {{0, 0, 0}, {1, 0, 0}}});
  const struct {
    const char* what;
    int32_t slot;
    uint32_t frame;
    float hit;
  } rows[] = {
      {"the frame that is there", 5, 0, 1},
      {"a group of two records", 5, 1, 0},
      {"frame equal to the group count", 5, 2, 0},
      {"negative frame", 5, static_cast<uint32_t>(-1), 0},
      {"slot without meshes", 6, 0, 0},
      {"slot -1", -1, 0, 0},
      {"slot 4096", 4096, 0, 0},
      {"slot far out", 2000000000, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Ray(row.slot, kIdentity, {0, 0, -2}, {0, 0, 1}, row.frame), 2.0f * row.hit);
    EXPECT_EQ(Sphere(row.slot, kIdentity, 0.5f, {0, 0, 0.1f}, row.frame), row.hit);
    EXPECT_EQ(Box(row.slot, kIdentity, {0, 0, 0.1f}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}, row.frame), row.hit);
    EXPECT_EQ(Cone(row.slot, kIdentity, {0, 0, -3}, {0, 0, 1}, 10, row.frame), row.hit);
  }
}

TEST_F(CollisionQueryTest, RayChoosesTheNearestHitInFrontElseBehind) {
  const struct {
    const char* what;
    std::vector<Triangles> meshes;  // one frame each
    Vec3f direction;
    float distance;
  } rows[] = {
      {"5 and 2 in front, -1 behind", {Join({FacingZ(5), FacingZ(2), FacingZ(-1)})}, {0, 0, 1}, 2},
      {"only behind, at -3 and -1", {Join({FacingZ(-3), FacingZ(-1)})}, {0, 0, 1}, -1},
      {"a hit at the start is ignored", {Join({FacingZ(0), FacingZ(4)})}, {0, 0, 1}, 4},
      {"the direction's length does not count", {Join({FacingZ(5), FacingZ(2)})}, {0, 0, 7}, 2},
      {"backwards", {Join({FacingZ(5), FacingZ(2), FacingZ(-1)})}, {0, 0, -1}, 1},
      {"zero direction", {Join({FacingZ(5), FacingZ(2)})}, {0, 0, 0}, 0},
      {"missing every triangle", {FacingZ(5)}, {1, 0, 0}, 0},
      {"over meshes: the nearest forward one",
       {Join({FacingZ(-1), FacingZ(6)}), FacingZ(3), FacingZ(-0.5f)},
       {0, 0, 1},
       3},
      {"over meshes: the nearest backward one", {FacingZ(-4), FacingZ(-2)}, {0, 0, 1}, -2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world->slots[1].Empty();
    for (const Triangles& mesh : row.meshes) AddMesh(1, {mesh});
    EXPECT_EQ(Ray(1, kIdentity, {0, 0, 0}, row.direction), row.distance);
  }
}

TEST_F(CollisionQueryTest, SpheresBoxesAndCones) {
  AddMesh(1, {FacingZ(0)});
  // A long thin triangle: its bounding sphere is wide, its tip far from the centre.
  AddMesh(2, {{{-1, -1, 0}, {1, -1, 0}, {0, 2, 0}}});
  // A triangle mostly behind the apex plane of a wide cone, one corner inside it.
  AddMesh(3, {{{10, -1, -3}, {10, 1, -3}, {10, 0, 2.5f}}});
  const Matrix& I = kIdentity;
  const struct {
    const char* what;
    std::function<float()> query;
    float hit;
  } rows[] = {
      {"sphere holding the first vertex", [&] { return float(Sphere(1, I, 0.1f, {-1, -1, 0.05f})); }, 1},
      {"sphere over the face, reaching it", [&] { return float(Sphere(1, I, 0.6f, {0, 0, 0.5f})); }, 1},
      {"sphere over the face, short of it", [&] { return float(Sphere(1, I, 0.4f, {0, 0, 0.5f})); }, 0},
      {"sphere beside an edge", [&] { return float(Sphere(1, I, 0.3f, {0, -1.2f, 0})); }, 1},
      {"sphere far away", [&] { return float(Sphere(1, I, 1, {50, 0, 0})); }, 0},
      // The box of the box command with width 4 and height 2: 2 in x and z, 1 in y.
      {"box around the triangle",
       [&] { return float(Box(1, I, {0, -0.1f, 0}, {2, 0, 0}, {0, 0, 2}, {0, 1, 0})); }, 1},
      {"box short of the triangle",
       [&] { return float(Box(1, I, {0, 0, 2.1f}, {2, 0, 0}, {0, 0, 2}, {0, 1, 0})); }, 0},
      {"box reaching z = 0", [&] { return float(Box(1, I, {0, 0, 2}, {2, 0, 0}, {0, 0, 2}, {0, 1, 0})); }, 1},
      {"zero box on the plane", [&] { return float(Box(1, I, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0})); }, 1},
      {"zero box off the plane", [&] { return float(Box(1, I, {0, 0, 0.01f}, {}, {}, {})); }, 0},
      // Its centre is farther than the sum of squares of reach and radius, yet it touches the tip.
      {"thin box touching the tip",
       [&] { return float(Box(2, I, {0, 2.9f, 0}, {0, 1, 0}, {0.1f, 0, 0}, {0, 0, 0.1f})); }, 1},
      {"cone along the axis", [&] { return Cone(1, I, {0, 0, -5}, {0, 0, 1}, 10); }, 1},
      {"cone turned away", [&] { return Cone(1, I, {0, 0, -5}, {0, 0, -1}, 10); }, 0},
      {"cone passing beside", [&] { return Cone(1, I, {5, 0, -5}, {0, 0, 1}, 10); }, 0},
      {"cone without an axis", [&] { return Cone(1, I, {0, 0, -5}, {0, 0, 0}, 10); }, 0},
      // Centre behind the apex and farther than the radius, but the wide cone holds a corner.
      {"wide cone", [&] { return Cone(3, I, {0, 0, 0}, {0, 0, 1}, 80); }, 1},
      {"narrow cone", [&] { return Cone(3, I, {0, 0, 0}, {0, 0, 1}, 30); }, 0},
  };
  for (const auto& row : rows) EXPECT_EQ(row.query(), row.hit) << row.what;
}

TEST_F(CollisionQueryTest, QueriesHappenInTheObjectsOwnSpace) {
  AddMesh(1, {FacingZ(0), FacingZ(1)});
  const Matrix moved = Translation(10, 0, 0);
  const Matrix doubled = Scaling(2);
  const Matrix flat = Scaling(0);
  const struct {
    const char* what;
    std::function<float()> query;
    float expected;
  } rows[] = {
      {"moved: sphere at the object's place", [&] { return float(Sphere(1, moved, 0.5f, {10, 0, 0.3f})); }, 1},
      {"moved: sphere at the world origin", [&] { return float(Sphere(1, moved, 0.5f, {0, 0, 0.3f})); }, 0},
      {"moved: ray", [&] { return Ray(1, moved, {10, 0, -3}, {0, 0, 1}); }, 3},
      {"moved: box",
       [&] { return float(Box(1, moved, {10.5f, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f})); }, 1},
      {"moved: cone", [&] { return Cone(1, moved, {10, 0, -4}, {0, 0, 1}, 5); }, 1},
      {"turned: ray along x", [&] { return Ray(1, kQuarterTurnY, {-5, 0, 0}, {1, 0, 0}); }, 5},
      {"turned: ray along z misses", [&] { return Ray(1, kQuarterTurnY, {0, 0, -5}, {0, 0, 1}); }, 0},
      {"turned: frame 1 stands at x = 1", [&] { return Ray(1, kQuarterTurnY, {-5, 0, 0}, {1, 0, 0}, 1); }, 6},
      {"turned: box lying across x = 0",
       [&] { return float(Box(1, kQuarterTurnY, {0, 0, 0}, {0.1f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.2f})); }, 1},
      {"doubled: ray to frame 1 at z = 2", [&] { return Ray(1, doubled, {0, 0, -10}, {0, 0, 1}, 1); }, 12},
      {"doubled: sphere reaching z = 2", [&] { return float(Sphere(1, doubled, 1.1f, {1, 0, 3}, 1)); }, 1},
      {"doubled: sphere short of z = 2", [&] { return float(Sphere(1, doubled, 0.9f, {1, 0, 3}, 1)); }, 0},
      {"doubled: the triangle reaches x = 1.9", [&] { return float(Sphere(1, doubled, 0.2f, {1.9f, -1.5f, 0})); }, 1},
      {"flattened: nothing hits", [&] { return Ray(1, flat, {0, 0, -5}, {0, 0, 1}); }, 0},
      {"flattened: nothing touches", [&] { return float(Sphere(1, flat, 5, {0, 0, 0})); }, 0},
  };
  for (const auto& row : rows) EXPECT_EQ(row.query(), row.expected) << row.what;
}

using V = std::array<double, 3>;
V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V Along(const V& a, const V& d, double t) { return {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]}; }
double Dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V Cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Distance of p from the segment a-b, in double.
double SegmentDistance(const V& p, const V& a, const V& b) {
  const V e = Sub(b, a);
  const double t = std::clamp(Dot(Sub(p, a), e) / Dot(e, e), 0.0, 1.0);
  const V d = Sub(p, Along(a, e, t));
  return std::sqrt(Dot(d, d));
}

// Random objects of 40 triangles under random levels (a turn about a random axis, a uniform scale
// and a move), with their triangles moved into the world in double precision.
class RandomObjects : public CollisionQueryTest {
 protected:
  void NextObject() {
    Triangles triangles;
    for (int i = 0; i < 3 * 40; ++i) triangles.push_back({coord(rng), coord(rng), coord(rng)});
    world->slots[1].Empty();
    AddMesh(1, {triangles});

    V axis{unit(rng), unit(rng), unit(rng)};
    const double len = std::sqrt(Dot(axis, axis));
    for (double& a : axis) a /= len;
    const double th = angle(rng), c = std::cos(th), s = std::sin(th), t = 1 - c, k = scale(rng);
    const double x = axis[0], y = axis[1], z = axis[2];
    const double rot[3][3] = {{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
                              {x * y * t + z * s, c + y * y * t, y * z * t - x * s},
                              {x * z * t - y * s, y * z * t + x * s, c + z * z * t}};
    level = Translation(coord(rng), coord(rng), coord(rng));
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) level[4 * col + r] = static_cast<float>(rot[r][col] * k);
    placed.clear();
    for (const Vec3f& p : triangles) {
      V w;
      for (int r = 0; r < 3; ++r)
        w[r] = double(level[r]) * p.x + double(level[4 + r]) * p.y + double(level[8 + r]) * p.z + double(level[12 + r]);
      placed.push_back(w);
    }
  }

  std::mt19937 rng{18};
  std::uniform_real_distribution<float> coord{-5, 5}, unit{-1, 1}, angle{0, 6.2831853f}, scale{0.5f, 2};
  Matrix level;
  std::vector<V> placed;  // three a triangle, in the world
};

// The ray query against every triangle tested in double precision in the world. Rays that pass
// near a triangle's edge, meet one near the start or meet two at nearly the same distance are
// left out: floats may decide those either way.
TEST_F(RandomObjects, RayAgreesWithADoublePrecisionBruteForce) {
  constexpr double kMargin = 1e-3;
  int compared = 0, hits = 0;
  for (int object = 0; object < 20; ++object) {
    NextObject();
    for (int ray = 0; ray < 150; ++ray) {
      const Vec3f start{2 * coord(rng), 2 * coord(rng), 2 * coord(rng)};
      const Vec3f dir{unit(rng), unit(rng), unit(rng)};
      const V S{start.x, start.y, start.z};
      V D{dir.x, dir.y, dir.z};
      const double dl = std::sqrt(Dot(D, D));
      if (dl < 0.1) continue;
      for (double& d : D) d /= dl;
      std::vector<double> distances;
      bool doubtful = false;
      for (size_t i = 0; i < placed.size(); i += 3) {
        const V e1 = Sub(placed[i + 1], placed[i]), e2 = Sub(placed[i + 2], placed[i]);
        const V n = Cross(e1, e2);
        const double nd = Dot(n, D);
        if (std::fabs(nd) < 1e-6 * std::sqrt(Dot(n, n))) continue;  // parallel to the line
        const double dist = Dot(n, Sub(placed[i], S)) / nd;
        // Barycentric weights of the meeting point, from signed areas.
        const V w = Sub(Along(S, D, dist), placed[i]);
        const double nn = Dot(n, n);
        const double b1 = Dot(Cross(w, e2), n) / nn, b2 = Dot(Cross(e1, w), n) / nn;
        const double nearest = std::min({1 - b1 - b2, b1, b2});
        if (std::fabs(nearest) < kMargin) doubtful = true;
        if (nearest >= 0) {
          if (std::fabs(dist) < kMargin) doubtful = true;
          distances.push_back(dist);
        }
      }
      double forward = 0, backward = 0;
      for (double d : distances) {
        if (d > 0 && (forward == 0 || d < forward)) forward = d;
        if (d < 0 && (backward == 0 || d > backward)) backward = d;
      }
      const double expected = forward != 0 ? forward : backward;
      for (double d : distances)
        if (d != expected && std::fabs(d - expected) < kMargin) doubtful = true;
      if (doubtful) continue;
      ++compared;
      hits += expected != 0;
      ASSERT_NEAR(Ray(1, level, start, dir), expected, 1e-3 * std::max(1.0, std::fabs(expected)))
          << "object " << object << " ray " << ray;
    }
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(hits, compared / 10);
}

// The sphere query against the exact distance of each triangle in double precision. The point in
// polygon test allows 1% of a full turn, which takes in points up to about a sixtieth of a
// triangle's size beyond its edges, so spheres within that of touching are left out.
TEST_F(RandomObjects, SphereAgreesWithADoublePrecisionBruteForce) {
  std::uniform_real_distribution<float> radius(0.001f, 1.5f);
  int compared = 0, hits = 0;
  for (int object = 0; object < 20; ++object) {
    NextObject();
    for (int sphere = 0; sphere < 150; ++sphere) {
      const Vec3f centre{1.5f * coord(rng), 1.5f * coord(rng), 1.5f * coord(rng)};
      const float r = radius(rng);
      const V C{centre.x, centre.y, centre.z};
      bool touches = false, doubtful = false;
      for (size_t i = 0; i < placed.size(); i += 3) {
        const V& a = placed[i];
        const V n = Cross(Sub(placed[i + 1], a), Sub(placed[i + 2], a));
        const double nn = Dot(n, n);
        const double height = Dot(Sub(C, a), n) / std::sqrt(nn);
        const V foot = Along(C, n, -height / std::sqrt(nn));
        const V w = Sub(foot, a);
        const double b1 = Dot(Cross(w, Sub(placed[i + 2], a)), n) / nn;
        const double b2 = Dot(Cross(Sub(placed[i + 1], a), w), n) / nn;
        const bool inside = std::min({1 - b1 - b2, b1, b2}) >= 0;
        double size = 0, edge = 1e300;
        for (int k = 0; k < 3; ++k) {
          const V& p = placed[i + k];
          const V& q = placed[i + (k + 1) % 3];
          size = std::max(size, std::sqrt(Dot(Sub(q, p), Sub(q, p))));
          edge = std::min(edge, SegmentDistance(C, p, q));
        }
        const double distance = inside ? std::fabs(height) : edge;
        const double slack = std::sqrt(r * double(r) + std::pow(size / 50, 2)) - r + 1e-4;
        if (distance > r - 1e-4 && distance < r + slack) doubtful = true;
        touches = touches || distance < r;
      }
      if (doubtful) continue;
      ++compared;
      hits += touches;
      ASSERT_EQ(Sphere(1, level, r, centre), touches ? 1 : 0) << "object " << object << " sphere " << sphere;
    }
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(hits, compared / 10);
  EXPECT_LT(hits, compared * 9 / 10);
}

}  // namespace

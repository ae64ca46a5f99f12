// Collision queries against a 10,000-triangle object under a turned and moved level: rays and
// spheres through the world's queries, against a plain brute force that moves every triangle into
// the world and tests it there (Moller-Trumbore for rays, the nearest point of the triangle for
// spheres).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "engine3d/collision_queries.h"
#include "engine3d/world3d.h"

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 50;  // 2 x 100 x 50 = 10,000 triangles
constexpr int kSlot = 1;
constexpr int kQueries = 64;

using Matrix = std::array<float, 16>;

struct V3 {
  float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Mul(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A bumpy sheet in x and y, its height in z.
std::vector<V3> Terrain() {
  // The sheet spans x 0 to 50 and y 0 to 25 (101 by 51 grid points at 0.5 spacing), and the height
  // stays within -1.5 to 1.5; the query generators in main rely on these ranges.
  auto height = [](int i, int j) { return std::sin(i * 0.3f) * std::cos(j * 0.25f) * 1.5f; };
  auto at = [&](int i, int j) { return V3{i * 0.5f, j * 0.5f, height(i, j)}; };
  std::vector<V3> out;
  // Each grid cell is split along its diagonal into two triangles with unshared vertices, so
  // triangle k is always local[3k], local[3k+1] and local[3k+2], which is the layout BruteRay and
  // BruteSphere step through.
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kColumns; ++i)
      for (V3 p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
        out.push_back(p);
  return out;
}

// Turned 30 degrees about z and moved.
Matrix Level() {
  // 0.5235988 is 30 degrees in radians. The array is column-major, so a local point (1,0,0) maps
  // to (c + 3, s - 2, 1), about (3.87, -1.5, 1), and the z axis is left unturned.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 3, -2, 1, 1};
}

// Treats p as having w = 1 and ignores the bottom row, so only the affine part of m is used.
V3 Transform(const Matrix& m, V3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

struct Ray {
  V3 start, direction;
};
struct Sphere {
  V3 centre;
  float radius;
};

// The anchor's ray: every triangle moved into the world, Moller-Trumbore, the nearest hit in
// front of the start, else the nearest behind it.
float BruteRay(const std::vector<V3>& local, const Matrix& m, const Ray& ray) {
  // The direction is normalised first so that dist comes out in world units along the ray.
  const V3 d = Mul(ray.direction, 1.0f / std::sqrt(Dot(ray.direction, ray.direction)));
  // Zero stands for "none found", so a hit exactly at the start cannot be told apart from a miss.
  float forward = 0.0f, backward = 0.0f;
  for (size_t i = 0; i < local.size(); i += 3) {
    const V3 a = Transform(m, local[i]), b = Transform(m, local[i + 1]), c = Transform(m, local[i + 2]);
    const V3 e1 = Sub(b, a), e2 = Sub(c, a);
    const V3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    // A zero determinant means the ray runs parallel to the triangle's plane.
    if (det == 0.0f) continue;
    const float inv = 1.0f / det;
    const V3 t = Sub(ray.start, a);
    // u and v are barycentric coordinates of the crossing; a point with u or v below 0, or u + v
    // above 1, lies outside the triangle.
    const float u = Dot(t, p) * inv;
    if (u < 0.0f || u > 1.0f) continue;
    const V3 q = Cross(t, e1);
    const float v = Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float dist = Dot(e2, q) * inv;
    // Keeps the smallest positive distance ahead of the start and, separately, the negative
    // distance closest behind it.
    if (dist > 0.0f && (forward == 0.0f || dist < forward)) forward = dist;
    if (dist < 0.0f && (backward == 0.0f || dist > backward)) backward = dist;
  }
  // A hit in front always wins; a negative result only appears when nothing lies ahead, and zero
  // means no hit at all.
  return forward != 0.0f ? forward : backward;
}

// Nearest point of triangle abc to p (Ericson's regions).
V3 NearestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
  const V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  // The tests go through the Voronoi regions in turn (vertex a, vertex b, edge ab, vertex c, edge
  // ac, edge bc) and return the first one containing p; only a point that passes all of them
  // projects into the interior.
  if (d1 <= 0 && d2 <= 0) return a;
  const V3 bp = Sub(p, b);
  const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // Edge ab region: the result is a + t·ab with t = d1 / (d1 - d3), a value between 0 and 1 here.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(ab, d1 / (d1 - d3)));
  const V3 cp = Sub(p, c);
  const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(ac, d2 / (d2 - d6)));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  // Interior case: vb and vc divided by their sum with va become the barycentric weights of b and
  // c.
  const float denom = 1.0f / (va + vb + vc);
  return Add(a, Add(Mul(ab, vb * denom), Mul(ac, vc * denom)));
}

// Returns 1 at the first triangle in list order that lies strictly closer than the radius. A
// sphere that misses, or only touches at exactly the radius, pays for a scan of all 10,000
// triangles.
int BruteSphere(const std::vector<V3>& local, const Matrix& m, const Sphere& sphere) {
  for (size_t i = 0; i < local.size(); i += 3) {
    const V3 a = Transform(m, local[i]), b = Transform(m, local[i + 1]), c = Transform(m, local[i + 2]);
    const V3 off = Sub(sphere.centre, NearestOnTriangle(sphere.centre, a, b, c));
    if (Dot(off, off) < sphere.radius * sphere.radius) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  // A world built with no device; only its slot tables are used here.
  Arcwell3D world(nullptr);
  const std::vector<V3> local = Terrain();
  {
    // The mesh is filled directly with the sheet's positions in triangle order, so the world's
    // triangle list matches the one the brute force reads.
    ObjectSlot& slot = world.slots[kSlot];
    MeshObjectX& mesh = slot.meshes.AppendDefault();
    MeshGroup& group = mesh.groups.AppendDefault();
    for (const V3& p : local) {
      MeshVertex r;
      r.position = {p.x, p.y, p.z};
      group.triangles.Append(r);
    }
    // Runs after the last vertex is appended, so the bounds cover the whole sheet.
    mesh.ComputeBounds();
    slot.present = 1;
  }
  const Matrix level = Level();

  // Rays down onto the sheet and slanted across it; spheres near the surface (most hit, deep in
  // the triangle list) and some far off (rejected by the bound).
  std::mt19937 rng(7);
  // across and along match the sheet's local extent of 50 by 25.
  std::uniform_real_distribution<float> across(0, 50), along(0, 25), unit(-1, 1), radius(0.05f, 0.6f);
  std::vector<Ray> rays;
  std::vector<Sphere> spheres;
  for (int q = 0; q < kQueries; ++q) {
    // The start sits at local height 6, above the sheet's highest point of 1.5, and is then moved
    // into the world.
    const V3 above = Transform(level, {across(rng), along(rng), 6});
    rays.push_back(
        {above, q % 4 == 0 ? V3{unit(rng), unit(rng), unit(rng)} : V3{0.3f * unit(rng), 0.3f * unit(rng), -1}});
    const V3 near = Transform(level, {across(rng), along(rng), 1.5f * unit(rng)});
    // Every eighth sphere is lifted 40 in world z. The level does not turn z, so it ends up far
    // above the sheet, and at most 0.6 in radius it cannot reach the sheet.
    spheres.push_back({q % 8 == 0 ? Add(near, {0, 0, 40}) : near, radius(rng)});
  }

  std::vector<float> ourRays(kQueries), bruteRays(kQueries);
  std::vector<int> ourSpheres(kQueries), bruteSpheres(kQueries);
  auto runOurRays = [&] {
    for (int q = 0; q < kQueries; ++q) {
      const Ray& r = rays[q];
      ourRays[q] = CollideObjectRay(world, kSlot, 0, level.data(), r.start.x, r.start.y, r.start.z, r.direction.x,
                                    r.direction.y, r.direction.z);
    }
    bench::Keep(ourRays);
  };
  auto runBruteRays = [&] {
    for (int q = 0; q < kQueries; ++q) bruteRays[q] = BruteRay(local, level, rays[q]);
    bench::Keep(bruteRays);
  };
  auto runOurSpheres = [&] {
    for (int q = 0; q < kQueries; ++q) {
      const Sphere& s = spheres[q];
      ourSpheres[q] = CollideObjectSphere(world, kSlot, 0, level.data(), s.radius, s.centre.x, s.centre.y, s.centre.z);
    }
    bench::Keep(ourSpheres);
  };
  auto runBruteSpheres = [&] {
    for (int q = 0; q < kQueries; ++q) bruteSpheres[q] = BruteSphere(local, level, spheres[q]);
    bench::Keep(bruteSpheres);
  };

  // Same answers first: distances to rounding, hits exactly.
  runOurRays();
  runBruteRays();
  runOurSpheres();
  runBruteSpheres();
  int rayHits = 0, sphereHits = 0;
  for (int q = 0; q < kQueries; ++q) {
    // The tolerance is relative, with a floor of 1e-3: a distance of 20 allows a difference of
    // 0.02, and a distance of 0.5 allows 0.001.
    const float tolerance = 1e-3f * std::max(1.0f, std::fabs(bruteRays[q]));
    // Hit against miss must agree exactly (zero means a miss) before the distances are compared.
    if ((ourRays[q] == 0.0f) != (bruteRays[q] == 0.0f) || std::fabs(ourRays[q] - bruteRays[q]) > tolerance)
      bench::PairedBench::Mismatch("ray " + std::to_string(q) + ": " + std::to_string(ourRays[q]) + " against " +
                                   std::to_string(bruteRays[q]));
    if (ourSpheres[q] != bruteSpheres[q]) bench::PairedBench::Mismatch("sphere " + std::to_string(q));
    rayHits += ourRays[q] != 0.0f;
    sphereHits += ourSpheres[q];
  }
  std::printf("%d triangles; %d of %d rays and %d of %d spheres hit\n", static_cast<int>(local.size() / 3), rayHits,
              kQueries, sphereHits, kQueries);

  // kQueries is the number of queries each run performs.
  bench.Row("ray, 10,000 triangles", runOurRays, runBruteRays, "every triangle moved to the world, Moller-Trumbore",
            kQueries);
  bench.Row("sphere, 10,000 triangles", runOurSpheres, runBruteSpheres,
            "every triangle moved to the world, nearest point", kQueries);
  return 0;
}

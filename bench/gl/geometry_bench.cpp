// Vertices per second through the front end's vertex and geometry stages (transform, clip,
// project, cull) beside the same work in single-precision floats, in one run.
//
// Both sides draw the same sphere of vertex-coloured triangles, part of it outside the
// view, through a perspective camera, one triangle per batch, into a rasterizer that only
// sums what it receives. The fixed side is the real path (DisplayList::Draw: variant
// binding, the vertex loop with its cache, the geometry stage); the float side is a
// straight loop of the same steps, so the fixed side's row also carries that binding and
// the loop's bookkeeping.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gl/display_list.h"
#include "gl/sgl.h"
#include "gl/sgl_state.h"

namespace {

constexpr int kRings = 48, kSegments = 96;
constexpr int kRounds = 15, kDrawsPerRound = 20;
constexpr float kWidth = 320, kHeight = 240;

struct Triangle {
  float x[3], y[3];
};

// Takes every triangle; keeps them while `keep` is set, for the check that both sides agree.
class Sink : public swr::RasterizerSubdivAffine {
 public:
  void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) override {
    checksum += a->x + b->y + c->varyings[0];
    ++count;
    if (keep) kept.push_back({{a->x / 16.0f, b->x / 16.0f, c->x / 16.0f}, {a->y / 16.0f, b->y / 16.0f, c->y / 16.0f}});
  }
  void Emit(const float (&x)[3], const float (&y)[3], float firstVarying) {
    checksum += static_cast<int64_t>(x[0] * 16) + static_cast<int64_t>(y[1] * 16) + static_cast<int64_t>(firstVarying);
    ++count;
    if (keep) kept.push_back({{x[0], x[1], x[2]}, {y[0], y[1], y[2]}});
  }
  int64_t checksum = 0;
  int64_t count = 0;
  bool keep = false;
  std::vector<Triangle> kept;
};

struct FloatVertex {
  float x, y, z, w;
  float v[3];
};

// The float side: the same steps as the geometry stage, in floats.
class FloatPipeline {
 public:
  FloatPipeline(const float (&matrix)[16], const std::vector<float>& vertices, const std::vector<int32_t>& indices)
      : vertices_(vertices), indices_(indices) {
    std::copy(matrix, matrix + 16, m_);
  }

  void Draw(Sink& sink) {
    for (size_t i = 0; i + 3 <= indices_.size(); i += 3) {
      count_ = 0;
      int32_t polygon[16] = {0, 1, 2};
      int n = 3;
      uint32_t all = 0;
      for (int k = 0; k < 3; ++k) {
        Transform(&vertices_[static_cast<size_t>(indices_[i + k]) * 6], batch_[count_++]);
        all |= Outcode(batch_[k]);
      }
      for (int plane = 0; plane < 6 && n >= 3 && all != 0; ++plane) {
        if (!(all & (1u << plane))) continue;
        int32_t out[16];
        int m = 0;
        for (int j = 0; j < n; ++j) {
          const int32_t a = polygon[j], b = polygon[(j + 1) % n];
          const float da = Distance(batch_[a], plane), db = Distance(batch_[b], plane);
          if (da >= 0) out[m++] = a;
          if ((da > 0 && db <= 0) || (da <= 0 && db > 0))
            out[m++] = db < 0 ? Lerp(db / (db - da), b, a) : Lerp(da / (da - db), a, b);
        }
        n = m;
        std::copy(out, out + n, polygon);
      }
      if (n < 3) continue;
      float sx[16], sy[16];
      for (int k = 0; k < n; ++k) {
        const FloatVertex& v = batch_[polygon[k]];
        const float g = 1.0f / v.w;
        sx[k] = kWidth / 2 + v.x * g * (kWidth / 2);
        sy[k] = kHeight / 2 - v.y * g * (kHeight / 2);
      }
      for (int k = 2; k < n; ++k) {
        const int a = 0, b = k - 1, c = k;
        const float cross = (sy[c] - sy[b]) * (sx[a] - sx[b]) - (sy[a] - sy[b]) * (sx[c] - sx[b]);
        if (cross <= 0) continue;  // winding 2 is culled
        const float x[3] = {sx[a], sx[b], sx[c]}, y[3] = {sy[a], sy[b], sy[c]};
        sink.Emit(x, y, batch_[polygon[c]].v[0]);
      }
    }
  }

 private:
  void Transform(const float* in, FloatVertex& out) const {
    float* o = &out.x;
    for (int r = 0; r < 4; ++r) o[r] = m_[4 * r] * in[0] + m_[4 * r + 1] * in[1] + m_[4 * r + 2] * in[2] + m_[4 * r + 3];
    out.v[0] = in[3], out.v[1] = in[4], out.v[2] = in[5];
  }
  static float Distance(const FloatVertex& v, int plane) {
    const float c = plane < 2 ? v.x : (plane < 4 ? v.y : v.z);
    return plane % 2 == 0 ? v.w - c : v.w + c;
  }
  static uint32_t Outcode(const FloatVertex& v) {
    uint32_t code = 0;
    for (int p = 0; p < 6; ++p) code |= (Distance(v, p) < 0 ? 1u : 0u) << p;
    return code;
  }
  int32_t Lerp(float t, int32_t a, int32_t b) {
    FloatVertex& o = batch_[count_];
    const float* pa = &batch_[a].x;
    const float* pb = &batch_[b].x;
    float* po = &o.x;
    for (int k = 0; k < 7; ++k) po[k] = pa[k] + t * (pb[k] - pa[k]);
    return count_++;
  }

  float m_[16];
  const std::vector<float>& vertices_;
  const std::vector<int32_t>& indices_;
  FloatVertex batch_[32];
  int32_t count_ = 0;
};

// Times each pixel centre of the 320 x 240 screen lies in one of the triangles (both of
// the winding that is drawn).
std::vector<int> Coverage(const std::vector<Triangle>& triangles) {
  std::vector<int> cover(static_cast<size_t>(kWidth * kHeight), 0);
  for (const Triangle& t : triangles) {
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({t.x[0], t.x[1], t.x[2]}))));
    const int x1 = std::min(319, static_cast<int>(std::ceil(std::max({t.x[0], t.x[1], t.x[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({t.y[0], t.y[1], t.y[2]}))));
    const int y1 = std::min(239, static_cast<int>(std::ceil(std::max({t.y[0], t.y[1], t.y[2]}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k) {
          const int j = (k + 1) % 3;
          inside = (t.x[j] - t.x[k]) * (py - t.y[k]) - (t.y[j] - t.y[k]) * (px - t.x[k]) <= 0;
        }
        cover[static_cast<size_t>(y * 320 + x)] += inside;
      }
  }
  return cover;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  // Sphere of radius 1.6: x, y, z, then r, g, b (the source layout with colours).
  std::vector<float> source;  // x, y, z, u, v, r, g, b, a per vertex for SglSubmitPrimitives
  std::vector<float> plain;   // x, y, z, r, g, b for the float side
  std::vector<int32_t> indices;
  for (int i = 0; i <= kRings; ++i)
    for (int j = 0; j <= kSegments; ++j) {
      const float t = static_cast<float>(M_PI) * i / kRings, p = 2 * static_cast<float>(M_PI) * j / kSegments;
      const float x = 1.6f * std::sin(t) * std::cos(p), y = 1.6f * std::cos(t), z = 1.6f * std::sin(t) * std::sin(p);
      const float r = 0.5f + 0.5f * std::cos(p), g = 0.5f + 0.5f * std::sin(t), b = 0.5f;
      source.insert(source.end(), {x, y, z, 0, 0, r, g, b, 1});
      plain.insert(plain.end(), {x, y, z, r * 65536, g * 65536, b * 65536});
    }
  for (int i = 0; i < kRings; ++i)
    for (int j = 0; j < kSegments; ++j) {
      const int32_t a = i * (kSegments + 1) + j, b = a + kSegments + 1;
      indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }

  // The camera close enough that the sphere crosses the sides and the near plane.
  static uint16_t colour[320 * 240], depth[320 * 240];
  SglReset(colour, depth, 320, 240);
  SglViewport(0, 0, 320, 240);
  SglCullFace(kSglFront);
  SglPerspective(60, kWidth / kHeight, 1, 10);
  SglLoadIdentity();
  SglLookAt(0.4f, 0.3f, 2.3f, 0, 0, 0, 0, 1, 0);

  // The fixed side draws a recorded list of the mesh.
  const int32_t list = SglGenLists(1);
  SglNewList(list);
  std::vector<float> triangles;  // separate triangles, as the list's submission wants them
  for (int32_t e : indices) triangles.insert(triangles.end(), &source[e * 9], &source[e * 9] + 9);
  SglSubmitPrimitives(kSglTriangles, static_cast<int32_t>(indices.size()), triangles.data(), 1, 0, 0, 1, 0);
  SglEndList(0);
  // Shared vertices again, so that both sides read the same mesh.
  DisplayList& recorded = gSglState.lists[list];
  recorded.vertices.Clear();
  for (size_t v = 0; v < plain.size() / 6; ++v) {
    FixedVertex f{};
    f.x = FloatToFixed(plain[v * 6]), f.y = FloatToFixed(plain[v * 6 + 1]), f.z = FloatToFixed(plain[v * 6 + 2]);
    f.r = static_cast<Fixed16>(plain[v * 6 + 3]), f.g = static_cast<Fixed16>(plain[v * 6 + 4]);
    f.b = static_cast<Fixed16>(plain[v * 6 + 5]);
    recorded.vertices.Append(f);
  }
  recorded.indices.Clear();
  for (int32_t e : indices) recorded.indices.Append(e);

  float matrix[16];
  FixedMatrixMultiply(gSglState.projection, gSglState.Top(), gSglState.combined);
  for (int i = 0; i < 16; ++i) matrix[i] = gSglState.combined[i] / 65536.0f;
  FloatPipeline floats(matrix, plain, indices);

  Sink fixedSink, floatSink;
  gGeometryStage.rasterizer = &fixedSink;
  // Check first that both sides hand on the same triangles.
  fixedSink.keep = floatSink.keep = true;
  recorded.Draw();
  floats.Draw(floatSink);
  fixedSink.keep = floatSink.keep = false;
  // Clipping and the cull of edge-on triangles round differently in the two number
  // systems, so the check is on pixels: how many times each pixel centre is covered.
  const std::vector<int> fixedCover = Coverage(fixedSink.kept), floatCover = Coverage(floatSink.kept);
  int covered = 0, differing = 0;
  for (size_t p = 0; p < fixedCover.size(); ++p) {
    covered += fixedCover[p] != 0;
    differing += fixedCover[p] != floatCover[p];
  }
  std::printf("%zu and %zu triangles handed on; %d pixels covered, %d covered differently\n", fixedSink.kept.size(),
              floatSink.kept.size(), covered, differing);
  if (covered == 0 || differing * 200 > covered) {
    std::printf("the two sides differ\n");
    return 1;
  }

  std::vector<double> ratios, fixedRates, floatRates;
  const double vertices = static_cast<double>(indices.size()) * kDrawsPerRound;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < kDrawsPerRound; ++d) recorded.Draw();
    const double fixedTime = Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    for (int d = 0; d < kDrawsPerRound; ++d) floats.Draw(floatSink);
    const double floatTime = Seconds(std::chrono::steady_clock::now() - start);
    ratios.push_back(fixedTime / floatTime);
    fixedRates.push_back(vertices / fixedTime);
    floatRates.push_back(vertices / floatTime);
  }
  gGeometryStage.rasterizer = &gRasterizer;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("fixed 16.16 (whole draw path): %.2f M vertices/s median\n", median(fixedRates) / 1e6);
  std::printf("float anchor (stages only):    %.2f M vertices/s median\n", median(floatRates) / 1e6);
  std::printf("time fixed / float: min %.3f, median %.3f over %d rounds (checksums %lld %lld)\n",
              *std::min_element(ratios.begin(), ratios.end()), median(ratios), kRounds,
              static_cast<long long>(fixedSink.checksum), static_cast<long long>(floatSink.checksum));
  return 0;
}

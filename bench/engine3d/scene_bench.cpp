// Frames per second of a textured 3D scene of 5,000 triangles at 320x240: twenty objects
// drawn through the 3D commands (lazy composition, display lists, the fixed-point front end and
// rasterizer), beside two brute-force versions of the same frame: every matrix composed afresh
// and every triangle list submitted to the front end again (the same pixels), and a plain float
// renderer that tests every pixel of each triangle's bounding box (the same picture up to
// rounding at edges and texel borders).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "engine3d/commands3d.h"
#include "engine3d/display_lists.h"
#include "engine3d/world3d.h"
#include "gl/sgl.h"
#include "platform/gp2x/screen_device.h"
#include "platform/gp2x/upper_memory.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"
#include "runtime/gfx2d/sprite_surface.h"

namespace {

constexpr int kObjects = 20;
// Each ring is a strip of (25 + 1) × 2 = 52 vertices, which gives 50 triangles; five rings give
// 250 triangles per object.
constexpr int kRings = 5, kSegments = 25;  // 2 x 5 x 25 = 250 triangles an object
constexpr int kTexture = 3;
constexpr int kSlot = 1;
// main counts any pixel not equal to this colour as drawn, so a texel of this exact colour would
// count as uncovered.
constexpr uint16_t kBackdrop = 0x2945;
constexpr float kEye[3] = {0, 4, 14};

// A torus of strips, one strip a ring, through the world's building calls.
void BuildTorus(Arcwell3D& world) {
  world.StartObject(kSlot, kKindStrip);
  for (int ring = 0; ring < kRings; ++ring) {
    // From the second ring on, a marker starts a new strip, so the rings are not joined into one
    // strip.
    if (ring > 0) world.AddPrimitiveMarker(kKindStrip);
    // s runs up to kSegments inclusive, so the last pair of vertices closes the ring at a = 2π
    // with u = 2 rather than 0. side picks this ring's circle or the next one's.
    for (int s = 0; s <= kSegments; ++s)
      for (int side = 0; side < 2; ++side) {
        const float a = 6.2831853f * static_cast<float>(s) / kSegments;
        const float b = 6.2831853f * static_cast<float>(ring + side) / kRings;
        // Major radius 1, tube radius 0.4. u runs from 0 to 2, so the texture wraps twice around
        // the ring.
        const float r = 1.0f + 0.4f * std::cos(b);
        world.AddVertex(r * std::cos(a), 0.4f * std::sin(b), r * std::sin(a), 2.0f * static_cast<float>(s) / kSegments,
                        static_cast<float>(ring + side) / kRings, 0xFFFFFF);
      }
  }
  world.EndObject();
}

struct Placement {
  float x, y, z, turn;
};

// start x T x R(30 about x) x R(turn + spin about y), composed afresh.
Matrix4x4 Placed(Matrix4x4 start, const Placement& p, float spin) {
  Matrix4x4 t;
  t.m[12] = p.x, t.m[13] = p.y, t.m[14] = p.z;
  start.MultiplyBy(t);
  Matrix4x4 r;
  // Vertices are turned about y first, then tilted 30 degrees about x, then moved. main compares
  // the frames pixel for pixel, so this product has to give the same pixels as the Move3D and
  // Rotate3D calls in OursFrame.
  if (BuildRotation(30, 1, 0, 0, r)) start.MultiplyBy(r);
  if (BuildRotation(p.turn + spin, 0, 1, 0, r)) start.MultiplyBy(r);
  return start;
}

std::vector<Placement> Placements() {
  std::vector<Placement> out;
  // A 5-by-4 grid, 18 degrees more turn per object. For example, k = 7 gives x = 0, y = -0.8, z =
  // -2 and a turn of 126.
  for (int k = 0; k < kObjects; ++k)
    out.push_back({-6.0f + 3.0f * static_cast<float>(k % 5), -3.0f + 2.2f * static_cast<float>(k / 5),
                   -2.0f * static_cast<float>(k % 3), 18.0f * static_cast<float>(k)});
  return out;
}

class SceneBench {
 public:
  SceneBench() {
    // The final 0 keeps any value already set in the environment.
    setenv("MEADOW_VIDEO", "headless", 0);
    setenv("MEADOW_CLOCK", "virtual", 0);
    setenv("MEADOW_ROOT", "/tmp/meadow-scene3d-bench", 0);
    // The device is created after the host reset and the upper memory setup, and is installed as
    // gGraphicsDevice before SetScreen. The world is installed as gWorld3D, since the frame
    // methods call free functions and pass neither object.
    host::Reset();
    InitUpperMemory();
    device_ = new OpenGLArcwell();
    gGraphicsDevice = device_;
    device_->SetScreen(320, 240, 0, 60, 0);
    world_ = new Arcwell3D(device_);
    gWorld3D = world_;
    RgbaImage image;
    image.Resize(32, 32);
    // A 32-by-32 checkerboard of 8-by-8 squares in two opaque colours.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = image.PixelAt(x, y);
        const bool light = (x / 8 + y / 8) % 2 == 0;
        p[0] = light ? 230 : 40, p[1] = light ? 180 : 90, p[2] = light ? 60 : 200, p[3] = 255;
      }
    device_->sprites[kTexture].CreateFromImage(image, OpenGLArcwell::kDefaultSpriteKey);
    BuildTorus(*world_);
    placements_ = Placements();
    const MeshGroup& group = world_->slots[kSlot].meshes[0].groups[0];
    // Read after BuildTorus has expanded the strips into the group's triangle list, three entries
    // per triangle.
    triangles_ = group.triangles.Count() / 3;
  }

  int Triangles() const { return triangles_ * kObjects; }

  // StartFrame clears the back buffer. Then the depth is cleared and the projection, camera and
  // texture are set, in that order, before the 20 objects are placed and drawn.
  void OursFrame(float spin) {
    StartFrame();
    ClearDepth3D();
    SetProjection3D(1, 60, 60);
    SetCamera3D(kEye[0], kEye[1], kEye[2], 0, 0, 0);
    SetTextures3D(kTexture, -1);
    for (const Placement& p : placements_) {
      Move3D(p.x, p.y, p.z);
      Rotate3D(p.turn + spin, 0, 1, 0);
      Rotate3D(30, 1, 0, 0);
      DrawObjectFrame3D(kSlot, 0);
    }
  }

  // The same frame with nothing kept between draws.
  void BruteFrame(float spin) {
    StartFrame();
    std::memset(gScreen.secondBuffer, 0xFF, 320 * 240 * 2);
    // The same projection as SetProjection3D(1, 60, 60): a 60-degree field, 4/3 aspect, near 1 and
    // far 60.
    SglPerspective(60, 320.0f / 240.0f, 1, 60);
    SglSetDepthTest(1);
    SglCullFace(0);
    SglLookAt(kEye[0], kEye[1], kEye[2], 0, 0, 0, 0, 1, 0);
    device_->BindSpriteTexture(kTexture);
    const MeshGroup& group = world_->slots[kSlot].meshes[0].groups[0];
    for (const Placement& p : placements_) {
      const Matrix4x4 m = Placed(Matrix4x4(), p, spin);
      // records_ is cleared but keeps its capacity across objects. Each vertex takes 12 floats:
      // position, normal, u, v, colour and a trailing 1.
      records_.clear();
      bool colours = false;
      for (const MeshVertex& v : group.triangles) {
        records_.insert(records_.end(), {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                                         v.u, v.v, v.colour.x, v.colour.y, v.colour.z, 1.0f});
        // The colour flag turns on as soon as any vertex is not pure white.
        colours = colours || v.colour.x != 1.0f || v.colour.y != 1.0f || v.colour.z != 1.0f;
      }
      // The push and pop keep each object's matrix to its own submission.
      SglPushMatrix();
      SglMultMatrix(m.m);
      SglSubmitPrimitives(kSglTriangles, group.triangles.Count(), records_.data(), 1, 1, 1, colours ? 1 : 0, 1);
      SglPopMatrix();
    }
  }

  // The frame by a textbook float renderer: a model-view-projection product per object, each
  // vertex through it, then every pixel of the triangle's box tested against its three edges at
  // the pixel's top-left corner (where the fixed rasterizer samples), with depth, u and v
  // interpolated linearly on the screen as the fixed rasterizer does.
  void FloatFrame(float spin) {
    StartFrame();
    // Depth starts at 2, above any z that the perspective divide gives inside the near and far
    // planes, so the first fragment there is always drawn.
    std::fill(depth_.begin(), depth_.end(), 2.0f);
    const SpriteSurface& texture = device_->sprites[kTexture];
    const MeshGroup& group = world_->slots[kSlot].meshes[0].groups[0];
    // The projection-view product is built once per frame; each object's placement is multiplied
    // onto it.
    const Matrix4x4 view = ProjectionTimesView();
    for (const Placement& p : placements_) {
      const Matrix4x4 m = Placed(view, p, spin);
      // The i + 3 bound stops at the last whole triangle.
      for (int32_t i = 0; i + 3 <= group.triangles.Count(); i += 3) {
        ScreenVertex s[3];
        for (int k = 0; k < 3; ++k) s[k] = Project(m, group.triangles[i + k]);
        FillTriangle(s, texture);
      }
    }
  }

  std::vector<uint16_t> Pixels() const { return {gScreen.backBuffer, gScreen.backBuffer + 320 * 240}; }

 private:
  static void StartFrame() { std::fill(gScreen.backBuffer, gScreen.backBuffer + 320 * 240, kBackdrop); }

  struct ScreenVertex {
    float x, y, z, u, v;
  };

  // gluPerspective(60, 4/3, 1, 60) x gluLookAt(eye, origin, up y), in floats.
  static Matrix4x4 ProjectionTimesView() {
    // f is the cotangent of half the 60-degree field. With near 1 and far 60: m[10] = 61 / -59 and
    // m[14] = 120 / -59, about -2.03.
    const float f = 1.0f / std::tan(30.0f * kDegreesToRadians3D), nearValue = 1, farValue = 60;
    Matrix4x4 projection;
    projection.m[0] = f / (320.0f / 240.0f);
    projection.m[5] = f;
    projection.m[10] = (farValue + nearValue) / (nearValue - farValue);
    projection.m[11] = -1;
    projection.m[14] = 2 * farValue * nearValue / (nearValue - farValue);
    projection.m[15] = 0;
    // The eye looks at the origin, so forward is -eye = (0, -4, -14) before normalising.
    float forward[3] = {-kEye[0], -kEye[1], -kEye[2]};
    Normalise(forward);
    const float up[3] = {0, 1, 0};
    float side[3] = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                     forward[0] * up[1] - forward[1] * up[0]};
    Normalise(side);
    const float trueUp[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                             side[0] * forward[1] - side[1] * forward[0]};
    Matrix4x4 view;
    // The rows of the rotation are side, trueUp and -forward. The storage is column-major, so row
    // r of column c sits at m[4c + r].
    for (int c = 0; c < 3; ++c) {
      view.m[4 * c] = side[c];
      view.m[4 * c + 1] = trueUp[c];
      view.m[4 * c + 2] = -forward[c];
    }
    Matrix4x4 eye;
    // The translation by -eye is applied to points before the rotation.
    eye.m[12] = -kEye[0], eye.m[13] = -kEye[1], eye.m[14] = -kEye[2];
    view.MultiplyBy(eye);
    projection.MultiplyBy(view);
    return projection;
  }

  static void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] /= length;
  }

  static ScreenVertex Project(const Matrix4x4& m, const MeshVertex& r) {
    const float p[3] = {r.position.x, r.position.y, r.position.z};
    float clip[4];
    for (int row = 0; row < 4; ++row) clip[row] = m.m[row] * p[0] + m.m[4 + row] * p[1] + m.m[8 + row] * p[2] + m.m[12 + row];
    const float w = clip[3];
    // After the perspective divide, x in -1..1 maps to 0..320, and y is flipped so that +1 maps to
    // row 0. For example, (0, 0) lands at (160, 120).
    return {(clip[0] / w + 1.0f) * 160.0f, (1.0f - clip[1] / w) * 120.0f, clip[2] / w, r.u, r.v};
  }

  static float Edge(const ScreenVertex& a, const ScreenVertex& b, float x, float y) {
    // Twice the signed area of the triangle a, b, (x, y); the sign tells which side of ab the
    // point lies on.
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  }

  void FillTriangle(const ScreenVertex (&s)[3], const SpriteSurface& texture) {
    // Dividing by the signed area keeps the weights positive inside for either winding.
    // Near-degenerate triangles are skipped.
    const float area = Edge(s[0], s[1], s[2].x, s[2].y);
    if (std::fabs(area) < 1e-6f) return;
    // The box is rounded outward and clamped to the screen's 0..319 by 0..239.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
    const int x1 = std::min(319, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
    const int y1 = std::min(239, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Samples are taken at integer coordinates, the pixel's top-left corner.
        const float cx = static_cast<float>(x), cy = static_cast<float>(y);
        // w0, w1 and w2 weight s[0], s[1] and s[2]; a negative weight means the sample lies
        // outside.
        const float w0 = Edge(s[1], s[2], cx, cy) / area, w1 = Edge(s[2], s[0], cx, cy) / area;
        const float w2 = 1.0f - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
        float& stored = depth_[static_cast<size_t>(y * 320 + x)];
        // Only a strictly greater z is rejected, so on equal depth the later triangle overwrites.
        if (z > stored) continue;
        const float u = w0 * s[0].u + w1 * s[1].u + w2 * s[2].u, v = w0 * s[0].v + w1 * s[1].v + w2 * s[2].v;
        // The fixed fetch: fractions scaled by size - 1, v counted up from the last row.
        const int column = static_cast<int>((u - std::floor(u)) * static_cast<float>(texture.width - 1));
        const int up = static_cast<int>((v - std::floor(v)) * static_cast<float>(texture.height - 1));
        const uint16_t texel = texture.pixels[(texture.height - 1 - up) * texture.width + column];
        // A keyed texel is skipped without writing its depth.
        if (texture.keyed && texel == texture.colourKey) continue;
        stored = z;
        gScreen.backBuffer[y * 320 + x] = texel;
      }
  }

  std::vector<float> depth_ = std::vector<float>(320 * 240);

  OpenGLArcwell* device_ = nullptr;
  Arcwell3D* world_ = nullptr;
  std::vector<Placement> placements_;
  std::vector<float> records_;
  int triangles_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  SceneBench scene;
  // 20 objects of 250 triangles each.
  if (scene.Triangles() != 5000) bench::PairedBench::Mismatch("the scene has " + std::to_string(scene.Triangles()));
  // At each of the three spins the two frames must be equal, and at least one eighth of the screen
  // (9,600 pixels) must differ from the backdrop.
  for (float spin : {0.0f, 37.0f, 200.0f}) {
    scene.OursFrame(spin);
    const std::vector<uint16_t> ours = scene.Pixels();
    scene.BruteFrame(spin);
    const std::vector<uint16_t> brute = scene.Pixels();
    if (ours != brute) bench::PairedBench::Mismatch("the frames differ at spin " + std::to_string(spin));
    const long drawn = 320 * 240 - std::count(ours.begin(), ours.end(), kBackdrop);
    if (drawn < 320 * 240 / 8) bench::PairedBench::Mismatch("the scene covers too little of the screen");
  }
  // The float renderer: the covered pixels may differ along edges, the texels at texel borders.
  long coveredDiffer = 0, texelsEqual = 0, bothCovered = 0, covered = 0;
  for (float spin : {0.0f, 37.0f, 200.0f}) {
    scene.OursFrame(spin);
    const std::vector<uint16_t> ours = scene.Pixels();
    scene.FloatFrame(spin);
    const std::vector<uint16_t> plain = scene.Pixels();
    for (size_t i = 0; i < ours.size(); ++i) {
      const bool a = ours[i] != kBackdrop, b = plain[i] != kBackdrop;
      covered += a;
      coveredDiffer += a != b;
      bothCovered += a && b;
      texelsEqual += a && b && ours[i] == plain[i];
    }
  }
  // At most 1% of our covered pixels may differ in coverage (300 of 30,000, say), and at least 98%
  // of the pixels both cover must hold equal texels.
  if (coveredDiffer * 100 > covered) bench::PairedBench::Mismatch("the float renderer covers other pixels");
  if (texelsEqual * 100 < bothCovered * 98) bench::PairedBench::Mismatch("the float renderer's texels differ");
  char agreement[160];
  std::snprintf(agreement, sizeof agreement,
                "PLAIN FLOAT RENDERER, box scan per triangle: coverage differs at %.2f%%, texels equal at %.1f%%",
                100.0 * static_cast<double>(coveredDiffer) / static_cast<double>(covered),
                100.0 * static_cast<double>(texelsEqual) / static_cast<double>(bothCovered));

  // Each side gets its own spin counter, so every call draws a new angle; our side's counter
  // carries on from the first row into the second.
  float oursSpin = 0, bruteSpin = 0, floatSpin = 0;
  bench.Row(
      "textured scene, 5,000 triangles", [&] { scene.OursFrame(oursSpin += 1.0f); },
      [&] { scene.BruteFrame(bruteSpin += 1.0f); },
      "anchor composes every matrix and resubmits every list each frame");
  bench.Row(
      "textured scene, float renderer", [&] { scene.OursFrame(oursSpin += 1.0f); },
      [&] { scene.FloatFrame(floatSpin += 1.0f); }, agreement);
  std::printf("(ns per frame; frames per second = 1e9 / that)\n");
  return 0;
}

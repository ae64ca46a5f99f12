// Frames per second of a textured 3D scene of 5,000 triangles at 320x240: twenty objects
// drawn through the 3D commands (lazy composition, display lists), beside the same frame done
// by brute force: every matrix composed afresh and every triangle list converted and submitted
// to the front end again each frame. Both end in the same rasterizer, so the pixels must match.
#include <algorithm>
#include <cmath>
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

namespace {

constexpr int kObjects = 20;
constexpr int kRings = 5, kSegments = 25;  // 2 x 5 x 25 = 250 triangles an object
constexpr int kTexture = 3;
constexpr int kSlot = 1;
constexpr uint16_t kBackdrop = 0x2945;
constexpr float kEye[3] = {0, 4, 14};

// A torus of strips, one strip a ring, through the world's building calls.
void BuildTorus(Arcwell3D& world) {
  world.StartObject(kSlot, kKindStrip);
  for (int ring = 0; ring < kRings; ++ring) {
    if (ring > 0) world.AddPrimitiveMarker(kKindStrip);
    for (int s = 0; s <= kSegments; ++s)
      for (int side = 0; side < 2; ++side) {
        const float a = 6.2831853f * static_cast<float>(s) / kSegments;
        const float b = 6.2831853f * static_cast<float>(ring + side) / kRings;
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

std::vector<Placement> Placements() {
  std::vector<Placement> out;
  for (int k = 0; k < kObjects; ++k)
    out.push_back({-6.0f + 3.0f * static_cast<float>(k % 5), -3.0f + 2.2f * static_cast<float>(k / 5),
                   -2.0f * static_cast<float>(k % 3), 18.0f * static_cast<float>(k)});
  return out;
}

class SceneBench {
 public:
  SceneBench() {
    setenv("MEADOW_VIDEO", "headless", 0);
    setenv("MEADOW_CLOCK", "virtual", 0);
    setenv("MEADOW_ROOT", "/tmp/meadow-scene3d-bench", 0);
    host::Reset();
    InitUpperMemory();
    device_ = new OpenGLArcwell();
    gGraphicsDevice = device_;
    device_->SetScreen(320, 240, 0, 60, 0);
    world_ = new Arcwell3D(device_);
    gWorld3D = world_;
    RgbaImage image;
    image.Resize(32, 32);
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
    triangles_ = group.triangles.Count() / 3;
  }

  int Triangles() const { return triangles_ * kObjects; }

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
    SglPerspective(60, 320.0f / 240.0f, 1, 60);
    SglSetDepthTest(1);
    SglCullFace(0);
    SglLookAt(kEye[0], kEye[1], kEye[2], 0, 0, 0, 0, 1, 0);
    device_->BindSpriteTexture(kTexture);
    const MeshGroup& group = world_->slots[kSlot].meshes[0].groups[0];
    for (const Placement& p : placements_) {
      Matrix4x4 m;
      Matrix4x4 t;
      t.m[12] = p.x, t.m[13] = p.y, t.m[14] = p.z;
      m.MultiplyBy(t);
      Matrix4x4 r;
      if (BuildRotation(30, 1, 0, 0, r)) m.MultiplyBy(r);
      if (BuildRotation(p.turn + spin, 0, 1, 0, r)) m.MultiplyBy(r);
      records_.clear();
      bool colours = false;
      for (const MeshVertex& v : group.triangles) {
        records_.insert(records_.end(), {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z,
                                         v.u, v.v, v.colour.x, v.colour.y, v.colour.z, 1.0f});
        colours = colours || v.colour.x != 1.0f || v.colour.y != 1.0f || v.colour.z != 1.0f;
      }
      SglPushMatrix();
      SglMultMatrix(m.m);
      SglSubmitPrimitives(kSglTriangles, group.triangles.Count(), records_.data(), 1, 1, 1, colours ? 1 : 0, 1);
      SglPopMatrix();
    }
  }

  std::vector<uint16_t> Pixels() const { return {gScreen.backBuffer, gScreen.backBuffer + 320 * 240}; }

 private:
  static void StartFrame() { std::fill(gScreen.backBuffer, gScreen.backBuffer + 320 * 240, kBackdrop); }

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
  if (scene.Triangles() != 5000) bench::PairedBench::Mismatch("the scene has " + std::to_string(scene.Triangles()));
  for (float spin : {0.0f, 37.0f, 200.0f}) {
    scene.OursFrame(spin);
    const std::vector<uint16_t> ours = scene.Pixels();
    scene.BruteFrame(spin);
    const std::vector<uint16_t> brute = scene.Pixels();
    if (ours != brute) bench::PairedBench::Mismatch("the frames differ at spin " + std::to_string(spin));
    const long drawn = 320 * 240 - std::count(ours.begin(), ours.end(), kBackdrop);
    if (drawn < 320 * 240 / 8) bench::PairedBench::Mismatch("the scene covers too little of the screen");
  }
  float oursSpin = 0, bruteSpin = 0;
  bench.Row(
      "textured scene, 5,000 triangles", [&] { scene.OursFrame(oursSpin += 1.0f); },
      [&] { scene.BruteFrame(bruteSpin += 1.0f); },
      "anchor composes every matrix and resubmits every list each frame");
  std::printf("(ns per frame; frames per second = 1e9 / that)\n");
  return 0;
}

// A headless 3D run through the commands alone, as a translated program drives them: objects
// and a scene loaded from files, projection and camera, the transform stack, textured and
// vertex-coloured drawing, a frame flip after every frame; the presented frames are goldens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/commands3d.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/image_files.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/spine/runtime.h"
#include "tests/engine3d/engine3d_fixtures.h"
#include "tests/support/golden.h"
#include "tests/support/runtime_start.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kBricks = 20;
constexpr double kCube = 1;
constexpr double kColourCube = 2;
constexpr double kPyramid = 3;
constexpr double kScene = 4;
constexpr double kBuildSlot = 100;

// Faces of a unit cube: centre direction, right and up axes (right x up points outwards).
constexpr float kCubeFaces[6][3][3] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

// A cube of half size 1, one strip a face, built through the commands; with colours, each
// face has its own.
void BuildCube(double slot, bool coloured) {
  const uint32_t colours[6] = {0x4040FF, 0x40FF40, 0xFF4040, 0x40FFFF, 0xFF40FF, 0xFFFF40};
  StartObject3D(slot);
  for (int f = 0; f < 6; ++f) {
    if (f > 0) NewStrip3D();
    const auto& face = kCubeFaces[f];
    for (int corner = 0; corner < 4; ++corner) {
      const float sa = corner % 2 ? 1.0f : -1.0f, sb = corner / 2 ? 1.0f : -1.0f;
      AddVertex3D(face[0][0] + sa * face[1][0] + sb * face[2][0], face[0][1] + sa * face[1][1] + sb * face[2][1],
                  face[0][2] + sa * face[1][2] + sb * face[2][2], corner % 2, corner / 2,
                  coloured ? colours[f] : 0xFFFFFF);
    }
  }
  EndObject3D();
}

// A four-sided pyramid in the text form, two frames: upright, and leaning forward.
constexpr const char* kPyramidKmoa =
    "KMOA 1.0\n# texture corners\n3  0 0  1 0  0.5 1\n"
    "5\n255 70 60 3  1 0 2 1 0 2\n70 220 70 3  2 0 3 1 0 2\n70 100 255 3  3 0 4 1 0 2\n"
    "240 220 50 3  4 0 1 1 0 2\n180 180 180 4  1 0 4 1 3 2 2 2\n"
    "2\n5\n0 1.4 0\n-1 -0.6 1\n1 -0.6 1\n1 -0.6 -1\n-1 -0.6 -1\n"
    "5\n0 1.1 1.2\n-1 -0.6 1\n1 -0.6 1\n1 -0.6 -1\n-1 -0.6 -1\n";

// 16 x 16 bricks with a window of the device's colour key in the middle.
void WriteBricks(const std::string& path) {
  std::vector<uint8_t> bgr(16 * 16 * 3);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &bgr[(y * 16 + x) * 3];
      const bool mortar = y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 7;
      const bool window = x >= 6 && x < 10 && y >= 6 && y < 10;
      const int shade = (x * 7 + y * 13) % 30;
      if (window)
        p[0] = 128, p[1] = 0, p[2] = 255;
      else if (mortar)
        p[0] = 190, p[1] = 200, p[2] = 205;
      else
        p[0] = static_cast<uint8_t>(40 + shade), p[1] = static_cast<uint8_t>(60 + shade), p[2] = 170;
    }
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  WriteBmp24(file, bgr.data(), 16, 16, 16 * 3, 0);
  fclose(file);
}

class Scene3D : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartRuntimeForTest("scene3d");
  }

  // Sky and ground bands drawn by the 2D commands, then the projection and the camera again,
  // since the frame flip put the GL front end back into its 2D state.
  static void StartFrame(double eyeX, double eyeY, double eyeZ) {
    for (int y = 0; y < 240; y += 8)
      DrawRect(0, y, 320, 8, y < 150 ? (0x301808 + (y / 2) * 0x010100) : (0x206030 - (y - 150) / 8 * 0x000200));
    SetProjection3D(1, 100, 60);
    SetCamera3D(eyeX, eyeY, eyeZ, 0, 0, 0);
  }

  static testing::AssertionResult FramePresented(const char* name) {
    ShowFrame();
    const std::vector<uint16_t> frame = host::LastPresentedFrame();
    return MatchesGolden(name, frame.data(), 320, 240, 320);
  }

  std::string Path(const char* name) const { return dir / name; }

  TempDir dir{"meadow-scene3d"};
};

TEST_F(Scene3D, FramesThroughTheCommands) {
  // The fixture files: a cube built here and saved, a text pyramid, bricks, and a scene of both.
  WriteBricks(Path("bricks.bmp"));
  WriteFile(Path("pyramid.kmoa"), kPyramidKmoa);
  WriteFile(Path("level.kmw"),
            ";KMW two objects\n[textures]\ncount=1\n1=bricks.bmp\n[objects]\ncount=2\n1=cube.kmo\n1ta=1\n"
            "2=pyramid.kmoa\n2ta=1\n");
  testing::internal::CaptureStdout();
  BuildCube(kBuildSlot, false);
  SaveObject3D(BasicString(Path("cube.kmo").c_str()), kBuildSlot);
  BuildCube(kColourCube, true);
  BasicString bricks(Path("bricks.bmp").c_str()), cube(Path("cube.kmo").c_str()),
      pyramid(Path("pyramid.kmoa").c_str()), scene(Path("level.kmw").c_str());
  LOADSPRITE(bricks, kBricks);
  LoadObject3D(cube, kCube);
  LoadObject3D(pyramid, kPyramid);
  LoadObject3D(scene, kScene);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(GetFaceCount3D(kCube), 12.0);
  ASSERT_EQ(GetFaceCount3D(kPyramid), 6.0);
  ASSERT_EQ(GetFaceCount3D(kScene), 18.0);

  // Frame 1: a textured cube turned twice, a vertex-coloured pyramid, and a small coloured
  // cube on a level pushed under the pyramid's.
  StartFrame(0, 3, 9);
  SetTextures3D(kBricks, -1);
  Move3D(-2.2, 0, 0);
  Rotate3D(30, 0, 1, 0);
  Rotate3D(-20, 1, 0, 0);
  DrawObjectFrame3D(kCube, 0);
  SetTextures3D(-1, -1);
  Move3D(2, 0, 0);
  Rotate3D(15, 0, 1, 0);
  DrawObjectFrame3D(kPyramid, 0);
  PushMatrix3D();
  Move3D(0, 2.6, 0);
  Rotate3D(45, 1, 1, 0);
  Scale3D(0.35, 0.35, 0.35);
  DrawObjectFrame3D(kColourCube, 0);
  PopMatrix3D();
  EXPECT_TRUE(FramePresented("scene3d_objects"));

  // Frame 2: the scene slot under the bricks texture (textured and, on the pyramid,
  // vertex-coloured), faces turned away culled; the pyramid's second frame on the right.
  // Our objects turn counter-clockwise seen from outside, the winding the front end's mode
  // -1 keeps.
  StartFrame(-3, 5, 7);
  SetCullMode3D(-1);
  SetTextures3D(kBricks, -1);
  Move3D(-1.5, -0.5, 0);
  Rotate3D(-25, 0, 1, 0);
  DrawObject3D(kScene, 0, 0, 0.5, 0);
  SetTextures3D(-1, -1);
  Move3D(2.5, 0, -1);
  DrawObject3D(kPyramid, 1, 0, 0, 1);
  EXPECT_TRUE(FramePresented("scene3d_scene_culled"));

  // Frame 3: a ring of small cubes, each on its own pushed level, a sheared cube from a
  // matrix array, and a cube drawn after the depth buffer was cleared, over everything.
  StartFrame(0, 6, 8);
  SetTextures3D(kBricks, -1);
  Rotate3D(20, 0, 1, 0);
  for (int i = 0; i < 8; ++i) {
    PushMatrix3D();
    Rotate3D(i * 45.0, 0, 1, 0);
    PushMatrix3D();
    Move3D(3.5, 0, 0);
    Scale3D(0.5, 0.5, 0.5);
    Rotate3D(i * 20.0, 1, 0, 0);
    DrawObjectFrame3D(i % 2 ? kColourCube : kCube, 0);
    PopMatrix3D();
    PopMatrix3D();
  }
  NumberArray shear;
  const double values[16] = {1, 0, 0, 0, 0.6, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1};
  shear.DimData(16, values);
  PushMatrix3D();
  SetMatrixFromArray3D(shear);
  SetTextures3D(-1, -1);
  DrawObjectFrame3D(kColourCube, 0);
  PopMatrix3D();
  ClearDepth3D();
  Move3D(3.5, -1.5, 2.5);
  Scale3D(0.6, 0.6, 0.6);
  DrawObjectFrame3D(kPyramid, 0);
  EXPECT_TRUE(FramePresented("scene3d_stack"));
}

}  // namespace

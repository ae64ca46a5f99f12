// The 3D commands as a translated program calls them: argument conversions, texture binding,
// face read-back, loading through the resolver and drawing onto the screen.
#include "engine3d/commands3d.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gl/sgl_state.h"
#include "runtime/core/error_location.h"
#include "runtime/gfx2d/text_commands.h"
#include "tests/engine3d/engine3d_fixtures.h"
#include "tests/runtime/gfx2d/drawing_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The colour every test fills the back buffer with, so any pixel not of this value counts as
// drawn; a drawing in exactly this colour would go unseen by Covered.
constexpr uint16_t kBackdrop = 0x0841;
constexpr int kSprite = 7;

class Commands3D : public DrawingTest {
 protected:
  // The base SetUp runs first because the world is built on its device; the globals are reset so a
  // build slot, bound textures or cull mode left by an earlier test cannot leak in.
  void SetUp() override {
    DrawingTest::SetUp();
    world = std::make_unique<Arcwell3D>(device.get());
    gWorld3D = world.get();
    gBuildSlot3D = -1;
    gTextureA3D = gTextureB3D = -1;
    gCullMode3D = 0;
    FillBack(kBackdrop);
    ClearDepth3D();  // as the frame flip leaves it
  }
  // gWorld3D is cleared before the world is destroyed so the global never points at a freed world,
  // and the world goes before the base teardown releases the device it was built on.
  void TearDown() override {
    gWorld3D = nullptr;
    world.reset();
    DrawingTest::TearDown();
  }

  // A 2 x 2 square in the z = 0 plane as one strip, in the colour given.
  static void BuildSquare(double slot, double colour = 0xFFFFFF) {
    // The four corners in strip order give two triangles, which is why a loaded copy reports a
    // face count of 2.
    StartObject3D(slot);
    AddVertex3D(-1, -1, 0, 0, 0, colour);
    AddVertex3D(1, -1, 0, 1, 0, colour);
    AddVertex3D(-1, 1, 0, 0, 1, colour);
    AddVertex3D(1, 1, 0, 1, 1, colour);
    EndObject3D();
  }
  // The camera 5 units in front of the origin, looking at it.
  static void LookAtOrigin() {
    // Besides setting up the view, the projection command unbinds the texture and resets the cull
    // mode and both texture numbers, so textures must be set after it.
    SetProjection3D(1, 100, 60);
    SetCamera3D(0, 0, 5, 0, 0, 0);
  }
  // The screen is 320 x 240; the result is the count of pixels that differ from kBackdrop.
  static long Covered() {
    return static_cast<long>(320 * 240 - std::count(gScreen.backBuffer, gScreen.backBuffer + 320 * 240, kBackdrop));
  }
  // A mesh whose group g holds `faces` triangles whose first corner's x is 100 m + 10 g + face.
  static void AddMesh(ObjectSlot& slot, int groups, int faces) {
    // m is the index of the new mesh, so the second mesh added to a slot has m = 1 and its face 3
    // of group 0 starts at x = 100 + 0 + 3 = 103.
    slot.meshes.Resize(slot.meshes.Count() + 1);
    const int m = slot.meshes.Count() - 1;
    MeshObjectX& mesh = slot.meshes[m];
    for (int g = 0; g < groups; ++g) {
      MeshGroup& group = mesh.groups.AppendDefault();
      for (int f = 0; f < 3 * faces; ++f) {
        MeshVertex r;
        r.position = {static_cast<float>(100 * m + 10 * g + f / 3), static_cast<float>(f % 3), 0.5f};
        r.u = 0.25f;
        r.v = 0.75f;
        // The top bit is set so that the read-back can show the colour is converted unsigned
        // (4294967294, not negative).
        r.packedColour = 0xFFFFFFFEu;
        r.normal = {0, 0, 1};
        group.triangles.Append(r);
      }
    }
  }

  std::unique_ptr<Arcwell3D> world;
};

TEST_F(Commands3D, ModesAndTheirConversions) {
  const struct {
    double given;
    int32_t cull;
  } culls[] = {{0.5, 1}, {-0.5, -1}, {0, 0}, {1e30, 1}, {-1e30, -1}};
  for (const auto& row : culls) {
    SetCullMode3D(row.given);
    EXPECT_EQ(gCullMode3D, row.cull) << row.given;
    // The sprite number is far beyond any sprite, yet the call must still leave world->cullMode
    // equal to the remembered mode.
    DrawSpriteInScene3D(1e12, 0, 0, 0, 1);
    EXPECT_EQ(world->cullMode, row.cull) << "the sprite in the scene puts the remembered mode back";
  }
  const struct {
    double given;
    int32_t mode;
  } normals[] = {{4, 1}, {-4, -1}, {5, 2}, {3, 0}, {1e20, 2147483647 % 3}, {NAN, 0}};
  for (const auto& row : normals) {
    SetNormalMode3D(row.given);
    EXPECT_EQ(world->normalMode, row.mode) << row.given;
  }
  SetWorldFlag3D(0.25);
  EXPECT_EQ(world->worldFlag, 1);
  SetParamPair3D(1.5, -2);
  EXPECT_EQ(world->paramB, -2.0f);

  // The projection command unbinds the texture and forgets both numbers.
  MakeSprite(kSprite, 4, 4, [](int, int) { return Opaque(200, 0, 0); });
  SetTextures3D(kSprite, 3);
  EXPECT_EQ(gBoundSprite, kSprite);
  EXPECT_EQ(gTextureB3D, 3);
  SetCullMode3D(1);
  SetProjection3D(1, 100, 60);
  EXPECT_EQ(gBoundSprite, -1);
  EXPECT_FALSE(SglTextureBound());
  EXPECT_EQ(gTextureA3D, -1);
  EXPECT_EQ(gTextureB3D, -1);
  EXPECT_EQ(gCullMode3D, 0);
  SetTextures3D(1e12, 0);  // a number beyond the sprites binds nothing
  EXPECT_FALSE(SglTextureBound());
}

// Each call here must leave its output arguments untouched (they still sum to 6) and draw no
// pixel.
TEST_F(Commands3D, ProjectionHooksAndEmptyCommandsLeaveEverythingAsItWas) {
  double a = 1, b = 2, c = 3;
  ScreenFromWorld3D(1, 2, 3, a, b, c);
  WorldFromScreen3D(10, 20, 0.5, a, b, c);
  EXPECT_EQ(a + b + c, 6.0);
  DrawLine3D(0, 0, 0, 1, 1, 1, 1000, 0xFF);
  DrawPoint3D(0, 0, 0, -5, 1e20);
  PrintTextInScene3D(BasicString("hi"), 0, 0, 0, 1);
  ReservedCommandA3D(1e40, -1);
  ReservedCommandB3D(1, 2, 3, 4, 5, 6, 7, 8, 9);
  ReservedCommandC3D(1, 2, 3);
  ReservedCommandD3D(-5, NAN, 1, 2);
  ReservedCommandE3D();
  EXPECT_EQ(ReservedCommandF3D(1, BasicString("a"), BasicString("b")), 0.0);
  ReservedCommandG3D(BasicString("c"));
  EXPECT_EQ(Covered(), 0);

  // The message reaches stdout with a newline whether or not debug mode is on.
  for (int debug : {0, 1}) {
    gDebugMode = debug;
    testing::internal::CaptureStdout();
    DebugPrint3D("camera ready");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "camera ready\n") << debug;
  }
  // Restored because gDebugMode is global and would otherwise carry into later tests.
  gDebugMode = 0;
}

// Slot 9 holds mesh 0 with two frames of 4 faces and mesh 1 with one frame of 4, so frame 0
// numbers faces 0-3 in mesh 0 and 4-7 in mesh 1.
TEST_F(Commands3D, FacesAcrossMeshesAndFrames) {
  ObjectSlot& slot = world->slots[9];
  AddMesh(slot, 2, 4);
  AddMesh(slot, 1, 4);
  EXPECT_EQ(GetFaceCount3D(9), 8.0);
  for (double bad : {-1.0, 4096.0, 1e12, double{NAN}}) EXPECT_EQ(GetFaceCount3D(bad), 0.0) << bad;
  EXPECT_EQ(GetFaceCount3D(10), 0.0);

  NumberArray face;
  const struct {
    double slot, frame, face;
    double firstX;  // column 0 of row 0; -1 for an array left cleared
  } rows[] = {
      {9, 0, 0, 0},     {9, 0, 3, 3},       {9, 0, 4, 100},  {9, 0, 7.9, 103}, {9, 0, 8, -1},
      {9, 1, 2, 12},    {9, 1, 4, -1},      {9, 2, 0, -1},   {9, -1, 0, -1},   {9, 0, -0.5, 0},
      {9, 0, -1, -1},   {9, 0, NAN, -1},    {4096, 0, 0, -1}, {-3, 0, 0, -1},  {10, 0, 0, -1},
  };
  // Fractional numbers truncate toward zero: face 7.9 reads face 3 of mesh 1 (x 103), face -0.5
  // reads face 0; frame 1 has only mesh 0's four faces, so face 4 there is cleared.
  for (const auto& row : rows) {
    face.DimData(1, &row.face);  // something in it beforehand
    GetFaceData3D(row.slot, row.frame, row.face, face);
    // The array is reshaped to 3 corners by 9 columns even when no face is found.
    ASSERT_EQ(face.size[0], 3);
    ASSERT_EQ(face.size[1], 9);
    if (row.firstX < 0) {
      for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 9; ++c) EXPECT_EQ(face(i, c), 0.0) << row.slot << " " << row.frame << " " << row.face;
      continue;
    }
    EXPECT_EQ(face(0, 0), row.firstX) << row.frame << " " << row.face;
    // Column 1 is y, which is the corner index f % 3, so corner 2 reads 2.
    EXPECT_EQ(face(2, 1), 2.0);
    EXPECT_EQ(face(1, 2), 0.5);
    EXPECT_EQ(face(0, 3), 0.25);
    EXPECT_EQ(face(0, 4), 0.75);
    EXPECT_EQ(face(0, 5), 4294967294.0) << "the packed colour read unsigned";
    EXPECT_EQ(face(2, 8), 1.0);
  }
}

// The file is saved as Square.kmo and loaded as square.KMO, so the load only succeeds if the
// resolver matches names without regard to case.
TEST_F(Commands3D, LoadsThroughTheResolver) {
  TempDir dir{"meadow-commands3d"};
  BuildSquare(1);
  testing::internal::CaptureStdout();
  SaveObject3D(BasicString((dir / "Square.kmo").c_str()), 1);
  BasicString name((dir / "square.KMO").c_str());
  LoadObject3D(name, 2);
  BasicString missing((dir / "none.kmo").c_str());
  // Marked present beforehand so the test can tell that a failed load does not empty the slot.
  world->slots[3].present = 1;
  LoadObject3D(missing, 3);
  LoadObject3D(name, 1e10);  // no such slot: nothing loads, nothing breaks
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(world->slots[2].present, 1) << "found whatever the letter case";
  EXPECT_EQ(GetFaceCount3D(2), 2.0);
  EXPECT_EQ(world->slots[3].present, 1) << "a name that resolves to nothing leaves the slot alone";
}

// A save that does not happen is heard: the file's own failure from the save, an empty slot
// from the command.
TEST_F(Commands3D, FailedSavesSayWhy) {
  TempDir dir{"meadow-commands3d"};
  const std::string path = dir / "obj.kmo";
  const std::string other = dir / "x.kmo";
  BuildSquare(1);
  auto save = [](const std::string& name, double slot) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    SaveObject3D(BasicString(name.c_str()), slot);
    testing::internal::GetCapturedStdout();
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(save(path, 1), "");
  auto bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string saved = bytes();
  // Making the file read-only lets the second save fail; the checks after it show the bytes and
  // the permissions both survive the attempt.
  chmod(path.c_str(), 0444);
  BuildSquare(2, 0x0000FF);
  EXPECT_EQ(save(path, 2), "can't save " + path + ": the file is read-only\n");
  EXPECT_EQ(bytes(), saved);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0444));
  EXPECT_EQ(save(other, 9), "can't save " + other + ": slot 9 holds no object\n");
  EXPECT_EQ(save(other, -1), "can't save " + other + ": slot -1 holds no object\n");
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(Commands3D, DrawsUnderTheLevelWithTheBoundTexture) {
  BuildSquare(1);
  LookAtOrigin();
  DrawObjectFrame3D(1, 0);
  const long square = Covered();
  EXPECT_GT(square, 2000);
  // 0xFFFF is white in the 16-bit 5-6-5 layout, the vertex colour with no texture.
  EXPECT_EQ(At(160, 120), 0xFFFF) << "untextured and white";

  // Frames, slots and meshes that are not there draw nothing.
  FillBack(kBackdrop);
  for (double frame : {1.0, -1.0, 1e12}) DrawObjectFrame3D(1, frame);
  for (double slot : {-1.0, 4096.0, 2.0}) DrawObject3D(slot, 0, 0, 0, 0);
  EXPECT_EQ(Covered(), 0);

  // Texture A is bound before drawing; the level moves and scales the object.
  MakeSprite(kSprite, 2, 2, [](int, int) { return Opaque(0, 0, 248); });
  SetTextures3D(kSprite, -1);
  Move3D(-1, 0, 0);
  Scale3D(0.5, 0.5, 0.5);
  DrawObject3D(1, 0, 5, 0.5, 1);
  EXPECT_EQ(At(160, 120), kBackdrop);
  EXPECT_EQ(At(118, 120), 0x001F) << "moved left, blue from the texture";
  // Half scale on both screen axes leaves about a quarter of the original square's pixels.
  EXPECT_NEAR(static_cast<double>(Covered()), square / 4.0, square / 20.0);

  // Drawing after the depth buffer is cleared still passes the depth test.
  FillBack(kBackdrop);
  std::fill(gScreen.secondBuffer, gScreen.secondBuffer + 320 * 240, 0);
  ClearDepth3D();
  DrawObjectFrame3D(1, 0);
  EXPECT_EQ(At(118, 120), 0x001F);
  // A nearer square hides it; the depth test is on from the projection.
  SetTextures3D(-1, -1);
  Move3D(-1, 0, 1);
  DrawObjectFrame3D(1, 0);
  EXPECT_EQ(At(118, 120), 0xFFFF);
  Move3D(-1, 0, -1);
  DrawObjectFrame3D(1, 0);
  EXPECT_EQ(At(118, 120), 0xFFFF) << "behind, hidden";
}

// The kmw text lists green.kmo as its one object; a scene loaded this way must ignore texture A
// even though one is set.
TEST_F(Commands3D, ScenesWithoutTexturesDrawUntextured) {
  TempDir dir{"meadow-commands3d"};
  BuildSquare(1, 0x00FF00);
  testing::internal::CaptureStdout();
  SaveObject3D(BasicString((dir / "green.kmo").c_str()), 1);
  WriteFile(dir / "plain.kmw", ";KMW\n[objects]\ncount=1\n1=green.kmo\n");
  BasicString name((dir / "plain.kmw").c_str());
  LoadObject3D(name, 4);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(world->slots[4].isScene, 1);
  MakeSprite(kSprite, 2, 2, [](int, int) { return Opaque(0, 0, 248); });
  LookAtOrigin();
  SetTextures3D(kSprite, -1);
  DrawObjectFrame3D(4, 0);
  // 0x07E0 is full green in the 5-6-5 layout, taken straight from the vertex colour.
  EXPECT_EQ(At(160, 120), 0x07E0) << "green vertex colour, no texture";
  EXPECT_EQ(gBoundSprite, -1);
}

}  // namespace

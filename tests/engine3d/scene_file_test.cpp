// Scene files: several objects and their textures in one slot, paths from the scene's folder.
#include "engine3d/scene_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "gl/sgl_state.h"
#include "runtime/files/ini_store.h"
#include "runtime/gfx2d/image_files.h"
#include "runtime/gfx2d/sprite_surface.h"
#include "tests/engine3d/engine3d_fixtures.h"
#include "tests/support/device_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test builds a fresh Arcwell3D on the test device and publishes it in gWorld3D. It sets
// gBuildSlot3D to -1 and writes its fixtures under the temporary directory before any scene is
// loaded.
class Scenes : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The world is created before its pointer goes into gWorld3D. TearDown clears gWorld3D before
    // world.reset(), so the global never points at a destroyed world.
    world = std::make_unique<Arcwell3D>(device.get());
    gWorld3D = world.get();
    gBuildSlot3D = -1;
    std::filesystem::create_directories(dir / "models/parts");
    // A two-strip object saved as kmo, a text triangle and a 2 x 1 picture.
    BuildObject(*world, 0, kKindStrip, {0, 1, 2, 3});
    // Saving prints to stdout; capturing and then discarding the output keeps those messages out
    // of the test log.
    testing::internal::CaptureStdout();
    world->SaveObject((dir / "models/Crate.kmo").c_str(), 0);
    testing::internal::GetCapturedStdout();
    WriteFile(dir / "models/parts/tri.kmoa", kRedTriangleKmoa);
    const uint8_t pixels[] = {0, 0, 255, 255, 0, 0};
    FILE* bmp = fopen((dir / "models/wood.bmp").c_str(), "wb");
    ASSERT_NE(bmp, nullptr);
    WriteBmp24(bmp, pixels, 2, 1, 6, 0);
    fclose(bmp);
  }
  void TearDown() override {
    gWorld3D = nullptr;
    world.reset();
    DeviceTest::TearDown();
  }
  // Wraps LoadObject with stdout captured. The tests read its result as 1 when at least one object
  // loaded and 0 otherwise.
  int32_t Load(const std::string& name, int slot) {
    testing::internal::CaptureStdout();
    const int32_t result = world->LoadObject(name.c_str(), slot);
    testing::internal::GetCapturedStdout();
    return result;
  }

  TempDir dir{"meadow-scene"};
  std::unique_ptr<Arcwell3D> world;
};

TEST_F(Scenes, ObjectsFromSubFoldersWithTexturesAndTheirNumbers) {
  // The text starts with ";KMW", so the loader treats it as a scene despite the .kmo name. Traced
  // through the checks below: 1ta=1 becomes textureA 0 and 1tb=3 becomes 2, even though only two
  // textures are listed. 2ta=0 stays 0 and 2tb=-1 stays -1.
  WriteFile(dir / "models/level.kmo",
            ";KMW scene\n[textures]\ncount=2\n1=wood.bmp\n2=missing.png\n"
            "[objects]\ncount=2\n1=crate.kmo\n1ta=1\n1tb=3\n2=parts/tri.kmoa\n2ta=0\n2tb=-1\n");
  ASSERT_EQ(Load(dir / "models/level.kmo", 5), 1) << "a scene even with the name of an object file";
  const ObjectSlot& slot = world->slots[5];
  EXPECT_EQ(slot.present, 1);
  EXPECT_EQ(slot.isScene, 1);
  ASSERT_EQ(slot.meshes.Count(), 2);
  EXPECT_EQ(slot.meshes[0].groups[0].triangles.Count(), 6);
  // The second object comes from parts/, a path taken relative to the scene file's folder. Being a
  // coloured text object, it gets hasColours and one display list.
  EXPECT_EQ(slot.meshes[1].groups[0].triangles.Count(), 3);
  EXPECT_EQ(slot.meshes[1].hasColours, 1);
  EXPECT_EQ(slot.meshes[1].displayLists.Count(), 1);
  EXPECT_EQ(slot.meshes[0].textureA, 0);
  EXPECT_EQ(slot.meshes[0].textureB, 2);
  EXPECT_EQ(slot.meshes[1].textureA, 0);
  EXPECT_EQ(slot.meshes[1].textureB, -1);
  ASSERT_EQ(slot.textures.Count(), 2);
  // Entry 0 holds 0 for wood.bmp, while missing.png is stored as -1. Even so, textureSurfaces
  // keeps one entry per listed texture, two in all.
  EXPECT_EQ(slot.textures[0], 0);
  EXPECT_EQ(slot.textures[1], -1) << "a texture that does not load";
  ASSERT_EQ(slot.textureSurfaces.size(), 2u);
  EXPECT_EQ(slot.textureSurfaces[0]->width, 2);
  EXPECT_EQ(slot.textureSurfaces[0]->pixels[0], Rgb565FromColour(0x0000FF));

  // Loading the slot again empties it first.
  BuildObject(*world, 5, kKindStrip, {0, 1, 2});
  EXPECT_EQ(world->slots[5].isScene, 0);
  EXPECT_EQ(world->slots[5].textures.Count(), 0);
}

TEST_F(Scenes, SectionsKeysAndCountsInAnyCase) {
  // Each row gives the scene text, the expected load result and the expected mesh count. The rows
  // show these rules: the result is 1 only if some object loads; the mesh list is as long as the
  // count even when every entry fails; and a negative count, or one above 4096, leaves no meshes.
  // A texture count above 4096 fails the whole load.
  const struct {
    const char* name;
    std::string text;
    int32_t result;
    int meshes;
  } rows[] = {
      {"upper-case section and key", ";KMW\n[OBJECTS]\nCount=1\n1=CRATE.KMO\n", 1, 1},
      {"no objects section", ";KMW\n[textures]\ncount=0\n", 0, 0},
      {"no object loads", ";KMW\n[objects]\ncount=2\n1=gone.kmo\n2=wood.bmp\n", 0, 2},
      {"negative count", ";KMW\n[objects]\ncount=-3\n1=crate.kmo\n", 0, 0},
      {"count past the keys", ";KMW\n[objects]\ncount=3\n1=crate.kmo\n", 1, 3},
      {"count at the limit", ";KMW\n[objects]\ncount=4096\n1=crate.kmo\n", 1, 4096},
      {"count past the limit", ";KMW\n[objects]\ncount=4097\n1=crate.kmo\n", 0, 0},
      {"huge count", ";KMW\n[objects]\ncount=2000000000\n1=crate.kmo\n", 0, 0},
      {"texture count past the limit", ";KMW\n[textures]\ncount=4097\n[objects]\ncount=1\n1=crate.kmo\n", 0, 0},
      {"an object named by a directory", ";KMW\n[objects]\ncount=2\n1=parts\n2=crate.kmo\n", 1, 2},
  };
  for (const auto& row : rows) {
    WriteFile(dir / "models/s.txt", row.text);
    EXPECT_EQ(Load(dir / "models/s.txt", 7), row.result) << row.name;
    EXPECT_EQ(world->slots[7].isScene, 1) << row.name;
    EXPECT_EQ(world->slots[7].meshes.Count(), row.meshes) << row.name;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadScene3D((dir / "models/none.txt").c_str(), world->slots[8], 0), 0) << "an unreadable scene";
  testing::internal::GetCapturedStdout();
}

TEST_F(Scenes, ListsAsLongAsTheirCountsWithMissingKeysAndDirectoriesLeftEmpty) {
  // Both counts are 4, but only texture keys 1 and 3 and object keys 2 and 3 exist. Missing keys,
  // keys past the written ones and the directory "parts" all fill their places: -1 for a texture,
  // and a mesh without groups for an object.
  WriteFile(dir / "models/s.txt",
            ";KMW\n[textures]\ncount=4\n1=wood.bmp\n3=parts\n[objects]\ncount=4\n2=crate.kmo\n3=parts\n");
  ASSERT_EQ(Load(dir / "models/s.txt", 4), 1);
  const ObjectSlot& slot = world->slots[4];
  ASSERT_EQ(slot.textures.Count(), 4);
  EXPECT_EQ(slot.textures[0], 0);
  EXPECT_EQ(slot.textures[1], -1) << "no key";
  EXPECT_EQ(slot.textures[2], -1) << "a directory";
  EXPECT_EQ(slot.textures[3], -1) << "past the keys";
  ASSERT_EQ(slot.meshes.Count(), 4);
  EXPECT_EQ(slot.meshes[0].groups.Count(), 0) << "no key";
  EXPECT_EQ(slot.meshes[1].groups[0].triangles.Count(), 6);
  EXPECT_EQ(slot.meshes[2].groups.Count(), 0) << "a directory";
  EXPECT_EQ(slot.meshes[3].groups.Count(), 0) << "past the keys";
}

TEST_F(Scenes, ANameWithoutFolderTakesObjectsFromTheCurrentOne) {
  WriteFile(dir / "models/level.txt", ";KMW\n[objects]\ncount=1\n1=parts/tri.kmoa\n");
  // getcwd with a null buffer returns memory allocated with malloc, hence the free below. The old
  // directory is restored before any expectation, so later tests run from the original folder.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((dir / "models").c_str()), 0);
  const int32_t result = Load("level.txt", 2);
  ASSERT_EQ(chdir(old), 0);
  free(old);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(world->slots[2].meshes[0].groups[0].triangles.Count(), 3);
}

using WorldOnScreen = Scenes;

TEST_F(WorldOnScreen, DepthClearAndCulling) {
  // The second buffer serves as the depth buffer. Filling it with 0x1234 first proves that the
  // clear writes every word, not just some.
  ASSERT_NE(gScreen.secondBuffer, nullptr);
  const size_t words = static_cast<size_t>(gScreen.width) * static_cast<size_t>(gScreen.height);
  std::fill(gScreen.secondBuffer, gScreen.secondBuffer + words, 0x1234);
  world->ClearDepthBuffer();
  EXPECT_EQ(std::count(gScreen.secondBuffer, gScreen.secondBuffer + words, 0xFFFF), static_cast<long>(words))
      << "the far value, as the frame flip leaves it";

  // Order matters here. Mode 5 follows 0 and must leave kCullNone, and 1000 follows -1 and must
  // leave kCullWinding2. The world's cullMode still stores every mode truncated to int8_t; 1000,
  // for example, becomes -24.
  const struct {
    int32_t mode;
    int32_t stage;
  } rows[] = {{1, GeometryStage::kCullWinding1}, {-1, GeometryStage::kCullWinding2},
              {0, GeometryStage::kCullNone},     {5, GeometryStage::kCullNone},
              {-1, GeometryStage::kCullWinding2}, {1000, GeometryStage::kCullWinding2}};
  for (const auto& row : rows) {
    world->SetCullMode(row.mode);
    EXPECT_EQ(world->cullMode, static_cast<int8_t>(row.mode));
    EXPECT_EQ(gGeometryStage.cullMode, row.stage) << row.mode << ": other modes change nothing";
  }
}

// Section and key names match regardless of case: "objects"/"COUNT" finds "[Objects] Count". A
// missing key or a missing section both give the text NO_DATA.
TEST(SceneValues, IniValueOrNoData) {
  TempDir dir("meadow-ini");
  WriteFile(dir / "v.ini", "[Objects]\nCount=2\n");
  IniStore store;
  store.Load(BasicString((dir / "v.ini").c_str()));
  EXPECT_STREQ(IniValueOrNoData(store, BasicString("objects"), BasicString("COUNT")).CStr(), "2");
  EXPECT_STREQ(IniValueOrNoData(store, BasicString("objects"), BasicString("1")).CStr(), "NO_DATA");
  EXPECT_STREQ(IniValueOrNoData(store, BasicString("textures"), BasicString("count")).CStr(), "NO_DATA");
  store.Free();
}

}  // namespace

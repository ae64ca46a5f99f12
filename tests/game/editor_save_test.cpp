// The editor's "Sa" through the keyboard and the level files, with a save that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/editor.h"
#include "tests/game/game_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text.h"

namespace fs = std::filesystem;

namespace {

// Where the keyboard's "OK" lies at 320 x 240; the tapper's presses there close it at once.
constexpr int kOkX = 300, kOkY = 160;
// "Sa" on the toolbar.
constexpr double kSaveX = 125, kToolbarY = 5;

class EditorSave : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    InitEditor();
    gEditorOn = 1;
    gEditing = 1;
    gToolbarShown = 1;
  }
  TempDir dir{"editor-save"};
};

TEST_F(EditorSave, AFailedSaveKeepsTheLevelAndTheEditorGoesOn) {
  const std::string stem = dir / "blocked";
  // The tile file cannot be replaced (a directory stands in its place); the bound file can.
  fs::create_directories(stem + ".map");
  PutCell(3, 4, 9, 0x0105);
  gLevelName.AssignCString(stem.c_str());
  {
    Tapper tapper(kOkX, kOkY);
    HandleEditorToolbar(kSaveX, kToolbarY);
  }
  EXPECT_EQ(Text(gLevelName), stem);
  EXPECT_EQ(Text(gMessage), "Sa");
  EXPECT_TRUE(fs::is_directory(stem + ".map"));
  EXPECT_EQ(fs::file_size(stem + ".bnd"), 5202u);
  // The level being edited is untouched.
  EXPECT_EQ(GetTileCode(1, 3, 4), 8);
  EXPECT_EQ(GetBoundCode(1, 3, 4), 0x0105);
  // The editor goes on: the next button works.
  HandleEditorToolbar(5, kToolbarY);
  EXPECT_EQ(gEditing, 0);
  EXPECT_EQ(Text(gMessage), "Editmode: 0");
}

}  // namespace

// The level editor's hit areas, picker scrolling, toolbar buttons and cell edits, on the game's globals.
#include <gtest/gtest.h>

#include <string>

#include "game/editor.h"
#include "game/game_state.h"
#include "game/map_layers.h"
#include "tests/support/text.h"

namespace {

// The screen is 320 x 240; the hit functions get kW as the strip width, and the picker bar sits at
// y = kH - 8 = 232.
constexpr double kW = 320, kH = 240;

// Each test starts with editing on, no scroll, no message and tool mode and selections at 0; the
// level layers are dimensioned after InitEditor, so the cell edits always have a 51 x 51 grid.
class Editor : public testing::Test {
 protected:
  void SetUp() override {
    gScreenW = kW;
    gScreenH = kH;
    gScrollX = gScrollY = 0;
    gMessageTimer = 0;
    gToolMode = gSelectedTile = gSelectedBound = 0;
    gEditing = 1;
    InitEditor();
    LayerTiles(gLevelMapId)->Dim(51, 51);
    LayerBounds(gLevelMapId)->Dim(51, 51);
  }
};

// With buttons 20 wide, the index is x / 20 rounded down (150 gives 7) and nothing answers from
// 160 on; shown, the tab takes x from 313, hidden, from 312.
TEST(EditorHits, ToolbarButtonsTabAndDeadSpace) {
  struct Row {
    double px, shown;
    StripTap what;
    double index;
  };
  const Row rows[] = {
      {0, 1, StripTap::Button, 0},     {19.9, 1, StripTap::Button, 0}, {20, 1, StripTap::Button, 1},
      {150, 1, StripTap::Button, 7},   {159.9, 1, StripTap::Button, 7}, {160, 1, StripTap::None, 8},
      {170, 1, StripTap::None, 8},     {312, 1, StripTap::None, 15},   {313, 1, StripTap::Hide, 0},
      {319, 1, StripTap::Hide, 0},     {312, 0, StripTap::Show, 0},    {311, 0, StripTap::None, 0},
      {5, 0, StripTap::None, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "x " << r.px << (r.shown != 0 ? " shown" : " hidden"));
    const StripHit hit = ToolbarHit(r.px, kW, r.shown, 20, 8);
    EXPECT_EQ(static_cast<int>(hit.what), static_cast<int>(r.what));
    // Only button rows compare the index; the index column of the other rows is not checked.
    if (r.what == StripTap::Button) {
      EXPECT_EQ(hit.index, r.index);
    }
  }
}

// Entries start after the 8-pixel left arrow, 16 wide, offset by the scroll: x 136 at scroll 120
// is (136 - 8) / 16 + 120 = 128, and x 104 at scroll 250 would be 256, past the last entry 255, so
// it hits nothing.
TEST(EditorHits, PickerEntriesArrowsAndTab) {
  struct Row {
    double px, shown, scroll;
    StripTap what;
    double entry;
  };
  const Row rows[] = {
      {313, 1, 0, StripTap::Hide, 0},          {312, 1, 0, StripTap::ScrollRight, 0},
      {305, 1, 0, StripTap::ScrollRight, 0},   {304, 1, 0, StripTap::Entry, 18},
      {7.9, 1, 0, StripTap::ScrollLeft, 0},    {8, 1, 0, StripTap::Entry, 0},
      {23.9, 1, 0, StripTap::Entry, 0},        {24, 1, 0, StripTap::Entry, 1},
      {136, 1, 120, StripTap::Entry, 128},     {88, 1, 250, StripTap::Entry, 255},
      {104, 1, 250, StripTap::None, 256},      {8, 1, 260, StripTap::None, 260},
      {312, 0, 0, StripTap::Show, 0},          {311, 0, 0, StripTap::None, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "x " << r.px << " scroll " << r.scroll << (r.shown != 0 ? "" : " hidden"));
    const StripHit hit = PickerHit(r.px, kW, r.shown, 16, r.scroll);
    EXPECT_EQ(static_cast<int>(hit.what), static_cast<int>(r.what));
    if (r.what == StripTap::Entry) {
      EXPECT_EQ(hit.index, r.entry);
    }
  }
}

TEST_F(Editor, PickerScrollsInTensNeverBelowZeroAndSelects) {
  // Tapping at x 40 is entry 2, which mode 0 selects as tile 3 and modes 1 and 3 as bound 2 with a
  // message; in mode 2 neither selection changes.
  const double bar = kH - 8;
  struct Step {
    double px, toolMode;
    double scroll, tile, bound;
    const char* message;  // nullptr: no message set
  };
  const Step steps[] = {
      {310, 0, 10, 0, 0, nullptr},  {310, 0, 20, 0, 0, nullptr},   {3, 0, 10, 0, 0, nullptr},
      {3, 0, 0, 0, 0, nullptr},     {3, 0, 0, 0, 0, nullptr},      {40, 0, 0, 3, 0, nullptr},
      {40, 2, 0, 3, 0, nullptr},    {40, 1, 0, 3, 2, "Bound: 2"},  {40, 3, 0, 3, 2, "Bound: 2"},
  };
  for (const Step& s : steps) {
    gToolMode = s.toolMode;
    // The message is cleared before each tap, so a step expecting no message proves the tap set
    // none.
    gMessage.AssignCString("");
    HandlePickerTap(s.px, bar);
    SCOPED_TRACE(testing::Message() << "x " << s.px << " mode " << s.toolMode);
    EXPECT_EQ(gPickerScroll, s.scroll);
    EXPECT_EQ(gSelectedTile, s.tile);
    EXPECT_EQ(gSelectedBound, s.bound);
    EXPECT_EQ(Text(gMessage), s.message ? s.message : "");
  }
  // In a bound mode an empty slot still selects its number, for 15 frames of message.
  gPickerScroll = 120;
  // Scroll 120 plus (136 - 8) / 16 = 8 gives entry 128.
  HandlePickerTap(136, bar);
  EXPECT_EQ(gSelectedBound, 128);
  EXPECT_EQ(Text(gMessage), "Bound: 128");
  EXPECT_EQ(gMessageTimer, 15);
  // Above the bar, or while not editing, taps do nothing.
  HandlePickerTap(310, kH - 17);
  gEditing = 0;
  HandlePickerTap(310, bar);
  // The scroll is still 120, so neither the tap above the bar nor the one while not editing moved
  // it.
  EXPECT_EQ(gPickerScroll, 120);
  gEditing = 1;
  HandlePickerTap(315, bar);
  EXPECT_EQ(gPickerShown, 0);
  HandlePickerTap(312, bar);
  EXPECT_EQ(gPickerShown, 1);
}

// Button 3 (x 65) steps the tool mode and wraps: 3 goes to 0 ("Select Tile"), then to 1; button 0
// toggles editing off and back on, and button 4 turns control mode from 1 to 0.
TEST_F(Editor, ToolbarButtonsToggleAndStepTheToolMode) {
  gToolbarShown = 1;
  gControlMode = 1;
  gToolMode = 3;
  struct Step {
    double px;
    const char* message;
  };
  const Step steps[] = {
      {65, "Select Tile"},  {65, "Select Bound"},   {5, "Editmode: 0"},  {5, "Editmode: 1"},
      {25, "Show/Hide boundary codes"},             {45, "Show/Hide map codes"},
      {85, "Toggle gravity"},
  };
  for (const Step& s : steps) {
    HandleEditorToolbar(s.px, 5);
    EXPECT_EQ(Text(gMessage), s.message);
    EXPECT_EQ(gMessageTimer, 100);
  }
  EXPECT_EQ(gToolMode, 1);
  EXPECT_EQ(gEditing, 1);
  EXPECT_EQ(gShowBoundCodes, 1);
  EXPECT_EQ(gShowMapCodes, 1);
  EXPECT_EQ(gControlMode, 0);
  // Below the strip, and past the last label, nothing happens.
  gMessage.AssignCString("");
  // y 17 lies below the strip and x 170 past the last button at 160, so neither tap changes the
  // message or editing.
  HandleEditorToolbar(5, 17);
  HandleEditorToolbar(170, 5);
  EXPECT_EQ(Text(gMessage), "");
  EXPECT_EQ(gEditing, 1);
  HandleEditorToolbar(313, 5);
  EXPECT_EQ(gToolbarShown, 0);
  // Hidden, the tab still answers at y 16, one row below where buttons stop.
  HandleEditorToolbar(312, 16);
  EXPECT_EQ(gToolbarShown, 1);
}

// Modes 0 and 1 draw and pick both codes, mode 2 only the tile and mode 3 only the bound.
TEST_F(Editor, ToolModesChooseWhatDrawingWritesAndPickingReads) {
  struct Row {
    double toolMode;
    double tileAfterDraw, boundAfterDraw;  // cell (2, 3) starts as value 7, bound 9
    double pickedTile, pickedBound;        // the selections (5, 6) after picking cell (2, 3)
  };
  const Row rows[] = {
      {0, 5, 6, 7, 9},
      {1, 5, 6, 7, 9},
      {2, 5, 9, 7, 6},
      {3, 7, 6, 5, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.toolMode);
    gToolMode = r.toolMode;
    for (double pick : {0.0, 1.0}) {
      SetTileCode(gLevelMapId, 2, 3, 7);
      SetBoundCode(gLevelMapId, 2, 3, 9);
      gSelectedTile = 5;
      gSelectedBound = 6;
      // With no scroll and 16-pixel cells, (36, 52) lies in cell (2, 3); pick 0 draws the
      // selections into it and 1 reads it into them.
      EditMapCells(2 * 16 + 4, 3 * 16 + 4, pick);
      if (pick == 0) {
        // GetTileCode gives the cell value minus one, so one is added to compare with the values
        // of the table.
        EXPECT_EQ(GetTileCode(gLevelMapId, 2, 3) + 1, r.tileAfterDraw);
        EXPECT_EQ(GetBoundCode(gLevelMapId, 2, 3), r.boundAfterDraw);
      } else {
        EXPECT_EQ(gSelectedTile, r.pickedTile);
        EXPECT_EQ(gSelectedBound, r.pickedBound);
      }
    }
  }
}

TEST_F(Editor, StripsShieldTheCellsUnderThemOnlyWhileShown) {
  gSelectedTile = 5;
  gSelectedBound = 6;
  gScrollX = 16;
  gScrollY = 32;
  struct Row {
    double px, py, toolbarShown, pickerShown;
    bool edits;
  };
  const Row rows[] = {
      {40, 8, 1, 1, false},   {40, 8, 0, 1, true},     {313, 8, 0, 1, false},  {312, 8, 0, 1, true},
      {40, 230, 1, 1, false}, {40, 230, 1, 0, true},   {313, 230, 1, 0, false}, {40, 224, 1, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "(" << r.px << ", " << r.py << ")");
    // With scroll (16, 32), a tap at (40, 8) lands in column 3.5, row 2.5.
    const double column = (r.px + gScrollX) / 16, row = (r.py + gScrollY) / 16;
    // The cell starts at value 0, so if the tap is shielded it reads back 0 rather than the drawn
    // 5.
    SetTileCode(gLevelMapId, column, row, 0);
    gToolbarShown = r.toolbarShown;
    gPickerShown = r.pickerShown;
    EditMapCells(r.px, r.py, 0);
    EXPECT_EQ(GetTileCode(gLevelMapId, column, row) + 1, r.edits ? 5 : 0);
  }
}

}  // namespace

// Map layers: the layer table, cell access and its edges.
#include "game/map_layers.h"

#include <gtest/gtest.h>

#include "game/player.h"
#include "tests/game/game_fixture.h"
#include "tests/support/child_process.h"

namespace {

using MapLayers = GameTest;

// The table covers only the listed ids; any other id, such as 7, -1 or 1.5, reads as zero in every
// size.
TEST_F(MapLayers, SizesComeFromTheLayerTable) {
  const struct {
    double id, width, height, tileWidth, tileHeight;
  } cases[] = {
      {0, 100, 40, 16, 16}, {1, 51, 51, 16, 16},   {2, 5, 30, 16, 16},     {3, 51, 51, 16, 16},
      {256, 51, 51, 16, 16}, {258, 51, 51, 16, 16}, {512, 10, 20, 20, 20}, {1024, 20, 20, 32, 32},
      {7, 0, 0, 0, 0},       {-1, 0, 0, 0, 0},      {1.5, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetMapWidth(c.id), c.width) << c.id;
    EXPECT_EQ(GetMapHeight(c.id), c.height) << c.id;
    EXPECT_EQ(GetTileWidth(c.id), c.tileWidth) << c.id;
    EXPECT_EQ(GetTileHeight(c.id), c.tileHeight) << c.id;
  }
}

// Layer 1 is 51 by 51, so cells run from 0 to 50. Left of the grid reads 8, right reads 2, below
// reads 1 and above reads 0. The corner (-1, -1) reads 8, so the left edge wins. A fraction is
// truncated: (3, 0.9) reads the 5 stored at row 0, while (50, 50.5) lies outside and reads 1.
TEST_F(MapLayers, BoundCodesOutsideTheGridMakeAClosedBoxOpenAtTheTop) {
  PutCell(50, 50, 0, 0x1234);
  PutCell(3, 0, 0, 5);
  const struct {
    double id, x, y, code;
  } cases[] = {
      {1, -0.5, 3, 8},  {1, 50.5, 3, 2}, {1, 3, 51, 1},  {1, 3, -1, 0},   {1, 50, 50, 0x1234},
      {1, -1, -1, 8},   {1, 51, 51, 2},  {1, 3, -0.5, 0}, {1, 3, 0.9, 5},  {1, 50, 50.5, 1},
      {7, 3, 3, 2},     {7, -1, 3, 8},   {7, 0, 0, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(GetBoundCode(c.id, c.x, c.y), c.code) << c.id << " " << c.x << " " << c.y;
}

// A cell holds the tile code plus one, so an empty cell (0) reads as -1 and a stored 300 reads
// back as 299.
TEST_F(MapLayers, TileCodesAreCellValuesLessOne) {
  EXPECT_EQ(GetTileCode(1, 0, 0), -1);
  SetTileCode(1, 0, 0, 0);
  EXPECT_EQ(GetTileCode(1, 0, 0), -1);
  SetTileCode(1, 2.7, 1.2, 300);  // truncated to column 2, row 1
  EXPECT_EQ(GetTileCode(1, 2, 1), 299);
  EXPECT_EQ((*LayerTiles(1))(1, 2), 300);  // [row][column]
  // Layer 7 has no table entry: its reads give 0 and its writes are dropped.
  EXPECT_EQ(GetTileCode(7, 2, 1), 0);
  SetTileCode(7, 2, 1, 9);  // ignored
  // Bound writes outside the grid are dropped, so cell (0, 0) keeps 0.
  SetBoundCode(1, -1, 0, 9);
  SetBoundCode(1, 51, 0, 9);
  SetBoundCode(1, 0, 51, 9);
  EXPECT_EQ(GetBoundCode(1, 0, 0), 0);
  // The player and actor lookups read outside the grid as empty cells.
  for (double x : {-1.0, 51.0, 3.0}) EXPECT_EQ(PeekTileCode(1, x, x == 3.0 ? -1.0 : 3.0), -1) << x;
  EXPECT_EQ(PeekTileCode(1, 2, 1), 299);
}

// Each case runs in a child process because these reads end the program with status 9. Layer 2 has
// sizes in the table but no dimensioned array.
TEST_F(MapLayers, ReadsOutsideTheArraysEndWithError9) {
  const struct {
    const char* what;
    void (*read)();
  } cases[] = {
      {"tile right of the grid", [] { GetTileCode(1, 51, 0); }},
      {"tile above the grid", [] { GetTileCode(1, 0, -1); }},
      {"layer 2, never dimensioned", [] { GetTileCode(2, 0, 0); }},
      {"bound of layer 512", [] { GetBoundCode(512, 0, 0); }},
      {"drawing left of the grid", [] { DrawMapLayer(1, -16, 0); }},
      {"drawing above the grid", [] { DrawMapLayer(1, 0, -16); }},
      {"drawing a layer narrower than the screen", [] {
         // Redimensioning layer 1 to 50 by 2 makes it narrower than the screen being drawn.
         LayerTiles(1)->Dim(50, 2);
         DrawMapLayer(1, 0, 0);
       }},
  };
  for (const auto& c : cases) {
    const ChildResult r = RunInChild(c.read);
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.status, 9) << c.what;
  }
}

}  // namespace

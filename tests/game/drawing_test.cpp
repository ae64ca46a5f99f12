// What the game draws: the text box's word wrapping and the cells of a map layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/player.h"
#include "game/text_box.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/gfx2d/text_commands.h"
#include "tests/game/game_fixture.h"

namespace {

using Drawing = GameTest;

// The back buffer's pixels in rows y0 to y1 - 1.
std::vector<double> Rows(int y0, int y1) {
  std::vector<double> pixels;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 320; ++x) pixels.push_back(GetPixel(x, y));
  return pixels;
}

TEST_F(Drawing, TextBoxWrapsBetweenWords) {
  double fw = 0, fh = 0;
  GetFontSize(fw, fh);
  ASSERT_GT(fw, 0);
  struct Piece {
    const char* text;
    double x, y;  // in characters and lines from the box's corner
  };
  const struct {
    const char* text;
    double width;  // characters
    std::vector<Piece> pieces;
  } cases[] = {
      {"Collect coins", 27.5, {{"Collect ", 0, 0}, {"coins ", 8, 0}}},
      {"ab cd", 5, {{"ab ", 0, 0}, {"cd ", 3, 0}}},  // "cd" ends exactly at the width
      {"ab cd", 4.9, {{"ab ", 0, 0}, {"cd ", 0, 1}}},
      {"ab cde", 4, {{"ab ", 0, 0}, {"cde ", 0, 1}}},
      {"longword x", 5, {{"longword ", 0, 1}, {"x ", 0, 2}}},  // the first line stays empty
      {"a  b", 10, {{"a ", 0, 0}, {" ", 2, 0}, {"b ", 3, 0}}},
      {"", 10, {{" ", 0, 0}}},
  };
  const double x = 50, y = 80;
  for (const auto& c : cases) {
    ClearBackground();
    DrawTextBox(BasicString(c.text), x, y, c.width * fw);
    const std::vector<double> drawn = Rows(80, 80 + static_cast<int>(3 * fh));
    ClearBackground();
    for (const Piece& p : c.pieces) {
      BasicString word(p.text);
      DrawTextAt(word, x + p.x * fw, y + p.y * fh);
    }
    EXPECT_EQ(drawn, Rows(80, 80 + static_cast<int>(3 * fh))) << "\"" << c.text << "\"";
  }
}

TEST_F(Drawing, ActorKindsPastTheAnimationsDrawTheirBaseTileOnly) {
  const std::string tiles = std::string(std::getenv("MEADOW_GAME_DIR")) + "/graphics/elso.png";
  SetColourKey(0xFF00FF);
  LoadAnimSprite(BasicString(tiles.c_str()), gTileSprite, 16, 16);
  auto drawCell = [](double value) {
    ClearBackground();
    SetTileCode(1, 0, 0, value);
    DrawMapLayer(1, 0, 0);
    return Rows(0, 16);
  };
  const std::vector<double> base = drawCell(5);
  EXPECT_EQ(drawCell(17 * 256 + 5), base);
  EXPECT_EQ(drawCell(255 * 256 + 5), base);
  EXPECT_NE(drawCell(3 * 256 + 5), base);  // a coin over the same base
  ClearBackground();
  DrawMapTile(1, 0, 0, 4);
  EXPECT_EQ(Rows(0, 16), base);
}

}  // namespace

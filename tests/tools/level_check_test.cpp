// Level rule checks on small made-up levels: reachability, coins on the way, traps and word format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/assets/level_check.h"

namespace {

using assets::CheckLevel;
using assets::kLevelSize;
using assets::LevelReport;

// A level from rows drawn from row 38 (where the hero lands) downwards: '#' ground, '-' plank,
// 'o' small coin, 'O' large coin, 'h' heart, 'd' dog, '?' hint, 'G' goal, '~' deadly water,
// 'X' an actor of a kind the game has no animation for.
struct Level {
  // Both layers hold kLevelSize x kLevelSize words, with cell (row, column) at row x kLevelSize +
  // column.
  std::vector<uint16_t> tiles, bounds;
};

// Rows are placed at the bottom of the map, the first at kLevelSize - rows.size(). Characters not
// listed in the switch, and columns past kLevelSize, leave both words at 0.
Level Make(std::vector<std::string> rows) {
  // Ground below what a case draws keeps the map closed, with its first row at row 38.
  while (rows.size() < 13) rows.push_back(std::string(51, '#'));
  Level l{std::vector<uint16_t>(kLevelSize * kLevelSize, 0), std::vector<uint16_t>(kLevelSize * kLevelSize, 0)};
  const int top = kLevelSize - static_cast<int>(rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && c < static_cast<size_t>(kLevelSize); ++c) {
      const size_t i = static_cast<size_t>(top + static_cast<int>(r)) * kLevelSize + c;
      switch (rows[r][c]) {
        case '#': l.tiles[i] = 1, l.bounds[i] = 15; break;
        case '-': l.tiles[i] = 33, l.bounds[i] = 1; break;
        // Actors carry their kind times 256. That is why 'X' (20 x 256) is expected to be reported
        // as actor kind 20.
        case 'o': l.tiles[i] = 3 * 256; break;
        case 'O': l.tiles[i] = 4 * 256; break;
        case 'h': l.tiles[i] = 5 * 256; break;
        case 'd': l.tiles[i] = 2 * 256; break;
        case '?': l.tiles[i] = 7 * 256, l.bounds[i] = 1 << 8; break;
        case 'G': l.tiles[i] = 62, l.bounds[i] = 255 << 8; break;
        case '~': l.tiles[i] = 66, l.bounds[i] = 16 << 8; break;
        case 'X': l.tiles[i] = 20 * 256; break;
        default: break;
      }
    }
  return l;
}

// Rows 39 to 50 below a given row 38 (where the hero stands); the start is column 3.
std::vector<std::string> OnGround(const std::string& row38, const std::string& ground = std::string(51, '#')) {
  std::vector<std::string> rows{row38};
  for (int r = 39; r <= 50; ++r) rows.push_back(ground);
  return rows;
}

// A hint, a run of small coins and the goal on one row. FlatWalkToTheGoalPasses shows the coins
// total 200 points.
const std::string kCoins = "......?..oooooooooooooooooooo..................G";

// Matches by substring, so a case only needs a word from the problem text.
bool Mentions(const LevelReport& r, const std::string& what) {
  for (const std::string& p : r.problems)
    if (p.find(what) != std::string::npos) return true;
  return false;
}

TEST(LevelCheck, FlatWalkToTheGoalPasses) {
  const Level l = Make(OnGround(kCoins));
  const LevelReport r = CheckLevel(l.tiles, l.bounds, false);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_TRUE(r.goal_reachable);
  EXPECT_TRUE(r.start_floor);
  // coin_points counts every coin placed. route_coin_points counts only those on the way, and the
  // two agree here because nothing is out of reach.
  EXPECT_EQ(r.coin_points, 200);
  EXPECT_EQ(r.route_coin_points, 200);
}

// Each case breaks one rule, and `problem` is a substring expected among the reported problems.
TEST(LevelCheck, FindsTheRuleABadLevelBreaks) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool needs_heart;
    const char* problem;
  } cases[] = {
      {"a wall of three tiles is too high to jump",
       {"...............................................#...",
        "...............................................#...",
        kCoins.substr(0, 47) + "#G.."},
       false, "goal cannot be reached"},
      {"coins in a pit with no way out do not count",
       OnGround("......?........................................G", "###########################oooooo##########"),
       false, "coin points"},
      {"the first level needs its heart and the dog",
       OnGround(kCoins), true, "heart"},
      {"a pit too deep to leave, with nothing deadly in it, traps the hero",
       {"......?..oooooooooooooooooooo..................G",
        "##########################...######################",
        "##########################...######################",
        "##########################...######################",
        "##########################...######################",
        "##########################...######################",
        "###################################################"},
       false, "trap"},
      {"no floor under the start",
       {kCoins, "###.......####################################", "####.......###################################"},
       false, "floor under the start"},
      {"an actor without an animation", OnGround(kCoins + "X"), false, "actor kind 20"},
      {"no hint", OnGround(".........oooooooooooooooooooo..................G"), false, "hint"},
  };
  for (const Case& c : cases) {
    const Level l = Make(c.rows);
    const LevelReport r = CheckLevel(l.tiles, l.bounds, c.needs_heart);
    EXPECT_TRUE(Mentions(r, c.problem)) << c.what;
  }
}

TEST(LevelCheck, WaterAtTheBottomOfAPitEndsTheFallInsteadOfTrapping) {
  // The same five-deep shaft as the trap case, except that its bottom row is water, so a fall into
  // it ends the run instead of trapping the hero.
  const Level l = Make({"?.....oooooooooooooooooooo.....................G",
                        "##########################...######################",
                        "##########################...######################",
                        "##########################...######################",
                        "##########################...######################",
                        "##########################~~~######################",
                        "###################################################"});
  const LevelReport r = CheckLevel(l.tiles, l.bounds, false);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.trapped_states, 0u);
}

TEST(LevelCheck, PlankTwoRowsUpCanBeJumpedOntoAndItsCoinsCount) {
  // Twelve ground rows are added after the three drawn rows, making 15, so the third drawn row,
  // not the first, sits at the hero's row. The plank is one row above it and the coins two rows
  // above.
  std::vector<std::string> rows{"..........oooooooooooooooooooo.....",
                                "..........------------------------.",
                                "......?.......................................G"};
  for (int r = 39; r <= 50; ++r) rows.push_back(std::string(51, '#'));
  Level l = Make(rows);
  // Passing means the jump onto the plank is found, because the coins count toward
  // route_coin_points only when that route is open.
  const LevelReport r = CheckLevel(l.tiles, l.bounds, false);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.route_coin_points, 200);
}

}  // namespace

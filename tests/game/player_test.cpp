// Player and actors: collisions against the bound bits, jumps, pickups, goals, animation, taps and dust.
#include "game/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gp2x/input_device.h"
#include "tests/game/game_fixture.h"

namespace {

using Player = GameTest;

// Cells are 16 pixels: an actor at (32, 32) is in column 2, row 2, the floor under it is row 3,
// and at x 40 it spans columns 2 and 3. The cases show bit 1 stops a fall and sets gMoveHitY, 128
// lets it through, 2 blocks moving right, 8 moving left and 4 a rise; each stop zeroes only the
// blocked velocity.
TEST_F(Player, MoveActorStopsOnTheBoundBitsOfTheCellsEntered) {
  const struct {
    const char* what;
    double x, y, vx, vy;
    std::vector<std::vector<int>> cells;  // column, row, bound code
    double endX, endY, endVX, endVY, hitY;
  } cases[] = {
      {"fall onto a floor", 32, 32, 0, 4, {{2, 3, 1}}, 32, 32, 0, 0, 1},
      {"floor with pass-through", 32, 32, 0, 4, {{2, 3, 129}}, 32, 32, 0, 4, 0},
      {"right-blocking side is no floor", 32, 32, 0, 4, {{2, 3, 2}}, 32, 32, 0, 4, 0},
      {"walk right into bit 2", 32, 32, 3, 0, {{3, 2, 2}}, 32, 32, 0, 0, 0},
      {"walk right into bit 8", 32, 32, 3, 0, {{3, 2, 8}}, 32, 32, 3, 0, 0},
      {"walk left into bit 8", 32, 32, -3, 0, {{1, 2, 8}}, 32, 32, 0, 0, 0},
      {"jump into a ceiling", 32, 32, 0, -3, {{2, 1, 4}}, 32, 32, 0, 0, 1},
      {"a floor under either half", 40, 32, 0, 4, {{3, 3, 1}}, 40, 32, 0, 0, 1},
      {"pass-through on the OR of both halves", 40, 32, 0, 4, {{2, 3, 1}, {3, 3, 128}}, 40, 32, 0, 4, 0},
      {"entering a side diagonally", 32, 32, 3, 3, {{3, 3, 2}}, 32, 32, 0, 3, 0},
      {"the map's left edge", -10, 32, -8, 0, {}, 0, 32, 0, 0, 0},
      {"the map's floor", 32, 800, 0, 4, {}, 32, 800, 0, 0, 1},
      {"the open top", 32, 5, 0, -8, {}, 32, 5, 0, -8, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    for (const auto& cell : c.cells) SetBoundCode(1, cell[0], cell[1], cell[2]);
    double x = c.x, y = c.y, vx = c.vx, vy = c.vy;
    MoveActor(1, x, y, vx, vy);
    EXPECT_EQ(x, c.endX) << c.what;
    EXPECT_EQ(y, c.endY) << c.what;
    EXPECT_EQ(vx, c.endVX) << c.what;
    EXPECT_EQ(vy, c.endVY) << c.what;
    EXPECT_EQ(gMoveHitY, c.hitY) << c.what;
  }
}

// With no velocity the centre stays in cell (2, 2), and each case overwrites that cell, so no
// SetUp is needed; most codes answer their high byte, as 0x1001 gives 16.
TEST_F(Player, MoveActorAnswersTheEventAtTheCentreAfterHalfTheStep) {
  const struct {
    double bound, event;
  } cases[] = {{0xFF01, 255}, {0x1001, 16}, {0x0100, 1}, {0x1080, 0}, {0xFF81, 255}, {0x0001, 0}};
  for (const auto& c : cases) {
    SetBoundCode(1, 2, 2, c.bound);
    double x = 32, y = 32, vx = 0, vy = 0;
    EXPECT_EQ(MoveActor(1, x, y, vx, vy), c.event) << c.bound;
  }
}

// The floor under the hero at (48, 32) is cell (3, 3). A jump leaves vy at -5.5, where without one
// vy only grows from 0 to 0.5; the key sets gJumpLatch every time, and a latch already set blocks
// the jump.
TEST_F(Player, JumpsFromAFloorUnderTheHeroOnce) {
  const struct {
    const char* what;
    double x, y, latch;
    std::vector<int> floor;  // column, row, bound code
    double vy;
  } cases[] = {
      {"standing on a floor", 48, 32, 0, {3, 3, 1}, -5.5},
      {"no floor", 48, 32, 0, {3, 3, 0}, 0.5},
      {"pass-through floor still jumps", 48, 32, 0, {3, 3, 129}, -5.5},
      {"off the grid, floor one cell lower", 50, 32, 0, {3, 4, 1}, -5.5},
      {"on the grid, floor one cell lower", 48, 32, 0, {3, 4, 1}, 0.5},
      {"key still held from the last jump", 48, 32, 1, {3, 3, 1}, 0.5},
      {"above the top of the map", 48, -40, 0, {3, 0, 1}, 0.5},
  };
  for (const auto& c : cases) {
    SetUp();
    SetBoundCode(1, c.floor[0], c.floor[1], c.floor[2]);
    gHeroX = c.x;
    gHeroY = c.y;
    gJumpLatch = c.latch;
    SteerHero(1, 0, 0, 0);
    EXPECT_EQ(gHeroVY, c.vy) << c.what;
    EXPECT_EQ(gJumpLatch, 1) << c.what;
  }
  // Letting go clears the latch, so the next press may jump.
  SteerHero(0, 0, 0, 0);
  EXPECT_EQ(gJumpLatch, 0);
}

TEST_F(Player, WalkingSpeedsUpToThreeAndHalvesWhenLetGo) {
  // Holding right adds 1 per call up to 3; letting go halves it, 3 to 1.5.
  const double right[] = {1, 2, 3, 3};
  for (double v : right) {
    SteerHero(0, 0, 0, 1);
    EXPECT_EQ(gHeroVX, v);
  }
  SteerHero(0, 0, 0, 0);
  EXPECT_EQ(gHeroVX, 1.5);
  // In free movement nothing held halves vy, 4 to 2, and the first key takes 1 off.
  gControlMode = 0;  // free movement
  gHeroVY = 4;
  SteerHero(0, 0, 0, 0);
  EXPECT_EQ(gHeroVY, 2);
  SteerHero(1, 0, 0, 0);
  EXPECT_EQ(gHeroVY, 1);
}

// Up takes 1 off vy and down adds 1, each tested alone, so both held leave 2.5 unchanged, without
// halving; left with right likewise leave vx alone, also at 3.
TEST_F(Player, FreeMovementTestsEachKeyOnItsOwn) {
  const struct {
    const char* what;
    double up, down, left, right, vy, vx, endVY, endVX;
  } cases[] = {
      {"up", 1, 0, 0, 0, 2.5, 0, 1.5, 0},
      {"down", 0, 1, 0, 0, 2.5, 0, 3.5, 0},
      {"neither halves", 0, 0, 0, 0, 2.5, 0, 1.25, 0},
      {"both held cancel out", 1, 1, 0, 0, 2.5, 0, 2.5, 0},
      {"left and right held", 0, 0, 1, 1, 0, 2.5, 0, 2.5},
      {"left and right at the limit", 0, 0, 1, 1, 0, 3, 0, 3},
  };
  for (const auto& c : cases) {
    gControlMode = 0;
    gHeroVY = c.vy;
    gHeroVX = c.vx;
    SteerHero(c.up, c.down, c.left, c.right);
    EXPECT_EQ(gHeroVY, c.endVY) << c.what;
    EXPECT_EQ(gHeroVX, c.endVX) << c.what;
  }
}

// A tile code is kind times 256 plus a frame, and UpdateNpc answers the kind in the hero's cell
// (2, 2). Coins add 10 or 20 and clear the cell, a heart sets gHeartTaken and clears it, the dog
// and blood-sucker only talk, by level and heart, and kinds 0, 1 and 17 do nothing.
TEST_F(Player, ActorsUnderTheHeroReactOrArePickedUp) {
  const struct {
    const char* what;
    double level, heart, cell, kind;
    const char* message;
    double timer, coins, heartAfter, cellAfter;
  } cases[] = {
      {"small coin", 1, 0, 3 * 256 + 1, 3, "+10", 15, 10, 0, 0},
      {"large coin", 1, 0, 4 * 256 + 1, 4, "+20", 15, 20, 0, 0},
      {"heart", 1, 0, 5 * 256, 5, "Hearth!", 30, 0, 1, 0},
      {"dog asks on level 0", 0, 0, 2 * 256 + 1, 2, "Give me a hearth!", 100, 0, 0, 2 * 256 + 1},
      {"dog thanks on level 0", 0, 1, 2 * 256 + 1, 2, "Thank for the hearth!", 100, 0, 1, 2 * 256 + 1},
      {"dog elsewhere", 3, 0, 2 * 256 + 1, 2, "Bark!", 50, 0, 0, 2 * 256 + 1},
      {"blood-sucker on level 0", 0, 0, 6 * 256 + 1, 6, "I'm sucking your blood!", 50, 0, 0, 6 * 256 + 1},
      {"blood-sucker elsewhere", 4, 0, 6 * 256 + 1, 6, "DOOM!", 50, 0, 0, 6 * 256 + 1},
      {"a plain tile", 1, 0, 5, 0, "", 0, 0, 0, 5},
      {"frame 255 alone reads as kind 1", 1, 0, 256, 1, "", 0, 0, 0, 256},
      {"a kind past the animations", 1, 0, 17 * 256 + 3, 17, "", 0, 0, 0, 17 * 256 + 3},
  };
  for (const auto& c : cases) {
    SetUp();
    gLevel = c.level;
    gHeartTaken = c.heart;
    SetTileCode(1, 2, 2, c.cell);
    EXPECT_EQ(UpdateNpc(1, 32, 32), c.kind) << c.what;
    EXPECT_STREQ(gMessage.CStr(), c.message) << c.what;
    EXPECT_EQ(gMessageTimer, c.timer) << c.what;
    EXPECT_EQ(gCoins, c.coins) << c.what;
    EXPECT_EQ(gHeartTaken, c.heartAfter) << c.what;
    EXPECT_EQ((*LayerTiles(1))(2, 2), c.cellAfter) << c.what;
  }
}

TEST_F(Player, AHeroAboveTheOpenTopMeetsNothing) {
  // A high jump gets the hero's centre above row 0; outside the grid there are no actors.
  gHeroX = 32;
  gHeroY = -40;
  gHeroVY = -10;
  UpdateActors();
  EXPECT_LT(gHeroY, -24);
  EXPECT_EQ(UpdateNpc(1, gHeroX, gHeroY), 0);
  EXPECT_EQ(UpdateNpc(1, -100, 32), 0);
}

// Layer 7 has no map: MoveActor answers 0 and leaves x and both velocities as given, and UpdateNpc
// meets no actor.
TEST_F(Player, UnknownLayersMoveAndMeetNothing) {
  double x = 32, y = 32, vx = 3, vy = 4;
  EXPECT_EQ(MoveActor(7, x, y, vx, vy), 0);
  EXPECT_EQ(x, 32);
  EXPECT_EQ(vx, 3);
  EXPECT_EQ(vy, 4);
  EXPECT_EQ(UpdateNpc(7, 32, 32), 0);
  DrawMapLayer(7, 0, 0);  // returns: nothing to draw
}

// Event 255 is the goal: 200 coins, plus the heart on level 0, start a fade of 100 and set
// gLevelDone, unless a fade is already running, which leaves everything alone. Event 16 on level 2
// fades without finishing, event 1 on level 3 shows a hint for 50 and event 0 shows nothing.
TEST_F(Player, GoalFallAndHintChecks) {
  const struct {
    double level, event, coins, heart, fade;
    const char* message;
    double timer, fadeAfter, done;
  } cases[] = {
      {1, 255, 190, 0, 0, "More coins needed!", 100, 0, 0},
      {1, 255, 200, 0, 0, "You are genius!", 100, 100, 1},
      {1, 255, 200, 0, 50, "", 0, 50, 0},
      {0, 255, 190, 1, 0, "Gyujts tobb ermet!", 100, 0, 0},
      {0, 255, 200, 0, 0, "Take a hearth to the doggy!", 100, 0, 0},
      {0, 255, 200, 1, 0, "Genius!", 100, 100, 1},
      {2, 16, 0, 0, 0, "Fallen, you died", 100, 100, 0},
      {2, 16, 0, 0, 40, "", 0, 40, 0},
      {3, 1, 0, 0, 0, "Collect coins", 50, 0, 0},
      {3, 0, 500, 1, 0, "", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    gLevel = c.level;
    gCellEvent = c.event;
    gCoins = c.coins;
    gHeartTaken = c.heart;
    gFadeCount = c.fade;
    CheckGoalEvents();
    const std::string what = std::to_string(c.level) + "/" + std::to_string(c.event);
    EXPECT_STREQ(gMessage.CStr(), c.message) << what;
    EXPECT_EQ(gMessageTimer, c.timer) << what;
    EXPECT_EQ(gFadeCount, c.fadeAfter) << what;
    EXPECT_EQ(gLevelDone, c.done) << what;
  }
}

// Each animation cycles over its frames' durations: animation 1 shows 86 then 87 for 11 ticks
// each, so counter 33 is 33 mod 22 = 11, frame 87; animation 3 runs 90, 91, 92, 91 at 17 ticks
// each, total 68.
TEST_F(Player, AnimationFramesFollowTheirDurations) {
  const struct {
    double anim, counter, frame;
  } cases[] = {
      {1, 0, 86},  {1, 10, 86}, {1, 11, 87}, {1, 21, 87}, {1, 22, 86}, {1, 33, 87},
      {3, 0, 90},  {3, 17, 91}, {3, 34, 92}, {3, 51, 91}, {3, 68, 90}, {13, 26, 160},
      {0, 99, 0},  {16, 11, 151},
  };
  for (const auto& c : cases) EXPECT_EQ(GetAnimationFrame(c.anim, c.counter), c.frame) << c.anim << " " << c.counter;
  EXPECT_EQ(gAnimTotals(3), 68);
}

// Released at frame 1, a tap is reported at frame 7; a second press before then reports a double
// tap at once, and a press held two frames reports nothing within eight.
TEST_F(Player, TapsAreReportedSixFramesAfterTheReleaseAndDoubleTapsAtTheSecondPress) {
  // Per frame: touched or not; and what the frame reports.
  const struct {
    const char* presses;  // one character per frame: '#' touched, '.' not
    const char* taps;     // 't' tap, 'd' double tap, '.' nothing
  } cases[] = {
      {"#.......", ".......t"},
      {"#..#....", "...d...."},
      {"##......", "........"},
      {"#.......#", ".......t."},
  };
  for (const auto& c : cases) {
    SetUp();
    std::string reported;
    for (const char* p = c.presses; *p; ++p) {
      if (*p == '#') {
        host::SetTouch(100, 120);
      } else {
        host::ReleaseTouch();
      }
      // Each frame is marked as a fresh touch sample before UpdatePointerTaps reads it.
      gInputDevice->newFrameTouch = 1;
      UpdatePointerTaps();
      reported += gDoubleTap != 0 ? 'd' : gTap != 0 ? 't' : '.';
    }
    EXPECT_EQ(reported, std::string(c.taps).substr(0, reported.size())) << c.presses;
  }
  // The pointer keeps the last touched point, as the final case ends on a press.
  EXPECT_EQ(gPointerX, 100);
  EXPECT_EQ(gPointerY, 120);
}

// Landing at 10 raises 11 particles with vx within 2 of 0, bumping at -6 raises 7 within 1, each
// living 20 updates; landing slower than 1 raises none.
TEST_F(Player, LandingsAndBumpedHeadsRaiseDust) {
  const struct {
    const char* what;
    double y, vy;
    std::vector<int> cell;  // column, row, bound code
    int particles;
    double spread;
  } cases[] = {
      {"landing at 10", 32, 10, {2, 3, 1}, 11, 2},
      {"bumping a ceiling at -6", 32, -6, {2, 1, 4}, 7, 1},
      {"landing slower than 1", 32, 0.5, {2, 3, 1}, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    gHeroX = 32;
    gHeroY = c.y;
    gHeroVY = c.vy;
    SetBoundCode(1, c.cell[0], c.cell[1], c.cell[2]);
    UpdateActors();
    ASSERT_EQ(gParticles.DimSize(0), c.particles) << c.what;
    for (int i = 0; i < c.particles; ++i) {
      const Particle& p = gParticles(i);
      EXPECT_GE(p.vx, -c.spread) << c.what;
      EXPECT_LE(p.vx, c.spread) << c.what;
      EXPECT_EQ(p.life, 20) << c.what;
    }
  }
}

// From the fixture's start one update moves the camera down at 2 and scrolls by it; with the hero
// at (800, 800) the scroll is held at 496 and 576 and both camera speeds drop to 0.
TEST_F(Player, TheCameraStartsTowardsTheHeroAndStaysInsideTheMap) {
  UpdateActors();
  EXPECT_EQ(gCameraVX, 0);
  EXPECT_EQ(gCameraVY, 2);
  EXPECT_EQ(gScrollY, 2);
  gHeroX = 800;
  gHeroY = 800;
  gScrollX = 490;
  gScrollY = 570;
  gCameraVX = 10;
  gCameraVY = 10;
  UpdateActors();
  EXPECT_EQ(gScrollX, 496);
  EXPECT_EQ(gScrollY, 576);
  EXPECT_EQ(gCameraVX, 0);
  EXPECT_EQ(gCameraVY, 0);
}

}  // namespace

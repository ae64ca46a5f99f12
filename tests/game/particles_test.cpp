// Particles: bursts, the update with its removal rule, and gravity.
#include "game/particles.h"

#include <gtest/gtest.h>

#include "tests/game/game_fixture.h"

namespace {

using Particles = GameTest;

// A burst adds one particle per whole step from 0 up to count, so -0.5 adds none, 0.5 adds one and
// 10 adds eleven, each with a velocity within spread of the one given.
TEST_F(Particles, ABurstAddsCountPlusOneWithinTheSpread) {
  const struct {
    double count, spread;
    int added;
  } cases[] = {{0, 0, 1}, {-1, 3, 0}, {-0.5, 0, 0}, {0.5, 0, 1}, {10, 2, 11}, {6, 1, 7}};
  for (const auto& c : cases) {
    // SetUp empties gParticles, so DimSize counts this case's burst alone.
    SetUp();
    SpawnParticles(5, 6, 1, -2, 20, 0.5, c.count, c.spread, 0x123456);
    ASSERT_EQ(gParticles.DimSize(0), c.added) << c.count;
    for (int i = 0; i < c.added; ++i) {
      const Particle& p = gParticles(i);
      EXPECT_GE(p.vx, 1 - c.spread);
      EXPECT_LE(p.vx, 1 + c.spread);
      EXPECT_GE(p.vy, -2 - c.spread);
      EXPECT_LE(p.vy, -2 + c.spread);
      EXPECT_EQ(p.x, 5);
      EXPECT_EQ(p.alpha, 0.5);
      // These two take fixed values whatever the arguments.
      EXPECT_EQ(p.spare1, 0);
      EXPECT_EQ(p.spare2, -1);
      EXPECT_EQ(p.colour, 0x123456);
    }
  }
  SetUp();
  SpawnParticles(0, 0, 3, 4, 20, 0, 3, 0, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gParticles(i).vx, 3);
}

TEST_F(Particles, UpdatesMoveFallAndExpire) {
  // Arguments run x, y, vx, vy, life: an update moves by the old velocity, adds 0.5 to vy and
  // holds it at 10, and takes 1 from life.
  gParticles.Push(Particle(0, 0, 2, 9.8, 5, 0, 0));
  UpdateParticles();
  const Particle& p = gParticles(0);
  EXPECT_EQ(p.life, 4);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 9.8);
  EXPECT_EQ(p.vy, 10);  // 10.3 held to 10
  EXPECT_EQ(p.vx, 2);
  for (int i = 0; i < 4; ++i) UpdateParticles();
  // Life 0 still counts as alive.
  EXPECT_EQ(gParticles.DimSize(0), 1);
  UpdateParticles();  // life drops below 0
  EXPECT_EQ(gParticles.DimSize(0), 0);
}

TEST_F(Particles, OfTwoExpiringNeighboursTheSecondWaitsForTheNextPass) {
  gParticles.Push(Particle(1, 0, 0, 0, 0, 0, 0));
  gParticles.Push(Particle(2, 0, 0, 0, 0, 0, 0));
  gParticles.Push(Particle(3, 0, 1, 0, 9, 0, 0));
  // Removal shifts later particles down, yet the pass moves on past the freed slot, so x 2 lands
  // there without an update and only x 3 moves to 4.
  UpdateParticles();
  ASSERT_EQ(gParticles.DimSize(0), 2);
  EXPECT_EQ(gParticles(0).x, 2);
  EXPECT_EQ(gParticles(0).life, 0);  // moved into place 0 and skipped
  EXPECT_EQ(gParticles(1).x, 4);
  UpdateParticles();
  ASSERT_EQ(gParticles.DimSize(0), 1);
  EXPECT_EQ(gParticles(0).x, 3 + 1);  // skipped once more after the removal before it
}

}  // namespace

// The random generator after start-up's seed. Alone in its executable: seeding builds
// on the result words of earlier steps, so the pinned values need a fresh process.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/core/random.h"

namespace {

// Steps and half steps made ahead (IsaacMakeAhead) are spread among the draws: they change no
// number.
TEST(RandomTest, StartupSeedGivesPinnedSequence) {
  IsaacSeed(2147483647);
  IsaacMakeAhead(2);
  EXPECT_EQ(IsaacRound(), 1666447581u);
  // n <= 0 runs no step.
  EXPECT_EQ(RandomInteger(0), 0.0);
  EXPECT_EQ(RandomInteger(-5), 0.0);
  EXPECT_EQ(IsaacRound(), 1058988903u);
  // At the top of the range the whole word comes back (n + 1 would wrap to 0).
  EXPECT_EQ(RandomInteger(4294967295.0), 2037786241.0);
  EXPECT_EQ(RandomInteger(1e12), 3082159817.0);
  EXPECT_EQ(RandomInteger(10.7), 6.0);  // 3373739980 mod 11
  // A fraction below 1 still runs a step.
  EXPECT_EQ(RandomInteger(0.5), 0.0);
  EXPECT_EQ(IsaacRound(), 3325682515u);
  IsaacMakeAhead(1);
  EXPECT_EQ(IsaacRound(), 1220313030u);
  // Far into the sequence: every word of every step feeds the later ones. Asking for more steps
  // ahead than are kept, and round the ring many times.
  for (int step = 9; step < 1000; ++step) {
    IsaacMakeAhead(step % 80);
    IsaacRound();
  }
  EXPECT_EQ(IsaacRound(), 181941601u);
  EXPECT_EQ(IsaacRound(), 2795682601u);
  // Seeding again starts from all 256 result words of the last step taken, not of one made ahead.
  IsaacMakeAhead(5);
  IsaacSeed(12345);
  EXPECT_EQ(IsaacRound(), 394775624u);
  EXPECT_EQ(IsaacRound(), 2303444428u);
}

TEST(RandomTest, RandomIntegerStaysInRange) {
  bool seen[7] = {};
  for (int i = 0; i < 2000; ++i) {
    const double r = RandomInteger(6.9);
    ASSERT_GE(r, 0.0);
    ASSERT_LE(r, 6.0);
    ASSERT_EQ(r, static_cast<double>(static_cast<int>(r)));
    seen[static_cast<int>(r)] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

}  // namespace

// Load through one host: 32 clients, every message arriving once and in order per sender.
// The benchmark runs the full 100,000 messages; this keeps CI fast with fewer.
#include <gtest/gtest.h>

#include "tests/net/load_driver.h"

namespace {

TEST(LoadTest, ThirtyTwoClientsLoseNothingAndKeepEachSendersOrder) {
  nettest::LoadSession session(32);
  const nettest::LoadResult r = session.Run(32 * 150);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.sent, 32 * 150);
  EXPECT_EQ(r.received, r.sent);
  EXPECT_EQ(r.duplicated, 0);
  EXPECT_EQ(r.outOfOrder, 0);
}

}  // namespace

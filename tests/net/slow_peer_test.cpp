// Peers that do not keep up: one that never reads what the host sends it, and a flood of
// texts for a player that never fetches them.
#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/core/error_location.h"
#include "tests/net/net_test_support.h"
#include "tests/net/slow_reader_driver.h"

namespace {

using nettest::Peer;

TEST(SlowPeerTest, APeerThatNeverReadsHoldsUpNobody) {
  nettest::ScopedLimits limits;
  gNetworkLimits.waitChecks = 100;  // a query waits at most 1 s
  gNetworkLimits.waitTickMs = 10;
  constexpr int kSenders = 100;
  Peer host;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  nettest::SlowReaderLoad load(port, kSenders, true);
  // Up to 40 MB for the target: more than its queue and the kernel's buffers hold.
  const nettest::SlowReaderResult r = load.Run(400);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.targetDropped) << r.floodSent << " texts sent to it";
  EXPECT_EQ(r.unanswered, 0);
  EXPECT_EQ(r.honestRefused, 0);
  EXPECT_EQ(r.honestReceived, r.honestSent);
  EXPECT_EQ(r.honestOutOfOrder, 0);
  // The host holds at most one bounded queue for the peer, then drops it with its player.
  EXPECT_LT(r.heapGrowth, size_t{16} << 20);
  EXPECT_TRUE(load.target().ClosedByHost());
  EXPECT_EQ(load.honest(0).Count(), 2 + kSenders);
}

std::string Numbered(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%010d", i);
  return text;
}

TEST(SlowPeerTest, AFloodOfTextsForAPlayerThatNeverFetchesStaysBounded) {
  constexpr int kTexts = 100000;
  constexpr int kSink = 102;  // the player the flood is for (101 is the anonymous one)
  nettest::Bytes flood;
  for (int i = 0; i < kTexts; ++i) nettest::AppendFrame(flood, nettest::Record(MsgText, kSink, 7, Numbered(i)));
  // Right behind the answer to the named player's registration.
  nettest::ScriptedHost host([&](const NetMessage& m, nettest::ScriptedReply& reply) {
    if (m.Type() == MsgRegister && m.Payload()[8] == 0) reply.after = &flood;
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  const auto taken = [&](uint64_t* dropped) {
    nlMutexLock(&peer.state()->mutex);
    const PendingPlayer* node = peer.state()->pendingPlayers.Find(kSink);
    const uint64_t n = node ? static_cast<uint64_t>(node->player.inbox.count) + node->player.inbox.dropped : 0;
    if (node && dropped) *dropped = node->player.inbox.dropped;
    nlMutexUnlock(&peer.state()->mutex);
    return n;
  };

  const size_t before = nettest::HeapInUse();
  gDebugMode = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(peer.Create("Sink"), kSink);
  const bool all = nettest::Eventually([&] { return taken(nullptr) == kTexts; }, 60000);
  const std::string trace = testing::internal::GetCapturedStdout();
  gDebugMode = 0;
  ASSERT_TRUE(all) << taken(nullptr);
  const size_t after = nettest::HeapInUse();
  EXPECT_LT(after, before + (size_t{2} << 20)) << "grew by " << (after - before) << " bytes";
  uint64_t dropped = 0;
  taken(&dropped);
  EXPECT_EQ(dropped, static_cast<uint64_t>(kTexts - gNetworkLimits.inboxTexts));
  EXPECT_NE(trace.find("NET: inbox of player 102 is full (1024 texts, 10240 bytes): new texts are dropped"),
            std::string::npos) << trace;
  // The first texts are kept, in order.
  for (int i = 0; i < gNetworkLimits.inboxTexts; ++i) ASSERT_EQ(peer.Fetch(kSink), Numbered(i));
  EXPECT_EQ(peer.Fetch(kSink), "");
}

}  // namespace

// Sessions over loopback in one process: hosting, joining, players, queries, texts,
// leaving, and what shutdown tells the host.
#include <gtest/gtest.h>

#include "net/hawknl/nl.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::Eventually;
using nettest::FreePort;
using nettest::Peer;
using nettest::RawPeer;

TEST(SessionTest, PlayersRegisterInOrderAndTalkThroughTheHost) {
  Peer host, a, b;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(a.Join(port));  // registers a's anonymous player: 101
  ASSERT_TRUE(b.Join(port));  // 102

  EXPECT_EQ(host.Create("Hostie"), 103);
  EXPECT_EQ(a.Create("Alice"), 104);
  EXPECT_EQ(b.Create("Bob"), 105);
  EXPECT_EQ(b.Create(""), 106);  // a named player with an empty name

  // The host's own first request registers its anonymous player; anonymous ones are not counted.
  EXPECT_EQ(host.Count(), 4);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a.Name(105), "Bob");
  EXPECT_EQ(a.Name(103), "Hostie");
  {
    // Nameless or unknown: the host does not answer and the wait runs out.
    nettest::ScopedLimits limits;
    gNetworkLimits.waitTickMs = 1;
    EXPECT_EQ(a.Name(106), "NO_DATA");
    EXPECT_EQ(a.Name(999), "NO_DATA");
  }
  EXPECT_EQ(b.IdAt(0), 103);
  EXPECT_EQ(b.IdAt(2), 105);
  EXPECT_EQ(b.IdAt(-4), 103);
  EXPECT_EQ(b.IdAt(4), 0);

  // One addressee; two messages come out oldest first and name their sender.
  ASSERT_TRUE(a.Send(104, 105, "hi bob"));
  ASSERT_TRUE(a.Send(104, 105, "again"));
  EXPECT_EQ(b.FetchWait(105), "hi bob");
  EXPECT_EQ(gLastSenderId, 104);
  EXPECT_EQ(b.FetchWait(105), "again");
  EXPECT_EQ(b.Fetch(105), "");
  EXPECT_EQ(gLastSenderId, 104);  // kept when nothing was fetched

  // Everybody named except the sender; the host's own player too.
  ASSERT_TRUE(b.Send(105, 0, "to all"));
  EXPECT_EQ(a.FetchWait(104), "to all");
  EXPECT_EQ(host.FetchWait(103), "to all");
  EXPECT_EQ(b.FetchWait(106), "to all");
  EXPECT_EQ(b.Fetch(105), "");

  // Only local players can send.
  EXPECT_FALSE(a.Send(105, 104, "not mine"));

  // Leaving: a removes Alice; shutdown of b tells the host to drop b's players.
  a.Remove(104);
  EXPECT_TRUE(Eventually([&] { return host.Count() == 3; }));
  b.Destroy();
  EXPECT_TRUE(Eventually([&] { return host.Count() == 1; }));
  EXPECT_EQ(host.IdAt(0), 103);
}

TEST(SessionTest, AClosedConnectionTakesAllItsPlayers) {
  Peer host;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  ASSERT_EQ(host.Create("Stay"), 101);
  {
    RawPeer raw(port);
    ASSERT_TRUE(raw.connected());
    EXPECT_EQ(raw.Register("One"), 102);
    EXPECT_EQ(raw.Register("Two"), 103);
    EXPECT_TRUE(Eventually([&] { return host.Count() == 3; }));
  }
  EXPECT_TRUE(Eventually([&] { return host.Count() == 1; }));
  nettest::ScopedLimits limits;
  gNetworkLimits.waitTickMs = 1;
  EXPECT_EQ(host.Name(102), "NO_DATA");
  EXPECT_EQ(host.Name(103), "NO_DATA");
}

TEST(SessionTest, LongTextsAndNamesAreCutToTheirFields) {
  Peer host, a;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(a.Join(port));
  const std::string longName(300, 'n');
  const int named = a.Create(longName.c_str());
  EXPECT_EQ(a.Name(named), longName.substr(0, 127));
  const int listener = host.Create("Ear");
  for (size_t size : {1024u, 1025u, 1026u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string text(size, 'x');
    ASSERT_TRUE(a.Send(named, listener, text));
    EXPECT_EQ(host.FetchWait(listener), text.substr(0, 1024));
  }
}

TEST(SessionTest, HostingAgainStartsAFreshSession) {
  Peer host;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  EXPECT_EQ(host.Create("First"), 101);
  EXPECT_EQ(host.Create("Second"), 102);
  ASSERT_TRUE(host.Host(port));
  EXPECT_EQ(host.state()->pendingPlayers.count, 0);
  EXPECT_EQ(host.Create("Again"), 101);
  EXPECT_EQ(host.Count(), 1);
}

TEST(SessionTest, PortTextsPickTheDefaultOrTheLowSixteenBits) {
  const struct {
    const char* text;
    int port;
  } cases[] = {{"", 26000}, {"-3", 26000}, {"0", 26000}, {"abc", 26000}, {"70000", 4464}, {"27000.9", 27000}, {"1e300", 65535}};
  for (const auto& c : cases) EXPECT_EQ(SessionPortFromText(BasicString(c.text)), c.port) << c.text;
}

TEST(SessionTest, TheDefaultPortIsHostedJoinedAndListed) {
  // Another run on this machine may hold the port; then there is nothing to learn here.
  if (!nettest::PortIsFree(26000)) GTEST_SKIP() << "port 26000 is busy";
  Peer host, client;
  host.Use();
  ASSERT_EQ(HostSession(BasicString("")), 1);
  RawPeer raw(26000);
  EXPECT_TRUE(raw.connected());
  client.Use();
  EXPECT_EQ(JoinSession(BasicString(""), BasicString("")), 1);
  client.Destroy();

  // Listing the addresses ends the session; it opens a socket on the default port itself.
  host.Use();
  BasicString list = ListLocalAddresses();
  EXPECT_EQ(host.state()->threadRunning, 0);
  EXPECT_EQ(host.state()->listenSocket, NL_INVALID);
  const std::string text = list.CStr();
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.back(), '|');
}

TEST(SessionTest, WithoutASessionCommandsFailQuietly) {
  nettest::ScopedLimits limits;
  gNetworkLimits.waitTickMs = 1;
  Peer alone;
  alone.Use();
  EXPECT_STREQ(CreatePlayer(BasicString("Nobody")).CStr(), "-1");
  EXPECT_EQ(QueryPlayerCount(), 0);
  EXPECT_STREQ(QueryPlayerId(0).CStr(), "0");
  EXPECT_STREQ(QueryPlayerName(BasicString("101")).CStr(), "NO_DATA");
  EXPECT_EQ(SendTextMessage(BasicString("101"), BasicString("0"), BasicString("x")), 0);
  EXPECT_EQ(RemovePlayer(BasicString("-5")), 1);
  EXPECT_EQ(RemovePlayer(BasicString("101")), 1);
  // Joining nobody fails without leaving a thread behind.
  EXPECT_EQ(JoinSession(BasicString("127.0.0.1"), BasicString(std::to_string(FreePort()).c_str())), 0);
  EXPECT_EQ(alone.state()->threadRunning, 0);
}

TEST(SessionTest, AHostThatNeverAnswersEndsTheJoinAttempt) {
  nettest::ScopedLimits limits;
  gNetworkLimits.waitTickMs = 1;
  // A listener that accepts (through the backlog) and says nothing.
  nettest::LoopbackListener silent;
  Peer client;
  client.Use();
  EXPECT_EQ(JoinSession(BasicString("127.0.0.1"), BasicString(std::to_string(silent.port).c_str())), 0);
  EXPECT_EQ(client.state()->threadRunning, 0);
  EXPECT_EQ(client.state()->clientSocket, NL_INVALID);
}

TEST(SessionTest, ShutdownWithoutASessionSendsNothingAndFreesTheState) {
  Peer idle;
  idle.Destroy();
  EXPECT_EQ(gNetwork, nullptr);
  DestroyNetworkState();  // a second shutdown finds nothing to do
}

}  // namespace

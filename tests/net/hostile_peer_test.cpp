// Hostile peers on raw sockets against a host: each case ends with the host still serving
// its honest client, no honest player removed or impersonated.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

using nettest::Eventually;
using nettest::Peer;
using nettest::RawPeer;
using nettest::Record;
using nettest::Registration;

// A host with its own player (101) and one honest client with Alice (103; its anonymous
// player is 102).
class HostileTest : public testing::Test {
 protected:
  void SetUp() override {
    port_ = host_.HostOnFreePort();
    ASSERT_GT(port_, 0);
    ASSERT_EQ(host_.Create("Hostie"), 101);
    ASSERT_TRUE(client_.Join(port_));
    ASSERT_EQ(client_.Create("Alice"), 103);
  }

  // The honest players still talk both ways and are all there.
  void ExpectHonestServed(int named = 2) {
    ASSERT_TRUE(client_.Send(103, 101, "ping"));
    EXPECT_EQ(host_.FetchWait(101), "ping");
    EXPECT_EQ(gLastSenderId, 103);
    ASSERT_TRUE(host_.Send(101, 103, "pong"));
    EXPECT_EQ(client_.FetchWait(103), "pong");
    EXPECT_EQ(gLastSenderId, 101);
    EXPECT_TRUE(Eventually([&] { return client_.Count() == named; })) << client_.Count();
    EXPECT_EQ(client_.Name(101), "Hostie");
    EXPECT_EQ(client_.Name(103), "Alice");
  }

  // Nothing else waits in the honest inboxes.
  void ExpectNoMoreMessages() {
    EXPECT_EQ(host_.Fetch(101), "");
    EXPECT_EQ(client_.Fetch(103), "");
  }

  // The host's player records, read under the state's lock.
  int HostRecords() {
    nlMutexLock(&host_.state()->mutex);
    const int count = host_.state()->remotePlayers.count;
    nlMutexUnlock(&host_.state()->mutex);
    return count;
  }

  nettest::ScopedLimits limits_;
  int port_ = 0;
  Peer host_;
  Peer client_;
};

TEST_F(HostileTest, MalformedRecordsAreDropped) {
  RawPeer raw(port_);
  const int mallory = raw.Register("Mallory");
  ASSERT_EQ(mallory, 104);
  NetMessage m = Record(MsgText, 101, mallory, "hello");
  std::memcpy(m.bytes, "ZTKX", 4);
  raw.SendRecord(m);  // wrong magic
  m = Record(MsgText, 101, mallory, "hello");
  m.SetLength(2000);
  raw.SendRecord(m, 1044);  // a length past the record
  m.SetLength(0xFFFFFFFFu);
  raw.SendRecord(m, 1044);
  m.SetLength(5);
  raw.SendRecord(m, 1044);  // more bytes than the length says
  raw.SendRecord(m, 19);    // too short for a record
  m = Record(MsgRegister, 0, 0);
  m.SetLength(40);          // a registration without its whole player record
  raw.SendRecord(m);
  m = Record(77, 0, mallory);
  raw.SendRecord(m);        // an unknown type
  // The longest text, with no NUL of its own: the host ends it at its length.
  m = Record(MsgText, 101, mallory, std::string(1024, 'A'));
  raw.SendRecord(m);
  EXPECT_EQ(host_.FetchWait(101), std::string(1024, 'A'));
  ExpectHonestServed(3);
  ExpectNoMoreMessages();
}

TEST_F(HostileTest, ANameWithoutItsEndIsCut) {
  RawPeer raw(port_);
  NetMessage m = Registration("");
  std::memset(m.Payload() + 10, 'N', 130);  // the name runs over its last byte
  ASSERT_TRUE(raw.SendRecord(m));
  ASSERT_EQ(raw.ReadFrame().size(), 20u);
  EXPECT_EQ(client_.Name(104), std::string(127, 'N'));
  ExpectHonestServed(3);
}

TEST_F(HostileTest, NobodySpeaksForAnotherConnectionsPlayers) {
  RawPeer raw(port_);
  const int mallory = raw.Register("Mallory");
  ASSERT_GT(mallory, 0);
  // Texts as Alice or as the host's player, removals of both, a request under Alice's id.
  raw.SendRecord(Record(MsgText, 101, 103, "I am Alice"));
  raw.SendRecord(Record(MsgText, -1, 101, "I am the host"));
  raw.SendRecord(Record(MsgRemovePlayer, 0, 103));
  raw.SendRecord(Record(MsgRemovePlayer, 0, 101));
  raw.SendRecord(Record(MsgPlayerCount, 0, 103));
  // Its own player it may remove.
  raw.SendRecord(Record(MsgRemovePlayer, 0, mallory));
  ExpectHonestServed(2);
  ExpectNoMoreMessages();
  EXPECT_TRUE(raw.ReadFrame(100).empty());  // no answer came to the forged request
}

TEST_F(HostileTest, ForgedAnswersAreNotTaken) {
  RawPeer raw(port_);
  ASSERT_GT(raw.Register("Mallory"), 0);
  // Answers (sender 0) to the host's own requests, and a registration answer, sent
  // by a client: the host takes answers only from its own connection.
  for (int i = 0; i < 20; ++i) {
    NetMessage fake = Record(MsgPlayerCount, 101, 0);
    fake.SetLength(4);
    fake.Set32(kNetMessageHead, 999);
    raw.SendRecord(fake);
    raw.SendRecord(Record(MsgRegisterAnswer, 555, 0));
  }
  EXPECT_EQ(host_.Count(), 3);
  EXPECT_EQ(host_.Create("Second"), 106);  // 105 is the host's anonymous player
  ExpectHonestServed(4);
}

TEST_F(HostileTest, ARegistrationFloodIsCappedPerConnection) {
  gNetworkLimits.maxPlayersPerConnection = 8;
  RawPeer raw(port_);
  for (int i = 0; i < 500; ++i) raw.SendRecord(Registration("Bot"));
  // Each is answered, in order: ids for the first eight, refusals for the rest.
  std::vector<int32_t> ids;
  for (int i = 0; i < 500; ++i) {
    const std::vector<uint8_t> frame = raw.ReadFrame(5000);
    if (frame.size() != 20) break;
    NetMessage m;
    std::memcpy(m.bytes, frame.data(), frame.size());
    if (m.Type() == MsgRegisterAnswer) ids.push_back(m.TargetId());
  }
  ASSERT_EQ(ids.size(), 500u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i < 8 ? 104 + static_cast<int32_t>(i) : kNetRefusedId) << i;
  ExpectHonestServed(2 + 8);
  // Its players go with the connection.
  raw.Close();
  EXPECT_TRUE(Eventually([&] { return client_.Count() == 2; }));
}

TEST_F(HostileTest, APeerThatStopsReadingIsDroppedWithItsPlayers) {
  RawPeer stuck(port_, 4096);
  ASSERT_GT(stuck.Register("Stuck"), 0);
  ASSERT_TRUE(Eventually([&] { return HostRecords() == 4; }));
  // Broadcasts reach the stuck peer too; once nothing more fits, the host drops it.
  const std::string text(1000, 'b');
  for (int sent = 0; sent < 20000 && HostRecords() == 4; ++sent) {
    if (!client_.Send(103, 0, text)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(Eventually([&] { return HostRecords() == 3; }));
  // Reset, so that the kernel frees at once what was queued for it.
  EXPECT_TRUE(stuck.ResetByHost());
  // Everything the host's player received before the marker is the broadcast, whole.
  // The client's own queue to the host may still be full of the broadcast.
  ASSERT_TRUE(Eventually([&] { return client_.Send(103, 101, "marker"); }, 30000));
  for (std::string got = host_.FetchWait(101); got != "marker"; got = host_.FetchWait(101)) ASSERT_EQ(got, text);
  ExpectHonestServed(2);
}

TEST_F(HostileTest, BrokenFramingOrAPeerGoneMidPacketTakesItsPlayers) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool close;
  };
  const Case cases[] = {
      {"gone mid-packet", {'N', 'L', 0, 200, 'Z', 'T'}, true},
      {"length 0xFFFF", {'N', 'L', 0xFF, 0xFF, 'Z', 'T', 'K', 'N'}, false},
      {"no NL", {'Z', 'T', 'K', 'N', 3, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer raw(port_);
    ASSERT_GT(raw.Register("One"), 0);
    ASSERT_GT(raw.Register("Two"), 0);
    ASSERT_TRUE(Eventually([&] { return client_.Count() == 4; }));
    raw.SendBytes(c.bytes.data(), c.bytes.size());
    if (c.close) raw.Close();
    else EXPECT_TRUE(raw.ClosedByHost());
    EXPECT_TRUE(Eventually([&] { return client_.Count() == 2; }));
  }
  ExpectHonestServed(2);
}

TEST_F(HostileTest, IdleConnectionsCannotLockHonestClientsOut) {
  gNetworkLimits.maxConnections = 12;
  gNetworkLimits.idleConnectionMs = 1000;
  std::vector<std::unique_ptr<RawPeer>> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<RawPeer>(port_));
  // A new client gets in while the flood holds every place.
  Peer late;
  ASSERT_TRUE(late.Join(port_));
  const int first = late.Create("Late");
  EXPECT_GT(first, 0);
  EXPECT_EQ(late.Create("Later"), first + 1);
  // The idle ones are closed after a short while.
  for (auto& peer : idle) EXPECT_TRUE(peer->ClosedByHost(5000));
  ExpectHonestServed(4);
}

}  // namespace

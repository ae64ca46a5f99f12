// Answers matched to what was asked: a host that answers after the command gave up, that
// leaves a request unanswered, or that answers a registration with no id.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/net/net_test_support.h"

namespace {

using nettest::Eventually;
using nettest::Peer;
using nettest::ScriptedHost;
using nettest::ScriptedReply;

// Waits of the commands: 500 ms; a late answer comes 200 ms after that.
constexpr int kWaitMs = 500;
constexpr int kLateMs = 700;

class LateAnswerTest : public testing::Test {
 protected:
  void SetUp() override {
    gNetworkLimits.waitChecks = kWaitMs / 10;
    gNetworkLimits.waitTickMs = 10;
  }

  // The types of the records the host received, in order.
  static std::vector<int> Types(ScriptedHost& host) {
    std::vector<int> types;
    for (const NetMessage& m : host.Records()) types.push_back(m.Type());
    return types;
  }

  nettest::ScopedLimits limits_;
};

// The player name a registration carries.
std::string NameOf(const NetMessage& registration) {
  return reinterpret_cast<const char*>(registration.Payload() + 10);
}

NetMessage NameAnswer(const NetMessage& request, const char* name) {
  return nettest::Record(MsgPlayerName, request.SenderId(), 0, name);
}

TEST_F(LateAnswerTest, ARequestsLateAnswerIsNotTakenByTheNext) {
  int counts = 0;
  ScriptedHost host([&](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() == MsgPlayerCount) {
      reply.records[0].Set32(kNetMessageHead, static_cast<uint32_t>(40 + ++counts));
      if (counts == 1) reply.delayMs = kLateMs;
    }
    if (m.Type() == MsgPlayerId) reply.records[0].Set32(kNetMessageHead, 777);
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  EXPECT_EQ(peer.Count(), 0);      // answered (41) only after the wait
  EXPECT_EQ(peer.IdAt(0), 777);    // its answer comes right behind the late one
  EXPECT_EQ(peer.Count(), 42);
}

TEST_F(LateAnswerTest, NameRequestsLeftUnansweredOrAnsweredLateMixNothingUp) {
  // 5 is Bob; 6 is answered too late; 999 is nobody, so the host says nothing.
  ScriptedHost host([](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() != MsgPlayerName) return;
    const int32_t id = static_cast<int32_t>(m.Get32(kNetMessageHead));
    reply.records.clear();
    if (id == 5) reply.records.push_back(NameAnswer(m, "Bob"));
    if (id == 6) {
      reply.records.push_back(NameAnswer(m, "Slow"));
      reply.delayMs = kLateMs;
    }
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  EXPECT_EQ(peer.Name(999), "NO_DATA");
  EXPECT_EQ(peer.Name(5), "Bob");
  EXPECT_EQ(peer.Name(6), "NO_DATA");
  EXPECT_EQ(peer.Name(5), "Bob");
  // After a name request that got no answer, a join request goes before the next name
  // request: its answer tells that nothing more comes for the one given up.
  const std::vector<int> expected = {MsgRegister, MsgJoin, MsgPlayerName, MsgJoin, MsgPlayerName,
                                     MsgPlayerName, MsgJoin, MsgPlayerName};
  EXPECT_EQ(Types(host), expected);
}

TEST_F(LateAnswerTest, ARegistrationAnsweredLateIsRemovedAgain) {
  ScriptedHost host([](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() == MsgRegister && NameOf(m) == "Late") reply.delayMs = kLateMs;
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));  // the anonymous player is 101
  EXPECT_EQ(peer.Create("Late"), -1);   // 102 comes after the wait
  EXPECT_EQ(peer.Create("Next"), 103);
  // Nobody here plays 102: the host is asked to drop it, and it is no local player.
  EXPECT_TRUE(Eventually([&] {
    for (const NetMessage& m : host.Records()) {
      if (m.Type() == MsgRemovePlayer && m.SenderId() == 102) return true;
    }
    return false;
  }));
  EXPECT_FALSE(peer.Send(102, 0, "ghost"));
  EXPECT_TRUE(peer.Send(103, 0, "real"));
}

TEST_F(LateAnswerTest, ARegistrationAnsweredWithoutAnIdGivesUp) {
  gNetworkLimits.waitChecks = 20;
  for (int32_t id : {-2, -1, INT_MIN}) {
    SCOPED_TRACE(id);
    ScriptedHost host([id](const NetMessage& m, ScriptedReply& reply) {
      if (m.Type() == MsgRegister && NameOf(m) == "Bad") reply.records[0].SetTargetId(id);
    });
    Peer peer;
    ASSERT_TRUE(peer.Join(host.port()));
    EXPECT_EQ(peer.Create("Bad"), -1);
    // The answer without an id was its registration's; the next one gets its own.
    EXPECT_EQ(peer.Create("Next"), 103);
    for (const NetMessage& m : host.Records()) EXPECT_NE(m.Type(), MsgRemovePlayer);
  }
}

}  // namespace

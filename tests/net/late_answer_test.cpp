// Answers matched to what was asked: a host that answers after the command gave up, that
// leaves a request or a registration unanswered, that answers a registration with no id,
// or that a request could not reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

using nettest::Eventually;
using nettest::Peer;
using nettest::ScriptedHost;
using nettest::ScriptedReply;

// Waits of the commands: 3 s. A late answer comes when the client asks its next question,
// after it gave up on the one answered.
constexpr int kWaitMs = 3000;
// Checks of 10 ms for tests in which every wait ends with an answer: 10 s.
constexpr int kGenerousChecks = 1000;
// Checks of 10 ms for commands that are meant to give up: 50 ms.
constexpr int kShortChecks = 5;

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

// The id the scripted host gave the registration of `name`; -1 when none came.
int HostIdOf(ScriptedHost& host, const std::string& name) {
  int id = 101;
  for (const NetMessage& m : host.Records()) {
    if (m.Type() != MsgRegister) continue;
    if (NameOf(m) == name) return id;
    ++id;
  }
  return -1;
}

// The players the scripted host keeps: every one registered and not removed again.
std::set<int> KeptBy(ScriptedHost& host) {
  std::set<int> kept;
  int id = 101;
  for (const NetMessage& m : host.Records()) {
    if (m.Type() == MsgRegister) kept.insert(id++);
    if (m.Type() == MsgRemovePlayer) kept.erase(m.SenderId());
  }
  return kept;
}

int RecordsOfType(ScriptedHost& host, int type) {
  const std::vector<NetMessage> records = host.Records();
  return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const NetMessage& m) { return m.Type() == type; }));
}

TEST_F(LateAnswerTest, ARequestsLateAnswerIsNotTakenByTheNext) {
  int counts = 0;
  ScriptedHost host([&](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() == MsgPlayerCount) {
      reply.records[0].Set32(kNetMessageHead, static_cast<uint32_t>(40 + ++counts));
      if (counts == 1) reply.late = true;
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
      reply.late = true;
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
    if (m.Type() == MsgRegister && NameOf(m) == "Late") reply.late = true;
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
  gNetworkLimits.waitChecks = kGenerousChecks;  // a refusal ends the wait; nothing waits it out
  for (int32_t id : {kNetRefusedId, -2, -1, INT_MIN}) {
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
    // The refusal ended the wait: none ran out.
    ASSERT_EQ(peer.state()->waitsRunOut, 0u);
  }
}

// The host holds every answer while the client gives up on command after command, and
// sends them all, in order, once it receives the registration of "Last".
TEST_F(LateAnswerTest, AnswersHeldPastManyGivenUpCommandsAreEachTakenByTheirOwn) {
  struct Row {
    int creates;
    int counts;
  };
  for (const Row row : {Row{64, 0}, Row{65, 0}, Row{70, 0}, Row{33, 33}}) {
    SCOPED_TRACE(std::to_string(row.creates) + " creates, " + std::to_string(row.counts) + " counts given up");
    gNetworkLimits.waitChecks = kGenerousChecks;
    int counts = 0;
    ScriptedHost host([&counts](const NetMessage& m, ScriptedReply& reply) {
      if (m.Type() == MsgRegister) reply.release = NameOf(m) == "Last";
      if (m.Type() == MsgPlayerCount) reply.records[0].Set32(kNetMessageHead, static_cast<uint32_t>(++counts));
      if (m.Type() == MsgPlayerName) {
        reply.records = {NameAnswer(m, ("N" + std::to_string(static_cast<int32_t>(m.Get32(kNetMessageHead)))).c_str())};
      }
    });
    Peer peer;
    ASSERT_TRUE(peer.Join(host.port()));
    std::set<int> believed = {101};  // the anonymous player
    host.SetHolding(true);
    gNetworkLimits.waitChecks = kShortChecks;
    for (int i = 0; i < std::max(row.creates, row.counts); ++i) {
      if (i < row.creates) {
        EXPECT_EQ(peer.Create(("G" + std::to_string(i)).c_str()), -1);
      }
      if (i < row.counts) {
        EXPECT_EQ(peer.Count(), 0);
      }
    }
    gNetworkLimits.waitChecks = kGenerousChecks;
    const uint64_t runOut = peer.state()->waitsRunOut;
    EXPECT_GE(runOut, static_cast<uint64_t>(row.creates + row.counts));
    const int last = peer.Create("Last");
    EXPECT_GE(last, 0);
    EXPECT_EQ(last, HostIdOf(host, "Last"));
    believed.insert(last);
    for (int round = 0; round < 2; ++round) {
      const std::string name = "After" + std::to_string(round);
      const int id = peer.Create(name.c_str());
      EXPECT_GE(id, 0);
      EXPECT_EQ(id, HostIdOf(host, name));
      believed.insert(id);
      const int count = peer.Count();  // the host answers with the number of counts asked
      EXPECT_EQ(count, RecordsOfType(host, MsgPlayerCount));
      EXPECT_EQ(peer.Name(500 + round), "N" + std::to_string(500 + round));
    }
    EXPECT_EQ(peer.state()->waitsRunOut, runOut);
    // Each answer to a create given up made the client remove that player again.
    EXPECT_TRUE(Eventually([&] { return KeptBy(host) == believed; }));
  }
}

// The work of matching answers, in entries of the client's sent lists looked at, and what
// is still out; read under the client's lock.
struct ListWork {
  uint64_t visited;
  size_t out;
};
ListWork WorkOf(Peer& peer) {
  NetworkState* state = peer.state();
  nlMutexLock(&state->mutex);
  const ListWork work{state->sentEntriesVisited, state->sentRequests.size() + state->sentRegistrations.size()};
  nlMutexUnlock(&state->mutex);
  return work;
}

// Commands that give up in 5 ms; the thread looks for registrations to send every 1 ms.
void QuickGivingUp() {
  gNetworkLimits.waitChecks = 5;
  gNetworkLimits.waitTickMs = 1;
  gNetworkLimits.threadWaitMs = 1;
}

// Against a host fallen silent, requests or creates are given up; then the host sends an
// answer of a type nobody asked for, and a registration answer that no record waits for
// (the client's removal of that player shows that it has read both). The answer is
// dropped without a look at what is still out.
TEST_F(LateAnswerTest, AnAnswerNobodyAskedForIsDroppedWithoutAWalkOfWhatIsOut) {
  constexpr int kGivenUp = 100;
  for (const bool creates : {false, true}) {
    SCOPED_TRACE(creates ? "creates given up" : "counts given up");
    nettest::ScopedLimits rowLimits;
    std::atomic<bool> silent{false};
    ScriptedHost host([&silent](const NetMessage& m, ScriptedReply& reply) {
      if (!silent) return;
      reply.records.clear();
      if (m.Type() != MsgText) return;
      NetMessage unasked = nettest::Record(MsgPlayerId, m.SenderId(), 0);
      unasked.SetLength(4);
      reply.records = {unasked, nettest::Record(MsgRegisterAnswer, 999, 0)};
    });
    Peer peer;
    ASSERT_TRUE(peer.Join(host.port()));  // the anonymous player is 101
    silent = true;
    QuickGivingUp();
    for (int i = 0; i < kGivenUp; ++i) {
      if (creates) EXPECT_EQ(peer.Create(("G" + std::to_string(i)).c_str()), -1);
      else EXPECT_EQ(peer.Count(), 0);
    }
    const ListWork before = WorkOf(peer);
    ASSERT_TRUE(peer.Send(101, 0, "poke"));
    ASSERT_TRUE(Eventually([&] {
      for (const NetMessage& m : host.Records()) {
        if (m.Type() == MsgRemovePlayer && m.SenderId() == 999) return true;
      }
      return false;
    }));
    // The registration answer looks at the oldest registration out, if any; the other
    // answer at nothing.
    EXPECT_LE(WorkOf(peer).visited - before.visited, 1u) << before.out << " entries out";
  }
}

// Creates given up, then a count. A silent host answers no registration and none of the
// join requests sent ahead of them, so the count's answer passes every join request and
// forgets every registration given up before the last; a holding host answers everything
// at last, in order. Either way each entry still out is
// looked at about once, and no create looks at those given up before it.
TEST_F(LateAnswerTest, AnswersAfterManyGivenUpCreatesLookAtEachEntryOnce) {
  struct Row {
    int givenUp;
    bool held;
  };
  for (const Row row : {Row{100, false}, Row{200, false}, Row{200, true}}) {
    SCOPED_TRACE(std::to_string(row.givenUp) + (row.held ? " creates held" : " creates unanswered"));
    nettest::ScopedLimits rowLimits;
    std::atomic<bool> silent{false};
    ScriptedHost host([&silent](const NetMessage& m, ScriptedReply& reply) {
      if (m.Type() == MsgPlayerCount) {
        reply.records[0].Set32(kNetMessageHead, 7);
        reply.release = true;
      } else if (silent) {
        reply.records.clear();
      }
    });
    Peer peer;
    ASSERT_TRUE(peer.Join(host.port()));
    if (row.held) host.SetHolding(true);
    else silent = true;
    QuickGivingUp();
    const ListWork start = WorkOf(peer);
    for (int i = 0; i < row.givenUp; ++i) EXPECT_EQ(peer.Create(("G" + std::to_string(i)).c_str()), -1);
    const ListWork before = WorkOf(peer);
    // A look at the newest registration as each gives up, one more when the join request
    // ahead of it could not be written.
    EXPECT_LE(before.visited - start.visited, 2u * static_cast<unsigned>(row.givenUp));
    gNetworkLimits = rowLimits.saved;
    gNetworkLimits.waitChecks = kGenerousChecks;
    EXPECT_EQ(peer.Count(), 7);
    const ListWork after = WorkOf(peer);
    EXPECT_LE(after.visited - before.visited, 2 * before.out + 2) << before.out << " entries out";
    // Left over is at most the registration written after the last join request.
    EXPECT_LE(after.out, row.held ? 0u : 1u);
  }
}

TEST_F(LateAnswerTest, ARegistrationNeverAnsweredSpoilsNoLaterOne) {
  ScriptedHost host([](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() == MsgRegister && NameOf(m) == "Lost") reply.records.clear();
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));  // the anonymous player is 101
  EXPECT_EQ(peer.Create("Lost"), -1);   // 102, never sent
  EXPECT_EQ(peer.Create("Next"), 103);
  EXPECT_EQ(peer.Create("Third"), 104);
  // A join request went out ahead of the next registration: its answer told that nothing
  // comes for the lost one any more.
  const std::vector<int> expected = {MsgRegister, MsgJoin, MsgRegister, MsgJoin, MsgRegister, MsgRegister};
  EXPECT_EQ(Types(host), expected);
  EXPECT_TRUE(peer.Send(103, 104, "real"));
  EXPECT_TRUE(peer.Send(104, 103, "real"));
}

TEST_F(LateAnswerTest, AProjectHostRefusesAPlayerPastItsBoundAndTheNextGetTheirOwnAnswers) {
  gNetworkLimits.waitChecks = kGenerousChecks;
  Peer host;
  const int port = host.HostOnFreePort();
  ASSERT_GT(port, 0);
  Peer peer;
  ASSERT_TRUE(peer.Join(port));  // the anonymous player is 101
  for (int i = 1; i < gNetworkLimits.maxPlayersPerConnection; ++i) {
    ASSERT_EQ(peer.Create(("P" + std::to_string(i)).c_str()), 101 + i);
  }
  EXPECT_EQ(peer.Create("Over"), -1);  // refused, so it takes no id
  peer.Remove(102);
  // The place freed goes to the first of the next three; the host refuses the others.
  const int freed = 102 + gNetworkLimits.maxPlayersPerConnection - 1;
  EXPECT_EQ(peer.Create("A"), freed);
  EXPECT_EQ(peer.Create("B"), -1);
  EXPECT_EQ(peer.Create("C"), -1);
  EXPECT_EQ(peer.state()->waitsRunOut, 0u);  // every refusal ended its wait
  EXPECT_EQ(peer.Count(), gNetworkLimits.maxPlayersPerConnection - 1);
  ASSERT_TRUE(peer.Send(freed, 103, "kept"));
  EXPECT_EQ(peer.FetchWait(103), "kept");
  EXPECT_EQ(gLastSenderId, freed);
}

TEST_F(LateAnswerTest, ARequestThatCouldNotGoOutWaitsForNoAnswer) {
  gNetworkLimits.waitChecks = kGenerousChecks;
  int counts = 0;
  ScriptedHost host([&](const NetMessage& m, ScriptedReply& reply) {
    if (m.Type() == MsgPlayerCount) reply.records[0].Set32(kNetMessageHead, static_cast<uint32_t>(40 + ++counts));
  });
  Peer peer;
  ASSERT_TRUE(peer.Join(host.port()));
  EXPECT_EQ(peer.Count(), 41);
  // The host stops reading; texts fill the client's queue to it, long ones first, then
  // empty ones (24 bytes framed; a count request takes 28), until none has been taken for
  // a while: the kernel's buffers are full too, so nothing moves on any more.
  host.SetReading(false);
  const std::string text(1000, 't');
  int texts = 0;
  while (texts < 100000 && peer.Send(101, 0, text)) ++texts;
  ASSERT_LT(texts, 100000);
  auto taken = std::chrono::steady_clock::now();
  for (int tries = 0; tries < 100000 && std::chrono::steady_clock::now() - taken < std::chrono::milliseconds(500); ++tries) {
    if (peer.Send(101, 0, "")) {
      ++texts;
      taken = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(peer.Count(), 0);  // not sent, so not waited for
  host.SetReading(true);
  const size_t received = 3 + static_cast<size_t>(texts);  // registration, join, count, texts
  ASSERT_TRUE(Eventually([&] { return host.Count() >= received; }, 30000)) << host.Count() << " of " << received;
  // The next answer is the next request's, not one the request left unsent waits for.
  EXPECT_EQ(peer.Count(), 42);
  EXPECT_EQ(host.Count(), received + 1);
}

}  // namespace

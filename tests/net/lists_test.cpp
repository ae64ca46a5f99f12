// Message queues, inboxes and player lists: order, bounds, links, unlinking at every
// position, clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/network_state.h"
#include "tests/net/net_test_support.h"

namespace {

// Zeroes the whole record before setting the sender, so messages built here differ only in their
// sender id.
NetMessage MessageFrom(int32_t sender) {
  NetMessage message;
  std::memset(message.bytes, 0, sizeof message.bytes);
  message.SetSenderId(sender);
  return message;
}

// hostFlag is set to 1 so the push test can show that the copy in the list comes back with 0.
void FillPlayer(PlayerInfo& info, int32_t id) {
  info.socket = 7;
  info.id = id;
  info.anonymous = 1;
  info.hostFlag = 1;
  std::strcpy(info.name, "P");
}

// Returns the node the list made, so tests can unlink it directly or compare it with what Find
// gives.
PendingPlayer* PushPlayer(PlayerList& list, int32_t id) {
  PlayerInfo info{};
  FillPlayer(info, id);
  return list.Push(info);
}

void PushText(Inbox& inbox, int32_t sender, const std::string& text) {
  // The length is passed explicitly, so texts with NUL bytes inside keep every byte.
  inbox.Push(sender, text.data(), static_cast<uint32_t>(text.size()));
}

// Pops every text as "sender:text".
std::vector<std::string> PopAll(Inbox& inbox) {
  std::vector<std::string> texts;
  // Pop returns false once the inbox is empty, which ends the loop. The callback checks that each
  // text has a terminating NUL right after its length.
  while (inbox.Pop([&](int32_t sender, const char* text, uint32_t length) {
    EXPECT_EQ(text[length], 0);
    texts.push_back(std::to_string(sender) + ":" + std::string(text, length));
  })) {
  }
  return texts;
}

// The ids front to back, checking every back link and the tail on the way.
std::vector<int32_t> Ids(const PlayerList& list) {
  std::vector<int32_t> ids;
  const PendingPlayer* previous = nullptr;
  // Walks from head and checks that each node's back link points at the node visited before it.
  for (const PendingPlayer* node = list.head; node; node = node->next) {
    EXPECT_EQ(node->previous, previous);
    ids.push_back(node->player.id);
    previous = node;
  }
  EXPECT_EQ(list.tail, previous);
  EXPECT_EQ(list.count, static_cast<int32_t>(ids.size()));
  return ids;
}

TEST(MessageQueueTest, PopsInPushOrderAndEmptiesCleanly) {
  MessageQueue queue;
  // Presetting the sender to 99 shows that a failed Pop on an empty queue leaves the output
  // untouched.
  NetMessage out = MessageFrom(99);
  EXPECT_FALSE(queue.Pop(&out));
  EXPECT_EQ(out.SenderId(), 99);

  for (int32_t sender : {1, 2, 3}) queue.Push(MessageFrom(sender));
  EXPECT_EQ(queue.count, 3);
  EXPECT_EQ(queue.head->previous, nullptr);
  EXPECT_EQ(queue.tail->next, nullptr);
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.SenderId(), 1);
  EXPECT_EQ(queue.head->previous, nullptr);
  // A null output still pops, so message 2 is discarded here and 3 comes next.
  ASSERT_TRUE(queue.Pop(nullptr));
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.SenderId(), 3);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  EXPECT_EQ(queue.count, 0);

  // A queue emptied by popping takes new messages as a fresh one.
  queue.Push(MessageFrom(4));
  // One push into the emptied queue makes a single node that is both head and tail.
  EXPECT_EQ(queue.head, queue.tail);
  queue.Push(MessageFrom(5));
  queue.Clear();
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  EXPECT_EQ(queue.count, 0);
}

TEST(InboxTest, KeepsTextsInOrderUpToItsBoundsAndCountsTheRest) {
  // The cases below overwrite gNetworkLimits; this restores the earlier bounds when the test ends.
  nettest::ScopedLimits limits;
  struct Case {
    const char* name;
    int texts;
    int bytes;
    std::vector<std::string> offered;
    std::vector<std::string> kept;
  };
  // Byte bound case: "abc" and "def" reach exactly 6 and are kept, while "g" would make 7 and is
  // dropped. In the last case, "abcde" is 5 bytes, over 4 on its own, so only sender 2's "ab"
  // stays.
  const Case cases[] = {
      {"within both bounds", 3, 100, {"a", "", "ccc"}, {"1:a", "2:", "3:ccc"}},
      {"the text bound", 2, 100, {"a", "b", "c", "d"}, {"1:a", "2:b"}},
      {"the byte bound, exactly reached", 9, 6, {"abc", "def", "g"}, {"1:abc", "2:def"}},
      {"a text past the byte bound alone", 9, 4, {"abcde", "ab"}, {"2:ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gNetworkLimits.inboxTexts = c.texts;
    gNetworkLimits.inboxBytes = c.bytes;
    Inbox inbox;
    for (size_t i = 0; i < c.offered.size(); ++i) PushText(inbox, static_cast<int32_t>(i + 1), c.offered[i]);
    // Every text not kept is counted, e.g. the text bound offers 4 and keeps 2, so 2 are dropped.
    EXPECT_EQ(inbox.dropped, c.offered.size() - c.kept.size());
    EXPECT_EQ(PopAll(inbox), c.kept);
    EXPECT_EQ(inbox.count, 0);
    EXPECT_EQ(inbox.bytes, 0u);
    // Emptied, it takes texts again.
    PushText(inbox, 9, "z");
    // Once the inbox has been emptied, a new text is taken without the dropping flag set.
    EXPECT_FALSE(inbox.dropping);
    EXPECT_EQ(PopAll(inbox), std::vector<std::string>{"9:z"});
  }
  // Texts keep their bytes, NULs within them too, and Clear frees what is left.
  Inbox inbox;
  // The length must be given: a bare "a\0b" literal would end at the NUL and keep only "a".
  PushText(inbox, 4, std::string("a\0b", 3));
  ASSERT_TRUE(inbox.Pop([](int32_t, const char* text, uint32_t length) { EXPECT_EQ(std::string(text, length), std::string("a\0b", 3)); }));
  PushText(inbox, 5, "left");
  inbox.Clear();
  EXPECT_EQ(inbox.head, nullptr);
  EXPECT_EQ(inbox.tail, nullptr);
}

TEST(PlayerListTest, PushCopiesTheRecordWithAnEmptyInbox) {
  PlayerList list;
  PlayerInfo info{};
  FillPlayer(info, 5);
  PushText(info.inbox, 1, "x");
  const PendingPlayer* node = list.Push(info);
  EXPECT_EQ(node->player.socket, 7);
  EXPECT_EQ(node->player.id, 5);
  EXPECT_EQ(node->player.anonymous, 1);
  // Push does not keep the hostFlag of 1 set by FillPlayer.
  EXPECT_EQ(node->player.hostFlag, 0);
  EXPECT_STREQ(node->player.name, "P");
  // The copy starts with an empty inbox, even though the source record's inbox holds "x".
  EXPECT_EQ(node->player.inbox.head, nullptr);
  EXPECT_EQ(node->player.inbox.count, 0);
  list.Clear();
}

TEST(PlayerListTest, UnlinksAtEveryPositionAndFreesTheInbox) {
  struct Case {
    const char* name;
    int removed;  // position of the node unlinked among ids 1 to 4
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {"head", 0, {2, 3, 4}},
      {"middle", 2, {1, 2, 4}},
      {"tail", 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerList list;
    std::vector<PendingPlayer*> nodes;
    // Ids 1 to 4 mean the node at position p has id p + 1, which is what Find is asked for below.
    for (int32_t id = 1; id <= 4; ++id) nodes.push_back(PushPlayer(list, id));
    // Texts waiting for the player go with it (the sanitizer build catches a leak).
    PushText(nodes[c.removed]->player.inbox, 8, "eight");
    PushText(nodes[c.removed]->player.inbox, 9, "nine");
    list.Unlink(nodes[c.removed]);
    EXPECT_EQ(Ids(list), c.left);
    // E.g. the middle case removes position 2, so id 3 must no longer be found.
    EXPECT_EQ(list.Find(c.removed + 1), nullptr);
    list.Clear();
  }

  // The only node: head and tail both go.
  PlayerList single;
  // Unlinks the list's only node, which is head and tail at once.
  single.Unlink(PushPlayer(single, 1));
  EXPECT_EQ(Ids(single), std::vector<int32_t>{});
  EXPECT_EQ(single.head, nullptr);
}

TEST(PlayerListTest, FindGivesTheFirstMatchAndClearFreesAll) {
  PlayerList list;
  PushPlayer(list, 3);
  // Two nodes share id 4; Find must give the one pushed first.
  PendingPlayer* first = PushPlayer(list, 4);
  PushPlayer(list, 4);
  EXPECT_EQ(list.Find(4), first);
  EXPECT_EQ(list.Find(9), nullptr);

  // Gives every node a waiting text, so Clear has to free the inboxes as well as the nodes.
  for (PendingPlayer* node = list.head; node; node = node->next) PushText(node->player.inbox, 1, "one");
  list.Clear();
  EXPECT_EQ(Ids(list), std::vector<int32_t>{});
  EXPECT_EQ(list.head, nullptr);
  // A cleared list takes pushes again as a fresh one.
  PushPlayer(list, 6);
  EXPECT_EQ(Ids(list), std::vector<int32_t>{6});
  list.Clear();
}


// The count of each type among the sent requests must match the list through every change:
// an answer is matched on it alone, so one counted too many would pass the whole list.
TEST(SentRequestListTest, CountsEachTypeThroughEveryChange) {
  using List = NetworkState::SentRequestList;
  using State = NetworkState::RequestState;
  List list;
  // Recounts each type by scanning the list and compares the result with the count Outstanding
  // keeps.
  const auto expectCounts = [&list](const char* after) {
    SCOPED_TRACE(after);
    for (int type : {101, 102, 103, 104, 150}) {
      uint32_t held = 0;
      for (size_t i = 0; i < list.size(); ++i) held += list[i].type == type;
      EXPECT_EQ(list.Outstanding(static_cast<uint8_t>(type)), held) << type;
    }
  };
  for (uint8_t type : {MsgPlayerCount, MsgJoin, MsgPlayerCount, MsgPlayerName, MsgJoin, MsgPlayerId, MsgPlayerName}) {
    list.push_back({type, State::kAbandoned, 0});
  }
  expectCounts("pushes");
  // Leaves Count, Name, Join, Id, Name.
  list.Erase(1, 3);  // a join request and a count
  expectCounts("a range erased");
  // The end index is exclusive, so this removes only the last entry and leaves Count, Name, Join,
  // Id.
  list.Erase(list.size() - 1, list.size());
  expectCounts("the newest erased");
  // Taking the front leaves Name, Join, Id.
  EXPECT_EQ(list.PopFront().type, MsgPlayerCount);
  expectCounts("the oldest taken");
  // A change of state alone must leave every type count as it was.
  list.SetState(0, State::kWaiting);
  EXPECT_EQ(list[0].state, State::kWaiting);
  expectCounts("a state changed");
  list.clear();
  EXPECT_TRUE(list.empty());
  expectCounts("cleared");
  // After the clear, the new entry must be the only one counted for its type.
  list.push_back({MsgJoin, State::kMarker, 5});
  expectCounts("a push after the clear");
}

}  // namespace

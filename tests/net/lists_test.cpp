// Message queues and player lists: order, links, unlinking at every position, clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/network_state.h"

namespace {

NetMessage MessageFrom(int32_t sender) {
  NetMessage message;
  std::memset(message.bytes, 0, sizeof message.bytes);
  message.SetSenderId(sender);
  return message;
}

PlayerInfo PlayerWithId(int32_t id) {
  PlayerInfo info{};
  info.socket = 7;
  info.id = id;
  info.anonymous = 1;
  info.hostFlag = 1;
  std::strcpy(info.name, "P");
  return info;
}

// The ids front to back, checking every back link and the tail on the way.
std::vector<int32_t> Ids(const PlayerList& list) {
  std::vector<int32_t> ids;
  const PendingPlayer* previous = nullptr;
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
  ASSERT_TRUE(queue.Pop(nullptr));
  ASSERT_TRUE(queue.Pop(&out));
  EXPECT_EQ(out.SenderId(), 3);
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  EXPECT_EQ(queue.count, 0);

  // A queue emptied by popping takes new messages as a fresh one.
  queue.Push(MessageFrom(4));
  EXPECT_EQ(queue.head, queue.tail);
  queue.Push(MessageFrom(5));
  queue.Clear();
  EXPECT_EQ(queue.head, nullptr);
  EXPECT_EQ(queue.tail, nullptr);
  EXPECT_EQ(queue.count, 0);
}

TEST(PlayerListTest, PushCopiesTheRecordWithAnEmptyInbox) {
  PlayerList list;
  PlayerInfo info = PlayerWithId(5);
  info.inbox.Push(MessageFrom(1));
  const PendingPlayer* node = list.Push(info);
  EXPECT_EQ(node->player.socket, 7);
  EXPECT_EQ(node->player.id, 5);
  EXPECT_EQ(node->player.anonymous, 1);
  EXPECT_EQ(node->player.hostFlag, 0);
  EXPECT_STREQ(node->player.name, "P");
  EXPECT_EQ(node->player.inbox.head, nullptr);
  EXPECT_EQ(node->player.inbox.count, 0);
  info.inbox.Clear();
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
    for (int32_t id = 1; id <= 4; ++id) nodes.push_back(list.Push(PlayerWithId(id)));
    // Messages waiting for the player go with it (the sanitizer build catches a leak).
    nodes[c.removed]->player.inbox.Push(MessageFrom(8));
    nodes[c.removed]->player.inbox.Push(MessageFrom(9));
    list.Unlink(nodes[c.removed]);
    EXPECT_EQ(Ids(list), c.left);
    EXPECT_EQ(list.Find(c.removed + 1), nullptr);
    list.Clear();
  }

  // The only node: head and tail both go.
  PlayerList single;
  single.Unlink(single.Push(PlayerWithId(1)));
  EXPECT_EQ(Ids(single), std::vector<int32_t>{});
  EXPECT_EQ(single.head, nullptr);
}

TEST(PlayerListTest, FindGivesTheFirstMatchAndClearFreesAll) {
  PlayerList list;
  list.Push(PlayerWithId(3));
  PendingPlayer* first = list.Push(PlayerWithId(4));
  list.Push(PlayerWithId(4));
  EXPECT_EQ(list.Find(4), first);
  EXPECT_EQ(list.Find(9), nullptr);

  for (PendingPlayer* node = list.head; node; node = node->next) node->player.inbox.Push(MessageFrom(1));
  list.Clear();
  EXPECT_EQ(Ids(list), std::vector<int32_t>{});
  EXPECT_EQ(list.head, nullptr);
  list.Push(PlayerWithId(6));
  EXPECT_EQ(Ids(list), std::vector<int32_t>{6});
  list.Clear();
}

}  // namespace

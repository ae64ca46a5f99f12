// Tests of the node pool, the closed-set hash table with its iterator, and the fixed deque.
#include "pathfind/node_containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The node is value-initialised first, so every field other than x and y starts at zero or null,
// including the bucket link that the hash table tests read.
Node MakeNode(int32_t x, int32_t y) {
  Node n{};
  n.x = x;
  n.y = y;
  return n;
}

// Front-to-back contents of a deque of node pointers, as their x values.
std::vector<int> Contents(const FixedDeque<Node*>& d) {
  std::vector<int> out;
  // At takes a position counted from the front, not a slot index, so a deque whose head has
  // wrapped still reads out in order.
  for (uint32_t i = 0; i < d.Size(); ++i) out.push_back(d.At(i)->x);
  return out;
}

TEST(NodeFactory, HandsOutInOrderAndRunsDry) {
  NodeFactory pool;
  // A pool that has never allocated hands out nothing rather than failing.
  EXPECT_EQ(pool.Take(), nullptr);  // nothing allocated yet
  EXPECT_FALSE(pool.Allocate(0));
  EXPECT_FALSE(pool.Allocate(-5));
  ASSERT_TRUE(pool.Allocate(3));
  Node* a = pool.Take();
  Node* b = pool.Take();
  Node* c = pool.Take();
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a != b && b != c && a != c);
  EXPECT_EQ(pool.Take(), nullptr);
  EXPECT_EQ(pool.Used(), 3);

  // Three nodes are taken, then five given back; Used stops at 0 instead of going negative.
  for (int i = 0; i < 5; ++i) pool.GiveBack();  // more than taken: stops at 0
  EXPECT_EQ(pool.Used(), 0);
  // Handing back only lowers the count, so later takes return the same nodes again, first to last.
  EXPECT_EQ(pool.Take(), a);
  EXPECT_EQ(pool.Take(), b);

  // Sizes of zero or below are refused before anything is released, so the three nodes and the
  // count of two in use stay as they were.
  EXPECT_FALSE(pool.Allocate(0));  // a refused size keeps the old nodes
  EXPECT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.Used(), 2);
  // A successful Allocate starts the count over at zero and limits Take to the new size, even when
  // the block already held is larger.
  ASSERT_TRUE(pool.Allocate(1));
  EXPECT_EQ(pool.Used(), 0);
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_NE(pool.Take(), nullptr);
  EXPECT_EQ(pool.Take(), nullptr);  // the block of three is kept, but only one is handed out
}

TEST(NodeHashTable, InitRoundsBitsAndBucketsTileTheGrid) {
  struct Case {
    int32_t bits;
    uint32_t buckets;
  };
  // The bits are rounded down to an even number and clamped to 0..24; the bucket count is two to
  // that power. For example, 7 becomes 6 and gives 64 buckets, 30 becomes 24, and -3 or 1 become 0
  // and give one bucket.
  const Case cases[] = {{0, 1}, {1, 1}, {7, 64}, {8, 256}, {24, 1u << 24}, {30, 1u << 24}, {-3, 1}};
  for (const Case& c : cases) {
    NodeHashTable t;
    t.Init(c.bits);
    EXPECT_EQ(t.BucketCount(), c.buckets) << "bits " << c.bits;
    EXPECT_EQ(t.CountNodes(), 0);
  }

  NodeHashTable t;
  t.Init(8);
  // At 8 bits, each axis gives its low 4 bits: (x & 15) | (y & 15) << 4. Here 3 + 5 * 16 = 83, and
  // (19, 21) masks to the same cell, so the buckets repeat every 16 cells.
  EXPECT_EQ(t.BucketOf(3, 5), 83u);
  EXPECT_EQ(t.BucketOf(19, 21), 83u);
  EXPECT_EQ(t.BucketOf(15, 15), 255u);
  EXPECT_EQ(t.BucketOf(16, 16), 0u);
  t.Init(0);
  // Zero bits put every cell in the single bucket 0.
  EXPECT_EQ(t.BucketOf(12345, 678), 0u);
}

TEST(NodeHashTable, InsertRefusesNullAndDuplicates) {
  NodeHashTable t;
  t.Init(8);
  Node a = MakeNode(3, 5), b = MakeNode(19, 21);
  EXPECT_FALSE(t.Insert(nullptr));
  EXPECT_TRUE(t.Insert(&a));
  EXPECT_TRUE(t.Insert(&b));
  EXPECT_FALSE(t.Insert(&a));  // already in its chain, which stays b -> a
  EXPECT_EQ(t.CountNodes(), 2);
  // Each insert goes at the head of its chain, so b, inserted last, is found before a.
  EXPECT_EQ(t.BucketHead(83), &b);
  EXPECT_EQ(b.nextInBucket, &a);
  EXPECT_EQ(a.nextInBucket, nullptr);
}

TEST(NodeHashTable, ClearGivesNodesBackToThePool) {
  NodeFactory pool;
  ASSERT_TRUE(pool.Allocate(4));
  NodeHashTable t;
  t.Init(4);
  std::vector<Node*> taken;
  for (int i = 0; i < 4; ++i) {
    Node* n = pool.Take();
    n->x = i;
    n->y = i * 2;
    taken.push_back(n);
    ASSERT_TRUE(t.Insert(n));
  }
  // Clear hands every node in the table back to the pool, leaving both counts at zero.
  t.Clear(pool);
  EXPECT_EQ(pool.Used(), 0);
  EXPECT_EQ(t.CountNodes(), 0);
  // The pool then hands out the same nodes in the same order they were first taken.
  for (Node* n : taken) EXPECT_EQ(pool.Take(), n);  // same nodes, same order

  t.Insert(taken[0]);
  // ClearBuckets only empties the table; the pool still counts all four nodes as in use.
  t.ClearBuckets();
  EXPECT_EQ(t.CountNodes(), 0);
  EXPECT_EQ(pool.Used(), 4);
}

TEST(NodeHashTable, CopiesShareChains) {
  NodeHashTable t;
  t.Init(2);
  Node a = MakeNode(1, 0), b = MakeNode(0, 1);
  t.Insert(&a);
  // The copy gets its own bucket array holding the same node pointers. Later inserts into t do not
  // show in the copy: (1, 0) goes to bucket 1 and (0, 1) to bucket 2.
  NodeHashTable copy(t);
  EXPECT_EQ(copy.Bits(), 2);
  EXPECT_EQ(copy.BucketHead(t.BucketOf(1, 0)), &a);
  t.Insert(&b);  // new head in t only
  EXPECT_EQ(copy.CountNodes(), 1);

  NodeHashTable assigned;
  assigned = t;
  const NodeHashTable& same = assigned;
  assigned = same;  // self-assignment keeps the table
  EXPECT_EQ(assigned.CountNodes(), 2);

  // A table that was never initialised accepts an insert into bucket 0, as if it had zero bits.
  NodeHashTable zero;  // 0-bit tables copy their single chain
  zero.Insert(&a);
  NodeHashTable zeroCopy(zero);
  EXPECT_EQ(zeroCopy.BucketHead(0), &a);
}

TEST(NodeHashIterator, FindUnlinkAndWalk) {
  NodeHashTable t;
  t.Init(2);  // 4 buckets: (x & 1) | (y & 1) << 1
  Node a = MakeNode(0, 0), b = MakeNode(2, 0), c = MakeNode(1, 1), d = MakeNode(4, 2);
  // At 2 bits, (0,0), (2,0) and (4,2) all fall in bucket 0 and (1,1) in bucket 3. Head insertion
  // makes bucket 0 read d, b, a.
  for (Node* n : {&a, &b, &d, &c}) t.Insert(n);  // bucket 0: d b a; bucket 3: c

  NodeHashIterator it(t);
  std::vector<Node*> walked;
  // The walk goes through the buckets in order, and through each chain from its head.
  for (Node* n = it.First(); n; n = it.Next()) walked.push_back(n);
  EXPECT_EQ(walked, (std::vector<Node*>{&d, &b, &a, &c}));
  EXPECT_EQ(it.Next(), nullptr);

  // Find leaves the iterator on the match. Unlink takes that node out of the table and leaves it
  // as Current.
  EXPECT_EQ(it.Find(2, 0), &b);
  EXPECT_EQ(it.Unlink(), &b);
  EXPECT_EQ(it.Current(), &b);
  EXPECT_EQ(t.CountNodes(), 3);
  EXPECT_EQ(it.Find(2, 0), nullptr);
  // After a failed Find there is no node to unlink.
  EXPECT_EQ(it.Unlink(), nullptr);
  EXPECT_EQ(it.Find(1, 1), &c);
  // Bucket 3 is the same, but Find compares coordinates as well, so c does not match.
  EXPECT_EQ(it.Find(3, 1), nullptr);  // same bucket, other cell

  // Removing while walking: d (same chain goes on), a (next chain), c (last).
  NodeHashIterator rm(t);
  ASSERT_EQ(rm.First(), &d);
  // RemoveAndNext returns the removed node and moves on. Removing a chain head makes the next node
  // the bucket's new head.
  EXPECT_EQ(rm.RemoveAndNext(), &d);
  EXPECT_EQ(rm.Current(), &a);
  EXPECT_EQ(t.BucketHead(0), &a);
  EXPECT_EQ(rm.RemoveAndNext(), &a);
  EXPECT_EQ(rm.Current(), &c);
  EXPECT_EQ(t.BucketHead(0), nullptr);
  EXPECT_EQ(rm.RemoveAndNext(), &c);
  EXPECT_EQ(rm.Current(), nullptr);
  EXPECT_EQ(rm.RemoveAndNext(), nullptr);
  EXPECT_EQ(t.CountNodes(), 0);
}

TEST(NodeHashIterator, RemoveAndNextInsideAChainKeepsTheLink) {
  NodeHashTable t;
  Node a = MakeNode(0, 0), b = MakeNode(1, 0), c = MakeNode(2, 0);
  for (Node* n : {&a, &b, &c}) t.Insert(n);  // one chain: c b a
  NodeHashIterator it(t);
  it.First();
  // Reaching b through c's link means removing b has to point c's link at a.
  it.Next();  // on b, reached through c's link
  EXPECT_EQ(it.RemoveAndNext(), &b);
  EXPECT_EQ(it.Current(), &a);
  EXPECT_EQ(c.nextInBucket, &a);
  EXPECT_EQ(it.RemoveAndNext(), &a);
  EXPECT_EQ(c.nextInBucket, nullptr);
  EXPECT_EQ(t.CountNodes(), 1);
}

// Node pointers whose x tells them apart in the deque tests.
struct Nodes {
  Node n[16];
  // Each node's x equals its index, so Contents reads back the indexes that were pushed.
  Nodes() {
    for (int i = 0; i < 16; ++i) n[i] = MakeNode(i, 0);
  }
  Node* operator[](int i) { return &n[i]; }
};

TEST(FixedDeque, InsertAtCases) {
  struct Case {
    const char* name;
    std::vector<int> pushed;  // PushBack before the insert
    int popped;               // PopBack count before the insert
    uint32_t pos;
    bool ok;
    std::vector<int> after;
  };
  // The capacity is 4 throughout. A position may run from 0 to the size, and any insert into a
  // full deque is refused.
  const Case cases[] = {
      {"empty: position 0 appends", {}, 0, 0, true, {9}},
      {"empty: position 1 is past the end", {}, 0, 1, false, {}},
      {"position 0 prepends", {1, 2}, 0, 0, true, {9, 1, 2}},
      {"position size appends", {1, 2}, 0, 2, true, {1, 2, 9}},
      {"position size + 1 is refused", {1, 2}, 0, 3, false, {1, 2}},
      {"middle", {1, 2, 3}, 0, 1, true, {1, 9, 2, 3}},
      {"position capacity is past the end", {1, 2}, 0, 4, false, {1, 2}},
      {"full: append refused", {1, 2, 3, 4}, 0, 4, false, {1, 2, 3, 4}},
      {"full: prepend refused", {1, 2, 3, 4}, 0, 0, false, {1, 2, 3, 4}},
      {"full: middle refused", {1, 2, 3, 4}, 0, 2, false, {1, 2, 3, 4}},
      {"after pops, middle", {1, 2, 3, 4}, 2, 1, true, {1, 9, 2}},
  };
  for (const Case& c : cases) {
    Nodes nodes;
    FixedDeque<Node*> d;
    d.Reset(4);
    for (int v : c.pushed) d.PushBack(nodes[v]);
    for (int i = 0; i < c.popped; ++i) d.PopBack();
    EXPECT_EQ(d.InsertAt(c.pos, nodes[9]), c.ok) << c.name;
    EXPECT_EQ(Contents(d), c.after) << c.name;
  }
}

TEST(FixedDeque, PrependWrapsAndMiddleInsertionsFillToCapacity) {
  Nodes nodes;
  FixedDeque<Node*> d;
  d.Reset(4);
  ASSERT_TRUE(d.InsertAt(0, nodes[1]));
  // Inserting before a head at slot 0 moves the head back to slot 3, the last one.
  ASSERT_TRUE(d.InsertAt(0, nodes[2]));  // head wraps to the last slot
  EXPECT_EQ(d.Head(), 3u);
  EXPECT_EQ(Contents(d), (std::vector<int>{2, 1}));
  EXPECT_EQ(d.PopBack(), nodes[1]);
  EXPECT_EQ(d.PopBack(), nodes[2]);
  EXPECT_TRUE(d.IsEmpty());

  d.Reset(4);
  d.PushBack(nodes[1]);
  d.PushBack(nodes[2]);
  ASSERT_TRUE(d.InsertAt(1, nodes[3]));
  ASSERT_TRUE(d.InsertAt(1, nodes[4]));
  // With four elements in four slots, head and tail are the same slot, so IsFull and IsEmpty tell
  // a full deque from an empty one.
  EXPECT_EQ(d.Head(), 0u);
  EXPECT_EQ(d.Tail(), 0u);
  EXPECT_TRUE(d.IsFull());
  EXPECT_FALSE(d.IsEmpty());
  EXPECT_EQ(d.Size(), 4u);
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 4, 3, 2}));
  EXPECT_FALSE(d.InsertAt(1, nodes[5]));
  // PushBack has no result; on a full deque it leaves the contents unchanged.
  d.PushBack(nodes[5]);  // ignored when full
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 4, 3, 2}));
}

TEST(FixedDeque, EraseAtCases) {
  struct Case {
    const char* name;
    std::vector<int> pushed;
    uint32_t pos;
    bool ok;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"empty", {}, 0, false, {}},
      {"position size", {1, 2}, 2, false, {1, 2}},
      {"full: position size", {1, 2, 3, 4}, 4, false, {1, 2, 3, 4}},
      {"last", {1, 2, 3}, 2, true, {1, 2}},
      {"first", {1, 2, 3}, 0, true, {2, 3}},
      {"middle", {1, 2, 3, 4}, 2, true, {1, 2, 4}},
      {"only element", {1}, 0, true, {}},
  };
  for (const Case& c : cases) {
    Nodes nodes;
    FixedDeque<Node*> d;
    d.Reset(4);
    for (int v : c.pushed) d.PushBack(nodes[v]);
    // EraseAt accepts only positions below the size and closes the gap, keeping the order of the
    // rest.
    EXPECT_EQ(d.EraseAt(c.pos), c.ok) << c.name;
    EXPECT_EQ(Contents(d), c.after) << c.name;
    EXPECT_EQ(d.IsEmpty(), c.after.empty()) << c.name;
  }
}

TEST(FixedDeque, EraseFrontWhenHeadIsTheLastSlot) {
  Nodes nodes;
  FixedDeque<Node*> d;
  d.Reset(4);
  d.PushBack(nodes[1]);
  d.PushBack(nodes[2]);
  ASSERT_TRUE(d.InsertAt(0, nodes[3]));  // head 3, elements continue at slots 0 and 1
  ASSERT_EQ(d.Head(), 3u);
  // Erasing the front moves the head forward from slot 3 back round to slot 0.
  ASSERT_TRUE(d.EraseAt(0));
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2}));
  EXPECT_EQ(d.Head(), 0u);

  ASSERT_TRUE(d.InsertAt(0, nodes[3]));
  // When the insert crosses the wrap, the contents are laid out again from slot 0, so the head
  // ends at 0.
  ASSERT_TRUE(d.InsertAt(1, nodes[4]));  // middle across the wrap: rebuilt from slot 0
  EXPECT_EQ(Contents(d), (std::vector<int>{3, 4, 1, 2}));
  EXPECT_EQ(d.Head(), 0u);
  ASSERT_TRUE(d.EraseAt(1));
  EXPECT_EQ(Contents(d), (std::vector<int>{3, 1, 2}));
  // Three elements starting at slot 0 leave the tail at slot 3.
  EXPECT_EQ(d.Tail(), 3u);
}

TEST(FixedDeque, FindFromBackReportsTheLastMatch) {
  Nodes nodes;
  FixedDeque<Node*> d;
  d.Reset(4);
  for (int v : {1, 2, 3}) d.PushBack(nodes[v]);
  ASSERT_TRUE(d.EraseAt(0));
  for (int v : {2, 5}) d.PushBack(nodes[v]);  // slots 1 2 3 0: 2 3 2 5
  ASSERT_EQ(Contents(d), (std::vector<int>{2, 3, 2, 5}));
  // The result is a position counted from the front, for the last match. Value 2 sits at positions
  // 0 and 2, so the answer is 2; no match gives -1.
  EXPECT_EQ(d.FindFromBack([](const Node* n) { return n->x == 2; }), 2);
  EXPECT_EQ(d.FindFromBack([](const Node* n) { return n->x == 3; }), 1);
  EXPECT_EQ(d.FindFromBack([](const Node* n) { return n->x == 5; }), 3);
  EXPECT_EQ(d.FindFromBack([](const Node* n) { return n->x == 7; }), -1);
}

TEST(FixedDeque, WithoutSlotsNothingIsStored) {
  Nodes nodes;
  FixedDeque<Node*> d;
  // A deque that was never Reset has no slots, counts as full, and refuses every insert.
  EXPECT_TRUE(d.IsFull());
  d.PushBack(nodes[1]);
  EXPECT_FALSE(d.InsertAt(0, nodes[1]));
  EXPECT_FALSE(d.EraseAt(0));
  EXPECT_EQ(d.PopBack(), nullptr);
  EXPECT_EQ(d.Size(), 0u);
  d.Reset(2);
  d.PushBack(nodes[1]);
  d.Reset(0);  // frees the arrays
  EXPECT_EQ(d.Size(), 0u);
  EXPECT_FALSE(d.InsertAt(0, nodes[1]));
  // A smaller capacity in larger kept arrays still fills at its own size.
  d.Reset(4);
  // After shrinking to 2, the deque is full after two pushes and ignores the third, even though
  // the arrays from Reset(4) are larger.
  d.Reset(2);
  for (int v : {1, 2, 3}) d.PushBack(nodes[v]);
  EXPECT_TRUE(d.IsFull());
  EXPECT_EQ(Contents(d), (std::vector<int>{1, 2}));
}

}  // namespace

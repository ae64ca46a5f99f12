// Search nodes and the containers the planner keeps them in: node pool, closed-set hash table, ordered open list.
#pragma once

#include <algorithm>
#include <cstdint>

// One per grid cell the search has reached. The path command reads parent, x and y.
struct Node {
  Node* parent;        // best known predecessor; null for the start node
  int32_t x, y;
  float f;             // open-list sort key
  float g;             // cost of the best known path from the start
  Node* nextInBucket;  // hash chain link
};

// Makes every node of a search in advance and hands them out in order, so a search never allocates.
// The block of nodes is kept for the next Allocate that fits in it, so repeated searches allocate nothing.
class NodeFactory {
 public:
  NodeFactory() = default;
  virtual ~NodeFactory();
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;

  // Drops all existing nodes and makes n ready to hand out (fields left unset), in the block of an
  // earlier call when it holds n. n <= 0 changes nothing.
  bool Allocate(int32_t n);
  // Next unused node, or null when all are handed out.
  Node* Take() { return nodes && used < count ? &nodes[used++] : nullptr; }
  // Nodes are not tracked one by one: a search gives all of them back together.
  void GiveBack();
  // n GiveBack calls at once.
  void GiveBack(int32_t n) { used = n < used ? used - n : 0; }
  // Frees every node and the block; the pool is then as constructed.
  void Free();

  int32_t Count() const { return count; }
  int32_t Used() const { return used; }

 private:
  int32_t count = 0;
  Node* nodes = nullptr;  // one block of room nodes, the first count handed out from the front
  int32_t used = 0;
  int32_t room = 0;
};

// Closed set: chained hash table keyed by cell. The low bits/2 bits of x and y pick the bucket,
// so the table tiles the grid in squares of 2^(bits/2) cells a side.
class NodeHashTable {
 public:
  static constexpr int kMaxBits = 24;

  NodeHashTable();
  virtual ~NodeHashTable();
  // Copies share the chains themselves; only the array of chain heads is duplicated.
  NodeHashTable(const NodeHashTable& other);
  NodeHashTable& operator=(const NodeHashTable& other);

  // Above 24 becomes 24, an odd count drops by one, a negative one becomes 0. All chains start empty;
  // the bucket array is kept when the count is unchanged.
  void Init(int32_t bits);
  uint32_t BucketOf(int32_t x, int32_t y) const {
    const uint32_t h = bits / 2u;
    const uint32_t m = (1u << h) - 1u;
    return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << h);
  }
  // Prepends node to its chain; false for null or when that very node is already there.
  bool Insert(Node* node);
  // Insert for a node the caller knows is in no chain: skips the walk that looks for it.
  void InsertNew(Node* node) {
    Node*& head = buckets[BucketOf(node->x, node->y)];
    node->nextInBucket = head;
    head = node;
  }
  // Hands every node back to the pool (last bucket first) and empties the chains.
  void Clear(NodeFactory& pool);
  // Empties the chains without telling the pool.
  void ClearBuckets();
  int32_t CountNodes() const;

  uint32_t BucketCount() const { return 1u << bits; }
  uint8_t Bits() const { return bits; }
  Node* BucketHead(uint32_t bucket) const { return buckets[bucket]; }

 private:
  friend class NodeHashIterator;
  void FreeBuckets();

  Node** buckets;
  uint8_t bits;
  Node* single;  // the one chain of a 0-bit table, so that size needs no allocation
};

// Cursor over a NodeHashTable that can also unlink the node it stands on.
class NodeHashIterator {
 public:
  explicit NodeHashIterator(NodeHashTable& table) : table(table) {}

  // First node of cell (x, y) in its chain, or null; becomes the current node.
  Node* Find(int32_t x, int32_t y);
  // Takes the current node out of its chain and returns it; the iterator still names it.
  Node* Unlink();
  Node* First();
  Node* Next();
  // Moves on as Next does, removes the node it was on from its chain and returns that removed node;
  // Current() is then the next node.
  Node* RemoveAndNext();
  Node* Current() const { return current; }

 private:
  Node* HeadFrom(uint32_t bucket);

  NodeHashTable& table;
  int32_t bucket = 0;
  Node* current = nullptr;
  Node** link = nullptr;  // where current is reached from: a bucket slot or the previous node's nextInBucket
};

// Fixed-capacity ring buffer. Middle insertions and removals rebuild into a spare array and swap,
// so they never allocate. When head == tail the deque is empty if `empty` is set, full otherwise.
// Reset keeps both arrays when they have room for the new capacity.
template <typename T>
class FixedDeque {
 public:
  FixedDeque() = default;
  virtual ~FixedDeque() { FreeArrays(); }
  FixedDeque(const FixedDeque&) = delete;
  FixedDeque& operator=(const FixedDeque&) = delete;

  // Empties the deque and gives it newCapacity slots; a capacity of 0 frees the arrays.
  void Reset(uint32_t newCapacity) {
    if (newCapacity == 0 || newCapacity > room) FreeArrays();
    head = tail = 0;
    empty = 1;
    capacity = newCapacity;
    if (capacity > room) {
      items = new T[capacity];
      spare = new T[capacity];
      room = capacity;
    }
  }

  // Forgets the elements, keeps the arrays.
  void Clear() {
    head = tail = 0;
    empty = 1;
  }

  uint32_t Size() const {
    if (empty) return 0;
    return head < tail ? tail - head : tail + capacity - head;
  }
  bool IsEmpty() const { return empty != 0; }
  // A deque without slots counts as full, so nothing is ever written to it.
  bool IsFull() const { return capacity == 0 || (head == tail && !empty); }
  uint32_t Capacity() const { return capacity; }
  uint32_t Head() const { return head; }
  uint32_t Tail() const { return tail; }

  // Element at logical position pos (0 = front); pos must be below Size().
  T& At(uint32_t pos) const { return items[SlotOf(pos)]; }

  void PushBack(T item) {
    if (IsFull()) return;
    items[tail] = item;
    tail = Advance(tail);
    empty = 0;
  }

  // Caller checks for elements first; an empty deque yields a value-initialised T.
  T PopBack() {
    if (empty) return T{};
    tail = BackSlot();
    T item = items[tail];
    if (tail == head) empty = 1;
    return item;
  }

  bool InsertAt(uint32_t pos, T item) {
    // Positions past the end would otherwise wrap onto the front or back slot.
    if (capacity == 0 || pos > Size()) return false;
    const uint32_t slot = SlotOf(pos);
    if (slot == tail) {
      if (IsFull()) return false;
      items[tail] = item;
      tail = Advance(tail);
      empty = 0;
      return true;
    }
    if (slot == head) {
      head = head == 0 ? capacity - 1 : head - 1;
      items[head] = item;
      empty = 0;
      return true;
    }
    if (IsFull()) return false;
    const uint32_t size = Size();
    CopyOut(0, pos, spare);
    spare[pos] = item;
    CopyOut(pos, size, spare + pos + 1);
    std::swap(items, spare);
    head = 0;
    tail = size + 1 == capacity ? 0 : size + 1;
    empty = 0;
    return true;
  }

  bool EraseAt(uint32_t pos) {
    const uint32_t size = Size();
    // A full deque's position `size` maps onto the front slot; refuse it like any position past the end.
    if (empty || pos >= size) return false;
    const uint32_t slot = SlotOf(pos);
    if (slot == BackSlot()) {
      tail = slot;
      if (tail == head) empty = 1;
      return true;
    }
    if (slot == head) {
      head = Advance(head);
      if (head == tail) empty = 1;
      return true;
    }
    CopyOut(0, pos, spare);
    CopyOut(pos + 1, size, spare + pos);
    std::swap(items, spare);
    head = 0;
    tail = size - 1;
    if (tail == 0) empty = 1;
    return true;
  }

  // Logical position of the last element (searching from the back) for which pred holds, or -1.
  template <typename Pred>
  int64_t FindFromBack(Pred pred) const {
    if (empty) return -1;
    uint32_t slot = tail;
    for (int64_t pos = Size() - 1; pos >= 0; --pos) {
      slot = slot == 0 ? capacity - 1 : slot - 1;
      if (pred(items[slot])) return pos;
    }
    return -1;
  }

 private:
  uint32_t Advance(uint32_t slot) const { return slot + 1 == capacity ? 0 : slot + 1; }
  uint32_t BackSlot() const { return tail == 0 ? capacity - 1 : tail - 1; }
  uint32_t SlotOf(uint32_t pos) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(head) + pos) % capacity);
  }
  // Copies logical positions [from, to) in order to out.
  void CopyOut(uint32_t from, uint32_t to, T* out) const {
    if (from >= to) return;
    const uint32_t first = SlotOf(from);
    const uint32_t n = to - from;
    const uint32_t run = std::min(n, capacity - first);
    // Plain loops: the compiler turns them into block copies.
    for (uint32_t i = 0; i < run; ++i) out[i] = items[first + i];
    for (uint32_t i = run; i < n; ++i) out[i] = items[i - run];
  }
  void FreeArrays() {
    delete[] spare;
    delete[] items;
    items = spare = nullptr;
    room = 0;
  }

  T* items = nullptr;
  T* spare = nullptr;
  uint32_t room = 0;  // slots of each array; capacity is at most this
  uint32_t capacity = 0;
  uint32_t head = 0;
  uint32_t tail = 0;
  uint8_t empty = 1;
};

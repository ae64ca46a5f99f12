// Node pool, closed-set hash table and its iterator.
#include "pathfind/node_containers.h"

NodeFactory::~NodeFactory() { Free(); }

// Reuses the current block when n fits in room: with room 100, Allocate(50) keeps it and hands out
// 50; Allocate(200) frees it and makes 200.
bool NodeFactory::Allocate(int32_t n) {
  if (n <= 0) return false;
  if (n > room) {
    Free();
    nodes = new Node[n];
    room = n;
  }
  count = n;
  used = 0;
  return true;
}

// Only a counter moves, so the next Take hands out the most recently taken slot again.
void NodeFactory::GiveBack() {
  if (used > 0) --used;
}

void NodeFactory::Free() {
  delete[] nodes;
  nodes = nullptr;
  count = 0;
  used = 0;
  room = 0;
}

NodeHashTable::NodeHashTable() : buckets(&single), bits(0), single(nullptr) {}

NodeHashTable::~NodeHashTable() { FreeBuckets(); }

NodeHashTable::NodeHashTable(const NodeHashTable& other) : buckets(&single), bits(0), single(nullptr) {
  *this = other;
}

// For a 0-bit source only its one chain head is copied into single; FreeBuckets has already
// pointed buckets back at it.
NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  if (this == &other) return *this;
  FreeBuckets();
  bits = other.bits;
  if (bits == 0) {
    single = other.buckets[0];
  } else {
    buckets = new Node*[BucketCount()];
    std::copy(other.buckets, other.buckets + BucketCount(), buckets);
  }
  return *this;
}

void NodeHashTable::FreeBuckets() {
  if (buckets != &single) delete[] buckets;
  buckets = &single;
  single = nullptr;
  bits = 0;
}

// Example: Init(7) drops the low bit to 6, giving 64 buckets keyed by three bits each of x and y.
void NodeHashTable::Init(int32_t newBits) {
  if (newBits > kMaxBits) newBits = kMaxBits;
  if (newBits < 0) newBits = 0;
  newBits &= ~1;
  if (newBits != bits) {
    FreeBuckets();
    bits = static_cast<uint8_t>(newBits);
    if (bits > 0) buckets = new Node*[BucketCount()];
  }
  ClearBuckets();
}

// Only the same Node pointer counts as a duplicate; another node for the same cell is still
// prepended.
bool NodeHashTable::Insert(Node* node) {
  if (!node) return false;
  Node*& head = buckets[BucketOf(node->x, node->y)];
  for (Node* n = head; n; n = n->nextInBucket) {
    if (n == node) return false;
  }
  node->nextInBucket = head;
  head = node;
  return true;
}

// One pool node goes back per chained node, so this walk must run before the chains are emptied.
void NodeHashTable::Clear(NodeFactory& pool) {
  for (uint32_t b = BucketCount(); b-- > 0;) {
    for (Node* n = buckets[b]; n; n = n->nextInBucket) pool.GiveBack();
  }
  ClearBuckets();
}

void NodeHashTable::ClearBuckets() { std::fill(buckets, buckets + BucketCount(), nullptr); }

int32_t NodeHashTable::CountNodes() const {
  int32_t total = 0;
  for (uint32_t b = 0; b < BucketCount(); ++b) {
    for (Node* n = buckets[b]; n; n = n->nextInBucket) ++total;
  }
  return total;
}

// link stays on the slot that reaches current, so Unlink and RemoveAndNext can splice it out; a
// miss leaves both null.
Node* NodeHashIterator::Find(int32_t x, int32_t y) {
  bucket = static_cast<int32_t>(table.BucketOf(x, y));
  link = &table.buckets[bucket];
  for (current = *link; current; current = *link) {
    if (current->x == x && current->y == y) return current;
    link = &current->nextInBucket;
  }
  link = nullptr;
  return nullptr;
}

Node* NodeHashIterator::Unlink() {
  if (!current) return nullptr;
  *link = current->nextInBucket;
  return current;
}

Node* NodeHashIterator::HeadFrom(uint32_t from) {
  for (uint32_t b = from; b < table.BucketCount(); ++b) {
    if (table.buckets[b]) {
      bucket = static_cast<int32_t>(b);
      link = &table.buckets[b];
      return current = *link;
    }
  }
  link = nullptr;
  return current = nullptr;
}

Node* NodeHashIterator::First() { return HeadFrom(0); }

Node* NodeHashIterator::Next() {
  if (!current) return nullptr;
  if (current->nextInBucket) {
    link = &current->nextInBucket;
    return current = *link;
  }
  return HeadFrom(static_cast<uint32_t>(bucket) + 1);
}

// After the splice *link already holds the successor, so link is kept; only at a chain's end does
// the scan move to the next non-empty bucket.
Node* NodeHashIterator::RemoveAndNext() {
  Node* removed = current;
  if (!removed) return nullptr;
  *link = removed->nextInBucket;
  if (removed->nextInBucket) {
    current = *link;  // now reached through the same link
  } else {
    HeadFrom(static_cast<uint32_t>(bucket) + 1);
  }
  return removed;
}

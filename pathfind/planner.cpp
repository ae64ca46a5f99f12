// Grid path planner: cost normalisation, containers and the weighted A* search.
#include "pathfind/planner.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr float kBlocked = -1.0f;

// Cell value as the float the search works with. A value that is not a number blocks the cell, and one
// beyond the float range saturates, so that no cost becomes NaN (which would make the search reopen forever).
float CellValue(double v) {
  if (!(v > 0.0)) return 0.0f;
  if (v > FLT_MAX) return FLT_MAX;
  return static_cast<float>(v);
}

struct Step {
  int32_t dx, dy;
  bool diagonal;
};

// Neighbour order decides which of several equal paths is found.
constexpr Step kSteps[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};

}  // namespace

Planner::Planner()
    : finished(1), params{}, costs(nullptr), costsRoom(0), result(nullptr), closedCount(0), closedCounted(false) {}

Planner::~Planner() { DestroyBase(); }

void Planner::Start() {
  result = nullptr;
  finished = 0;
}

void Planner::Release() {
  for (uint32_t pos = 0, n = open.Size(); pos < n; ++pos) {
    if (open.At(pos)) pool.GiveBack();
  }
  open.Clear();
  if (closedCounted) {
    // The search counted what it closed: no walk along the chains to return them.
    pool.GiveBack(closedCount);
    closed.ClearBuckets();
  } else {
    closed.Clear(pool);
  }
  closedCount = 0;
  closedCounted = false;
  finished = 1;
  result = nullptr;
}

bool Planner::Setup(const PlannerParams& p) {
  if (p.startX < 0 || p.startX >= p.width || p.startY < 0 || p.startY >= p.height) return false;
  if (p.goalX < 0 || p.goalX >= p.width || p.goalY < 0 || p.goalY >= p.height) return false;
  if (p.startX == p.goalX && p.startY == p.goalY) return false;
  // Cell indices, node counts and list slots are 32-bit.
  const int64_t cells = static_cast<int64_t>(p.width) * p.height;
  if (cells > std::numeric_limits<int32_t>::max()) return false;
  if (p.maxNodes < 0 || p.openCapacity < 0 || !p.map) return false;

  if (costs) {
    params = PlannerParams{};
    result = nullptr;
  }
  if (cells > costsRoom) {
    delete[] costs;
    costs = new float[cells];
    costsRoom = cells;
  }

  float largest = 0.0f;
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      const int32_t i = x + y * p.width;
      const float v = CellValue(p.map[i]);
      if (v <= 0.0f) {
        costs[i] = kBlocked;
        continue;
      }
      costs[i] = v;
      if (largest < v) largest = v;
    }
  }
  if (largest <= 0.0f) return false;
  // Relative costs: every passable cell costs more than 1 and at most 2.
  for (int64_t i = 0; i < cells; ++i) {
    if (costs[i] > 0.0f) costs[i] = costs[i] / largest + 1.0f;
  }

  const int32_t total = static_cast<int32_t>(cells);
  pool.Allocate(p.maxNodes ? p.maxNodes : total);
  open.Reset(static_cast<uint32_t>(p.openCapacity ? p.openCapacity : total));
  closed.Init(p.hashBits);
  closedCounted = false;

  params = p;
  if (!(params.weight >= 0.0f)) params.weight = 0.0f;  // NaN too
  if (params.weight > 1.0f) params.weight = 1.0f;
  result = nullptr;
  finished = 1;
  return true;
}

void Planner::FreeGrid() {
  if (!costs) return;
  delete[] costs;
  costs = nullptr;
  costsRoom = 0;
  params = PlannerParams{};
  result = nullptr;
}

void Planner::DestroyBase() {
  Release();
  FreeGrid();
  closed.Init(0);
  closedCounted = false;
  open.Reset(0);
  pool.Free();
}

void Planner::FreeStorage() { DestroyBase(); }

float Planner::GetResultCost() const { return result ? result->g : -1.0f; }

int32_t Planner::GetPathLength() const {
  int32_t n = 0;
  for (const Node* node = result; node; node = node->parent) ++n;
  return n;
}

int32_t Planner::OpenCount() const { return static_cast<int32_t>(open.Size()); }

int32_t Planner::ClosedCount() const { return closed.CountNodes(); }

AStarPlanner::~AStarPlanner() = default;

void AStarPlanner::FreeStorage() {
  Planner::FreeStorage();
  std::vector<float>().swap(cellG);
  std::vector<Node*>().swap(cellNode);
  cellEntry.reset();
  cellEntryRoom = 0;
  std::vector<OpenEntry>().swap(heap);
  nextEntry = 0;
  openNodes = 0;
}

void AStarPlanner::Start() {
  Planner::Start();
  if (open.IsFull()) return;
  Node* node = pool.Take();
  if (!node) return;  // no Setup yet: the search then ends at once without a path
  node->parent = nullptr;
  node->x = params.startX;
  node->y = params.startY;
  node->f = 0.0f;
  node->g = 0.0f;
  node->nextInBucket = nullptr;
  open.PushBack(node);
}

namespace {

// Unsigned bits that order as the floats do; adding 0 first makes -0 and +0 one key. Keys are never NaN:
// costs and distances are finite.
uint64_t OrderBits(float f) {
  f += 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

uint32_t EntryOf(uint64_t key) { return static_cast<uint32_t>(key); }

}  // namespace

// The index starts from what the lists hold: closed nodes, and open ones served back to front. False,
// with nothing changed, when a node lies outside the grid (a search after a failed Setup, without Start).
bool AStarPlanner::IndexContainers() {
  auto outside = [this](const Node* n) {
    return n->x < 0 || n->x >= params.width || n->y < 0 || n->y >= params.height;
  };
  for (uint32_t b = 0; b < closed.BucketCount(); ++b) {
    for (const Node* n = closed.BucketHead(b); n; n = n->nextInBucket)
      if (outside(n)) return false;
  }
  for (uint32_t pos = 0; pos < open.Size(); ++pos)
    if (open.At(pos) && outside(open.At(pos))) return false;

  const uint32_t width = static_cast<uint32_t>(params.width);
  const size_t count = static_cast<size_t>(width) * static_cast<uint32_t>(params.height);
  cellG.assign(count, std::numeric_limits<float>::infinity());
  cellNode.assign(count, nullptr);
  if (cellEntryRoom < count) {
    cellEntry.reset(new uint32_t[count]);
    cellEntryRoom = count;
  }
  heap.clear();
  heap.reserve(open.Capacity());
  nextEntry = 0;
  openNodes = 0;
  closedCount = 0;
  closedCounted = true;
  auto cellOf = [width](const Node* n) { return static_cast<uint32_t>(n->x) + static_cast<uint32_t>(n->y) * width; };
  for (uint32_t b = 0; b < closed.BucketCount(); ++b) {
    for (Node* n = closed.BucketHead(b); n; n = n->nextInBucket) {
      const uint32_t cell = cellOf(n);
      cellG[cell] = n->g;
      cellNode[cell] = n;
      cellEntry[cell] = kClosedEntry;
      ++closedCount;
    }
  }
  for (uint32_t pos = open.Size(); pos-- > 0;) {
    Node* n = open.At(pos);
    if (n) PushOpen(n, cellOf(n));
  }
  open.Clear();
  return true;
}

void AStarPlanner::PushOpen(Node* node, uint32_t cell) {
  if (nextEntry >= entryLimit) Renumber();
  const OpenEntry e{OrderBits(node->f) << 32 | nextEntry, cell};
  cellG[cell] = node->g;
  cellNode[cell] = node;
  cellEntry[cell] = nextEntry++;
  ++openNodes;
  heap.push_back(e);
  size_t i = heap.size() - 1;
  while (i > 0) {
    const size_t up = (i - 1) / 2;
    if (e.key >= heap[up].key) break;
    heap[i] = heap[up];
    i = up;
  }
  heap[i] = e;
}

// The live entry with the smallest key; entries of nodes that moved since are dropped on the way.
AStarPlanner::OpenEntry AStarPlanner::PopOpen() {
  for (;;) {
    const OpenEntry top = heap.front();
    const OpenEntry last = heap.back();
    heap.pop_back();
    const size_t n = heap.size();
    if (n > 0) {
      size_t i = 0;
      for (;;) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && heap[child + 1].key < heap[child].key) ++child;
        if (heap[child].key >= last.key) break;
        heap[i] = heap[child];
        i = child;
      }
      heap[i] = last;
    }
    if (cellEntry[top.cell] == EntryOf(top.key)) {
      --openNodes;
      return top;
    }
  }
}

// Leaves only the entries of open nodes on the heap, smallest key first (a sorted array is a heap too).
// In place, so that the end of a search allocates nothing.
void AStarPlanner::SortLiveEntries() {
  heap.erase(std::remove_if(heap.begin(), heap.end(),
                            [this](const OpenEntry& e) { return cellEntry[e.cell] != EntryOf(e.key); }),
             heap.end());
  std::sort(heap.begin(), heap.end(), [](const OpenEntry& a, const OpenEntry& b) { return a.key < b.key; });
}

// Numbers the live entries afresh in their order, when the numbers run out.
void AStarPlanner::Renumber() {
  SortLiveEntries();
  nextEntry = 0;
  for (OpenEntry& e : heap) {
    e.key = (e.key >> 32) << 32 | nextEntry;
    cellEntry[e.cell] = nextEntry++;
  }
}

// Largest key at the front, as the ordered open list keeps them.
void AStarPlanner::WriteBackOpenList() {
  SortLiveEntries();
  open.Clear();
  for (auto e = heap.rbegin(); e != heap.rend(); ++e) open.PushBack(cellNode[e->cell]);
  heap.clear();
  openNodes = 0;
}

// Out of nodes or open-list room: the search gives up with no path, keeping every node it took in a list
// so that Release returns all of them.
void AStarPlanner::StopWithoutPath(Node* current) {
  closed.InsertNew(current);
  ++closedCount;
  result = nullptr;
  finished = 1;
  WriteBackOpenList();
}

// The node being expanded was taken off the open list, so it is in no chain of the closed set.
bool AStarPlanner::Search() {
  const float diagonalFactor = params.diagonalCost ? kDiagonalStepFactor : 1.0f;
  const float w = params.weight;
  const int32_t width = params.width;
  const int32_t height = params.height;
  const uint32_t openRoom = open.Capacity();
  if (!IndexContainers()) {
    result = nullptr;
    finished = 1;
    return true;
  }

  for (;;) {
    if (openNodes == 0) {
      finished = 1;
      WriteBackOpenList();
      return true;
    }
    const OpenEntry top = PopOpen();
    Node* cur = cellNode[top.cell];
    cellEntry[top.cell] = kClosedEntry;
    if (cur->x == params.goalX && cur->y == params.goalY) {
      closed.InsertNew(cur);
      ++closedCount;
      result = cur;
      finished = 1;
      WriteBackOpenList();
      return true;
    }

    for (const Step& step : kSteps) {
      if (step.diagonal && !params.allowDiagonal) continue;
      const int32_t nx = cur->x + step.dx;
      const int32_t ny = cur->y + step.dy;
      if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      const uint32_t cell = static_cast<uint32_t>(nx + ny * width);
      const float c = costs[cell];
      if (c == kBlocked) continue;

      const float g = step.diagonal ? cur->g + diagonalFactor * c : cur->g + c;
      const float h = static_cast<float>(std::abs(params.goalX - nx) + std::abs(params.goalY - ny));
      const float f = g + w * (h - g);

      // Also true for a cell without a node (infinity); a node's g is always its cell's.
      if (!(g < cellG[cell])) continue;
      Node* node = cellNode[cell];
      if (node) {
        if (cellEntry[cell] == kClosedEntry) {
          if (openNodes >= openRoom) {
            StopWithoutPath(cur);
            return true;
          }
          NodeHashIterator it(closed);
          it.Find(nx, ny);
          it.Unlink();
          --closedCount;
        } else {
          --openNodes;  // its old heap entry goes stale
        }
      } else {
        node = openNodes >= openRoom ? nullptr : pool.Take();
        if (!node) {
          StopWithoutPath(cur);
          return true;
        }
        node->x = nx;
        node->y = ny;
      }
      node->parent = cur;
      node->g = g;
      node->f = f;
      PushOpen(node, cell);
    }
    closed.InsertNew(cur);
    ++closedCount;
  }
}

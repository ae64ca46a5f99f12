// Grid path planner: weighted A* over a grid of cell costs, with straight and optional diagonal steps.
//
// Use, as the path command does, with one planner kept from call to call:
//   AStarPlanner planner;
//   PlannerParams p{};  // fill start/goal, flags, counts, hashBits, weight, width, height, map
//   if (!planner.Setup(p)) return 0;   // nothing to release
//   planner.Start();
//   planner.Search();                  // always true: check Result() for the path
//   for (const Node* n = planner.Result(); n; n = n->parent) ...  // goal back to start
//   planner.Release();
// The planner keeps its grid-sized arrays (costs, nodes, lists, the search's per-cell index) between
// searches, sized to the largest grid it has seen, so a repeated search allocates nothing and touches
// no fresh pages. FreeStorage hands all of them back; the destructor does too.
// The destructor runs DestroyBase; calling DestroyBase earlier is allowed and the destructor then has nothing left.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pathfind/node_containers.h"

struct PlannerParams {
  int32_t startX, startY;
  int32_t goalX, goalY;
  uint8_t diagonalCost;   // 1: a diagonal step costs kDiagonalStepFactor x the cell cost; 0: the cell cost
  uint8_t allowDiagonal;  // 1: the four diagonal neighbours are searched too
  int32_t maxNodes;       // pool size; 0 means width x height
  int32_t openCapacity;   // open-list capacity; 0 means width x height
  int32_t hashBits;       // closed-set bits, as NodeHashTable::Init takes them
  float weight;           // share of the distance in the sort key, clamped to 0..1
  int32_t width, height;
  const double* map;      // width x height cell costs, x fastest: cell (x, y) is map[x + y * width]
};

// One unit in the last place above the float nearest to sqrt(2) (bits 0x3FB504F4); kept for identical paths.
constexpr float kDiagonalStepFactor = 0x1.6a09e8p+0f;

// Owns the normalised cost grid and the node containers; the search itself is a subclass's.
class Planner {
 public:
  Planner();
  virtual ~Planner();
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;

  // Resets the search state: no result, search running.
  virtual void Start();
  // Runs the search to its end; the path found, if any, is in Result().
  virtual bool Search() = 0;
  // Hands every node of the last search back to the pool and empties both lists.
  virtual void Release();

  // Validates the task, normalises the grid and sizes the containers, in the arrays of earlier calls
  // where they are large enough. False when start or goal lies outside the grid, when they are equal,
  // when no cell is above 0, or when a count is negative or the grid too large; a failed call before
  // the cost grid is built leaves the planner as it was.
  bool Setup(const PlannerParams& params);

  // Frees the cost grid and forgets the parameters.
  void FreeGrid();
  // Everything the destructor does: release, free the grid, then the closed set, open list and pool.
  void DestroyBase();
  // DestroyBase, and frees whatever else a subclass keeps between searches. The planner is then as
  // constructed; a Setup may follow.
  virtual void FreeStorage();

  // The goal node once a path is found; follow parent links to the start node (parent null).
  const Node* Result() const { return result; }
  float GetResultCost() const;
  int32_t GetPathLength() const;
  int32_t OpenCount() const;
  int32_t ClosedCount() const;
  bool IsFinished() const { return finished != 0; }
  const PlannerParams& Params() const { return params; }
  // Normalised cost of a cell: above 1 and at most 2, or -1 for a blocked cell.
  float CostAt(int32_t x, int32_t y) const { return costs[x + y * params.width]; }

 protected:
  uint8_t finished;
  NodeFactory pool;
  PlannerParams params;
  float* costs;
  int64_t costsRoom;  // floats in the costs array: the largest grid since it was last freed
  FixedDeque<Node*> open;  // sorted by descending f from front to back
  NodeHashTable closed;
  Node* result;
  // Nodes in the closed set, when a search has kept count since the set was last emptied (then
  // Release needs no walk along the chains).
  int32_t closedCount;
  bool closedCounted;
};

// Serves the open node with the smallest f, among equal f the one inserted first, and keeps the
// closed set's chains as an ordered open list would leave them. While it runs, the search finds a
// cell's node through its own per-cell index and keeps the open nodes in a binary heap; when it
// ends, the open list holds the remaining open nodes in order.
class AStarPlanner : public Planner {
 public:
  AStarPlanner() = default;
  ~AStarPlanner() override;

  // Places the start node on the open list, whatever its cell's cost.
  void Start() override;
  bool Search() override;
  void FreeStorage() override;

 protected:
  // Insertion numbers stay below this; the open entries are numbered afresh when they reach it.
  uint32_t entryLimit = ~0u;

 private:
  // key: f's order above the insertion number, so that one comparison orders by f and then first in,
  // first out.
  struct OpenEntry {
    uint64_t key;
    uint32_t cell;
  };
  static constexpr uint32_t kClosedEntry = ~0u;

  bool IndexContainers();
  void PushOpen(Node* node, uint32_t cell);
  OpenEntry PopOpen();
  void SortLiveEntries();
  void Renumber();
  void WriteBackOpenList();
  void StopWithoutPath(Node* current);

  // Per cell: its node's g (infinity without a node), its node, and the insertion number of its live
  // heap entry (kClosedEntry once closed; unset without a node).
  std::vector<float> cellG;
  std::vector<Node*> cellNode;
  std::unique_ptr<uint32_t[]> cellEntry;
  size_t cellEntryRoom = 0;
  std::vector<OpenEntry> heap;
  uint32_t nextEntry = 0;
  uint32_t openNodes = 0;
};

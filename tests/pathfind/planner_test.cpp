// Tests of the grid planner: set-up checks, cost normalisation, the exact paths of the search order, limits,
// and the arrays it keeps between searches.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every allocation of this test program, and the blocks it still holds: what a search asks for.
std::atomic<long> gAllocations{0};
std::atomic<long> gLiveBlocks{0};

}  // namespace

// The other forms (arrays and nothrow) reach these. Out of line: inlined, their malloc() and free()
// meet the callers' new and delete, and GCC at -O3 warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++gAllocations;
  ++gLiveBlocks;
  return p;
}

[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  --gLiveBlocks;
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Cell = std::pair<int, int>;
using Path = std::vector<Cell>;

// Reaches the containers for checks on what a search leaves behind.
class ProbePlanner : public AStarPlanner {
 public:
  int32_t PoolUsed() const { return pool.Used(); }
  // Makes the heap number its entries afresh every `n` insertions.
  void RenumberEvery(uint32_t n) { entryLimit = n; }
  std::vector<std::pair<int, int>> OpenCells() const {
    std::vector<std::pair<int, int>> cells;
    for (uint32_t pos = 0; pos < open.Size(); ++pos) cells.emplace_back(open.At(pos)->x, open.At(pos)->y);
    return cells;
  }
  // The closed set's chains from bucket 0 on, each from its head.
  std::vector<std::pair<int, int>> ClosedCells() const {
    std::vector<std::pair<int, int>> cells;
    for (uint32_t b = 0; b < closed.BucketCount(); ++b)
      for (const Node* n = closed.BucketHead(b); n; n = n->nextInBucket) cells.emplace_back(n->x, n->y);
    return cells;
  }
};

// Rows top to bottom, each left to right; stored x fastest as the planner reads it.
struct Grid {
  int32_t width = 0, height = 0;
  std::vector<double> cells;
  Grid(std::initializer_list<std::vector<double>> rows) {
    height = static_cast<int32_t>(rows.size());
    for (const auto& row : rows) {
      width = static_cast<int32_t>(row.size());
      cells.insert(cells.end(), row.begin(), row.end());
    }
  }
  Grid(int32_t w, int32_t h, double v) : width(w), height(h), cells(static_cast<size_t>(w) * h, v) {}
};

struct Task {
  Cell start, goal;
  float weight = 0.5f;
  uint8_t allowDiagonal = 0;
  uint8_t diagonalCost = 1;
  int32_t maxNodes = 0;
  int32_t openCapacity = 0;
};

PlannerParams ParamsFor(const Grid& grid, const Task& t) {
  PlannerParams p{};
  p.startX = t.start.first;
  p.startY = t.start.second;
  p.goalX = t.goal.first;
  p.goalY = t.goal.second;
  p.diagonalCost = t.diagonalCost;
  p.allowDiagonal = t.allowDiagonal;
  p.maxNodes = t.maxNodes;
  p.openCapacity = t.openCapacity;
  p.hashBits = 8;
  p.weight = t.weight;
  p.width = grid.width;
  p.height = grid.height;
  p.map = grid.cells.data();
  return p;
}

Path PathOf(const Planner& planner) {
  Path path;
  for (const Node* n = planner.Result(); n; n = n->parent) path.insert(path.begin(), {n->x, n->y});
  return path;
}

struct Outcome {
  Path path;
  float cost = -1.0f;
  int32_t closed = 0;
};

// One call as the path command makes it: set-up, start, search, read, release.
Outcome Plan(const Grid& grid, const Task& task) {
  ProbePlanner planner;
  EXPECT_TRUE(planner.Setup(ParamsFor(grid, task)));
  planner.Start();
  EXPECT_TRUE(planner.Search());
  EXPECT_TRUE(planner.IsFinished());
  Outcome out{PathOf(planner), planner.GetResultCost(), planner.ClosedCount()};
  EXPECT_EQ(planner.GetPathLength(), static_cast<int32_t>(out.path.size()));
  // Every node taken sits in one of the two lists, so Release hands all of them back.
  EXPECT_EQ(planner.PoolUsed(), planner.OpenCount() + planner.ClosedCount());
  planner.Release();
  EXPECT_EQ(planner.PoolUsed(), 0);
  EXPECT_EQ(planner.OpenCount() + planner.ClosedCount(), 0);
  EXPECT_EQ(planner.Result(), nullptr);
  return out;
}

TEST(PlannerSetup, RefusesBadTasks) {
  const Grid grid(4, 3, 1.0);
  const Grid dead{{0, -1, 0}, {0, 0, -2}};
  struct Case {
    const char* name;
    const Grid* grid;
    Task task;
  };
  const Case cases[] = {
      {"start equals goal", &grid, {{1, 1}, {1, 1}}},
      {"start x below 0", &grid, {{-1, 0}, {2, 2}}},
      {"start x at width", &grid, {{4, 0}, {2, 2}}},
      {"start y at height", &grid, {{0, 3}, {2, 2}}},
      {"goal x below 0", &grid, {{0, 0}, {-1, 2}}},
      {"goal y at height", &grid, {{0, 0}, {2, 3}}},
      {"no cell above 0", &dead, {{0, 0}, {2, 1}}},
      {"negative node count", &grid, {{0, 0}, {2, 2}, 0.5f, 0, 1, -1, 0}},
      {"negative open capacity", &grid, {{0, 0}, {2, 2}, 0.5f, 0, 1, 0, -4}},
  };
  for (const Case& c : cases) {
    AStarPlanner planner;
    EXPECT_FALSE(planner.Setup(ParamsFor(*c.grid, c.task))) << c.name;
  }

  // A grid whose cell count does not fit 32 bits is refused before its cells are read.
  PlannerParams huge = ParamsFor(grid, {{0, 0}, {1, 1}});
  huge.width = 65536;
  huge.height = 65536;
  AStarPlanner planner;
  EXPECT_FALSE(planner.Setup(huge));
  PlannerParams noMap = ParamsFor(grid, {{0, 0}, {1, 1}});
  noMap.map = nullptr;
  EXPECT_FALSE(planner.Setup(noMap));
}

TEST(PlannerSetup, RefusedTaskKeepsTheEarlierOne) {
  const Grid grid(3, 3, 1.0);
  AStarPlanner planner;
  ASSERT_TRUE(planner.Setup(ParamsFor(grid, {{0, 0}, {2, 2}})));
  EXPECT_FALSE(planner.Setup(ParamsFor(grid, {{1, 1}, {1, 1}})));
  EXPECT_EQ(planner.Params().goalX, 2);
  planner.Start();
  planner.Search();
  EXPECT_EQ(planner.GetPathLength(), 5);
}

TEST(PlannerSetup, NormalisesCostsAndClampsWeight) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> cells;
    std::vector<float> costs;
  };
  const Case cases[] = {
      {"relative to the largest", {1, 100, 0, -3, 50}, {1.0f / 100.0f + 1.0f, 2.0f, -1.0f, -1.0f, 1.5f}},
      {"all equal", {7, 7, 7}, {2.0f, 2.0f, 2.0f}},
      {"below float range blocks", {1e-300, 4, 2}, {-1.0f, 2.0f, 1.5f}},
      // Beyond the float range a cell saturates and is simply the dearest; not a number blocks it.
      {"beyond float range", {1e300, inf, 1, nan}, {2.0f, 2.0f, 1.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    Grid grid(static_cast<int32_t>(c.cells.size()), 1, 0.0);
    grid.cells = c.cells;
    AStarPlanner planner;
    ASSERT_TRUE(planner.Setup(ParamsFor(grid, {{0, 0}, {1, 0}}))) << c.name;
    for (int32_t x = 0; x < grid.width; ++x) EXPECT_EQ(planner.CostAt(x, 0), c.costs[x]) << c.name << " x " << x;
  }

  const Grid grid(2, 1, 1.0);
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> weights[] = {{-0.5f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {nanf, 0.0f}};
  for (const auto& [in, out] : weights) {
    AStarPlanner planner;
    Task task{{0, 0}, {1, 0}};
    task.weight = in;
    ASSERT_TRUE(planner.Setup(ParamsFor(grid, task)));
    EXPECT_EQ(planner.Params().weight, out) << in;
  }
}

TEST(PlannerSearch, DiagonalFactorIsTheFloatJustAboveRootTwo) {
  uint32_t bits;
  std::memcpy(&bits, &kDiagonalStepFactor, sizeof bits);
  EXPECT_EQ(bits, 0x3FB504F4u);
}

const float kD = kDiagonalStepFactor;
const float kCheap = 1.0f / 100.0f + 1.0f;   // cost 1 beside a largest cost of 100
const float kCheap2 = 2.0f / 100.0f + 1.0f;  // cost 2 beside 100

// Straight-line corridor turning twice.
const Grid kCorridor{
    {1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1},
    {1, 1, 1, 1, 1},
};
// A dear middle row between a cheap top row and a slightly dearer bottom row.
const Grid kDetour{
    {1, 1, 1, 1, 1},
    {1, 100, 100, 100, 1},
    {2, 2, 2, 2, 2},
};

TEST(PlannerSearch, FindsTheExactPathOfTheSearchOrder) {
  const Grid line(3, 1, 5.0);
  const Grid open3(3, 3, 1.0);
  const Grid blockedGoal{{1, 1, 1}, {1, 1, 0}};
  const Grid walledGoal{{1, 1, 0, 1}, {1, 1, 0, 1}};
  const Grid blockedStart{{0, 1, 1}};
  const Grid diag{{2, 2}, {2, 1}};
  const Grid gap{{1, 0}, {0, 1}};
  struct Case {
    const char* name;
    const Grid* grid;
    Task task;
    Path path;
    float cost;
  };
  const Case cases[] = {
      {"three in a row", &line, {{0, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, 4.0f},
      {"backwards along a row", &line, {{2, 0}, {0, 0}}, {{2, 0}, {1, 0}, {0, 0}}, 4.0f},
      // Equal keys are served first in, first out: (1,0) is reached before (0,1), so the path runs right first.
      {"ties on an open grid", &open3, {{0, 0}, {2, 2}}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 8.0f},
      {"ties: up before right", &open3, {{0, 2}, {2, 0}}, {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}}, 8.0f},
      {"ties: left before down", &open3, {{2, 0}, {0, 2}}, {{2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}, 8.0f},
      {"corridor",
       &kCorridor,
       {{0, 0}, {0, 2}},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 2}},
       20.0f},
      {"detour by cost, weight 0",
       &kDetour,
       {{0, 1}, {4, 1}, 0.0f},
       {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}},
       kCheap + kCheap + kCheap + kCheap + kCheap + kCheap},
      {"detour by cost, weight 0.5",
       &kDetour,
       {{0, 1}, {4, 1}, 0.5f},
       {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}},
       kCheap + kCheap + kCheap + kCheap + kCheap + kCheap},
      // Weight 1 orders by distance alone and walks straight through the dear cells.
      {"weight 1 ignores cost",
       &kDetour,
       {{0, 1}, {4, 1}, 1.0f},
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
       2.0f + 2.0f + 2.0f + kCheap},
      {"blocked goal", &blockedGoal, {{0, 0}, {2, 1}}, {}, -1.0f},
      {"goal behind a wall", &walledGoal, {{0, 0}, {3, 1}}, {}, -1.0f},
      {"blocked start is still left", &blockedStart, {{0, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, 4.0f},
      {"straight steps only", &diag, {{0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}, 2.0f + 1.5f},
      {"diagonal step, factor", &diag, {{0, 0}, {1, 1}, 0.5f, 1, 1}, {{0, 0}, {1, 1}}, 1.5f * kD},
      {"diagonal step, plain cost", &diag, {{0, 0}, {1, 1}, 0.5f, 1, 0}, {{0, 0}, {1, 1}}, 1.5f},
      {"diagonal between two walls", &gap, {{0, 0}, {1, 1}, 0.5f, 1, 1}, {{0, 0}, {1, 1}}, 2.0f * kD},
      {"no diagonal without it", &gap, {{0, 0}, {1, 1}}, {}, -1.0f},
  };
  for (const Case& c : cases) {
    const Outcome out = Plan(*c.grid, c.task);
    EXPECT_EQ(out.path, c.path) << c.name;
    EXPECT_EQ(out.cost, c.cost) << c.name;
  }
  EXPECT_EQ(kCheap2, 1.02f);  // the bottom row, dearer than the top one
}

TEST(PlannerSearch, ExpandsEachCellOnceOnAnOpenGrid) {
  const Outcome out = Plan(Grid(3, 3, 1.0), {{0, 0}, {2, 2}});
  EXPECT_EQ(out.closed, 9);
}

TEST(PlannerSearch, CostsAreRelative) {
  Grid ones(6, 5, 1.0), sevens(6, 5, 7.0);
  for (Grid* g : {&ones, &sevens}) {
    for (int y = 0; y < 4; ++y) g->cells[3 + y * 6] = 0;  // wall with a gap at the bottom
  }
  for (float weight : {0.0f, 0.5f, 1.0f}) {
    const Outcome a = Plan(ones, {{0, 0}, {5, 0}, weight});
    const Outcome b = Plan(sevens, {{0, 0}, {5, 0}, weight});
    ASSERT_FALSE(a.path.empty());
    EXPECT_EQ(a.path, b.path) << weight;
    EXPECT_EQ(a.cost, b.cost) << weight;
  }
}

TEST(PlannerSearch, ValuesBeyondFloatRangeDoNotStallTheSearch) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Would normalise to NaN costs, which compare as "better" forever and reopen the cells without end.
  EXPECT_TRUE(Plan(Grid{{1, inf, 1e300, 0}}, {{0, 0}, {3, 0}}).path.empty());
  EXPECT_EQ(Plan(Grid{{1, inf, 1}}, {{0, 0}, {2, 0}}).cost, 3.0f);
  EXPECT_TRUE(Plan(Grid{{1, nan, 1}}, {{0, 0}, {2, 0}}).path.empty());
}

TEST(PlannerSearch, RunningOutOfNodesOrOpenRoomEndsWithoutPath) {
  const Grid grid(3, 3, 1.0);
  const Grid line(3, 1, 1.0);
  struct Case {
    const char* name;
    const Grid* grid;
    int32_t maxNodes, openCapacity;
    bool found;
  };
  const Case cases[] = {
      {"pool of 2", &grid, 2, 0, false},
      {"open list of 1", &grid, 0, 1, false},
      {"pool just big enough", &line, 3, 0, true},
      {"open list of 1 in a corridor", &line, 0, 1, true},
  };
  for (const Case& c : cases) {
    Task task{{0, 0}, {c.grid->width - 1, c.grid->height - 1}};
    task.maxNodes = c.maxNodes;
    task.openCapacity = c.openCapacity;
    EXPECT_EQ(!Plan(*c.grid, task).path.empty(), c.found) << c.name;
  }
}

TEST(PlannerLifecycle, SearchesAgainAfterReleaseAndNewSetup) {
  ProbePlanner planner;
  ASSERT_TRUE(planner.Setup(ParamsFor(kDetour, {{0, 1}, {4, 1}, 0.0f})));
  Path first;
  for (int round = 0; round < 3; ++round) {
    planner.Start();
    EXPECT_FALSE(planner.IsFinished());
    planner.Search();
    if (round == 0) first = PathOf(planner);
    EXPECT_EQ(PathOf(planner), first);
    planner.Release();
    EXPECT_EQ(planner.PoolUsed(), 0);
  }
  // A larger grid resizes everything.
  ASSERT_TRUE(planner.Setup(ParamsFor(kCorridor, {{0, 0}, {0, 2}})));
  planner.Start();
  planner.Search();
  EXPECT_EQ(planner.GetPathLength(), 11);
  // Destroying by hand first leaves nothing for the destructor.
  planner.DestroyBase();
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.Params().width, 0);
  EXPECT_EQ(planner.PoolUsed(), 0);
}

TEST(PlannerLifecycle, SearchWithoutSetupFindsNothing) {
  AStarPlanner planner;
  planner.Start();
  EXPECT_TRUE(planner.Search());
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.GetResultCost(), -1.0f);
  EXPECT_EQ(planner.GetPathLength(), 0);
  planner.FreeGrid();  // nothing to free
  planner.Release();
}

// A Setup that fails once the grid is replaced forgets the grid's size, while the lists still hold the
// last search's nodes: searching on without Start must not reach outside the new grid.
TEST(PlannerLifecycle, SearchAfterAFailedSetupStaysInsideTheGrid) {
  const Grid open(12, 9, 1.0);
  const Grid blocked(3, 3, 0.0);
  ProbePlanner planner;
  Task byCost{{0, 0}, {3, 2}};
  byCost.weight = 0.0f;  // cost order leaves a frontier on the open list
  ASSERT_TRUE(planner.Setup(ParamsFor(open, byCost)));
  planner.Start();
  planner.Search();
  ASSERT_NE(planner.Result(), nullptr);
  const int32_t used = planner.PoolUsed(), openCount = planner.OpenCount();
  ASSERT_GT(openCount, 0);
  EXPECT_FALSE(planner.Setup(ParamsFor(blocked, Task{{0, 0}, {2, 2}})));
  // The search ends at once and leaves its lists as they were.
  EXPECT_TRUE(planner.Search());
  EXPECT_EQ(planner.Result(), nullptr);
  EXPECT_EQ(planner.PoolUsed(), used);
  EXPECT_EQ(planner.OpenCount(), openCount);
  planner.Release();
  EXPECT_EQ(planner.PoolUsed(), 0);
}

// Costs 1..9 with a fifth of the cells blocked, corners open.
Grid RandomGrid(int32_t width, int32_t height, uint32_t seed) {
  Grid grid(width, height, 0.0);
  std::mt19937 rng(seed);
  for (double& v : grid.cells) v = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 9;
  grid.cells.front() = grid.cells.back() = 1.0;
  return grid;
}

// Corner to corner, as the path command plans.
PlannerParams CornerToCorner(const Grid& grid, int32_t maxNodes = 0) {
  Task task{{0, 0}, {grid.width - 1, grid.height - 1}};
  task.maxNodes = maxNodes;
  return ParamsFor(grid, task);
}

struct Search {
  bool setUp = false;
  Path path;
  int32_t closed = 0, open = 0;
  bool operator==(const Search& o) const {
    return setUp == o.setUp && path == o.path && closed == o.closed && open == o.open;
  }
};

// One call as the path command makes it, on the planner given, counting the planner's allocations
// (the path's room is made before the search).
Search SearchWith(AStarPlanner& planner, const PlannerParams& params, long* allocations = nullptr) {
  Search out;
  out.path.reserve(static_cast<size_t>(params.width) * params.height);
  const long before = gAllocations;
  out.setUp = planner.Setup(params);
  if (out.setUp) {
    planner.Start();
    planner.Search();
    for (const Node* n = planner.Result(); n; n = n->parent) out.path.emplace_back(n->x, n->y);
    out.closed = planner.ClosedCount();
    out.open = planner.OpenCount();
    planner.Release();
  }
  if (allocations) *allocations = gAllocations - before;
  return out;
}

Search SearchFresh(const PlannerParams& params) {
  AStarPlanner fresh;
  return SearchWith(fresh, params);
}

TEST(PlannerStorage, RepeatedSearchesAllocateNothingAndPlanAsAFreshPlanner) {
  const Grid big = RandomGrid(48, 40, 1), small = RandomGrid(9, 7, 2), bigger = RandomGrid(64, 64, 3);
  AStarPlanner planner;
  long allocations = 0;
  ASSERT_FALSE(SearchWith(planner, CornerToCorner(big), &allocations).path.empty());
  EXPECT_GT(allocations, 0);

  struct Step {
    const char* name;
    const Grid* grid;
    int32_t maxNodes;
    bool allocates;
  };
  const Step steps[] = {
      {"same grid again", &big, 0, false},  // the same path as the first search, with no allocation
      {"smaller grid in the kept arrays", &small, 0, false},
      {"pool smaller than the kept block runs dry", &big, 30, false},
      {"first grid once more", &big, 0, false},
      {"larger grid grows the arrays", &bigger, 0, true},
      {"smaller grid after growing", &small, 0, false},
  };
  for (const Step& s : steps) {
    const Search kept = SearchWith(planner, CornerToCorner(*s.grid, s.maxNodes), &allocations);
    EXPECT_TRUE(kept == SearchFresh(CornerToCorner(*s.grid, s.maxNodes))) << s.name;
    EXPECT_EQ(allocations > 0, s.allocates) << s.name << ": " << allocations << " allocations";
  }
}

TEST(PlannerStorage, FreeStorageHandsEveryBlockBack) {
  const Grid grid = RandomGrid(40, 30, 4);
  const PlannerParams params = CornerToCorner(grid);
  const Search expected = SearchFresh(params);
  AStarPlanner planner;
  const long before = gLiveBlocks;
  SearchWith(planner, params);
  const long holding = gLiveBlocks;
  planner.FreeStorage();
  const long after = gLiveBlocks;
  planner.FreeStorage();  // twice is harmless
  EXPECT_GT(holding, before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(planner.Params().width, 0);
  // A freed planner plans again.
  EXPECT_TRUE(SearchWith(planner, params) == expected);
}

// Cheapest path cost by Dijkstra over the planner's own normalised costs, for comparison.
double CheapestCost(const Planner& planner, bool diagonal) {
  const PlannerParams& p = planner.Params();
  const float factor = p.diagonalCost ? kDiagonalStepFactor : 1.0f;
  std::vector<double> best(static_cast<size_t>(p.width) * p.height, std::numeric_limits<double>::infinity());
  using Item = std::pair<double, int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  best[p.startX + p.startY * p.width] = 0;
  queue.push({0.0, p.startX + p.startY * p.width});
  while (!queue.empty()) {
    auto [d, i] = queue.top();
    queue.pop();
    if (d > best[i]) continue;
    const int32_t x = i % p.width, y = i / p.width;
    if (x == p.goalX && y == p.goalY) return d;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const bool isDiagonal = dx != 0 && dy != 0;
        if ((dx == 0 && dy == 0) || (isDiagonal && !diagonal)) continue;
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= p.width || ny < 0 || ny >= p.height) continue;
        const float c = planner.CostAt(nx, ny);
        if (c < 0) continue;
        const double nd = d + (isDiagonal ? factor * c : c);
        if (nd < best[nx + ny * p.width]) {
          best[nx + ny * p.width] = nd;
          queue.push({nd, nx + ny * p.width});
        }
      }
    }
  }
  return -1.0;
}

TEST(PlannerSearch, RandomGridsGiveConsistentAndCheapestPaths) {
  std::mt19937 rng(20240611);
  struct Mode {
    float weight;
    uint8_t diagonal;
    bool cheapest;  // the distance never overestimates straight steps, so these settings find a cheapest path
  };
  const Mode modes[] = {{0.0f, 0, true}, {0.5f, 0, true}, {0.0f, 1, true}, {0.8f, 0, false}, {1.0f, 1, false}};
  for (int round = 0; round < 40; ++round) {
    const int32_t w = 3 + static_cast<int32_t>(rng() % 14), h = 3 + static_cast<int32_t>(rng() % 14);
    Grid grid(w, h, 0.0);
    for (double& v : grid.cells) v = rng() % 10 < 3 ? 0.0 : 1.0 + rng() % 9;
    const Task base{{static_cast<int>(rng() % w), static_cast<int>(rng() % h)},
                    {static_cast<int>(rng() % w), static_cast<int>(rng() % h)}};
    if (base.start == base.goal) continue;
    for (const Mode& m : modes) {
      Task task = base;
      task.weight = m.weight;
      task.allowDiagonal = m.diagonal;
      ProbePlanner planner;
      ASSERT_TRUE(planner.Setup(ParamsFor(grid, task)));
      planner.Start();
      planner.Search();
      const std::string where = "round " + std::to_string(round) + " weight " + std::to_string(m.weight);
      const double cheapest = CheapestCost(planner, m.diagonal);
      ASSERT_EQ(planner.Result() == nullptr, cheapest < 0) << where;
      EXPECT_EQ(planner.PoolUsed(), planner.OpenCount() + planner.ClosedCount()) << where;
      if (!planner.Result()) continue;
      if (m.cheapest) {
        EXPECT_NEAR(planner.GetResultCost(), cheapest, 1e-4 * cheapest) << where;
      }
      // Each node's g is its parent's plus the step into it, through passable neighbours only. A parent
      // reopened with a lower g may not have passed it on before the goal came up, hence >= when reopening.
      const Node* n = planner.Result();
      for (; n->parent; n = n->parent) {
        const int dx = std::abs(n->x - n->parent->x), dy = std::abs(n->y - n->parent->y);
        ASSERT_TRUE(dx <= 1 && dy <= 1 && dx + dy >= 1) << where;
        ASSERT_TRUE(m.diagonal || dx + dy == 1) << where;
        const float c = planner.CostAt(n->x, n->y);
        ASSERT_GT(c, 0.0f) << where;
        const float viaParent = dx + dy == 2 ? n->parent->g + kD * c : n->parent->g + c;
        if (m.weight == 0.0f) {
          EXPECT_EQ(n->g, viaParent) << where;
        } else {
          EXPECT_GE(n->g, viaParent) << where;
        }
      }
      EXPECT_EQ(n->x, task.start.first);
      EXPECT_EQ(n->y, task.start.second);
      EXPECT_EQ(n->g, 0.0f);
    }
  }
}

// The search as an ordered open list does it: the list sorted by descending f, searched linearly,
// and the closed cells in the order they closed. The planner must match it step for step.
struct ListSearch {
  struct RefNode {
    int x, y;
    float g, f;
    int parent;
  };
  std::vector<RefNode> nodes;
  std::vector<int> open;    // front: largest f
  std::vector<int> closed;  // in closing order
  int result = -1;
  int reopens = 0;  // closed nodes that a cheaper path put back on the open list

  ListSearch(const Planner& planner, const Task& task) {
    const PlannerParams& p = planner.Params();
    const size_t poolSize = task.maxNodes ? task.maxNodes : static_cast<size_t>(p.width) * p.height;
    const size_t openRoom = task.openCapacity ? task.openCapacity : static_cast<size_t>(p.width) * p.height;
    const float d = p.diagonalCost ? kDiagonalStepFactor : 1.0f;
    auto take = [&](int x, int y) {
      if (open.size() >= openRoom || nodes.size() >= poolSize) return -1;
      nodes.push_back({x, y, 0.0f, 0.0f, -1});
      return static_cast<int>(nodes.size()) - 1;
    };
    auto insert = [&](int n) {
      size_t lo = 0, hi = open.size();
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (nodes[n].f < nodes[open[mid]].f) lo = mid + 1;
        else hi = mid;
      }
      open.insert(open.begin() + static_cast<std::ptrdiff_t>(lo), n);
    };
    auto find = [&](std::vector<int>& list, int x, int y) {
      for (size_t i = list.size(); i-- > 0;)
        if (nodes[list[i]].x == x && nodes[list[i]].y == y) return static_cast<std::ptrdiff_t>(i);
      return std::ptrdiff_t{-1};
    };
    if (take(p.startX, p.startY) >= 0) open.push_back(0);
    const int kSx[8] = {-1, 0, 1, 1, -1, -1, 0, 1}, kSy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    while (!open.empty()) {
      const int cur = open.back();
      open.pop_back();
      closed.push_back(cur);
      if (nodes[cur].x == p.goalX && nodes[cur].y == p.goalY) {
        result = cur;
        return;
      }
      for (int k = 0; k < 8; ++k) {
        const bool diagonal = kSx[k] != 0 && kSy[k] != 0;
        if (diagonal && !p.allowDiagonal) continue;
        const int nx = nodes[cur].x + kSx[k], ny = nodes[cur].y + kSy[k];
        if (nx < 0 || nx >= p.width || ny < 0 || ny >= p.height || planner.CostAt(nx, ny) == -1.0f) continue;
        const float c = planner.CostAt(nx, ny);
        const float g = diagonal ? nodes[cur].g + d * c : nodes[cur].g + c;
        const float h = static_cast<float>(std::abs(p.goalX - nx) + std::abs(p.goalY - ny));
        int n;
        if (const std::ptrdiff_t i = find(closed, nx, ny); i >= 0) {
          n = closed[i];
          if (g >= nodes[n].g) continue;
          if (open.size() >= openRoom) return;
          closed.erase(closed.begin() + i);
          ++reopens;
        } else if (const std::ptrdiff_t j = find(open, nx, ny); j >= 0) {
          n = open[j];
          if (g >= nodes[n].g) continue;
          open.erase(open.begin() + j);
        } else if ((n = take(nx, ny)) < 0) {
          return;
        }
        nodes[n].parent = cur;
        nodes[n].g = g;
        nodes[n].f = g + p.weight * (h - g);
        insert(n);
      }
    }
  }

  std::vector<Cell> Cells(const std::vector<int>& list) const {
    std::vector<Cell> cells;
    for (int n : list) cells.emplace_back(nodes[n].x, nodes[n].y);
    return cells;
  }
  Path PathToResult() const {
    Path path;
    for (int n = result; n >= 0; n = nodes[n].parent) path.insert(path.begin(), {nodes[n].x, nodes[n].y});
    return path;
  }
};

// Grids of few cost values, so that many keys tie; every weight, both diagonal settings, and pools
// or open lists too small now and then.
TEST(PlannerSearch, MatchesTheOrderedListSearchStepForStep) {
  std::mt19937 rng(99);
  int withPath = 0, reopened = 0;
  for (int round = 0; round < 600; ++round) {
    const int32_t w = 2 + static_cast<int32_t>(rng() % 23), h = 1 + static_cast<int32_t>(rng() % 23);
    Grid grid(w, h, 0.0);
    const int blocked = static_cast<int>(rng() % 40);
    for (double& v : grid.cells) v = static_cast<int>(rng() % 100) < blocked ? 0.0 : 1.0 + rng() % 3;
    Task task{{static_cast<int>(rng() % w), static_cast<int>(rng() % h)},
              {static_cast<int>(rng() % w), static_cast<int>(rng() % h)}};
    if (task.start == task.goal) continue;
    const float weights[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, static_cast<float>(rng() % 1000) / 999.0f};
    task.weight = weights[rng() % 6];
    task.allowDiagonal = static_cast<uint8_t>(rng() % 2);
    task.diagonalCost = static_cast<uint8_t>(rng() % 2);
    if (rng() % 8 == 0) task.maxNodes = 1 + static_cast<int32_t>(rng() % (w * h));
    if (rng() % 8 == 0) task.openCapacity = static_cast<int32_t>(rng() % (w * h));
    PlannerParams params = ParamsFor(grid, task);
    params.hashBits = round % 2 ? 0 : 8;  // one chain: the closed set lists every cell in closing order

    ProbePlanner planner;
    ASSERT_TRUE(planner.Setup(params));
    if (round % 5 == 0) planner.RenumberEvery(1 + rng() % 40);
    planner.Start();
    planner.Search();
    const ListSearch list(planner, task);
    const std::string where = "round " + std::to_string(round);
    ASSERT_EQ(PathOf(planner), list.PathToResult()) << where;
    ASSERT_EQ(planner.GetResultCost(), list.result >= 0 ? list.nodes[list.result].g : -1.0f) << where;
    ASSERT_EQ(planner.ClosedCount(), static_cast<int32_t>(list.closed.size())) << where;
    ASSERT_EQ(planner.OpenCells(), list.Cells(list.open)) << where;
    if (params.hashBits == 0) {
      std::vector<Cell> closingOrder = planner.ClosedCells();
      std::reverse(closingOrder.begin(), closingOrder.end());
      ASSERT_EQ(closingOrder, list.Cells(list.closed)) << where;
    }
    ASSERT_EQ(planner.PoolUsed(), static_cast<int32_t>(list.nodes.size())) << where;
    planner.Release();
    ASSERT_EQ(planner.PoolUsed(), 0) << where;
    withPath += list.result >= 0;
    reopened += list.reopens;
  }
  EXPECT_GT(withPath, 200);
  EXPECT_GT(reopened, 0);
}

}  // namespace

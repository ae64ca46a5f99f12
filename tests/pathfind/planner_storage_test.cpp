// The planner's kept arrays: a repeated search allocates nothing, grids of other sizes still plan as
// a fresh planner does, and FreeStorage hands every block back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "pathfind/planner.h"

namespace {

// Every allocation of this test program, and the blocks it still holds.
std::atomic<long> gAllocations{0};
std::atomic<long> gLiveBlocks{0};

}  // namespace

// The other forms (arrays and nothrow) reach these.
void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++gAllocations;
  ++gLiveBlocks;
  return p;
}

void operator delete(void* p) noexcept {
  if (!p) return;
  --gLiveBlocks;
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Grid {
  int32_t width, height;
  std::vector<double> cells;
};

// Costs 1..9 with a fifth of the cells blocked, corners open.
Grid RandomGrid(int32_t width, int32_t height, uint32_t seed) {
  Grid grid{width, height, std::vector<double>(static_cast<size_t>(width) * height)};
  std::mt19937 rng(seed);
  for (double& v : grid.cells) v = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 9;
  grid.cells.front() = grid.cells.back() = 1.0;
  return grid;
}

PlannerParams ParamsFor(const Grid& grid, int32_t maxNodes = 0) {
  PlannerParams p{};
  p.goalX = grid.width - 1;
  p.goalY = grid.height - 1;
  p.diagonalCost = 1;
  p.maxNodes = maxNodes;
  p.hashBits = 8;
  p.weight = 0.5f;
  p.width = grid.width;
  p.height = grid.height;
  p.map = grid.cells.data();
  return p;
}

struct Outcome {
  bool setUp = false;
  std::vector<std::pair<int32_t, int32_t>> path;  // goal back to start
  int32_t closed = 0, open = 0;
  bool operator==(const Outcome& o) const {
    return setUp == o.setUp && path == o.path && closed == o.closed && open == o.open;
  }
};

// One call as the path command makes it, on the planner given; the result's vector is reserved
// before the search so that only the planner's own allocations are counted.
Outcome Plan(AStarPlanner& planner, const PlannerParams& params, long* allocations = nullptr) {
  Outcome out;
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

Outcome PlanFresh(const PlannerParams& params) {
  AStarPlanner fresh;
  return Plan(fresh, params);
}

TEST(PlannerStorage, RepeatedSearchesAllocateNothingAndPlanAsAFreshPlanner) {
  const Grid big = RandomGrid(48, 40, 1), small = RandomGrid(9, 7, 2), bigger = RandomGrid(64, 64, 3);
  AStarPlanner planner;
  long allocations = 0;
  const Outcome first = Plan(planner, ParamsFor(big), &allocations);
  ASSERT_FALSE(first.path.empty());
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
    const Outcome kept = Plan(planner, ParamsFor(*s.grid, s.maxNodes), &allocations);
    EXPECT_TRUE(kept == PlanFresh(ParamsFor(*s.grid, s.maxNodes))) << s.name;
    EXPECT_EQ(allocations > 0, s.allocates) << s.name << ": " << allocations << " allocations";
  }
}

TEST(PlannerStorage, FreeStorageHandsEveryBlockBack) {
  const Grid grid = RandomGrid(40, 30, 4);
  const PlannerParams params = ParamsFor(grid);
  const Outcome expected = PlanFresh(params);
  AStarPlanner planner;
  const long before = gLiveBlocks;
  Plan(planner, params);
  const long holding = gLiveBlocks;
  planner.FreeStorage();
  const long after = gLiveBlocks;
  planner.FreeStorage();  // twice is harmless
  EXPECT_GT(holding, before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(planner.Params().width, 0);
  // A freed planner plans again.
  EXPECT_TRUE(Plan(planner, params) == expected);
}

}  // namespace

// Benchmark of the grid planner against a textbook binary-heap A* on seeded random grids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pathfind/planner.h"

namespace {

struct BenchGrid {
  int32_t width = 0, height = 0;
  std::vector<double> cells;  // x fastest; 0 blocks a cell
};

struct Outcome {
  float cost = -1.0f;
  int64_t expansions = 0;
  int32_t pathLength = 0;
};

Outcome RunTextbook(const BenchGrid& grid);

// Costs 1..9 with the given share of cells blocked, corner to corner. Seeds are tried in order until
// the corners are connected, so every size and share has a path to find.
const BenchGrid& GridFor(int32_t size, int32_t blockedPercent) {
  static std::map<std::pair<int32_t, int32_t>, BenchGrid> cache;
  BenchGrid& grid = cache[{size, blockedPercent}];
  for (uint32_t seed = 1; grid.cells.empty(); ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> percent(0, 99), cost(1, 9);
    grid.width = grid.height = size;
    grid.cells.resize(static_cast<size_t>(size) * size);
    for (double& v : grid.cells) v = percent(rng) < blockedPercent ? 0.0 : cost(rng);
    grid.cells.front() = 1.0;
    grid.cells.back() = 1.0;
    if (RunTextbook(grid).cost < 0.0f) grid.cells.clear();
  }
  return grid;
}

// The path command's settings: straight steps, pool and open list sized to the grid, weight 0.5 (A* order).
PlannerParams ParamsFor(const BenchGrid& grid, int32_t hashBits) {
  PlannerParams p{};
  p.startX = 0;
  p.startY = 0;
  p.goalX = grid.width - 1;
  p.goalY = grid.height - 1;
  p.diagonalCost = 1;
  p.allowDiagonal = 0;
  p.hashBits = hashBits;
  p.weight = 0.5f;
  p.width = grid.width;
  p.height = grid.height;
  p.map = grid.cells.data();
  return p;
}

// One call as the path command makes it, planner on the stack.
Outcome RunPlanner(const BenchGrid& grid, int32_t hashBits, bool count) {
  AStarPlanner planner;
  Outcome out;
  if (!planner.Setup(ParamsFor(grid, hashBits))) std::abort();
  planner.Start();
  planner.Search();
  out.cost = planner.GetResultCost();
  if (count) {
    out.expansions = planner.ClosedCount();
    out.pathLength = planner.GetPathLength();
  }
  planner.Release();
  return out;
}

// Textbook A*: g per cell, closed flags, a binary min-heap of (f, cell) with stale entries skipped.
class TextbookAStar {
 public:
  Outcome Run(const BenchGrid& grid) {
    const int32_t w = grid.width, h = grid.height, n = w * h;
    cost_.assign(n, -1.0f);
    float largest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      if (grid.cells[i] > 0.0) {
        cost_[i] = static_cast<float>(grid.cells[i]);
        largest = std::max(largest, cost_[i]);
      }
    }
    for (float& c : cost_) {
      if (c > 0.0f) c = c / largest + 1.0f;  // same relative costs as the planner
    }
    g_.assign(n, std::numeric_limits<float>::infinity());
    parent_.assign(n, -1);
    closed_.assign(n, 0);
    heap_.clear();

    const int32_t goalX = w - 1, goalY = h - 1, goal = goalX + goalY * w;
    auto heuristic = [&](int32_t x, int32_t y) { return static_cast<float>(std::abs(goalX - x) + std::abs(goalY - y)); };
    Outcome out;
    g_[0] = 0.0f;
    Push({heuristic(0, 0), 0});
    while (!heap_.empty()) {
      const Entry top = Pop();
      if (closed_[top.cell]) continue;
      closed_[top.cell] = 1;
      ++out.expansions;
      if (top.cell == goal) {
        out.cost = g_[goal];
        for (int32_t c = goal; c >= 0; c = parent_[c]) ++out.pathLength;
        break;
      }
      const int32_t x = top.cell % w, y = top.cell / w;
      static constexpr int32_t kDx[4] = {0, 1, -1, 0}, kDy[4] = {-1, 0, 0, 1};
      for (int k = 0; k < 4; ++k) {
        const int32_t nx = x + kDx[k], ny = y + kDy[k];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        const int32_t cell = nx + ny * w;
        if (cost_[cell] < 0.0f || closed_[cell]) continue;
        const float g = g_[top.cell] + cost_[cell];
        if (g < g_[cell]) {
          g_[cell] = g;
          parent_[cell] = top.cell;
          Push({g + heuristic(nx, ny), cell});
        }
      }
    }
    return out;
  }

 private:
  struct Entry {
    float f;
    int32_t cell;
  };

  void Push(Entry e) {
    heap_.push_back(e);
    size_t i = heap_.size() - 1;
    while (i > 0) {
      const size_t up = (i - 1) / 2;
      if (!(e.f < heap_[up].f)) break;
      heap_[i] = heap_[up];
      i = up;
    }
    heap_[i] = e;
  }

  Entry Pop() {
    const Entry top = heap_.front();
    const Entry last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    size_t i = 0;
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && heap_[child + 1].f < heap_[child].f) ++child;
      if (!(heap_[child].f < last.f)) break;
      heap_[i] = heap_[child];
      i = child;
    }
    if (n > 0) heap_[i] = last;
    return top;
  }

  std::vector<float> cost_, g_;
  std::vector<int32_t> parent_;
  std::vector<uint8_t> closed_;
  std::vector<Entry> heap_;
};

Outcome RunTextbook(const BenchGrid& grid) {
  TextbookAStar astar;
  return astar.Run(grid);
}

void Report(benchmark::State& state, const Outcome& out) {
  state.counters["cost"] = out.cost;
  state.counters["expanded"] = static_cast<double>(out.expansions);
  state.counters["expansions/s"] =
      benchmark::Counter(static_cast<double>(out.expansions), benchmark::Counter::kIsIterationInvariantRate);
}

// Counts of one planner search, made once: a search with the path command's 8 bits takes seconds on 512x512.
const Outcome& CountedPlanner(int32_t size, int32_t blocked, int32_t hashBits) {
  static std::map<std::pair<int32_t, int32_t>, std::map<int32_t, Outcome>> cache;
  auto& byBits = cache[{size, blocked}];
  auto found = byBits.find(hashBits);
  if (found == byBits.end()) found = byBits.emplace(hashBits, RunPlanner(GridFor(size, blocked), hashBits, true)).first;
  return found->second;
}

// Time column: microseconds per search, set-up to release as the path command runs it.
void BM_Planner(benchmark::State& state, int32_t size, int32_t blocked, int32_t hashBits) {
  const BenchGrid& grid = GridFor(size, blocked);
  const Outcome& counted = CountedPlanner(size, blocked, hashBits);
  for (auto _ : state) benchmark::DoNotOptimize(RunPlanner(grid, hashBits, false).cost);
  Report(state, counted);
}

void BM_Textbook(benchmark::State& state, int32_t size, int32_t blocked) {
  const BenchGrid& grid = GridFor(size, blocked);
  TextbookAStar astar;
  const Outcome counted = astar.Run(grid);
  for (auto _ : state) benchmark::DoNotOptimize(astar.Run(grid).cost);
  Report(state, counted);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<int32_t, int32_t> grids[] = {{256, 20}, {256, 30}, {512, 20}, {512, 30}};
  // hashBits 8 is what the path command passes; 16 shows what the closed set's chains cost.
  const int32_t hashBits[] = {8, 16};

  std::printf("%-10s %8s %14s %14s %12s %12s %8s %8s\n", "grid", "blocked", "planner cost", "textbook cost",
              "planner exp", "textbook exp", "p.len", "t.len");
  for (const auto& [size, blocked] : grids) {
    const BenchGrid& grid = GridFor(size, blocked);
    const Outcome& p = CountedPlanner(size, blocked, 8);
    const Outcome t = RunTextbook(grid);
    std::printf("%4dx%-5d %7d%% %14.4f %14.4f %12lld %12lld %8d %8d\n", size, size, blocked, p.cost, t.cost,
                static_cast<long long>(p.expansions), static_cast<long long>(t.expansions), p.pathLength,
                t.pathLength);
  }
  std::fflush(stdout);

  for (const auto& [size, blocked] : grids) {
    const std::string grid = std::to_string(size) + "x" + std::to_string(size) + "/" + std::to_string(blocked) + "%";
    for (int32_t bits : hashBits) {
      benchmark::RegisterBenchmark(("Planner/" + grid + "/hash" + std::to_string(bits)).c_str(), BM_Planner, size,
                                   blocked, bits)
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("Textbook/" + grid).c_str(), BM_Textbook, size, blocked)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

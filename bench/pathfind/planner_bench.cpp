// The grid planner against a textbook binary-heap A* on seeded random grids, one path command's work each.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/paired_bench.h"
#include "pathfind/planner.h"

namespace {

struct BenchGrid {
  int32_t width = 0, height = 0;
  std::vector<double> cells;  // x fastest; 0 blocks a cell
};

struct Outcome {
  float cost = -1.0f;
  int64_t expansions = 0;
  std::vector<std::pair<int32_t, int32_t>> path;  // goal back to start
};

// The path command's settings: straight steps, pool and open list sized to the grid, weight 0.5.
PlannerParams ParamsFor(const BenchGrid& grid) {
  PlannerParams p{};
  p.goalX = grid.width - 1;
  p.goalY = grid.height - 1;
  p.diagonalCost = 1;
  p.hashBits = 8;
  p.weight = 0.5f;
  p.width = grid.width;
  p.height = grid.height;
  p.map = grid.cells.data();
  return p;
}

// One call as the path command makes it, on a planner kept from call to call, set-up to release.
Outcome RunPlanner(AStarPlanner& planner, const BenchGrid& grid, bool keepPath) {
  Outcome out;
  if (!planner.Setup(ParamsFor(grid))) std::abort();
  planner.Start();
  planner.Search();
  out.cost = planner.GetResultCost();
  if (keepPath) {
    out.expansions = planner.ClosedCount();
    for (const Node* n = planner.Result(); n; n = n->parent) out.path.emplace_back(n->x, n->y);
  }
  planner.Release();
  return out;
}

// Textbook A*: g per cell, closed flags, a binary min-heap with stale entries skipped. Its key is the
// planner's float sum; with kFifoTies equal keys leave first in, first out, as the planner's do, so both
// expand the same cells in the same order; without, the heap breaks ties as it happens to.
template <bool kFifoTies>
class TextbookAStar {
 public:
  Outcome Run(const BenchGrid& grid, bool keepPath) {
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
    next_ = 0;

    const int32_t goalX = w - 1, goalY = h - 1, goal = goalX + goalY * w;
    Outcome out;
    g_[0] = 0.0f;
    Push(0.0f, 0);
    while (!heap_.empty()) {
      const Entry top = Pop();
      if (closed_[top.cell]) continue;
      closed_[top.cell] = 1;
      ++out.expansions;
      if (top.cell == goal) {
        out.cost = g_[goal];
        if (keepPath)
          for (int32_t c = goal; c >= 0; c = parent_[c]) out.path.emplace_back(c % w, c / w);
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
          const float hd = static_cast<float>(std::abs(goalX - nx) + std::abs(goalY - ny));
          Push(g + 0.5f * (hd - g), cell);
        }
      }
    }
    return out;
  }

 private:
  struct Entry {
    float f;
    int32_t cell;
    uint64_t order;
  };
  static bool Less(const Entry& a, const Entry& b) {
    if constexpr (kFifoTies) return a.f < b.f || (a.f == b.f && a.order < b.order);
    return a.f < b.f;
  }

  void Push(float f, int32_t cell) {
    const Entry e{f, cell, next_++};
    heap_.push_back(e);
    size_t i = heap_.size() - 1;
    while (i > 0) {
      const size_t up = (i - 1) / 2;
      if (!Less(e, heap_[up])) break;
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
      if (child + 1 < n && Less(heap_[child + 1], heap_[child])) ++child;
      if (!Less(heap_[child], last)) break;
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
  uint64_t next_ = 0;
};

// Costs 1..9 with the given share of cells blocked, corner to corner. Seeds are tried in order until
// the corners are connected, so every size and share has a path to find.
BenchGrid GridFor(int32_t size, int32_t blockedPercent) {
  BenchGrid grid;
  TextbookAStar<true> astar;
  for (uint32_t seed = 1; grid.cells.empty(); ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> percent(0, 99), cost(1, 9);
    grid.width = grid.height = size;
    grid.cells.resize(static_cast<size_t>(size) * size);
    for (double& v : grid.cells) v = percent(rng) < blockedPercent ? 0.0 : cost(rng);
    grid.cells.front() = 1.0;
    grid.cells.back() = 1.0;
    if (astar.Run(grid, false).cost < 0.0f) grid.cells.clear();
  }
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  const std::pair<int32_t, int32_t> grids[] = {{64, 20}, {256, 20}, {256, 30}, {512, 20}, {512, 30}, {1024, 20}};
  for (const auto& [size, blocked] : grids) {
    const std::string name =
        "path " + std::to_string(size) + "x" + std::to_string(size) + " " + std::to_string(blocked) + "% blocked";
    if (!bench.Wanted(name)) continue;
    const BenchGrid grid = GridFor(size, blocked);
    // One planner per grid, as the path command keeps one; the first check grows its arrays.
    AStarPlanner planner;
    TextbookAStar<true> astar;
    TextbookAStar<false> plainHeap;
    const Outcome p = RunPlanner(planner, grid, true), t = astar.Run(grid, true), h = plainHeap.Run(grid, true);
    if (p.cost != t.cost || p.expansions != t.expansions || p.path != t.path)
      bench::PairedBench::Mismatch(name + ": cost " + std::to_string(p.cost) + " / " + std::to_string(t.cost) +
                                   ", expanded " + std::to_string(p.expansions) + " / " + std::to_string(t.expansions));
    if (std::fabs(p.cost - h.cost) > 1e-4f * p.cost) bench::PairedBench::Mismatch(name + ": cost of the plain heap");
    bench.Row(
        name, [&] { bench::Keep(RunPlanner(planner, grid, false).cost); },
        [&] { bench::Keep(astar.Run(grid, false).cost); },
        "both keep their arrays between calls (" + std::to_string(p.expansions) + " expanded)");
    bench.Row(
        name + ", f-only heap", [&] { bench::Keep(RunPlanner(planner, grid, false).cost); },
        [&] { bench::Keep(plainHeap.Run(grid, false).cost); },
        "ties broken as the heap falls: paths may differ (" + std::to_string(h.expansions) + " expanded); cost checked to 1e-4");
  }
  return 0;
}

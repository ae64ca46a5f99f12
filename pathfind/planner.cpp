// Grid path planner: cost normalisation, containers and the weighted A* search.
#include "pathfind/planner.h"

#include <cfloat>
#include <cstdlib>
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

Planner::Planner() : finished(1), params{}, costs(nullptr), result(nullptr) {}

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
  closed.Clear(pool);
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

  FreeGrid();
  costs = new float[cells];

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
  params = PlannerParams{};
  result = nullptr;
}

void Planner::DestroyBase() {
  Release();
  FreeGrid();
  closed.Init(0);
  open.Reset(0);
  pool.Free();
}

float Planner::GetResultCost() const { return result ? result->g : -1.0f; }

int32_t Planner::GetPathLength() const {
  int32_t n = 0;
  for (const Node* node = result; node; node = node->parent) ++n;
  return n;
}

int32_t Planner::OpenCount() const { return static_cast<int32_t>(open.Size()); }

int32_t Planner::ClosedCount() const { return closed.CountNodes(); }

AStarPlanner::~AStarPlanner() = default;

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

// Before the first element whose key is not above the node's: newer nodes stand in front of equal keys,
// so popping from the back serves equal keys first in, first out.
void AStarPlanner::InsertOrdered(Node* node) {
  if (open.IsEmpty()) {
    open.InsertAt(0, node);
    return;
  }
  uint32_t lo = 0;
  uint32_t hi = open.Size();
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (node->f < open.At(mid)->f) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  open.InsertAt(lo, node);
}

// Out of nodes or open-list room: the search gives up with no path, keeping every node it took in a list
// so that Release returns all of them.
void AStarPlanner::StopWithoutPath(Node* current) {
  closed.InsertNew(current);
  result = nullptr;
  finished = 1;
}

// The node being expanded was taken off the open list, so it is in no chain of the closed set.
bool AStarPlanner::Search() {
  const float diagonalFactor = params.diagonalCost ? kDiagonalStepFactor : 1.0f;
  const float w = params.weight;
  const int32_t width = params.width;
  const int32_t height = params.height;

  for (;;) {
    if (open.IsEmpty()) {
      finished = 1;
      return true;
    }
    Node* cur = open.PopBack();
    if (cur->x == params.goalX && cur->y == params.goalY) {
      closed.InsertNew(cur);
      result = cur;
      finished = 1;
      return true;
    }

    for (const Step& step : kSteps) {
      if (step.diagonal && !params.allowDiagonal) continue;
      const int32_t nx = cur->x + step.dx;
      const int32_t ny = cur->y + step.dy;
      if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
      const float c = costs[nx + ny * width];
      if (c == kBlocked) continue;

      const float g = step.diagonal ? cur->g + diagonalFactor * c : cur->g + c;
      const float h = static_cast<float>(std::abs(params.goalX - nx) + std::abs(params.goalY - ny));
      const float f = g + w * (h - g);

      NodeHashIterator it(closed);
      Node* node = it.Find(nx, ny);
      if (node) {
        if (g >= node->g) continue;
        if (open.IsFull()) {
          StopWithoutPath(cur);
          return true;
        }
        it.Unlink();
      } else {
        const int64_t pos = open.FindFromBack(
            [nx, ny](const Node* n) { return n->x == nx && n->y == ny; });
        if (pos >= 0) {
          node = open.At(static_cast<uint32_t>(pos));
          if (g >= node->g) continue;
          open.EraseAt(static_cast<uint32_t>(pos));
        } else {
          node = open.IsFull() ? nullptr : pool.Take();
          if (!node) {
            StopWithoutPath(cur);
            return true;
          }
          node->x = nx;
          node->y = ny;
        }
      }
      node->parent = cur;
      node->g = g;
      node->f = f;
      InsertOrdered(node);
    }
    closed.InsertNew(cur);
  }
}

// Level rule checks: the counts of the level's cells and a search of the hero's moves played
// through the game's own movement code, so that the generator and the game agree on what a
// level allows.
#include "tools/assets/level_check.h"

#include <algorithm>
#include <set>

#include "game/game_state.h"
#include "game/map_layers.h"
#include "tools/search/hero_search.h"

namespace assets {

namespace {

constexpr int kEventHint = 1, kEventDeadly = 16, kEventGoal = 255;
constexpr int kKindDog = 2, kKindSmallCoin = 3, kKindLargeCoin = 4, kKindHeart = 5, kKindSucker = 6;

int KindOf(uint16_t word) {
  const int c = static_cast<int>(word) - 1;
  return c + 1 > 255 ? ((c + 1) & 0xFF00) / 256 : 0;
}

std::string Where(int cell) {
  return "column " + std::to_string(cell % kLevelSize) + ", row " + std::to_string(cell / kLevelSize);
}

}  // namespace

LevelReport CheckLevel(const std::vector<uint16_t>& tiles, const std::vector<uint16_t>& bounds, bool needs_heart) {
  LevelReport r;
  const size_t cells = static_cast<size_t>(kLevelSize * kLevelSize);
  if (tiles.size() != cells || bounds.size() != cells) {
    r.problems.push_back("a level holds 51 x 51 words in each file");
    return r;
  }
  // Word format and counts.
  for (size_t i = 0; i < cells; ++i) {
    const int cell = static_cast<int>(i);
    const int kind = KindOf(tiles[i]);
    const int low = bounds[i] & 255, event = bounds[i] >> 8;
    if (kind == 1 || kind > 15) r.problems.push_back("actor kind " + std::to_string(kind) + " at " + Where(cell));
    if (low & ~(1 | 2 | 4 | 8 | 128)) r.problems.push_back("unknown blocking bits at " + Where(cell));
    if (event != 0 && event != kEventHint && event != kEventDeadly && event != kEventGoal)
      r.problems.push_back("unknown event " + std::to_string(event) + " at " + Where(cell));
    if (event != 0 && low == 128) r.problems.push_back("event hidden by a pass-through cell at " + Where(cell));
    if (kind == kKindSmallCoin) r.coin_points += 10;
    if (kind == kKindLargeCoin) r.coin_points += 20;
    if (kind == kKindHeart) ++r.hearts;
    if (kind == kKindDog) ++r.dogs;
    if (kind == kKindSucker) ++r.suckers;
    if (event == kEventGoal) ++r.goal_cells;
    if (event == kEventHint) ++r.hint_cells;
    if (event == kEventDeadly) ++r.deadly_cells;
    if (event == kEventGoal && tiles[i] == 0 && (i < static_cast<size_t>(kLevelSize) || tiles[i - kLevelSize] == 0))
      r.problems.push_back("goal at " + Where(cell) + " shows nothing");
  }
  // The start: the hero appears at (50, 600) and must land on a floor below. The game's own
  // bound lookup answers, with its closed box around the grid.
  search::UseLevel(tiles, bounds);
  gLevel = needs_heart ? 0 : 1;
  gCoins = 0;
  gHeartTaken = 0;
  auto bound = [](int x, int y) { return static_cast<uint32_t>(GetBoundCode(gLevelMapId, x, y)); };
  const int startX = static_cast<int>(search::kStartX), startY = static_cast<int>(search::kStartY);
  const int sx0 = startX / 16, sx1 = (startX + 15) / 16, sy0 = startY / 16, sy1 = (startY + 15) / 16;
  r.start_floor = ((bound(sx0, sy1 + 1) | bound(sx1, sy1 + 1)) & 1) != 0;
  for (int y = sy0; y <= sy1; ++y)
    for (int x = sx0; x <= sx1; ++x)
      if (bound(x, y) & 15) r.start_floor = false;
  if (!r.start_floor) r.problems.push_back("no clear floor under the start (50, 600)");

  // Search of where the hero can stand (tools/search): from each resting place it plays a set of
  // plain moves frame by frame through the game's code, walks of a few steps and jumps from
  // standing or at full speed with the stick held for a while, and follows where they end. The
  // moves are ones a player makes without tricks.
  const search::Graph g = search::Explore();
  if (!g.start_rests) {
    r.problems.push_back("the hero does not come to rest at the start");
    return r;
  }
  using Edge = search::Graph::Edge;
  constexpr uint32_t kToGoal = search::Graph::kToGoal, kToFall = search::Graph::kToFall;
  const std::vector<search::Hero>& places = g.places;
  const uint32_t start = 0;
  bool left_top = false;
  for (const auto& edges : g.edges) {
    for (const Edge& e : edges) {
      left_top = left_top || e.move.left_top;
      r.hint_reachable = r.hint_reachable || e.move.hint;
    }
  }
  r.states = places.size();
  if (left_top) r.problems.push_back("the hero can leave the top of the map");

  // Which places can still get to the goal, or at least end in a deadly fall.
  auto backwards = [&](bool fall_counts) {
    std::vector<uint8_t> good(places.size(), 0);
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t p = places.size(); p-- > 0;) {
        if (good[p]) continue;
        for (const Edge& m : g.edges[p])
          if (m.to == kToGoal || (fall_counts && m.to == kToFall) || (m.to < kToFall && good[m.to])) {
            good[p] = 1;
            changed = true;
            break;
          }
      }
    }
    return good;
  };
  const std::vector<uint8_t> to_goal = backwards(false);
  const std::vector<uint8_t> to_end = backwards(true);
  r.goal_reachable = to_goal[start] != 0;
  std::set<int> route_cells;
  int trapped_example = -1;
  r.reach.assign(cells, 0);
  for (size_t p = 0; p < places.size(); ++p) {
    for (const Edge& m : g.edges[p]) {
      const bool on_route = m.to == kToGoal || (m.to < kToFall && to_goal[m.to]);
      for (int c : m.move.cells) {
        uint8_t& mark = r.reach[static_cast<size_t>(c)];
        mark = std::max<uint8_t>(mark, on_route ? 2 : 1);
        if (on_route) route_cells.insert(c);
      }
    }
    if (!to_end[p]) {
      ++r.trapped_states;
      if (trapped_example < 0) trapped_example = static_cast<int>(p);
    }
  }
  for (int cell : route_cells) {
    const int kind = KindOf(tiles[static_cast<size_t>(cell)]);
    if (kind == kKindSmallCoin) r.route_coin_points += 10;
    if (kind == kKindLargeCoin) r.route_coin_points += 20;
    if (kind == kKindHeart) ++r.route_hearts;
  }
  if (!r.goal_reachable) r.problems.push_back("the goal cannot be reached from the start");
  if (r.route_coin_points < 200)
    r.problems.push_back("only " + std::to_string(r.route_coin_points) + " coin points on the way to the goal");
  if (needs_heart && r.route_hearts == 0) r.problems.push_back("no heart on the way to the goal");
  if (needs_heart && r.dogs == 0) r.problems.push_back("no dog to ask for the heart");
  if (r.hint_cells == 0 || !r.hint_reachable) r.problems.push_back("no hint the hero passes");
  if (r.trapped_states > 0) {
    const search::Hero& h = places[static_cast<size_t>(trapped_example)];
    r.problems.push_back(std::to_string(r.trapped_states) + " places trap the hero, e.g. (" +
                         std::to_string(static_cast<int>(h.x)) + ", " + std::to_string(static_cast<int>(h.y)) + ")");
  }
  return r;
}

}  // namespace assets

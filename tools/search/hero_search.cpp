// The search of the hero's moves over the game's own movement, actor and goal code.
#include "tools/search/hero_search.h"

#include <cmath>
#include <unordered_map>

#include "game/game_state.h"
#include "game/map_layers.h"
#include "game/particles.h"
#include "game/player.h"

namespace search {

namespace {

constexpr int kMoveFrameLimit = 400;

// Resting places are exact: x and y whole or half pixels.
uint64_t Key(const Hero& h) {
  const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(h.x * 2) + 4096);
  const uint64_t y = static_cast<uint64_t>(static_cast<int64_t>(h.y * 2) + 4096);
  return x << 20 | y;
}

int CentreCell(const Hero& h) {
  const double tw = GetTileWidth(gLevelMapId), th = GetTileHeight(gLevelMapId);
  const double cx = std::trunc((tw * 0.5 + h.x) / tw), cy = std::trunc((th * 0.5 + h.y) / th);
  if (cx < 0 || cy < 0 || cx >= kLevelSize || cy >= kLevelSize) return -1;
  return static_cast<int>(cy) * kLevelSize + static_cast<int>(cx);
}

}  // namespace

void UseLevel(const std::vector<uint16_t>& tiles, const std::vector<uint16_t>& bounds) {
  NumberArray& t = *LayerTiles(gLevelMapId);
  NumberArray& b = *LayerBounds(gLevelMapId);
  t.Dim(kLevelSize, kLevelSize);
  b.Dim(kLevelSize, kLevelSize);
  for (int row = 0; row < kLevelSize; ++row) {
    for (int column = 0; column < kLevelSize; ++column) {
      const size_t i = static_cast<size_t>(row * kLevelSize + column);
      t(row, column) = tiles[i];
      b(row, column) = bounds[i];
    }
  }
  gScreenW = 320;
  gScreenH = 240;
  gControlMode = 1;
}

FrameResult PlayFrame(const Hero& hero, Controls controls, bool full) {
  gHeroX = hero.x;
  gHeroY = hero.y;
  gHeroVX = hero.vx;
  gHeroVY = hero.vy;
  gJumpLatch = hero.latch;
  SteerHero(controls.up ? 1 : 0, 0, controls.stick < 0 ? 1 : 0, controls.stick > 0 ? 1 : 0);
  FrameResult r;
  r.jumped = gHeroVY < hero.vy;
  const double fall = gHeroVY;
  if (full) {
    UpdateActors();
  } else {
    MoveHero();
    UpdateNpc(gLevelMapId, gHeroX, gHeroY);
  }
  r.particles = gParticles.size[0];
  CheckGoalEvents();
  if (full) UpdateParticles();
  r.hero = Hero{gHeroX, gHeroY, gHeroVX, gHeroVY, gJumpLatch};
  r.event = gCellEvent;
  r.landed = gMoveHitY != 0 && fall > 0;
  r.cell = CentreCell(r.hero);
  return r;
}

std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  for (int dir = -1; dir <= 1; dir += 2) {
    for (int walk : {1, 2, 3, 4, 5, 6, 8, 10, 13, 17, 24}) plans.push_back(Plan{dir, walk, 0, false, false});
    for (int walk : {0, 3})
      for (int air = 0; air <= 26; ++air)
        for (bool reverse : {false, true}) plans.push_back(Plan{dir, walk, air, true, reverse});
  }
  return plans;
}

Move Play(const Hero& start, const Plan& plan) {
  Move res;
  res.frames.reserve(64);
  Hero h = start;
  enum { kRun, kAir, kAfter, kStop } phase = kRun;
  int air_left = plan.air;
  const NumberArray& tiles = *LayerTiles(gLevelMapId);
  for (int frame = 0; frame < kMoveFrameLimit; ++frame) {
    Controls c;
    if (phase == kRun && frame >= plan.walk) phase = plan.jump ? kAir : kStop;
    const bool jumpFrame = phase == kAir && frame == plan.walk;
    c.up = jumpFrame;
    if (phase == kRun || phase == kAir) c.stick = plan.dir;
    if (phase == kAir && !c.up && air_left-- <= 0) phase = kAfter;
    const int counter = h.vx > 0 ? -1 : h.vx < 0 ? 1 : 0;
    if (phase == kAfter) c.stick = plan.reverse ? -plan.dir : counter;
    if (phase == kStop) c.stick = counter;
    const double coins = gCoins, heart = gHeartTaken;
    const FrameResult o = PlayFrame(h, c, false);
    if (gCoins != coins || gHeartTaken != heart) {
      // The actor code emptied the cell under the hero's centre.
      if (o.cell >= 0 && tiles(o.cell / kLevelSize, o.cell % kLevelSize) == 0) res.pickups.push_back(o.cell);
    }
    if (jumpFrame && !o.jumped) return res;  // no floor to jump from: not a move (its pickups are put back)
    res.frames.push_back(c);
    if (o.hero.y < 0) res.left_top = true;
    if (o.event == kEventGoal) {
      res.end = End::kGoal;
      return res;
    }
    if (o.event == kEventDeadly) {
      res.end = End::kFall;
      return res;
    }
    if (o.event == kEventHint) res.hint = true;
    if (o.cell >= 0 && (res.cells.empty() || res.cells.back() != o.cell)) res.cells.push_back(o.cell);
    if (o.landed && phase != kRun && phase != kStop && !c.up) phase = kStop;
    h = o.hero;
    if (o.landed && phase == kStop && h.vx == 0) {
      res.end = End::kRest;
      res.hero = h;
      return res;
    }
  }
  return res;
}

Graph Explore() {
  Graph g;
  NumberArray& tiles = *LayerTiles(gLevelMapId);
  const NumberArray pristine(tiles);
  const double level = gLevel, coins = gCoins, heart = gHeartTaken;
  // Goals only show their message while exploring: the moves end on the goal's event.
  auto restore = [&](const Move& m) {
    for (int cell : m.pickups) {
      const int row = cell / kLevelSize, column = cell % kLevelSize;
      tiles(row, column) = pristine(row, column);
    }
    gLevel = level;
    gCoins = coins;
    gHeartTaken = heart;
    gFadeCount = 0;
    gLevelDone = 0;
  };
  std::unordered_map<uint64_t, uint32_t> index;
  auto place = [&](const Hero& h) {
    auto [it, fresh] = index.emplace(Key(h), static_cast<uint32_t>(g.places.size()));
    if (fresh) {
      g.places.push_back(h);
      g.edges.emplace_back();
    }
    return it->second;
  };
  const Move first = Play(Hero{}, Plan{});
  restore(first);
  if (first.end != End::kRest) return g;
  g.start_rests = true;
  place(first.hero);
  const std::vector<Plan> plans = Plans();
  for (size_t p = 0; p < g.places.size(); ++p) {
    for (const Plan& plan : plans) {
      Move m = Play(Hero{g.places[p].x, g.places[p].y, 0, 0, 0}, plan);
      restore(m);
      if (m.end == End::kNone) continue;
      const uint32_t to = m.end == End::kGoal ? Graph::kToGoal : m.end == End::kFall ? Graph::kToFall : place(m.hero);
      g.edges[p].push_back(Graph::Edge{to, std::move(m)});
    }
  }
  return g;
}

}  // namespace search

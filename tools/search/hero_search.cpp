// The search of the hero's moves over the game's own movement, actor and goal code.
#include "tools/search/hero_search.h"

#include <array>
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

namespace {

// The plans of one direction: walks of these lengths, then jumps after these run-ups with the
// stick held 0 to kAirMax frames after the jump, each stopped or reversed.
constexpr int kWalks[] = {1, 2, 3, 4, 5, 6, 8, 10, 13, 17, 24};
constexpr int kRunUps[] = {0, 3};
constexpr int kAirMax = 26;
constexpr int kWalkPlans = sizeof kWalks / sizeof kWalks[0];
constexpr int kJumpPlans = (kAirMax + 1) * 2;
constexpr int kPlansPerDir = kWalkPlans + static_cast<int>(sizeof kRunUps / sizeof kRunUps[0]) * kJumpPlans;
// A walk or an air time no plan reaches: the shared beginning of a group of plans.
constexpr int kForever = 1 << 20;

enum Phase { kRun, kAir, kAfter, kStop };

// A move in progress.
struct PlayState {
  Hero h;
  Phase phase = kRun;
  int air_left = 0;
  int frame = 0;
  bool done = false;
  Move res;
};

// Plays one frame of `plan`.
void Step(PlayState& s, const Plan& plan) {
  if (s.frame >= kMoveFrameLimit) {
    s.done = true;
    return;
  }
  const NumberArray& tiles = *LayerTiles(gLevelMapId);
  Move& res = s.res;
  Controls c;
  if (s.phase == kRun && s.frame >= plan.walk) s.phase = plan.jump ? kAir : kStop;
  const bool jumpFrame = s.phase == kAir && s.frame == plan.walk;
  c.up = jumpFrame;
  if (s.phase == kRun || s.phase == kAir) c.stick = plan.dir;
  if (s.phase == kAir && !c.up && s.air_left-- <= 0) s.phase = kAfter;
  const int counter = s.h.vx > 0 ? -1 : s.h.vx < 0 ? 1 : 0;
  if (s.phase == kAfter) c.stick = plan.reverse ? -plan.dir : counter;
  if (s.phase == kStop) c.stick = counter;
  const double coins = gCoins, heart = gHeartTaken;
  const FrameResult o = PlayFrame(s.h, c, false);
  ++s.frame;
  if (gCoins != coins || gHeartTaken != heart) {
    // The actor code emptied the cell under the hero's centre.
    if (o.cell >= 0 && tiles(o.cell / kLevelSize, o.cell % kLevelSize) == 0) res.pickups.push_back(o.cell);
  }
  if (jumpFrame && !o.jumped) {  // no floor to jump from: not a move (its pickups are put back)
    s.done = true;
    return;
  }
  res.frames.push_back(c);
  if (o.hero.y < 0) res.left_top = true;
  if (o.event == kEventGoal || o.event == kEventDeadly) {
    res.end = o.event == kEventGoal ? End::kGoal : End::kFall;
    s.done = true;
    return;
  }
  if (o.event == kEventHint) res.hint = true;
  if (o.cell >= 0 && (res.cells.empty() || res.cells.back() != o.cell)) res.cells.push_back(o.cell);
  if (o.landed && s.phase != kRun && s.phase != kStop && !c.up) s.phase = kStop;
  s.h = o.hero;
  if (o.landed && s.phase == kStop && s.h.vx == 0) {
    res.end = End::kRest;
    res.hero = s.h;
    s.done = true;
  }
}

// Plays `plan` on to the move's end.
void Finish(PlayState& s, const Plan& plan) {
  while (!s.done) Step(s, plan);
}

// A search visits thousands of places and plays hundreds of moves from each: the buffers of a
// place's moves and of the branch in play are kept from one to the next instead of made again.
struct Scratch {
  std::vector<Move> moves;
  PlayState branch;
};

// What a move changed in the game's state is put back: the coins and heart it took (those after
// the first `kept` pickups), the score and the goal state.
struct Undo {
  NumberArray& tiles;
  const NumberArray& pristine;
  double level, coins, heart;

  void operator()(const Move& m, size_t kept = 0, double keptCoins = -1, double keptHeart = -1) const {
    for (size_t i = kept; i < m.pickups.size(); ++i) {
      const int row = m.pickups[i] / kLevelSize, column = m.pickups[i] % kLevelSize;
      tiles(row, column) = pristine(row, column);
    }
    gLevel = level;
    gCoins = keptCoins >= 0 ? keptCoins : coins;
    gHeartTaken = keptHeart >= 0 ? keptHeart : heart;
    gFadeCount = 0;
    gLevelDone = 0;
  }
};

// The moves of every plan from `start` at rest into `scratch.moves`, in the order of Plans(). Plans
// that begin alike share their beginning: it is played once and each plan goes on from where it
// parts from it.
void MovesFrom(const Hero& start, const Undo& undo, Scratch& scratch) {
  std::vector<Move>& moves = scratch.moves;
  moves.resize(static_cast<size_t>(2 * kPlansPerDir));
  // Plays the trunk of a group frame by frame; before frame f, `branch(f, state)` plays the plans
  // that part there. Returns the trunk's own move, for the plans that never part from it.
  auto group = [&](const Plan& trunkPlan, auto branch) {
    PlayState trunk;
    trunk.h = Hero{start.x, start.y, 0, 0, 0};
    trunk.air_left = trunkPlan.air;
    for (;;) {
      branch(trunk);
      if (trunk.done) break;
      Step(trunk, trunkPlan);
    }
    Move m = std::move(trunk.res);
    undo(m);
    return m;
  };
  // Plays `plan` on from the trunk's state; the game's state is then put back to the trunk's.
  auto part = [&](const PlayState& trunk, const Plan& plan, int airLeft) {
    const double coins = gCoins, heart = gHeartTaken;
    PlayState& s = scratch.branch;
    s = trunk;
    s.air_left = airLeft;
    Finish(s, plan);
    Move m = s.res;
    undo(m, trunk.res.pickups.size(), coins, heart);
    return m;
  };
  for (int d = 0; d < 2; ++d) {
    const int dir = d == 0 ? -1 : 1;
    Move* walks = &moves[static_cast<size_t>(d * kPlansPerDir)];
    // A walk parts before its frame kWalks[i]; one the trunk ended before plays as the trunk did.
    std::array<bool, kWalkPlans> parted{}, asTrunk{};
    const Move walkTrunk = group(Plan{dir, kForever, 0, false, false}, [&](const PlayState& t) {
      for (int i = 0; i < kWalkPlans; ++i) {
        if (parted[i] || asTrunk[i] || (!t.done && t.frame < kWalks[i])) continue;
        if (t.done) {
          asTrunk[i] = true;
        } else {
          walks[i] = part(t, Plan{dir, kWalks[i], 0, false, false}, 0);
          parted[i] = true;
        }
      }
    });
    for (int i = 0; i < kWalkPlans; ++i)
      if (!parted[i]) walks[i] = walkTrunk;

    for (size_t r = 0; r < sizeof kRunUps / sizeof kRunUps[0]; ++r) {
      const int walk = kRunUps[r];
      Move* jumps = walks + kWalkPlans + r * kJumpPlans;
      std::array<bool, kAirMax + 1> airParted{};
      const Move jumpTrunk = group(Plan{dir, walk, kForever, true, false}, [&](const PlayState& t) {
        // Air time a parts before frame walk + 1 + a, while the trunk is still in the air.
        const int a = t.frame - walk - 1;
        if (t.done || a < 0 || a > kAirMax || t.phase != kAir) return;
        for (int rev = 0; rev < 2; ++rev)
          jumps[a * 2 + rev] = part(t, Plan{dir, walk, a, true, rev != 0}, 0);
        airParted[static_cast<size_t>(a)] = true;
      });
      for (int a = 0; a <= kAirMax; ++a)
        if (!airParted[static_cast<size_t>(a)]) jumps[a * 2] = jumps[a * 2 + 1] = jumpTrunk;
    }
  }
}

}  // namespace

std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  for (int dir = -1; dir <= 1; dir += 2) {
    for (int walk : kWalks) plans.push_back(Plan{dir, walk, 0, false, false});
    for (int walk : kRunUps)
      for (int air = 0; air <= kAirMax; ++air)
        for (bool reverse : {false, true}) plans.push_back(Plan{dir, walk, air, true, reverse});
  }
  return plans;
}

Move Play(const Hero& start, const Plan& plan) {
  PlayState s;
  s.h = start;
  s.air_left = plan.air;
  s.res.frames.reserve(64);
  Finish(s, plan);
  return std::move(s.res);
}

Graph Explore() {
  Graph g;
  NumberArray& tiles = *LayerTiles(gLevelMapId);
  const NumberArray pristine(tiles);
  // Goals only show their message while exploring: the moves end on the goal's event.
  const Undo undo{tiles, pristine, gLevel, gCoins, gHeartTaken};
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
  undo(first);
  if (first.end != End::kRest) return g;
  g.start_rests = true;
  place(first.hero);
  Scratch scratch;
  for (size_t p = 0; p < g.places.size(); ++p) {
    MovesFrom(g.places[p], undo, scratch);
    size_t ends = 0;
    for (const Move& m : scratch.moves) ends += m.end != End::kNone;
    g.edges[p].reserve(ends);
    for (Move& m : scratch.moves) {
      if (m.end == End::kNone) continue;
      const uint32_t to = m.end == End::kGoal ? Graph::kToGoal : m.end == End::kFall ? Graph::kToFall : place(m.hero);
      g.edges[p].push_back(Graph::Edge{to, std::move(m)});
    }
  }
  return g;
}

}  // namespace search

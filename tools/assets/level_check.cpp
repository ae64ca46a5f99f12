// Level rule checks: the counts of the level's cells and a frame-by-frame search of the hero's moves.
#include "tools/assets/level_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <set>
#include <unordered_map>

namespace assets {

namespace {

constexpr double kTile = 16;
constexpr int kStartX = 50, kStartY = 600;
constexpr int kEventHint = 1, kEventDeadly = 16, kEventGoal = 255;
constexpr int kKindDog = 2, kKindSmallCoin = 3, kKindLargeCoin = 4, kKindHeart = 5, kKindSucker = 6;

double Int(double v) { return std::trunc(v); }

// The level layer's bound codes with the closed box around them (open at the top).
struct Bounds {
  const std::vector<uint16_t>& words;
  uint32_t At(double c, double r) const {
    if (c < 0) return 8;
    if (c > kLevelSize - 1) return 2;
    if (r < 0) return 0;
    if (r > kLevelSize - 1) return 1;
    return words[static_cast<size_t>(static_cast<int>(r) * kLevelSize + static_cast<int>(c))];
  }
};

struct Hero {
  double x, y, vx, vy;
  int latch;
};

struct Outcome {
  Hero hero;
  int event;     // event code of the cell at the hero's centre during the move
  int npc_cell;  // cell under the hero's centre after the move, -1 outside the grid
  bool hit_y;    // the vertical move was stopped
};

bool CanJump(const Bounds& b, const Hero& h) {
  const double cx = Int((kTile * 0.5 + h.x) / kTile), cy = Int((kTile + h.y) / kTile);
  uint32_t code = b.At(cx, cy);
  if (static_cast<long>(Int(h.x)) % static_cast<long>(kTile) != 0) code |= b.At(cx, cy + 1);
  return (code & 1) != 0;
}

// One frame of the hero's update: keys, gravity, collision against the bound codes, position.
Outcome Advance(const Bounds& b, Hero h, int stick, bool up) {
  if (!up) {
    h.latch = 0;
  } else if (!h.latch) {
    h.latch = 1;
    if (CanJump(b, h)) h.vy = -6;
  }
  h.vy += 0.5;
  if (stick < 0 && h.vx > -3) h.vx -= 1;
  if (stick > 0 && h.vx < 3) h.vx += 1;
  if (stick == 0) h.vx *= 0.5;
  if (std::fabs(h.vx) > 10) h.vx = h.vx * 10 / std::fabs(h.vx);
  if (std::fabs(h.vy) > 10) h.vy = h.vy * 10 / std::fabs(h.vy);

  const double x0 = h.x, x1 = h.x + kTile - 1, y0 = h.y, y1 = h.y + kTile - 1;
  const double cx0 = Int(x0 / kTile), cx1 = Int(x1 / kTile), cy0 = Int(y0 / kTile), cy1 = Int(y1 / kTile);
  const double ncx0 = Int((x0 + h.vx) / kTile), ncx1 = Int((x1 + h.vx) / kTile);
  const double ncy0 = Int((y0 + h.vy) / kTile), ncy1 = Int((y1 + h.vy) / kTile);
  const double ccx = Int((h.x + Int(kTile * 0.5) + Int(h.vx * 0.5)) / kTile);
  const double ccy = Int((h.y + Int(kTile * 0.5) + Int(h.vy * 0.5)) / kTile);
  auto blocks = [](uint32_t code, uint32_t bit) { return (code & 128) == 0 && (code & bit) != 0; };
  bool hit_x = false, hit_y = false;
  if (ncx0 < cx0 && blocks(b.At(ncx0, cy0) | b.At(ncx0, cy1), 8)) hit_x = true;
  if (ncx1 > cx1 && blocks(b.At(ncx1, cy0) | b.At(ncx1, cy1), 2)) hit_x = true;
  if (ncy0 < cy0 && blocks(b.At(cx0, ncy0) | b.At(cx1, ncy0), 4)) hit_y = true;
  if (ncy1 > cy1 && blocks(b.At(cx0, ncy1) | b.At(cx1, ncy1), 1)) hit_y = true;
  if (!hit_x && !hit_y) {
    if (ncx0 < cx0 && blocks(b.At(ncx0, ncy0) | b.At(ncx0, ncy1), 8)) hit_x = true;
    if (ncx1 > cx1 && blocks(b.At(ncx1, ncy0) | b.At(ncx1, ncy1), 2)) hit_x = true;
  }
  if (hit_x) {
    h.x = ccx * kTile;
    h.vx = 0;
  }
  if (hit_y) {
    h.y = ccy * kTile;
    h.vy = 0;
  }
  const uint32_t e = b.At(ccx, ccy);
  Outcome out{h, (e & 255) == 128 ? 0 : static_cast<int>(e / 256), -1, hit_y};
  out.hero.x += out.hero.vx;
  out.hero.y += out.hero.vy;
  const double nx = Int((kTile * 0.5 + out.hero.x) / kTile), ny = Int((kTile * 0.5 + out.hero.y) / kTile);
  if (nx >= 0 && ny >= 0 && nx < kLevelSize && ny < kLevelSize)
    out.npc_cell = static_cast<int>(ny) * kLevelSize + static_cast<int>(nx);
  return out;
}

// Hero states are exact on a grid: x whole pixels, y and vy half pixels, vx whole pixels.
uint64_t Key(const Hero& h) {
  const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(h.x) + 1024);
  const uint64_t y = static_cast<uint64_t>(static_cast<int64_t>(h.y * 2) + 4096);
  const uint64_t vx = static_cast<uint64_t>(static_cast<int64_t>(h.vx) + 8);
  const uint64_t vy = static_cast<uint64_t>(static_cast<int64_t>(h.vy * 2) + 64);
  return ((((x << 14 | y) << 5) | vx) << 7 | vy) << 1 | static_cast<uint64_t>(h.latch);
}

int KindOf(uint16_t word) {
  const int c = static_cast<int>(word) - 1;
  return c + 1 > 255 ? ((c + 1) & 0xFF00) / 256 : 0;
}

std::string Where(int cell) {
  return "column " + std::to_string(cell % kLevelSize) + ", row " + std::to_string(cell / kLevelSize);
}

// A plain move: walk `walk` frames (or run up `walk` frames and jump), hold the stick `air` frames
// after the jump, then stop (or reverse when `reverse`), and stop once landed.
struct Plan {
  int dir;
  int walk;
  int air;
  int jump;
  bool reverse;
  int unused;
};

enum class End { kNone, kRest, kGoal, kFall };

struct Result {
  End end = End::kNone;
  Hero hero{};
  std::vector<int> cells;  // cells the hero's centre passed
  bool hint = false, left_top = false;
};

struct Rest {
  double x, y;
};

constexpr uint32_t kToGoal = ~0u, kToFall = ~0u - 1;

struct Move {
  uint32_t to;
  std::vector<int> cells;
};

std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  for (int dir = -1; dir <= 1; dir += 2) {
    for (int walk : {1, 2, 3, 4, 5, 6, 8, 10, 13, 17, 24}) plans.push_back(Plan{dir, walk, 0, 0, false, 0});
    for (int walk : {0, 3})
      for (int air = 0; air <= 26; ++air)
        for (bool reverse : {false, true}) plans.push_back(Plan{dir, walk, air, 1, reverse, 0});
  }
  return plans;
}

// Plays one plan from rest (dir 0: stand still until resting, as at the level start).
Result Play(const Bounds& b, Hero h, const Plan& plan) {
  Result res;
  enum { kRun, kAir, kAfter, kStop } phase = kRun;
  int frame = 0, air_left = plan.air;
  for (int t = 0; t < 400; ++t, ++frame) {
    int stick = 0;
    bool up = false;
    if (phase == kRun && frame >= plan.walk) {
      if (plan.jump) {
        if (!CanJump(b, h)) return res;
        up = true;
        phase = kAir;
      } else {
        phase = kStop;
      }
    }
    if (phase == kRun || phase == kAir) stick = plan.dir;
    if (phase == kAir && !up && air_left-- <= 0) phase = kAfter;
    if (phase == kAfter) stick = plan.reverse ? -plan.dir : (h.vx > 0 ? -1 : h.vx < 0 ? 1 : 0);
    if (phase == kStop) stick = h.vx > 0 ? -1 : h.vx < 0 ? 1 : 0;
    const double fall = h.vy;
    const Outcome o = Advance(b, h, stick, up);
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
    if (o.npc_cell >= 0 && (res.cells.empty() || res.cells.back() != o.npc_cell)) res.cells.push_back(o.npc_cell);
    const bool landed = o.hit_y && fall > 0;
    if (landed && phase != kRun && phase != kStop && !up) phase = kStop;
    h = o.hero;
    if (landed && phase == kStop && h.vx == 0) {
      res.end = End::kRest;
      res.hero = h;
      return res;
    }
  }
  return res;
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
  // The start: the hero appears at (50, 600) and must land on a floor below.
  const Bounds b{bounds};
  const int sx0 = kStartX / 16, sx1 = (kStartX + 15) / 16, sy0 = kStartY / 16, sy1 = (kStartY + 15) / 16;
  r.start_floor = ((b.At(sx0, sy1 + 1) | b.At(sx1, sy1 + 1)) & 1) != 0;
  for (int y = sy0; y <= sy1; ++y)
    for (int x = sx0; x <= sx1; ++x)
      if (b.At(x, y) & 15) r.start_floor = false;
  if (!r.start_floor) r.problems.push_back("no clear floor under the start (50, 600)");

  // Search of where the hero can stand. From each resting place the search plays a set of plain
  // moves frame by frame: walk a few steps and stop, or jump (from standing or at full speed) with
  // the stick held for a while and then either stopped or reversed, and stop after landing. Every
  // place reached is searched in turn; the moves are ones a player makes without tricks.
  std::vector<Rest> places;
  std::unordered_map<uint64_t, uint32_t> index;
  std::vector<std::vector<Move>> moves;
  auto place = [&](const Hero& h) {
    auto [it, fresh] = index.emplace(Key(h), static_cast<uint32_t>(places.size()));
    if (fresh) {
      places.push_back(Rest{h.x, h.y});
      moves.emplace_back();
    }
    return it->second;
  };
  bool left_top = false;
  const Result first = Play(b, Hero{kStartX, kStartY, 0, 0, 0}, Plan{0, 0, 0, 0, false, 0});
  if (first.end != End::kRest) {
    r.problems.push_back("the hero does not come to rest at the start");
    return r;
  }
  const uint32_t start = place(first.hero);
  const std::vector<Plan> plans = Plans();
  for (size_t p = 0; p < places.size(); ++p) {
    for (const Plan& plan : plans) {
      const Result res = Play(b, Hero{places[p].x, places[p].y, 0, 0, 0}, plan);
      if (res.end == End::kNone) continue;
      left_top = left_top || res.left_top;
      r.hint_reachable = r.hint_reachable || res.hint;
      Move m;
      m.to = res.end == End::kGoal ? kToGoal : res.end == End::kFall ? kToFall : place(res.hero);
      m.cells = res.cells;
      moves[p].push_back(std::move(m));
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
        for (const Move& m : moves[p])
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
    for (const Move& m : moves[p]) {
      const bool on_route = m.to == kToGoal || (m.to < kToFall && to_goal[m.to]);
      for (int c : m.cells) {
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
    const Rest& h = places[static_cast<size_t>(trapped_example)];
    r.problems.push_back(std::to_string(r.trapped_states) + " places trap the hero, e.g. (" +
                         std::to_string(static_cast<int>(h.x)) + ", " + std::to_string(static_cast<int>(h.y)) + ")");
  }
  return r;
}

}  // namespace assets

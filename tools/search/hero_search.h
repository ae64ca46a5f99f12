// Where the hero can get to on a level, found by playing the game's own hero code frame by frame.
//
// The level is put into the game's level layer and every frame runs the game's SteerHero,
// UpdateActors and CheckGoalEvents on its globals, so what the search finds is what the game
// does. From every place where the hero comes to rest it tries a set of plain moves (walk a
// few steps, or jump from standing or at full speed with the stick held for a while) and
// follows where they end. Not thread-safe: the game's state is global.
#pragma once

#include <cstdint>
#include <vector>

namespace search {

constexpr int kLevelSize = 51;
constexpr double kStartX = 50, kStartY = 600;

// Puts 51 x 51 tile and bound words (row after row, as in the level files) into the level layer.
void UseLevel(const std::vector<uint16_t>& tiles, const std::vector<uint16_t>& bounds);

struct Hero {
  double x = kStartX, y = kStartY, vx = 0, vy = 0, latch = 0;
};

// The controls of one frame: the stick left (-1), centred (0) or right (1), and up.
struct Controls {
  int stick = 0;
  bool up = false;
};

struct FrameResult {
  Hero hero;
  double event = 0;     // event code under the hero's centre during the move
  bool jumped = false;  // the jump test let the hero jump
  bool landed = false;  // the vertical move was stopped while falling
  int cell = -1;        // cell under the hero's centre afterwards, -1 outside the grid
  int particles = 0;    // live particles as the frame draws them
};

// One frame of play: SteerHero, UpdateActors, CheckGoalEvents and UpdateParticles. Coins, heart,
// messages and the level's goal state are the game's globals and change as in play. Unless `full`,
// the dust and the camera, which play no part in where the hero goes, are left out.
FrameResult PlayFrame(const Hero& hero, Controls controls, bool full = false);

// A plain move from rest: walk `walk` frames and stop, or run up `walk` frames and jump, hold the
// stick `air` frames after the jump, then stop (or reverse when `reverse`), and stop once landed.
struct Plan {
  int dir = 0;  // 0: stand still until resting (the level start)
  int walk = 0;
  int air = 0;
  bool jump = false;
  bool reverse = false;
};
std::vector<Plan> Plans();

enum class End { kNone, kRest, kGoal, kFall };

struct Move {
  End end = End::kNone;
  Hero hero;                      // where it came to rest
  std::vector<Controls> frames;   // the controls of each frame played
  std::vector<int> cells;         // cells the hero's centre passed
  std::vector<int> pickups;       // cells whose coin or heart the move took
  bool hint = false, left_top = false;
};

// Plays `plan` from `hero` at rest. The actors react as in play; the caller keeps or restores
// the level layer's tiles.
Move Play(const Hero& hero, const Plan& plan);

// The resting places and the moves between them.
struct Graph {
  static constexpr uint32_t kToGoal = ~0u, kToFall = ~0u - 1;
  struct Edge {
    uint32_t to;  // a place, kToGoal or kToFall
    Move move;
  };
  std::vector<Hero> places;              // places[0] is where the hero rests after the start
  std::vector<std::vector<Edge>> edges;  // per place
  bool start_rests = false;
};

// Explores every resting place from the start. The level layer's tiles are put back after each
// move, so every move sees all coins in place.
Graph Explore();

}  // namespace search

// Rule checks of a level: counts, word format, and a search of where the hero can get to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

constexpr int kLevelSize = 51;

struct LevelReport {
  int coin_points = 0;            // all coins on the level
  int route_coin_points = 0;      // coins the hero can take on some way from the start to the goal
  int hearts = 0, route_hearts = 0;
  int dogs = 0, suckers = 0;
  int goal_cells = 0, hint_cells = 0, deadly_cells = 0;
  bool start_floor = false;
  bool goal_reachable = false, hint_reachable = false;
  size_t states = 0, trapped_states = 0;  // resting places found; those that reach no end
  // Per cell: 0 the hero's centre never gets there, 1 it does, 2 it does on some way to the goal.
  std::vector<uint8_t> reach;
  std::vector<std::string> problems;  // empty when the level keeps every rule
};

// Checks a level given as its tile and bound words (51 x 51 each, row after row). The search
// (tools/search) plays the game's own hero code frame by frame from the start (50, 600): from every
// place where the hero can stand it tries plain walks and jumps and follows where they end, so that
// what it finds is playable without tricks. `needs_heart`: the goal also wants the heart (the first
// level). Uses the game's globals and level layer: not thread-safe.
LevelReport CheckLevel(const std::vector<uint16_t>& tiles, const std::vector<uint16_t>& bounds, bool needs_heart);

}  // namespace assets

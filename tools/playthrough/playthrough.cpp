// Finds an input script that plays the game from its splash screen through every level to the
// end-of-game text, by searching the hero's moves against the game's own code.
//
//   playthrough GAME_DIR SCRIPT
//
// Per level it explores the resting places (tools/search), takes coins (and the heart where the
// goal wants it) nearest first until the goal accepts the score, then walks to the goal, and
// replays the chosen moves through the game's code to confirm them. The menus are driven with
// the keys and key delays of the game's list box. Comment lines of the script tell the
// playthrough test what to expect: "# expect TEXT" (a trace line, in order) and
// "# mark FRAME NAME" (a frame worth a golden picture).
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/map_layers.h"
#include "game/menus.h"
#include "game/player.h"
#include "tools/assets/tool_exit.h"
#include "tools/search/hero_search.h"

namespace {

constexpr int kLevels = 5;
constexpr double kCoinsNeeded = 200;
// Frames the goal's fade runs after the goal frame before the next level starts.
constexpr int kFadeFrames = 99;
// Presented frames: 1 and 2 are start-up's, 3 the splash (which waits for a key), 4 the
// platform text; the main menu's list box presents one frame per pass from 5 on.
constexpr int kSplashFrame = 3;
constexpr int kFirstMenuFrame = 5;
constexpr int kOpenDelay = static_cast<int>(kMenuOpenDelay);
constexpr int kStickDelay = static_cast<int>(kMenuStickDelay);

struct Script {
  std::map<int, std::string> held;  // frame -> controls held from that frame on
  std::vector<std::string> comments;

  // Holds `controls` for exactly one frame.
  void Press(int frame, const std::string& controls) {
    held[frame] = controls;
    if (held.find(frame + 1) == held.end()) held[frame + 1] = "";
  }
};

std::vector<uint16_t> ReadWords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> words;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return words;
}

std::string ControlText(const search::Controls& c) {
  std::string s;
  if (c.up && c.stick < 0) return "UPLEFT";
  if (c.up && c.stick > 0) return "UPRIGHT";
  if (c.up) return "UP";
  if (c.stick < 0) return "LEFT";
  if (c.stick > 0) return "RIGHT";
  return s;
}

// The edges of the cheapest way (in frames) from `from` to an edge that `wanted` accepts.
std::vector<const search::Graph::Edge*> CheapestWay(const search::Graph& g, uint32_t from,
                                                    const std::function<bool(const search::Graph::Edge&)>& wanted) {
  using Entry = std::pair<size_t, uint32_t>;
  std::vector<size_t> cost(g.places.size(), SIZE_MAX);
  std::vector<const search::Graph::Edge*> via(g.places.size(), nullptr);
  std::vector<uint32_t> prev(g.places.size(), 0);
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  cost[from] = 0;
  open.push({0, from});
  const search::Graph::Edge* best = nullptr;
  uint32_t bestFrom = 0;
  size_t bestCost = SIZE_MAX;
  while (!open.empty()) {
    auto [c, p] = open.top();
    open.pop();
    if (c != cost[p] || c >= bestCost) continue;
    for (const search::Graph::Edge& e : g.edges[p]) {
      const size_t next = c + e.move.frames.size();
      if (wanted(e) && next < bestCost) {
        best = &e;
        bestFrom = p;
        bestCost = next;
      }
      if (e.to >= search::Graph::kToFall || next >= cost[e.to]) continue;
      cost[e.to] = next;
      via[e.to] = &e;
      prev[e.to] = p;
      open.push({next, e.to});
    }
  }
  std::vector<const search::Graph::Edge*> way;
  if (best == nullptr) return way;
  way.push_back(best);
  for (uint32_t p = bestFrom; p != from; p = prev[p]) way.push_back(via[p]);
  return std::vector<const search::Graph::Edge*>(way.rbegin(), way.rend());
}

struct LevelRun {
  std::vector<search::Controls> frames;  // from the level's first frame to its goal frame
  int coinFrame = -1;                    // a frame (1-based) with a coin taken and dust in the air
  std::string goalMessage;
  double coinsAtStart = 0;
};

bool PlayLevel(int level, const std::string& gameDir, LevelRun* run, std::string* error) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "/level0%db", level);
  const std::vector<uint16_t> tiles = ReadWords(gameDir + stem + ".map");
  const std::vector<uint16_t> bounds = ReadWords(gameDir + stem + ".bnd");
  if (tiles.size() != search::kLevelSize * search::kLevelSize || bounds.size() != tiles.size()) {
    *error = std::string(stem + 1) + ": missing or short level files";
    return false;
  }
  search::UseLevel(tiles, bounds);
  gLevel = level;
  run->coinsAtStart = gCoins;
  const search::Graph g = search::Explore();
  if (!g.start_rests) {
    *error = std::string(stem + 1) + ": the hero does not come to rest at the start";
    return false;
  }

  // Coins nearest first (with the heart where the goal wants it), then the goal.
  std::vector<const search::Graph::Edge*> route;
  std::set<int> taken;
  double coins = gCoins, heart = gHeartTaken;
  const NumberArray& layer = *LayerTiles(gLevelMapId);
  auto kindAt = [&](int cell) {
    const double v = layer(cell / search::kLevelSize, cell % search::kLevelSize);
    return static_cast<int>(v) >> 8;
  };
  auto ready = [&]() { return coins >= kCoinsNeeded && (level != 0 || heart != 0); };
  uint32_t at = 0;
  while (!ready()) {
    auto gains = [&](const search::Graph::Edge& e) {
      if (e.to >= search::Graph::kToFall) return false;
      for (int cell : e.move.pickups) {
        if (taken.count(cell) != 0) continue;
        const int kind = kindAt(cell);
        if (kind == kActorSmallCoin || kind == kActorLargeCoin) return coins < kCoinsNeeded;
        if (kind == kActorHeart) return heart == 0;
      }
      return false;
    };
    const auto way = CheapestWay(g, at, gains);
    if (way.empty()) {
      *error = std::string(stem + 1) + ": no way to the coins the goal wants";
      return false;
    }
    for (const auto* e : way) {
      for (int cell : e->move.pickups) {
        if (!taken.insert(cell).second) continue;
        const int kind = kindAt(cell);
        if (kind == kActorSmallCoin) coins += 10;
        if (kind == kActorLargeCoin) coins += 20;
        if (kind == kActorHeart) heart = 1;
      }
      route.push_back(e);
      if (e->to == search::Graph::kToGoal) break;
    }
    if (route.back()->to == search::Graph::kToGoal) break;
    at = route.back()->to;
  }
  if (route.empty() || route.back()->to != search::Graph::kToGoal) {
    const auto way = CheapestWay(g, at, [](const search::Graph::Edge& e) { return e.to == search::Graph::kToGoal; });
    if (way.empty()) {
      *error = std::string(stem + 1) + ": no way to the goal";
      return false;
    }
    route.insert(route.end(), way.begin(), way.end());
  }

  // The settling at the start, then the moves, replayed through the game's code from the level start.
  const search::Move settle = search::Play(search::Hero{}, search::Plan{});
  std::vector<search::Controls> frames = settle.frames;
  for (const auto* e : route) frames.insert(frames.end(), e->move.frames.begin(), e->move.frames.end());
  search::UseLevel(tiles, bounds);
  gLevel = level;
  gFadeCount = 0;
  gLevelDone = 0;
  search::Hero hero;
  for (size_t k = 0; k < frames.size(); ++k) {
    const double before = gCoins;
    const search::FrameResult r = search::PlayFrame(hero, frames[k], true);
    hero = r.hero;
    run->frames.push_back(frames[k]);
    if (run->coinFrame < 0 && gCoins > before && r.particles > 0) run->coinFrame = static_cast<int>(k) + 1;
    if (gLevelDone != 0) break;
  }
  if (gLevelDone == 0) {
    *error = std::string(stem + 1) + ": the replayed route does not reach the goal";
    return false;
  }
  run->goalMessage = gMessage.CStr();
  // The fade: the level runs on without input; actors still react.
  for (int k = 0; k < kFadeFrames; ++k) hero = search::PlayFrame(hero, search::Controls{}, true).hero;
  gLevelDone = 0;
  gFadeCount = 0;
  return true;
}

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s GAME_DIR SCRIPT\n", argv[0]);
    return 2;
  }
  const std::string gameDir = argv[1];
  Script script;
  auto expect = [&](const std::string& text) { script.comments.push_back("# expect " + text); };
  auto mark = [&](int frame, const char* name) {
    script.comments.push_back("# mark " + std::to_string(frame) + " " + name);
  };

  script.Press(kSplashFrame, "START");
  mark(kSplashFrame, "splash");
  mark(kFirstMenuFrame, "menu");
  // Main menu: "New Game" is highlighted; the new-game box starts on "No".
  const int newGame = kFirstMenuFrame + kOpenDelay;
  script.Press(newGame, "START");
  const int yesUp = newGame + 1 + kOpenDelay;
  script.Press(yesUp, "UP");
  const int yes = yesUp + 1 + kStickDelay;
  script.Press(yes, "START");

  int levelStart = yes + 1;
  gCoins = 0;
  for (int level = 0; level < kLevels; ++level) {
    LevelRun run;
    std::string error;
    if (!PlayLevel(level, gameDir, &run, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    char line[64];
    std::snprintf(line, sizeof line, "level0%db, coins %.0f", level, run.coinsAtStart);
    expect(line);
    expect("goal: " + run.goalMessage);
    if (level == 0) {
      mark(levelStart, "level0-first-frame");
      if (run.coinFrame > 0) mark(levelStart + run.coinFrame - 1, "coin-pickup");
      mark(levelStart + static_cast<int>(run.frames.size()) - 1, "goal-message");
    }
    // Level frame k reads the keys held at the frame presented before it.
    std::string last = "?";
    for (size_t k = 0; k < run.frames.size(); ++k) {
      const int frame = levelStart + static_cast<int>(k) - 1;
      const std::string text = ControlText(run.frames[k]);
      if (text == last) continue;
      std::string& held = script.held[frame];
      held = held.empty() ? text : (text.empty() ? held : held + " " + text);
      last = text;
    }
    script.held[levelStart + static_cast<int>(run.frames.size()) - 1] = "";
    levelStart += static_cast<int>(run.frames.size()) + kFadeFrames;
  }

  // The end-of-game text, then the main menu: down to "Exit" and confirm.
  const int endText = levelStart;
  mark(endText, "end-of-game");
  script.Press(endText + kOpenDelay, "START");
  int frame = endText + kOpenDelay + 1 + kOpenDelay;
  for (int row = 2; row < 6; ++row, frame += 1 + kStickDelay) script.Press(frame, "DOWN");
  script.Press(frame, "START");
  script.comments.push_back("# last " + std::to_string(frame));

  std::ostringstream out;
  out << "# Plays Meadow Trail from the splash screen through levels 0 to 4 to the end-of-game text and\n"
         "# exits from the menu. Made by tools/playthrough from the game's own code: run it again when a\n"
         "# level changes (build/tools/playthrough build/meadow-trail tests/game/scripts/playthrough.txt).\n";
  for (const std::string& c : script.comments) out << c << "\n";
  for (const auto& [f, held] : script.held) out << f << (held.empty() ? "" : " ") << held << "\n";
  std::ofstream file(argv[2]);
  file << out.str();
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { assets::EndTool(Run(argc, argv)); }

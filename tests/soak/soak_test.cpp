// Soak: the game's own executable, headless on the virtual clock, driven through the whole game for
// 10,000 frames: the level editor on the touch model (drawing, the keyboard, saving, loading, a
// level that is not there), the playthrough of every level to the end-of-game text, the menu, a
// new game, and cycles of play. The heap in use once everything has run at least once (frame 1,000)
// and at the last frame must be the same, the run must end normally, and in the sanitizer build no
// report may appear (a leak at exit fails the exit status).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 10000;
constexpr int kSettledFrame = 1000;  // the editor and the first level are behind
constexpr int kCycle = 400;
// Ten thousand frames take about 19 s in the sanitizer build, up to 205 s with every core busy.
constexpr int kSoakBoundSeconds = 1200;

struct Step {
  int at;
  const char* held;  // the complete held state from that frame on
};

// After the editor script's last tap (its overlays and edit mode on, the toolbar shown): "Lo" with
// a "9" added to the name, a level that is not there, whose two messages wait for a press each;
// then edit mode and the overlays off, and in the menu "Editor" off, "New Game" and "Yes".
const Step kAfterEditor[] = {
    {38, "touch 105 5"},   {40, ""},  {58, "touch 217 135"}, {60, ""},  {68, "touch 300 160"}, {70, ""},
    {74, "touch 160 120"}, {76, ""},  {80, "touch 160 120"}, {82, ""},  {98, "touch 5 5"},     {100, ""},
    {113, "touch 25 5"},   {115, ""}, {128, "touch 45 5"},   {130, ""}, {148, "START"},        {149, ""},
    {163, "DOWN"},         {164, ""}, {169, "DOWN"},         {170, ""}, {175, "DOWN"},         {176, ""},
    {181, "DOWN"},         {182, ""}, {187, "START"},        {188, ""}, {203, "DOWN"},         {204, ""},
    {209, "START"},        {210, ""}, {225, "UP"},           {226, ""}, {231, "START"},        {232, ""},
};
// Level 0 starts in the frame after that last release, as the playthrough's does after its "Yes".
constexpr int kLevelStartAfterEditor = 233;

// The main menu after the end-of-game text: "New Game", "Yes".
const Step kNewGame[] = {{10, "START"}, {11, ""}, {26, "UP"}, {27, ""}, {32, "START"}, {33, ""}};

// One cycle of play, repeated: walking and jumping both ways, a tap on the screen, and the main
// menu opened and left by Continue. Neither the quit pair (VOLUP with VOLDOWN) nor a menu's Exit is
// ever chosen, so that the run reaches its last frame.
const Step kPlay[] = {
    {0, "RIGHT"}, {60, "UPRIGHT"}, {70, "RIGHT"}, {150, "UPRIGHT"}, {160, "RIGHT"}, {220, "LEFT"},
    {260, "UPLEFT"}, {270, "LEFT"}, {300, ""}, {320, "touch 160 120"}, {324, ""}, {340, "START"},
    {344, ""}, {370, "START"}, {374, ""},
};

struct Line {
  int frame;
  std::string rest;  // what follows the frame number
};

// The input lines of a script (comments left out).
std::vector<Line> ScriptLines(const std::string& path, const char* stopAtComment = nullptr) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (stopAtComment != nullptr && text.rfind(stopAtComment, 0) == 0) break;
    std::istringstream words(text);
    Line line;
    if (text.empty() || text[0] == '#' || !(words >> line.frame)) continue;
    std::getline(words, line.rest);
    lines.push_back(line);
  }
  return lines;
}

int MarkFrame(const Expectations& e, const std::string& name) {
  for (const Mark& m : e.marks)
    if (m.name == name) return m.frame;
  return -1;
}

struct Soak {
  std::string script;
  Expectations playthrough;
};

Soak WriteScript(const TempDir& dir) {
  const std::string scripts = SourceDir() + "/tests/game/scripts/";
  Soak soak;
  soak.script = dir / "soak.input";
  std::ofstream out(soak.script);
  out << "# soak: the editor, the playthrough, a new game, then one cycle of play every " << kCycle << " frames\n";
  auto emit = [&](int frame, const std::string& rest) { out << frame << rest << '\n'; };
  auto emitSteps = [&](int base, const auto& steps) {
    for (const Step& step : steps) emit(base + step.at, std::string(" ") + step.held);
  };

  // The editor script up to its closing "Ex".
  int editorEnd = 0;
  for (const Line& line : ScriptLines(scripts + "editor.txt", "# \"Ex\"")) {
    emit(line.frame, line.rest);
    editorEnd = line.frame;
  }
  emitSteps(editorEnd, kAfterEditor);

  // The playthrough from its first frame of level 0 to the press that closes the end-of-game text.
  soak.playthrough = ReadExpectations(scripts + "playthrough.txt");
  const int levelStart = MarkFrame(soak.playthrough, "level0-first-frame");
  const int endText = MarkFrame(soak.playthrough, "end-of-game");
  const int shift = editorEnd + kLevelStartAfterEditor - levelStart;
  int closed = 0;
  bool closing = false;
  for (const Line& line : ScriptLines(scripts + "playthrough.txt")) {
    if (line.frame < levelStart) continue;
    emit(line.frame + shift, line.rest);
    closed = line.frame + shift;
    if (closing) break;  // the release of that press
    closing = line.frame > endText && line.rest.find("START") != std::string::npos;
  }
  emitSteps(closed, kNewGame);

  for (int start = closed + 60; start < kFrames; start += kCycle) emitSteps(start, kPlay);
  return soak;
}

TEST(Soak, TheWholeGameForTenThousandFramesKeepsTheHeapLevel) {
  if (GameDir().empty() || SourceDir().empty()) GTEST_SKIP() << "MEADOW_GAME_DIR or MEADOW_SOURCE_DIR not set";
  TempDir dir("meadow-soak");
  ASSERT_FALSE(dir.path().empty());
  // The editor saves beside the executable: a copy of the game directory keeps the build's clean.
  const fs::path game = dir / "game";
  fs::copy(GameDir(), game, fs::copy_options::recursive);
  fs::create_directories(dir / "root");
  const Soak soak = WriteScript(dir);
  // Without glibc's per-thread cache of freed blocks: the sound decoder's small blocks are taken by
  // calloc, which never draws on that cache, and freed into it, so the blocks in use would seem to
  // grow until the cache is full, a few level starts after the settled frame.
  const GameRun run = RunMeadow("GLIBC_TUNABLES=glibc.malloc.tcache_count=0 MEADOW_ROOT='" + (dir / "root") + "' MEADOW_INPUT='" + soak.script +
                                    "' MEADOW_FRAMES=" + std::to_string(kFrames) + " MEADOW_HEAP_FRAMES=" +
                                    std::to_string(kSettledFrame) + "," + std::to_string(kFrames),
                                game.string(), kSoakBoundSeconds);
  EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() > 8000 ? run.out.size() - 8000 : 0);
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("runtime error"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("MEADOW_INPUT="), std::string::npos) << "the console refused the script";

  // The editor saved twice; the playthrough reached every level with its coins and every goal.
  EXPECT_TRUE(fs::exists(game / "LevelMy 1.map"));
  EXPECT_TRUE(fs::exists(game / "LevelMy 12.bnd"));
  size_t at = 0;
  for (const std::string& line : soak.playthrough.lines) {
    const size_t found = run.out.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "the playthrough went astray before: " << line << "\n" << run.out;
    at = found;
  }

  std::map<int, long long> heap;
  const std::string mark = "MEADOW_HEAP frame ";
  for (size_t at = run.out.find(mark); at != std::string::npos; at = run.out.find(mark, at + 1)) {
    int frame = 0;
    long long bytes = 0;
    if (std::sscanf(run.out.c_str() + at + mark.size(), "%d: %lld bytes in use", &frame, &bytes) == 2)
      heap[frame] = bytes;
  }
  ASSERT_EQ(heap.count(kSettledFrame), 1u) << "the game ended before frame " << kSettledFrame;
  ASSERT_EQ(heap.count(kFrames), 1u) << "the game ended before frame " << kFrames;
  EXPECT_LE(heap[kFrames], heap[kSettledFrame]) << "the heap grew by " << heap[kFrames] - heap[kSettledFrame]
                                                 << " bytes over " << kFrames - kSettledFrame << " frames";
  std::printf("heap in use: %lld bytes at frame %d, %lld at frame %d\n", heap[kSettledFrame], kSettledFrame,
              heap[kFrames], kFrames);
}

}  // namespace

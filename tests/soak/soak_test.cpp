// Soak: the game's own executable, headless on the virtual clock, plays 10,000 frames of
// scripted input through its menus and levels. The heap in use after the start-up frames
// and at the last frame must be the same, the run must end normally, and in the sanitizer
// build no report may appear (a leak at exit fails the exit status).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

constexpr int kFrames = 10000;
constexpr int kSettledFrame = 1000;  // loading and the first menus are behind
constexpr int kPlayFrom = 150;  // the first cycle of play
constexpr int kCycle = 400;

struct Step {
  int at;
  const char* held;  // the complete held state from that frame on
};

// Into the game: past the splash, New Game in the main menu, Yes in its box. The menus
// take a key only after their first ten frames.
const Step kEnter[] = {
    {0, "START"}, {6, ""}, {40, "START"}, {44, ""}, {80, "UP"}, {84, ""}, {110, "START"}, {114, ""},
};

// One cycle of play, repeated: walking and jumping both ways, a tap on the screen, and the
// main menu opened and left by Continue. Neither the quit pair (VOLUP with VOLDOWN) nor a
// menu's Exit is ever chosen, so that the run reaches its last frame.
const Step kPlay[] = {
    {0, "RIGHT"}, {60, "UPRIGHT"}, {70, "RIGHT"}, {150, "UPRIGHT"}, {160, "RIGHT"}, {220, "LEFT"},
    {260, "UPLEFT"}, {270, "LEFT"}, {300, ""}, {320, "touch 160 120"}, {324, ""}, {340, "START"},
    {344, ""}, {370, "START"}, {374, ""},
};

std::string WriteScript(const TempDir& dir) {
  const std::string path = dir / "soak.input";
  std::ofstream out(path);
  out << "# soak: into the game, then one cycle of play every " << kCycle << " frames\n";
  for (const Step& step : kEnter) out << step.at << ' ' << step.held << '\n';
  for (int start = kPlayFrom; start < kFrames; start += kCycle)
    for (const Step& step : kPlay) out << start + step.at << ' ' << step.held << '\n';
  return path;
}

struct GameRun {
  int status = -1;
  std::string out;
};

GameRun RunGame(const std::string& env) {
  GameRun run;
  const char* gameDir = std::getenv("MEADOW_GAME_DIR");
  const std::string command = "env -u DISPLAY " + env +
                              " MEADOW_VIDEO=headless MEADOW_CLOCK=virtual SDL_AUDIODRIVER=dummy '" +
                              std::string(gameDir ? gameDir : "") + "/meadow' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Soak, TenThousandFramesOfPlayKeepTheHeapLevel) {
  if (std::getenv("MEADOW_GAME_DIR") == nullptr) GTEST_SKIP() << "MEADOW_GAME_DIR not set";
  TempDir dir("meadow-soak");
  ASSERT_FALSE(dir.path().empty());
  const std::string script = WriteScript(dir);
  const GameRun run = RunGame("MEADOW_ROOT='" + dir.path() + "' MEADOW_INPUT='" + script + "' MEADOW_FRAMES=" +
                          std::to_string(kFrames) + " MEADOW_HEAP_FRAMES=" + std::to_string(kSettledFrame) + "," +
                          std::to_string(kFrames));
  EXPECT_EQ(run.status, 0) << run.out.substr(run.out.size() > 8000 ? run.out.size() - 8000 : 0);
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("runtime error"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("soak.input:"), std::string::npos) << "the script has lines the console does not take";

  std::map<int, long long> heap;
  const std::regex line(R"(MEADOW_HEAP frame (\d+): (\d+) bytes in use)");
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), line), end; it != end; ++it)
    heap[std::stoi((*it)[1])] = std::stoll((*it)[2]);
  ASSERT_EQ(heap.count(kSettledFrame), 1u) << "the game ended before frame " << kSettledFrame;
  ASSERT_EQ(heap.count(kFrames), 1u) << "the game ended before frame " << kFrames;
  EXPECT_LE(heap[kFrames], heap[kSettledFrame]) << "the heap grew by " << heap[kFrames] - heap[kSettledFrame]
                                                 << " bytes over " << kFrames - kSettledFrame << " frames";
  std::printf("heap in use: %lld bytes at frame %d, %lld at frame %d\n", heap[kSettledFrame], kSettledFrame,
              heap[kFrames], kFrames);
}

}  // namespace

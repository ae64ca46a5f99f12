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
constexpr int kCycle = 500;

// One cycle of play, repeated: into a menu and through it, walking and jumping both ways,
// pausing, touching the screen (F200). The quit pair (VOLUP with VOLDOWN) is never held,
// nor SELECT, so that the run reaches its last frame.
const struct {
  int at;
  const char* held;
} kPlay[] = {
    {0, "START"}, {4, ""}, {40, "A"}, {44, ""}, {80, "DOWN"}, {84, ""}, {90, "A"}, {94, ""},
    {120, "RIGHT"}, {170, "RIGHT B"}, {180, "UPRIGHT"}, {200, "RIGHT A"}, {230, "RIGHT"},
    {260, "LEFT"}, {300, "LEFT B"}, {310, "DOWNLEFT"}, {330, "X"}, {334, "Y"}, {338, "L R"},
    {342, "touch 160 120"}, {346, ""}, {360, "START"}, {364, ""}, {380, "START"}, {384, ""},
    {400, "UP"}, {420, "A touch 40 200"}, {430, "B"}, {440, ""},
};

std::string WriteScript(const TempDir& dir) {
  const std::string path = dir / "soak.input";
  std::ofstream out(path);
  out << "# soak: one cycle of play every " << kCycle << " frames\n";
  for (int start = 0; start < kFrames; start += kCycle)
    for (const auto& step : kPlay) out << start + step.at << ' ' << step.held << '\n';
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

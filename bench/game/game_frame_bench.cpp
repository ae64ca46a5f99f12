// Cost of one game frame, headless with the frame limiter off: level 0, the hero walking right and
// jumping now and then, dust in the air. Beside it, as the anchor, the runtime's frame flip alone
// (which every game frame also does: the anchor does less work, the ratio is the game's share).
//
//   game_frame_bench [ROUNDS]
//
// Under valgrind the instructions of the game frames alone are what bench/game/instructions.sh
// reads; it divides them by the frames played (printed as "frames measured").
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/host/host_console.h"
#include "runtime/core/number_array.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_device.h"

namespace {

constexpr int kFramesPerRound = 200;
constexpr int kJumpEvery = 40;

// Where a round ended: the dust's random velocities differ from round to round, the rest not.
std::vector<double> RoundEnd() { return {gHeroX, gHeroY, gScrollX, gScrollY, gCoins, gParticles.DimSize(0)}; }

// The game frames of one round, from a fresh start of level 0. Kept out of line so that a
// profiler can single them out.
__attribute__((noinline)) void PlayBenchFrames(int frames, int* particleFrames) {
  double menuDelay = 0;
  for (int f = 0; f < frames; ++f) {
    host::SetButtons(f % kJumpEvery == 0 ? (host::kUpRight) : host::kRight);
    PlayFrame(menuDelay);
    if (gParticles.size[0] > 0) ++*particleFrames;
  }
}

__attribute__((noinline)) void FlipFrames(int frames) {
  for (int f = 0; f < frames; ++f) ShowFrame();
}

void StartLevel0() {
  gLevel = 0;
  gCoins = 0;
  gParticles.Dim(0);
  gAnimCounter = 0;
  gMessageTimer = 0;
  gJumpLatch = 0;
  BeginLevel();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  setenv("MEADOW_VIDEO", "headless", 1);
  setenv("MEADOW_CLOCK", "virtual", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  char root[] = "/tmp/meadow-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("MEADOW_ROOT", root, 1);
  host::Reset();

  gScreenWidth = 320;
  gScreenHeight = 240;
  gFramesPerSecond = 60;
  gPointerOption = 1;
  gFullScreenOption = 1;
  std::fflush(stdout);
  const int savedOut = dup(1);
  if (!freopen("/dev/null", "w", stdout)) return 1;  // the runtime's trace lines
  InitRuntime(0, 0, nullptr, 0, "2");
  if (chdir(MEADOW_GAME_DIR_PATH) != 0) return 1;
  SetUpGame();
  gGraphicsDevice->frameTime = 0.0;  // the frame limiter off

  std::vector<double> game, flip;
  std::vector<double> firstEnd;
  int particleFrames = 0;
  for (int r = 0; r < rounds; ++r) {
    StartLevel0();
    auto t0 = std::chrono::steady_clock::now();
    PlayBenchFrames(kFramesPerRound, &particleFrames);
    auto t1 = std::chrono::steady_clock::now();
    // Every round must play the same frames.
    if (r == 0) firstEnd = RoundEnd();
    if (RoundEnd() != firstEnd) {
      std::fprintf(stderr, "round %d ended on a different frame\n", r);
      return 1;
    }
    FlipFrames(kFramesPerRound);
    auto t2 = std::chrono::steady_clock::now();
    game.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kFramesPerRound);
    flip.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kFramesPerRound);
  }
  std::fflush(stdout);
  dup2(savedOut, 1);
  std::vector<double> ratio;
  for (size_t i = 0; i < game.size(); ++i) ratio.push_back(game[i] / flip[i]);
  std::printf("frames measured: %d (%d rounds of %d; dust in the air in %d)\n", rounds * kFramesPerRound, rounds,
              kFramesPerRound, particleFrames);
  std::printf("%-44s %10s %10s\n", "per frame (us)", "min", "median");
  std::printf("%-44s %10.1f %10.1f\n", "game frame (level 0, walking, dust)", *std::min_element(game.begin(), game.end()),
              Median(game));
  std::printf("%-44s %10.1f %10.1f\n", "anchor: frame flip alone (less work)", *std::min_element(flip.begin(), flip.end()),
              Median(flip));
  std::printf("%-44s %10.2f %10.2f\n", "ratio game / flip", *std::min_element(ratio.begin(), ratio.end()),
              Median(ratio));
  std::fflush(stdout);
  _exit(0);  // no program end: it would hand over to the console menu
}

// Level files: any bytes as a ".map" and ".bnd" pair, loaded into the level layer and then
// played and drawn for a few frames, so that every tile and bound code meets the movement,
// actor and drawing routines.
//
// Input: 2 bytes hero x and y (in cells), 1 byte of held controls, then the .map bytes, then
// the .bnd bytes, each half padded with zeros to 5202 bytes (a short file shows its message
// and waits for a press, which no fuzz run gives).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_data.h"
#include "game/game_state.h"
#include "game/level_files.h"
#include "game/map_layers.h"
#include "game/particles.h"
#include "game/player.h"
#include "platform/host/host_console.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr size_t kHalf = 5202;
constexpr size_t kHead = 3;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  StartRuntime(nullptr);
  BuildAnimStrings();
  ComputeAnimTotals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const uint8_t* body = data + kHead;
  const size_t rest = size - kHead;
  const size_t mapSize = std::min(rest, kHalf);
  const size_t bndSize = std::min(rest - mapSize, kHalf);
  std::vector<uint8_t> map(body, body + mapSize), bnd(body + mapSize, body + mapSize + bndSize);
  map.resize(kHalf);
  bnd.resize(kHalf);
  fuzz::WriteInput("fuzzlevel.map", map.data(), kHalf);
  fuzz::WriteInput("fuzzlevel.bnd", bnd.data(), kHalf);

  LayerTiles(gLevelMapId)->Dim(51, 51);
  LayerBounds(gLevelMapId)->Dim(51, 51);
  BasicString stem;
  stem.AssignCString((fuzz::ScratchDir() + "/fuzzlevel").c_str());  // start-up changed directory
  LoadLevel(stem);

  gControlMode = 1;
  gFadeCount = 0;
  gLevelDone = 0;
  gHeroX = (data[0] % 53) * GetTileWidth(gLevelMapId) - 16;
  gHeroY = (data[1] % 53) * GetTileHeight(gLevelMapId) - 32;
  gHeroVX = gHeroVY = 0;
  gScrollX = gScrollY = 0;
  gParticles.Dim(0);
  const uint8_t held = data[2];
  for (int frame = 0; frame < 12; ++frame) {
    SteerHero(held & 1, held & 2, held & 4, held & 8);
    UpdateActors();
    UpdateParticles();
    DrawMapLayer(gLevelMapId, gScrollX, gScrollY);
    DrawParticles();
  }
  return 0;
}

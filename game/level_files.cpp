// Level files: the level layer read from and written to a stem's ".map" and ".bnd" pair.
#include "game/level_files.h"

#include <cstdint>
#include <vector>

#include "game/map_layers.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/runtime.h"
#include "runtime/core/text_operators.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"
#include "runtime/gfx2d/text_commands.h"

namespace {

constexpr double kLevelChannel = 1;
constexpr int kLevelCells = 51;
constexpr size_t kLevelBytes = static_cast<size_t>(kLevelFileBytes);

void ShowMessage(BasicString text, double y) { DrawTextAt(text, 1, y); }

// Shows the frame and waits for a press; the press only dismisses the message, so it must lift
// before the game goes on, or the editor would take it for a tap on whatever lies under it.
void ShowAndWaitForPress() {
  ShowFrame();
  WaitForPointerPress();
  WaitForPointerRelease();
}

// Reads all 51 x 51 words into `cells`, the file in one piece. A missing file, or one too short
// to hold them, changes nothing and gives 0; a read that fails ends the program as a failed channel
// read does.
double ReadLevelFile(const BasicString& name, NumberArray& cells) {
  uint8_t bytes[kLevelBytes];
  const FileStart start = ReadFileStart(name.CStr(), bytes, sizeof bytes);
  if (start.failed) FailWithError(kErrorFile);
  double read = 0;
  if (start.opened && start.bytes == sizeof bytes) {
    const uint8_t* word = bytes;
    for (int row = 0; row < kLevelCells; ++row) {
      for (int column = 0; column < kLevelCells; ++column, word += 2) cells(row, column) = word[0] | word[1] << 8;
    }
    read = 1;
  }
  // Level files are channel 1's: a load leaves it closed, whatever it held.
  CloseChannel(kLevelChannel);
  return read;
}

// Writes the 51 x 51 words of `cells`, negative tile values as value + 65536 when `tiles`; each word
// keeps the low 16 bits of its value taken as unsigned, as the channels' word writer does. The new
// file replaces the old one only once it is complete. Returns 1 when written.
double WriteLevelFile(const BasicString& name, NumberArray& cells, bool tiles) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(kLevelFileBytes));
  for (int row = 0; row < kLevelCells; ++row) {
    for (int column = 0; column < kLevelCells; ++column) {
      double v = cells(row, column);
      if (tiles && v < 0) v = v + 65536;
      const uint32_t word = ToUint32Sat(v);
      bytes.push_back(static_cast<uint8_t>(word));
      bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
  }
  return SaveFileAtomically(name.CStr(), bytes.data(), bytes.size()) ? 1 : 0;
}

}  // namespace

double LoadLevel(BasicString stem) {
  double result = 0;
  const BasicString tileName = Concat(stem, ".map");
  if (ReadLevelFile(tileName, *LayerTiles(gLevelMapId)) != 0) {
    result = 1;
  } else {
    ShowMessage(Concat(tileName, " not found"), 100);
    result = 0;
  }
  const BasicString boundName = Concat(stem, ".bnd");
  if (ReadLevelFile(boundName, *LayerBounds(gLevelMapId)) == 0) {
    ShowMessage(Concat(boundName, " not found"), 110);
    ShowAndWaitForPress();
    result = 0;
  }
  if (result == 0) ShowAndWaitForPress();
  return result;
}

double SaveLevel(BasicString stem) {
  const BasicString tileName = Concat(stem, ".map");
  if (WriteLevelFile(tileName, *LayerTiles(gLevelMapId), true) == 0) {
    ShowMessage(Concat(tileName, " can't open"), 100);
    ShowAndWaitForPress();
  }
  const BasicString boundName = Concat(stem, ".bnd");
  if (WriteLevelFile(boundName, *LayerBounds(gLevelMapId), false) == 0) {
    ShowMessage(Concat(boundName, " can't open"), 100);
    ShowAndWaitForPress();
  }
  return 0;
}

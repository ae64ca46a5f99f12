// The one-time load of the game's built-in data: tile sets, built-in maps and animation strings.
#include "game/game_data.h"

#include "game/game_state.h"
#include "game/map_layers.h"
#include "runtime/spine/input_commands.h"
#include "runtime/spine/program_end.h"
#include "runtime/spine/runtime.h"
#include "runtime/core/text_functions.h"
#include "runtime/core/text_operators.h"
#include "runtime/files/file_channels.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/sprite_loading.h"
#include "runtime/gfx2d/text_commands.h"

namespace {

constexpr double kTileSetKey = 0xFF00FF;
// ReadMapFile opens and closes this channel for each file, so reads from two files never overlap.
constexpr double kMapChannel = 1;

enum class WordTransform { kNone, kActorsFromNegative, kNegative };

// Fills rows x columns of `cells` from a built-in map file; a missing file ends the program.
void ReadMapFile(const char* name, NumberArray& cells, double rows, double columns, WordTransform transform) {
  cells.Dim(rows, columns);
  BasicString file(name);
  if (OpenChannelFile(kMapChannel, file, 1) != 0) {
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        // Words are read row by row with columns inner, so the file holds rows x columns words in
        // that order.
        double v = ReadChannelWord(kMapChannel);
        // Words above 255 are 16-bit negatives: actors (n x 256) for the level layer, plain negatives elsewhere.
        if (v > 255 && transform == WordTransform::kActorsFromNegative) v = (65536 - v) * 256;
        if (v > 255 && transform == WordTransform::kNegative) v = v - 65536;
        cells(row, column) = v;
      }
    }
  } else {
    BasicString message = Concat(file, " not found");
    DrawTextAt(message, 1, 100);
    ShowFrame();
    WaitForPointerPress();
    EndNormally();
  }
  CloseChannel(kMapChannel);
}

// Both files take their size from the layer's current dimensions; the bound file is never
// transformed.
void ReadMap(double id, const char* stem, WordTransform transform) {
  const double rows = GetMapHeight(id), columns = GetMapWidth(id);
  const BasicString tiles = Concat(stem, "MapData.map");
  const BasicString bounds = Concat(stem, "BoundMapData.bnd");
  ReadMapFile(tiles.CStr(), *LayerTiles(id), rows, columns, transform);
  ReadMapFile(bounds.CStr(), *LayerBounds(id), rows, columns, WordTransform::kNone);
}

// Per animation: its own number, then pairs of (frame + 1, duration in animation-clock units).
const unsigned char kAnimCodes[16][9] = {
    {1, 87, 11, 88, 11},
    {2, 89, 17, 90, 17},
    {3, 91, 17, 92, 17, 93, 17, 92, 17},
    {4, 94, 17, 95, 17, 96, 17, 95, 17},
    {5, 97, 17, 98, 17},
    {6, 99, 16, 100, 16, 101, 16, 100, 16},
    {7, 102, 49, 103, 49},
    {8, 104, 17, 105, 17},
    {9, 106, 17, 107, 17},
    {10, 153, 17, 154, 17},
    {11, 155, 17, 156, 17},
    {12, 157, 17, 158, 17},
    {13, 159, 13, 160, 13, 161, 13},
    {14, 162, 14, 163, 14},
    {15, 164, 14, 165, 14},
    {16, 151, 11, 152, 11},
};

}  // namespace

// Row n - 1 of kAnimCodes becomes animation n, one character per byte up to the first 0, so the
// shorter rows end after five bytes; element 0 is left empty.
void BuildAnimStrings() {
  gAnimStrings.Dim(17);
  for (int n = 1; n <= 16; ++n) {
    BasicString text;
    for (unsigned char code : kAnimCodes[n - 1]) {
      if (code == 0) break;
      text.Append(CharToText(code));
    }
    gAnimStrings(n) = text;
  }
}

// Must run after BuildAnimStrings. The characters at offsets 2, 4 and on are the durations:
// animation 1, bytes 1 87 11 88 11, totals 22.
void ComputeAnimTotals() {
  const double last = gAnimStrings.DimSize(0) - 1;
  gAnimTotals.Dim(last + 1);
  for (int i = 1; i <= last; ++i) {
    const BasicString& text = gAnimStrings(i);
    double total = 0;
    for (int j = 2; j <= text.Length(); j += 2) total += FirstCharCode(Substring(text, j, 1));
    gAnimTotals(i) = total;
  }
}

// Loads the tile sprite, three maps and the animation strings, then the background sprite and its
// map; only the level layer turns high words into actor codes, layers 3 and the background into
// negatives.
double LoadGameData() {
  SetColourKey(kTileSetKey);
  LoadAnimSprite(BasicString("graphics/elso.png"), gTileSprite, 16, 16);
  ReadMap(0, "elsoMap2", WordTransform::kNone);
  ReadMap(gLevelMapId, "elsoMap1", WordTransform::kActorsFromNegative);
  ReadMap(3, "elsoMap3", WordTransform::kNegative);
  BuildAnimStrings();
  SetColourKey(kTileSetKey);
  LoadAnimSprite(BasicString("graphics/Backgr.png"), gBackgroundSprite, 32, 32);
  ReadMap(gBackgroundMapId, "Backgrbackgr1", WordTransform::kNegative);
  return 0;
}

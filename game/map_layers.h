// Map layers: the layer table, tile and bound codes per cell, and the drawing of one tile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/array_shape.h"
#include "runtime/core/convert.h"
#include "runtime/core/number_array.h"
#include "runtime/gfx2d/graphics_commands.h"

extern double gLevelMapId;       // 1
extern double gBackgroundMapId;  // 1024
extern double gTileSprite;       // 100: "graphics/elso.png", 16 x 16 frames
extern double gBackgroundSprite;  // 104: "graphics/Backgr.png", 32 x 32 frames

// Bits of a bound code's low byte; the high byte is the cell's event code.
constexpr unsigned kBoundFloor = 1, kBoundRight = 2, kBoundCeiling = 4, kBoundLeft = 8, kBoundPass = 128;
// Event codes.
constexpr double kEventHint = 1, kEventDeadly = 16, kEventGoal = 255;

// The code arrays of a layer, indexed [row][column]; null for an id not in the table.
NumberArray* LayerTiles(double id);
NumberArray* LayerBounds(double id);

double GetMapWidth(double id);
double GetMapHeight(double id);
double GetTileWidth(double id);
double GetTileHeight(double id);
// Cell value - 1 at column x, row y; 0 for an unknown id; error 9 outside the array.
double GetTileCode(double id, double x, double y);
// The same, but a cell outside the grid reads as empty (-1): the player and actor lookups.
double PeekTileCode(double id, double x, double y);
// Closed box outside the grid: 8 left, 2 right, 0 above (open top), 1 below.
double GetBoundCode(double id, double x, double y);
void SetTileCode(double id, double x, double y, double value);
void SetBoundCode(double id, double x, double y, double code);
void DrawMapTile(double id, double x, double y, double frame);

// A layer's tile codes and sprite, looked up once for a loop over many of its cells. Both are
// null for an id not in the table.
struct LayerCells {
  NumberArray* tiles;
  const double* sprite;
};
LayerCells FindLayerCells(double id);
// GetTileCode and DrawMapTile on a layer already looked up.
double TileCodeOf(const LayerCells& layer, double x, double y);

// One row of a layer's tile codes, checked once for a loop along it (error 9 for a row outside
// the array); the layer must have codes.
struct TileRow {
  const double* first;  // column 0
  int32_t step;         // elements from a column to the next
  int32_t columns;
};
TileRow TileRowOf(const LayerCells& layer, double y);
// TileCodeOf on that row, at a column already truncated: error 9 for a column outside it.
inline double TileCodeIn(const TileRow& row, int32_t column) {
  if (column < 0 || column >= row.columns) array_shape::FailIndex();
  return row.first[static_cast<ptrdiff_t>(column) * row.step] - 1;
}
// Inline: a map draws hundreds of tiles a picture.
inline void DrawTileOf(const LayerCells& layer, double x, double y, double frame) {
  if (layer.sprite == nullptr) return;
  if (frame < 0) frame = frame + 256;
  DrawAnimFrame(*layer.sprite, frame, x, y);
}

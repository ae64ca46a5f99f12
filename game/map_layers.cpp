// Map layers: the layer table, cell access with the closed box around the grid, and tile drawing.
#include "game/map_layers.h"

#include "runtime/core/convert.h"
#include "runtime/gfx2d/graphics_commands.h"

// The level layer's id. The layer table points at this global rather than copying it, so the level
// layer is found under whatever value the global holds when a lookup runs.
double gLevelMapId = 1;
double gBackgroundMapId = 1024;
double gTileSprite = 100;
double gBackgroundSprite = 104;

namespace {

// Ids of the layers whose id globals are never assigned, and sprite numbers likewise.
double gFirstMapId = 0;
double gUnusedSpriteA = 0;
double gUnusedSpriteB = 0;

// Each pair holds one layer's tile codes and bound codes. Cell indexes them [row][column].
NumberArray gMap0Tiles, gMap0Bounds;
NumberArray gMap1Tiles, gMap1Bounds;
NumberArray gMap2Tiles, gMap2Bounds;
NumberArray gMap3Tiles, gMap3Bounds;
NumberArray gMap256Tiles, gMap256Bounds;
NumberArray gMap257Tiles, gMap257Bounds;
NumberArray gMap258Tiles, gMap258Bounds;
NumberArray gMap512Tiles, gMap512Bounds;
NumberArray gMap1024Tiles, gMap1024Bounds;

// id and sprite are pointers, so a layer follows any later change to its global. width and height
// count cells; tileWidth and tileHeight are pixels.
struct Layer {
  const double* id;
  double width, height;
  double tileWidth, tileHeight;
  const double* sprite;
  NumberArray* tiles;
  NumberArray* bounds;
};

// The fixed ids are given storage so that their Layer entries can point at them the same way other
// entries point at the id globals.
const double kId2 = 2, kId3 = 3, kId256 = 256, kId257 = 257, kId258 = 258, kId512 = 512;

// Tested in this order; the first match wins.
const Layer kLayers[] = {
    {&gFirstMapId, 100, 40, 16, 16, &gTileSprite, &gMap0Tiles, &gMap0Bounds},
    {&gLevelMapId, 51, 51, 16, 16, &gTileSprite, &gMap1Tiles, &gMap1Bounds},
    {&kId2, 5, 30, 16, 16, &gTileSprite, &gMap2Tiles, &gMap2Bounds},
    {&kId3, 51, 51, 16, 16, &gTileSprite, &gMap3Tiles, &gMap3Bounds},
    {&kId256, 51, 51, 16, 16, &gUnusedSpriteA, &gMap256Tiles, &gMap256Bounds},
    {&kId257, 51, 51, 16, 16, &gUnusedSpriteA, &gMap257Tiles, &gMap257Bounds},
    {&kId258, 51, 51, 16, 16, &gUnusedSpriteA, &gMap258Tiles, &gMap258Bounds},
    {&kId512, 10, 20, 20, 20, &gUnusedSpriteB, &gMap512Tiles, &gMap512Bounds},
    {&gBackgroundMapId, 20, 20, 32, 32, &gBackgroundSprite, &gMap1024Tiles, &gMap1024Bounds},
};

// A linear scan with exact double equality. An id that matches two entries gets the earlier one;
// for example, if gFirstMapId equalled 1, id 1 would find the 100 x 40 layer and not the level.
// Returns null when nothing matches.
const Layer* FindLayer(double id) {
  for (const Layer& layer : kLayers)
    if (*layer.id == id) return &layer;
  return nullptr;
}

// x is the column and y the row, both truncated with saturation. Bounds are not checked here; the
// array's own indexing handles a bad index.
[[gnu::always_inline]] inline double& Cell(NumberArray& cells, double x, double y) {
  return cells(ToInt32Sat(y), ToInt32Sat(x));
}

// Compares the untruncated position. On a 51-wide layer, x = 50.5 counts as outside because it
// exceeds 50, and so does x = -0.5.
bool OutsideGrid(const Layer& layer, double x, double y) {
  return x < 0 || x > layer.width - 1 || y < 0 || y > layer.height - 1;
}

}  // namespace

// Null for an unknown id. Callers that dereference the result must pass an id from the table.
NumberArray* LayerTiles(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->tiles : nullptr;
}

NumberArray* LayerBounds(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->bounds : nullptr;
}

// This and the three size getters below return 0 for an unknown id. MoveActor, UpdateNpc and
// DrawMapLayer treat a tile size of 0 as "no such layer".
double GetMapWidth(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->width : 0;
}

double GetMapHeight(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->height : 0;
}

double GetTileWidth(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->tileWidth : 0;
}

double GetTileHeight(double id) {
  const Layer* layer = FindLayer(id);
  return layer != nullptr ? layer->tileHeight : 0;
}

LayerCells FindLayerCells(double id) {
  const Layer* layer = FindLayer(id);
  if (layer == nullptr) return {nullptr, nullptr};
  return {layer->tiles, layer->sprite};
}

// A stored 0 reads as -1, which is the empty cell. A layer with no codes reads as 0.
double TileCodeOf(const LayerCells& layer, double x, double y) {
  if (layer.tiles == nullptr) return 0;
  return Cell(*layer.tiles, x, y) - 1;
}

// layer.tiles must not be null. The row check happens in cells(row, 0). The returned pointer aims
// into the array, so it is valid only while the array keeps its shape.
TileRow TileRowOf(const LayerCells& layer, double y) {
  NumberArray& cells = *layer.tiles;
  // A second dimension of size 0 takes only column 0.
  const int32_t columns = cells.size[1] != 0 ? cells.size[1] : 1;
  return {&cells(ToInt32Sat(y), 0), cells.stride1, columns};
}

double GetTileCode(double id, double x, double y) { return TileCodeOf(FindLayerCells(id), x, y); }

// Three results: 0 for an unknown id, -1 outside the grid (the same value an empty stored 0
// gives), otherwise the stored value minus 1.
double PeekTileCode(double id, double x, double y) {
  const Layer* layer = FindLayer(id);
  if (layer == nullptr) return 0;
  if (OutsideGrid(*layer, x, y)) return -1;
  return Cell(*layer->tiles, x, y) - 1;
}

// x is tested before y, so the corner (-1, -1) gives kBoundLeft. For an unknown id, width and
// height are 0, so every x of 0 or more exceeds width - 1 = -1 and returns kBoundRight; the null
// bounds array is therefore never reached.
double GetBoundCode(double id, double x, double y) {
  const Layer* layer = FindLayer(id);
  const double width = layer != nullptr ? layer->width : 0;
  const double height = layer != nullptr ? layer->height : 0;
  if (x < 0) return kBoundLeft;
  if (x > width - 1) return kBoundRight;
  if (y < 0) return 0;
  if (y > height - 1) return kBoundFloor;
  return Cell(*layer->bounds, x, y);
}

// Stores the value as given, not plus 1, so writing 0 makes the cell read back as -1 (empty)
// through the getters.
void SetTileCode(double id, double x, double y, double value) {
  const Layer* layer = FindLayer(id);
  if (layer == nullptr) return;
  Cell(*layer->tiles, x, y) = value;
}

// Points outside the grid are ignored rather than reaching the array.
void SetBoundCode(double id, double x, double y, double code) {
  const Layer* layer = FindLayer(id);
  if (layer == nullptr || OutsideGrid(*layer, x, y)) return;
  Cell(*layer->bounds, x, y) = code;
}

// For an unknown id the sprite is null, so nothing is drawn.
void DrawMapTile(double id, double x, double y, double frame) { DrawTileOf(FindLayerCells(id), x, y, frame); }

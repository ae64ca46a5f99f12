// A rasterizer that records the primitives the geometry stage hands it, for exact checks.
#pragma once

#include <vector>

#include "raster/rasterizer.h"

struct RecordedPrimitive {
  std::vector<ClipVertex> vertices;
  std::vector<const ClipVertex*> slots;  // where they lay in the stage's batch
};

class RecordingRasterizer : public swr::RasterizerSubdivAffine {
 public:
  void DrawTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c) override { Record({a, b, c}); }
  void DrawLine(const ClipVertex* a, const ClipVertex* b) override { Record({a, b}); }
  void DrawPoint(const ClipVertex* a) override { Record({a}); }

  std::vector<RecordedPrimitive> drawn;

 private:
  void Record(std::vector<const ClipVertex*> slots) {
    RecordedPrimitive p;
    for (const ClipVertex* v : slots) p.vertices.push_back(*v);
    p.slots = std::move(slots);
    drawn.push_back(std::move(p));
  }
};

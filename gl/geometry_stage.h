// The geometry stage: batches of clip vertices, clipping against the view volume,
// projection to 28.4 screen positions, face culling and hand-over to the rasterizer.
#pragma once

#include <cstdint>

#include "gl/fixed_math.h"
#include "render/clip_vertex.h"

namespace swr {
class IRasterizer;
}

class GeometryStage {
 public:
  // A vertex loop turns the vertex numbers of a batch into clip vertices and indices and
  // flushes the batch at its end.
  using VertexLoop = void (*)(GeometryStage& stage, int32_t count, const int32_t* indices);

  struct Attribute {
    int32_t stride;
    const void* pointer;
  };

  enum PrimitiveMode : int32_t { kTriangles = 0, kLines = 1, kPoints = 2 };
  // Winding that is not drawn; 0 draws both. Winding 1 has a positive screen cross product.
  enum CullMode : int32_t { kCullNone = 0, kCullWinding1 = 1, kCullWinding2 = 2 };

  static constexpr int kAttributeSlots = 8;
  static constexpr int kMaxClipVertices = 480;
  static constexpr int kMaxIndices = 480;
  static constexpr Fixed16 kInitialDepthValue = 0x1FFFFFFF;
  // Index counts at which a batch is flushed, by primitive mode.
  static constexpr int32_t kBatchLimit[3] = {96, 64, 32};
  // Clip parameters carry 24 fraction bits.
  static constexpr int32_t kClipOne = 0x1000000;

  explicit GeometryStage(swr::IRasterizer* rasterizer);

  void SetAttribute(int slot, int32_t stride, const void* pointer);
  // Centre in 16.16 pixels, half sizes in whole pixels (halves rounded toward zero).
  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void SetDepthRange(Fixed16 nearValue, Fixed16 farValue);
  void SetCullMode(int32_t mode) { cullMode = mode; }

  // Run the installed vertex loop over `count` indices as triangles, lines or points.
  void DrawTriangles(int32_t count, const int32_t* indexList);
  void DrawLines(int32_t count, const int32_t* indexList);
  void DrawPoints(int32_t count, const int32_t* indexList);

  // For the vertex loops.
  void Begin() {}
  // The next free clip vertex, counted; null when the batch is full (the loops flush
  // long before that).
  ClipVertex* NewVertex() { return clipVertexCount < kMaxClipVertices ? &clipVertices[clipVertexCount++] : nullptr; }
  // Appends a slot number; flushes at the mode's batch limit and then returns 1.
  int32_t AddIndex(int32_t slot) {
    indices[indexCount++] = slot;
    if (indexCount < kBatchLimit[primitiveMode]) return 0;
    Flush();
    return 1;
  }
  void Flush();

  // Appends the vertex at t (24 fraction bits) from clip vertex a towards b; returns its
  // slot, or -1 when the batch has no room left.
  int32_t InterpolateVertex(int32_t t, int32_t a, int32_t b);

  Attribute attributes[kAttributeSlots] = {};
  VertexLoop vertexLoop = nullptr;
  int32_t primitiveMode = kTriangles;
  ClipVertex clipVertices[kMaxClipVertices] = {};
  int32_t clipVertexCount = 0;
  int32_t indices[kMaxIndices] = {};  // -1 marks a dropped entry
  int32_t indexCount = 0;
  Fixed16 centreX = 0;
  Fixed16 centreY = 0;
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
  Fixed16 depthHalfRange = kInitialDepthValue;
  Fixed16 depthCentre = kInitialDepthValue;
  int32_t cullMode = kCullWinding2;
  swr::IRasterizer* rasterizer;

 private:
  void Run(int32_t mode, int32_t count, const int32_t* indexList);
  void FlushTriangles();
  void FlushLines();
  void FlushPoints();
  void ClipTriangles();
  void ClipLines();
  // Outcodes of every clip vertex; returns their OR.
  uint32_t ComputeOutcodes();
  // Every clip vertex of the batch: those no kept entry uses are not read again.
  void Project();
  void ProjectVertex(ClipVertex& v) const;
  void EndBatch() { clipVertexCount = indexCount = 0; }

  uint8_t outcodes_[kMaxClipVertices] = {};
};

// Outcode bits of a clip vertex, bit k set when the vertex is outside plane k:
// x > w, x < -w, y > w, y < -w, z > w, z < -w.
uint32_t Outcode(const ClipVertex& v);
// Signed distance to plane k (0 to 5): non-negative inside.
Fixed16 PlaneDistance(const ClipVertex& v, int plane);

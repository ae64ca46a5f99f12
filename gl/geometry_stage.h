// The geometry stage: batches of clip vertices, viewport mapping and face culling.
#pragma once

#include <cstdint>

#include "render/clip_vertex.h"
#include "gl/fixed_math.h"

namespace swr {
class IRasterizer;
}

class GeometryStage {
 public:
  // A vertex loop turns the vertex numbers of a batch into clip vertices and indices.
  using VertexLoop = void (*)(GeometryStage& stage, int32_t count, const int32_t* indices);

  struct Attribute {
    int32_t stride;
    const void* pointer;
  };

  enum PrimitiveMode : int32_t { kTriangles = 0, kLines = 1, kPoints = 2 };
  // Winding that is not drawn; 0 draws both.
  enum CullMode : int32_t { kCullNone = 0, kCullWinding1 = 1, kCullWinding2 = 2 };

  static constexpr int kAttributeSlots = 8;
  static constexpr int kMaxClipVertices = 480;
  static constexpr int kMaxIndices = 480;
  static constexpr Fixed16 kInitialDepthValue = 0x1FFFFFFF;

  explicit GeometryStage(swr::IRasterizer* rasterizer);

  void SetAttribute(int slot, int32_t stride, const void* pointer);
  // Centre in 16.16 pixels, half sizes in whole pixels (halves rounded toward zero).
  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void SetDepthRange(Fixed16 nearValue, Fixed16 farValue);
  void SetCullMode(int32_t mode) { cullMode = mode; }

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
};

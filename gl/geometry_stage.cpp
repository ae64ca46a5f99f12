// Set-up of the geometry stage: attributes, viewport, depth range.
#include "gl/geometry_stage.h"

#include <cassert>

GeometryStage::GeometryStage(swr::IRasterizer* rasterizer) : rasterizer(rasterizer) {}

void GeometryStage::SetAttribute(int slot, int32_t stride, const void* pointer) {
  assert(slot >= 0 && slot < kAttributeSlots);
  attributes[slot] = Attribute{stride, pointer};
}

void GeometryStage::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  halfWidth = w / 2;
  halfHeight = h / 2;
  centreX = IntToFixed(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(halfWidth)));
  centreY = IntToFixed(static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(halfHeight)));
}

void GeometryStage::SetDepthRange(Fixed16 nearValue, Fixed16 farValue) {
  depthCentre = fixed_detail::Low32((static_cast<int64_t>(nearValue) + farValue) / 2);
  depthHalfRange = fixed_detail::Low32((static_cast<int64_t>(farValue) - nearValue) / 2);
}

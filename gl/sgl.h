// The Sgl calls: the fixed-point OpenGL-like interface of the front end.
#pragma once

#include <cstdint>

#include "gl/fixed_math.h"

// Cull modes as the callers pass them.
constexpr int32_t kSglCullBack = 0x404;   // winding 2 is not drawn
constexpr int32_t kSglCullFront = 0x405;  // winding 1 is not drawn

// Resets for a new screen: texture key 0xF810 on, no list recorded, the targets, depth
// test off, every display list destroyed, affine triangle fill. Matrices, stack, texture and cull
// mode are kept.
void SglReset(uint16_t* colourBuffer, uint16_t* depthBuffer, int32_t pitch);
void SglSetTargetBuffers(uint16_t* colourBuffer, uint16_t* depthBuffer);
void SglSetDepthTest(int32_t value);
void SglCullFace(int32_t mode);
void SglLoadIdentity();
void SglOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearValue, float farValue);
// Geometry-stage viewport and rasterizer clip rectangle (negative corners cut to 0).
void SglViewport(int32_t x, int32_t y, int32_t w, int32_t h);

// Orthographic projection from 16.16 bounds into `out` (row-major).
void BuildOrthoMatrix(Fixed16 left, Fixed16 right, Fixed16 bottom, Fixed16 top, Fixed16 nearValue,
                      Fixed16 farValue, Fixed16 out[16]);

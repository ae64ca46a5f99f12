// The Sgl calls: the fixed-point OpenGL-like interface of the front end. Floats are
// converted to 16.16 by truncation; matrices are row-major 16.16 inside, and
// SglMultMatrix takes the column-major floats of the callers.
#pragma once

#include <cstdint>

#include "gl/fixed_math.h"

// Faces as the callers pass them to SglCullFace. Winding 1 is counter-clockwise on the
// screen (a front face seen through the projections), winding 2 clockwise.
constexpr int32_t kSglFront = 0x404;  // cull mode 2: winding 2 is not drawn
constexpr int32_t kSglBack = 0x405;   // cull mode 1: winding 1 is not drawn

// Primitive modes of SglSubmitPrimitives.
constexpr int32_t kSglTriangles = 4;
constexpr int32_t kSglTriangleStrip = 5;
constexpr int32_t kSglTriangleFan = 6;

// Resets for a new screen of `height` rows, `pitch` pixels apart: texture key 0xF810 on,
// no list recorded, the targets, depth test off, every display list destroyed, affine
// triangle fill. Matrices, stack, texture and cull mode are kept.
void SglReset(uint16_t* colourBuffer, uint16_t* depthBuffer, int32_t pitch, int32_t height);
// New buffers of the same size (the flip's new back buffer).
void SglSetTargetBuffers(uint16_t* colourBuffer, uint16_t* depthBuffer);

void SglSetDepthTest(int32_t value);
void SglCullFace(int32_t face);
// Geometry-stage viewport and rasterizer clip rectangle. The clip rectangle is the
// viewport with negative corners cut to 0, kept inside the target buffers.
void SglViewport(int32_t x, int32_t y, int32_t w, int32_t h);

// The modelview stack holds 16 matrices: a push with 15 outstanding is ignored, and a
// pop at the bottom stays there.
void SglPushMatrix();
void SglPopMatrix();
void SglLoadIdentity();
// top = top x M, M given as 16 floats in column-major order (row r, column c at 4c + r).
void SglMultMatrix(const float m[16]);
// The projections replace the projection matrix.
void SglOrtho(int32_t left, int32_t right, int32_t bottom, int32_t top, float nearValue, float farValue);
void SglFrustum(float left, float right, float bottom, float top, float nearValue, float farValue);
// The identity when near equals far, the aspect is 0 or the sine of the half angle is 0.
void SglPerspective(float fovyDegrees, float aspect, float nearValue, float farValue);
// The top matrix becomes the camera matrix R x T: forward = centre - eye, normalised.
void SglLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
               float upY, float upZ);

// Binds RGB565 texels, `height` rows of `width`; null pixels (or a size below 1) unbind.
// The pixels must outlive the binding.
void SglBindTexture(const uint16_t* pixels, int32_t width, int32_t height);
// Texels equal to `key` are skipped while `enabled` is non-zero.
void SglSetColourKey(uint16_t key, uint8_t enabled);

// Appends n empty display lists; returns the number of the first (the old count).
int32_t SglGenLists(int32_t n);
// Empties list `list` and records into it; a number outside the table does nothing.
int32_t SglNewList(int32_t list);
// Stops recording; returns its argument.
int32_t SglEndList(int32_t value);
// Draws lists first to first + count - 1 in order; numbers outside the table are skipped.
void SglCallLists(int32_t first, int32_t count);

// Float vertices to a display list of triangles (mode 4 separate, 5 strip, 6 fan),
// recorded into the current list or else drawn at once. Each source vertex holds x, y,
// then z when hasZ, then nx, ny (and nz when hasZ) when hasNormals, then u, v always,
// then r, g, b, a when hasColours or colourSlots. Without colours a vertex is white.
void SglSubmitPrimitives(int32_t mode, int32_t count, const float* source, int32_t hasZ, int32_t hasNormals,
                         int32_t hasTexCoords, int32_t hasColours, int32_t colourSlots);

// The matrices of the projections, row-major into `out`, from 16.16 values.
void BuildOrthoMatrix(Fixed16 left, Fixed16 right, Fixed16 bottom, Fixed16 top, Fixed16 nearValue,
                      Fixed16 farValue, Fixed16 out[16]);
void BuildFrustumMatrix(Fixed16 left, Fixed16 right, Fixed16 bottom, Fixed16 top, Fixed16 nearValue,
                        Fixed16 farValue, Fixed16 out[16]);
void BuildPerspectiveMatrix(Fixed16 fovyDegrees, Fixed16 aspect, Fixed16 nearValue, Fixed16 farValue,
                            Fixed16 out[16]);
// out = a x b (row-major 16.16, 64-bit dot products); out may be a or b.
void FixedMatrixMultiply(const Fixed16 a[16], const Fixed16 b[16], Fixed16 out[16]);

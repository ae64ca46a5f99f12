// KMOA text object files: faces shared by every frame, one vertex list per frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine3d/mesh_object.h"
#include "runtime/core/growable_array.h"

constexpr int kKmoaTokenSize = 1024;
// Most records (markers and corners over all frames) a conversion makes; more is refused.
constexpr int64_t kKmoaMaxRecords = 1 << 20;

struct KmoaFace {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  GrowableArray<int32_t> vertexIndices;
  GrowableArray<int32_t> texIndices;
};

struct KmoaTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

struct KmoaVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float nx = 0.0f, ny = 0.0f, nz = 0.0f;
};

struct KmoaData {
  char token[kKmoaTokenSize] = {};
  GrowableArray<KmoaFace> faces;
  GrowableArray<KmoaTexCoord> texCoords;
  GrowableArray<GrowableArray<KmoaVertex>> frames;
  // Set by a token too long for the buffer or a number no count or index can be.
  uint8_t refused = 0;
};

// Reads the next token into data.token and returns its number (0 past the end of the file).
// A "#" comment runs to the end of its line (within 512 bytes). A token of kKmoaTokenSize
// characters or more marks the data refused.
float ReadKmoaToken(KmoaData& data, FILE* file);

// Parses an open file of `size` bytes: 1 when it is a KMOA text, else 0. Counts above the
// file's size, and counts or indices outside the int range, refuse the file.
int32_t ParseKmoaStream(KmoaData& data, FILE* file, int64_t size);
// Finds the file in any letter case and parses it.
int32_t ParseKmoaText(KmoaData& data, const char* name);

// Replaces the mesh's contents by one group per frame, one fan per face. Returns 0, with the
// mesh emptied, when a corner names a vertex or pair outside its list or the mesh would be
// too large.
int32_t ConvertKmoaToMesh(const KmoaData& data, MeshObject& mesh);

// Mesh objects of the 3D engine: groups (frames) of packed vertices, their palette and texture
// pairs, and the float forms they are built from and expanded into.
#pragma once

#include <cstdint>

#include "runtime/core/growable_array.h"

struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Packed colours are r | g << 8 | b << 16. The three top values begin separate triangles, a
// strip and a fan; they and 0xFFFFFFFC are white when a vertex carries them.
constexpr uint32_t kMarkerTriangles = 0xFFFFFFFF;
constexpr uint32_t kMarkerStrip = 0xFFFFFFFE;
constexpr uint32_t kMarkerFan = 0xFFFFFFFD;
constexpr uint32_t kFirstWhiteCode = 0xFFFFFFFC;
constexpr uint32_t kWhite = 0xFFFFFF;

inline bool IsPrimitiveMarker(uint32_t packedColour) { return packedColour >= kMarkerFan; }
// Colour channels 0.0 to 1.0 of a packed colour.
Vec3f ColourOfPacked(uint32_t packedColour);

struct MeshVertex {
  Vec3f position;
  Vec3f normal;
  float u = 0.0f;
  float v = 0.0f;
  Vec3f tangent;
  Vec3f bitangent;
  uint32_t packedColour = 0;
  uint8_t paletteIndex = 0;
  Vec3f colour;
};

// The lasting form of a vertex; a marker's position and direction bytes are 0.
struct PackedVertex {
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t z = 0;
  uint8_t normalIndex = 0;
  uint8_t tangentIndex = 0;
  uint8_t bitangentIndex = 0;
  uint8_t colourIndex = 0;
};

// One frame of a mesh.
struct MeshGroup {
  GrowableArray<PackedVertex> packed;
  GrowableArray<MeshVertex> stream;     // build stream, markers included; empty once packed
  GrowableArray<MeshVertex> triangles;  // three records per triangle
  Vec3f offset;
  Vec3f scale;
  float radius = 0.0f;
  Vec3f centre;

  // Copies the three arrays (reusing storage that is large enough), offset and scale; the
  // bounds are left, since every builder recomputes them.
  void Assign(const MeshGroup& source);
};

// Index of the direction nearest to d (d need not be unit length; zero gives 0).
uint8_t FindNearestDirection(Vec3f d);

class MeshObject {
 public:
  MeshObject() = default;
  MeshObject(const MeshObject&) = default;
  MeshObject& operator=(const MeshObject&) = default;
  MeshObject(MeshObject&&) = default;
  MeshObject& operator=(MeshObject&&) = default;
  virtual ~MeshObject() = default;

  // Empties the object; with releaseStorage the arrays give their storage back. The display
  // list numbers stay, so that a rebuilt object records into the same lists.
  void Clear(uint8_t releaseStorage);

  // Float form of packed vertex k of the group (v negated, as the lists store it).
  MeshVertex UnpackVertex(const MeshGroup& group, int32_t k) const;
  // Quantises every group's build stream into packed vertices, extending the palette; the
  // texture pairs come from group 0.
  void PackVertices();
  // Recomputes direction indices (vertex normals, welded by quantised position when weld is
  // set; tangent and bitangent when asked), then rebuilds the triangles.
  void ComputeNormals(uint8_t normals, uint8_t weld, uint8_t tangents);
  virtual void BuildTriangles() {}

  GrowableArray<MeshGroup> groups;
  GrowableArray<MeshVertex> firstGroupTriangles;
  GrowableArray<float> uList;
  GrowableArray<float> vList;
  GrowableArray<uint32_t> palette;
  int32_t normalsReady = 0;
  GrowableArray<int32_t> displayLists;
};

class MeshObjectX : public MeshObject {
 public:
  void Reset(uint8_t releaseStorage) { Clear(releaseStorage); }
  // Expands every group into its triangle list and records one display list per group.
  void BuildTriangles() override;
  // Centre and radius of every group's triangle list; an empty group has 0 and 0.
  void ComputeBounds();
  // Hands the display lists back to the GL front end's free numbers (slot emptied for good).
  void ReleaseDisplayLists();

  int32_t hasColours = 0;
  int32_t textureA = 0;
  int32_t textureB = 0;
};

// Shared helpers of the 3D engine tests: a fresh world, built objects, and object files
// written field by field.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/world3d.h"

// A world of its own as gWorld3D, with no device.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = new Arcwell3D(nullptr);
    gWorld3D = world;
    gBuildSlot3D = -1;
  }
  void TearDown() override {
    gWorld3D = nullptr;
    delete world;
  }
  MeshObjectX& Mesh(int slot, int mesh = 0) { return world->slots[slot].meshes[mesh]; }

  Arcwell3D* world = nullptr;
};

struct Point {
  float x, y, z;
  bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
};
inline std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

// The triangle list's positions to a tenth (packing quantises them), three a triangle.
inline std::vector<Point> Positions(const MeshGroup& group) {
  auto tenth = [](float v) { return std::round(v * 10.0f) / 10.0f; };
  std::vector<Point> out;
  for (const MeshVertex& r : group.triangles)
    out.push_back({tenth(r.position.x), tenth(r.position.y), tenth(r.position.z)});
  return out;
}

// Builds an object of vertices at whole-number x (y and z 0) through the world's building
// calls; a negative entry -k adds a marker of kind k - 1.
inline void BuildObject(Arcwell3D& world, int slot, int kind, const std::vector<int>& xs, uint32_t colour = 0xFFFFFF) {
  world.StartObject(slot, kind);
  for (int x : xs) {
    if (x < 0)
      world.AddPrimitiveMarker(-x - 1);
    else
      world.AddVertex(static_cast<float>(x), static_cast<float>(x % 3), static_cast<float>(x % 2), 0.1f * x,
                      0.2f * x, colour);
  }
  world.EndObject();
}

// A little-endian byte builder that remembers where each field starts, for cutting files
// at every field.
class FileBytes {
 public:
  FileBytes& U8(uint8_t v) {
    Mark();
    bytes.push_back(v);
    return *this;
  }
  FileBytes& U32(uint32_t v) {
    Mark();
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  FileBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  FileBytes& F32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return U32(u);
  }
  FileBytes& F64(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    Mark();
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  void Mark() { fieldStarts.push_back(bytes.size()); }

  std::vector<uint8_t> bytes;
  std::vector<size_t> fieldStarts;
};

// A kmo file: the header with the given version and counts, then the tables and groups.
struct KmoSpec {
  double version = 1.02;
  std::vector<uint32_t> palette{0xFFFFFFFD, 0x0000FF};
  std::vector<float> texCoords{0.5f, 0.25f, 1.0f, 0.0f, 0.0f, 1.0f, 0.75f, 0.5f};  // u, v pairs
  struct Group {
    int32_t vertexCount = 4;
    std::vector<uint8_t> vertices{0, 0, 0, 0, 0, 1, 2, 3, 5, 1, 200, 2, 3, 84, 1, 255, 255, 255, 161, 1};
  };
  std::vector<Group> groups{Group{}};
  // Counts written in place of the true ones when set.
  int64_t groupCount = -1, paletteCount = -1, texCoordCount = -1;

  FileBytes Write() const {
    FileBytes f;
    f.U32(0x00C6B317).F64(version);
    f.I32(static_cast<int32_t>(groupCount >= 0 ? groupCount : static_cast<int64_t>(groups.size())));
    f.I32(static_cast<int32_t>(paletteCount >= 0 ? paletteCount : static_cast<int64_t>(palette.size())));
    f.I32(static_cast<int32_t>(texCoordCount >= 0 ? texCoordCount : static_cast<int64_t>(texCoords.size() / 2)));
    for (uint32_t c : palette) f.U32(c);
    for (float t : texCoords) f.F32(t);
    for (const Group& g : groups) {
      f.I32(g.vertexCount);
      for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) f.F32(v);
      for (uint8_t b : g.vertices) f.U8(b);
    }
    return f;
  }
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The worked example of the text form: one red triangle.
constexpr const char* kRedTriangleKmoa =
    "KMOA 1.0\n0\n1\n255 0 0 3  0 0  1 0  2 0\n1\n3\n0 0 0\n1 0 0\n0 1 0\n";

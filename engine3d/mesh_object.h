// Mesh objects of the 3D engine (filled in with the engine's mesh model).
#pragma once

#include <cstdint>

class MeshObjectX {
 public:
  int32_t hasColours = 0;
};

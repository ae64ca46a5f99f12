// The constant table of unit directions that packed normals, tangents and bitangents index.
#pragma once

#include <cstdint>

constexpr int kNormalDirectionCount = 162;

// Entry i is x, y, z of direction i; entry 5 is +z, entry 84 is -z.
extern const float NormalDirections[kNormalDirectionCount][3];

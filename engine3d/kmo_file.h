// Object files: the binary kmo form (magic 0x00C6B317, version 1.02, little-endian) and the
// hand-over of every other file to the KMOA text reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine3d/mesh_object.h"

constexpr uint32_t kKmoMagic = 0x00C6B317;
constexpr double kKmoVersion = 1.02;

enum class KmoReadResult { kLoaded, kNotBinary, kWrongVersion, kReadError };

// Reads a whole binary object file held in memory into the emptied mesh. Every count and
// index is checked against the bytes and tables before anything is allocated: a truncated
// or inconsistent file gives kReadError with the mesh emptied.
KmoReadResult ReadKmoBytes(MeshObject& mesh, const uint8_t* data, size_t size, uint8_t rebuildStreams);

// Loads an object file, binary or text; 1 on success, 0 with the mesh emptied (after the
// trace lines "Wrong .kmo version.", "# read error" and the name, where they apply).
int32_t LoadKmoFile(MeshObject& mesh, const char* name, uint8_t rebuildStreams);

// The binary form of a mesh; empty when the mesh cannot be written (its v list is shorter
// than its u list).
std::vector<uint8_t> EncodeKmo(const MeshObject& mesh);

// Writes the mesh as a binary object file through a safe save: 1 when the whole file is in
// place, 0 otherwise (the old file, if any, untouched).
int32_t SaveKmoFile(const MeshObject& mesh, const char* name);

// The KMOA text reader and converter: any bytes may come from a file on the card. A text that
// parses is converted, packed, given normals and expanded into triangles.
#include <cstdint>
#include <cstdio>

#include "engine3d/kmoa_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // fmemopen takes no empty buffer
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  KmoaData parsed;
  const int32_t ok = ParseKmoaStream(parsed, file, static_cast<int64_t>(size));
  fclose(file);
  MeshObjectX mesh;
  if (!ok || !ConvertKmoaToMesh(parsed, mesh)) return 0;
  mesh.PackVertices();
  mesh.ComputeNormals(1, size & 1, 1);
  mesh.BuildTriangles();
  mesh.ComputeBounds();
  mesh.ReleaseDisplayLists();
  return 0;
}

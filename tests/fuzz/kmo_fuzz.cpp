// The binary object reader: any bytes may come from a file on the card. A file that loads is
// expanded, given normals and bounds, and written back, which must read the same again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine3d/kmo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MeshObjectX mesh;
  const uint8_t rebuild = size > 0 ? data[size - 1] & 1 : 0;
  if (ReadKmoBytes(mesh, data, size, rebuild) != KmoReadResult::kLoaded) return 0;
  mesh.BuildTriangles();
  mesh.ComputeBounds();
  const std::vector<uint8_t> written = EncodeKmo(mesh);
  MeshObjectX again;
  if (ReadKmoBytes(again, written.data(), written.size(), 0) != KmoReadResult::kLoaded) abort();
  if (EncodeKmo(again) != written) abort();
  mesh.normalsReady = 0;
  mesh.ComputeNormals(1, 1, 1);
  mesh.ReleaseDisplayLists();
  again.ReleaseDisplayLists();
  return 0;
}

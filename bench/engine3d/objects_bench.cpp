// 3D objects: a 10,000-triangle strip built, packed, given normals and expanded into its triangle
// list and display list, against copying the same strip into a triangle list; and a kmo file of it
// loaded, against reading the same bytes with a plain fread loop.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/paired_bench.h"
#include "engine3d/kmo_file.h"
#include "engine3d/world3d.h"

namespace {

constexpr int kTriangles = 10000;
constexpr int kVertices = kTriangles + 2;

struct SourceVertex {
  float x, y, z, u, v;
  uint32_t colour;
};

// A wavy ribbon with a few colours, as a strip.
std::vector<SourceVertex> Ribbon() {
  std::vector<SourceVertex> out;
  for (int i = 0; i < kVertices; ++i) {
    const float t = static_cast<float>(i / 2) * 0.01f;
    out.push_back({t, static_cast<float>(i % 2), std::sin(t * 7.0f) * 0.5f, t, static_cast<float>(i % 2),
                   (i / 64) % 4 == 0 ? 0x3060C0u : 0xFFFFFFu});
  }
  return out;
}

void BuildThroughWorld(Arcwell3D& world, const std::vector<SourceVertex>& ribbon) {
  world.StartObject(1, kKindStrip);
  for (const SourceVertex& s : ribbon) world.AddVertex(s.x, s.y, s.z, s.u, s.v, s.colour);
  world.EndObject();
}

// The anchor: the strip's triangles copied into a float list, no packing or normals.
void CopyStrip(const std::vector<SourceVertex>& ribbon, std::vector<float>& out) {
  out.clear();
  for (int i = 2; i < kVertices; ++i) {
    const int a = i % 2 ? i - 1 : i - 2;
    const int b = i % 2 ? i - 2 : i - 1;
    for (int k : {a, b, i}) out.insert(out.end(), {ribbon[k].x, ribbon[k].y, ribbon[k].z});
  }
}

std::vector<uint8_t> FreadLoop(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) bench::PairedBench::Mismatch("cannot open the bench file");
  uint8_t block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
  fclose(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  Arcwell3D world(nullptr);
  const std::vector<SourceVertex> ribbon = Ribbon();
  std::vector<float> copied;

  // Same triangles on both sides, to the packing's quantisation.
  BuildThroughWorld(world, ribbon);
  CopyStrip(ribbon, copied);
  const MeshGroup& group = world.slots[1].meshes[0].groups[0];
  if (group.triangles.Count() != 3 * kTriangles || copied.size() != 9u * kTriangles)
    bench::PairedBench::Mismatch("triangle counts differ");
  for (int r = 0; r < group.triangles.Count(); ++r) {
    const Vec3f& p = group.triangles[r].position;
    if (std::fabs(p.x - copied[3 * r]) > 0.2f || std::fabs(p.y - copied[3 * r + 1]) > 0.01f)
      bench::PairedBench::Mismatch("triangle " + std::to_string(r / 3) + " differs");
  }
  bench.Row(
      "build 10k-triangle strip", [&] { BuildThroughWorld(world, ribbon); },
      [&] {
        CopyStrip(ribbon, copied);
        bench::Keep(copied);
      },
      "anchor copies the strip into a triangle list only");

  char path[] = "/tmp/meadow-kmo-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) bench::PairedBench::Mismatch("no temporary file");
  close(fd);
  if (!SaveKmoFile(world.slots[1].meshes[0], path)) bench::PairedBench::Mismatch("cannot save the bench file");
  const std::vector<uint8_t> plain = FreadLoop(path);
  MeshObjectX loaded;
  if (!LoadKmoFile(loaded, path, 0) || EncodeKmo(loaded) != plain)
    bench::PairedBench::Mismatch("the loaded object is not the file's");
  const double megabytes = static_cast<double>(plain.size()) / 1e6;
  bench.Row(
      "kmo load (" + std::to_string(plain.size() / 1024) + " KiB)",
      [&] { bench::Keep(LoadKmoFile(loaded, path, 0)); },
      [&] {
        std::vector<uint8_t> bytes = FreadLoop(path);
        bench::Keep(bytes);
      },
      "anchor freads the same bytes", megabytes);
  std::printf("(kmo row: ns per MB; MB/s = 1e9 / that)\n");
  unlink(path);
  return 0;
}

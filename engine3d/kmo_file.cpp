// Binary kmo object files: checked reading, writing through a safe save.
#include "engine3d/kmo_file.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine3d/kmoa_file.h"
#include "engine3d/normal_directions.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"

namespace {

// A group head is a 4-byte vertex count and six 4-byte floats: 4 + 6 × 4 = 28.
constexpr size_t kGroupHeadBytes = 28;  // vertex count, offset, scale
// Only these five bytes are stored per vertex. Tangent and bitangent directions are not written.
constexpr size_t kPackedBytes = 5;      // x, y, z, normal index, colour index

// Little-endian cursor over the file's bytes; every read is checked against the end.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Left() const { return size_ - pos_; }
  // Builds the value from the highest byte down, so bytes 01 02 03 04 give 0x04030201. On a short
  // read, the position and out stay as they were.
  bool U32(uint32_t& out) {
    if (Left() < 4) return false;
    out = 0;
    for (int i = 3; i >= 0; --i) out = out << 8 | data_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool I32(int32_t& out) {
    uint32_t u;
    if (!U32(u)) return false;
    memcpy(&out, &u, 4);
    return true;
  }
  bool F32(float& out) {
    uint32_t u;
    if (!U32(u)) return false;
    memcpy(&out, &u, 4);
    return true;
  }
  // The low word comes first, which matches ByteWriter::F64.
  bool F64(double& out) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    const uint64_t bits = static_cast<uint64_t>(hi) << 32 | lo;
    memcpy(&out, &bits, 8);
    return true;
  }
  // Take is unchecked, so callers must compare n with Left() first. ReadBody does this before its
  // only Take.
  const uint8_t* Take(size_t n) {
    const uint8_t* at = data_ + pos_;
    pos_ += n;
    return at;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Mirrors ByteReader: each value is appended least significant byte first.
class ByteWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    U32(u);
  }
  void F32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    U32(u);
  }
  void F64(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  std::vector<uint8_t> bytes;
};

// Reads everything after the magic. It returns at the first inconsistency and leaves a partly
// filled mesh for the caller to clear.
KmoReadResult ReadBody(MeshObject& mesh, ByteReader& in, uint8_t rebuildStreams) {
  double version;
  if (!in.F64(version)) return KmoReadResult::kReadError;
  // Only the exact constant that EncodeKmo writes is accepted.
  if (version != kKmoVersion) return KmoReadResult::kWrongVersion;
  // A count the file ends before is 0: magic and version alone make an empty object.
  int32_t groupCount = 0, paletteCount = 0, texCoordCount = 0;
  // A failed read is ignored, so a count past the end of the file keeps its 0.
  for (int32_t* count : {&groupCount, &paletteCount, &texCoordCount}) in.I32(*count);
  if (groupCount < 0 || paletteCount < 0 || texCoordCount < 0) return KmoReadResult::kReadError;
  // The tables and the smallest group records must fit in what is left.
  const uint64_t tables = 4ull * static_cast<uint64_t>(paletteCount) + 8ull * static_cast<uint64_t>(texCoordCount);
  // The 64-bit sum cannot overflow for any int32 counts. For example, 2 colours, 3 pairs and 1
  // group need 8 + 24 + 28 = 60 bytes. Passing this bound lets the palette and pair reads below go
  // unchecked.
  if (tables + kGroupHeadBytes * static_cast<uint64_t>(groupCount) > in.Left()) return KmoReadResult::kReadError;

  // The arrays are sized to the counts (growth 1) and filled in place.
  mesh.palette.SetGrowth(1, 1);
  mesh.palette.Resize(paletteCount);
  for (uint32_t& colour : mesh.palette) in.U32(colour);
  mesh.uList.SetGrowth(1, 1);
  mesh.vList.SetGrowth(1, 1);
  mesh.uList.Resize(texCoordCount);
  mesh.vList.Resize(texCoordCount);
  for (int32_t i = 0; i < texCoordCount; ++i) {
    in.F32(mesh.uList[i]);
    in.F32(mesh.vList[i]);
  }

  mesh.groups.SetGrowth(1, 1);
  // Each group is appended only after its own head checks pass.
  mesh.groups.Reserve(groupCount);
  for (int32_t g = 0; g < groupCount; ++g) {
    int32_t vertexCount = 0;
    Vec3f offset, scale;
    // Checked again for each group, because earlier groups' packed bytes use up room the first
    // bound did not count.
    if (in.Left() < kGroupHeadBytes) return KmoReadResult::kReadError;
    in.I32(vertexCount);
    in.F32(offset.x);
    in.F32(offset.y);
    in.F32(offset.z);
    in.F32(scale.x);
    in.F32(scale.y);
    in.F32(scale.z);
    // Every packed vertex takes its texture pair by its number.
    if (vertexCount < 0 || vertexCount > texCoordCount) return KmoReadResult::kReadError;
    if (kPackedBytes * static_cast<uint64_t>(vertexCount) > in.Left()) return KmoReadResult::kReadError;
    MeshGroup& added = mesh.groups.AppendDefault();
    added.offset = offset;
    added.scale = scale;
    added.packed.SetGrowth(1, 1);
    added.packed.Resize(vertexCount);
    const uint8_t* bytes = in.Take(kPackedBytes * static_cast<size_t>(vertexCount));
    for (PackedVertex& p : added.packed) {
      p.x = bytes[0];
      p.y = bytes[1];
      p.z = bytes[2];
      p.normalIndex = bytes[3];
      p.colourIndex = bytes[4];
      // The colour index is compared with the palette count that was just read, so unpacking never
      // looks past the palette.
      if (p.normalIndex >= kNormalDirectionCount || p.colourIndex >= paletteCount) return KmoReadResult::kReadError;
      bytes += kPackedBytes;
    }
    // Rebuilds the stream with one unpacked vertex per packed one, using the palette and pairs
    // already read.
    if (rebuildStreams) {
      added.stream.Free();
      added.stream.SetGrowth(1, 1);
      added.stream.Reserve(vertexCount);
      for (int32_t k = 0; k < vertexCount; ++k) added.stream.Append(mesh.UnpackVertex(added, k));
    }
  }
  // The normals came from the file, so ComputeNormals leaves them alone.
  mesh.normalsReady = 1;
  return KmoReadResult::kLoaded;
}

// Prints the name after the caller's trace line, empties the mesh and returns the failure value 0.
int32_t FailLoad(MeshObject& mesh, const char* name) {
  printf("%s\n", name);
  mesh.Clear(1);
  return 0;
}

}  // namespace

KmoReadResult ReadKmoBytes(MeshObject& mesh, const uint8_t* data, size_t size, uint8_t rebuildStreams) {
  mesh.Clear(1);
  ByteReader in(data, size);
  uint32_t magic;
  // A file too short for a magic, or with a different one, is treated as not binary, so the text
  // reader gets a turn.
  if (!in.U32(magic) || magic != kKmoMagic) return KmoReadResult::kNotBinary;
  const KmoReadResult result = ReadBody(mesh, in, rebuildStreams);
  if (result != KmoReadResult::kLoaded) mesh.Clear(1);
  return result;
}

int32_t LoadKmoFile(MeshObject& mesh, const char* name, uint8_t rebuildStreams) {
  mesh.Clear(1);
  FILE* file = OpenNoCaseForReading(name);
  // A missing file fails without any trace line.
  if (file == nullptr) return 0;
  std::vector<uint8_t> bytes;
  const bool read = ReadToEnd(file, bytes);
  fclose(file);
  if (!read) {
    printf("# read error\n");
    return FailLoad(mesh, name);
  }
  switch (ReadKmoBytes(mesh, bytes.data(), bytes.size(), rebuildStreams)) {
    case KmoReadResult::kLoaded:
      return 1;
    case KmoReadResult::kWrongVersion:
      printf("Wrong .kmo version.\n# read error\n");
      return FailLoad(mesh, name);
    case KmoReadResult::kReadError:
      printf("# read error\n");
      return FailLoad(mesh, name);
    case KmoReadResult::kNotBinary:
      // Falls through to the text reader, which opens the file again by name.
      break;
  }
  KmoaData text;
  if (!ParseKmoaText(text, name) || !ConvertKmoaToMesh(text, mesh)) {
    printf("# read error\n");
    return FailLoad(mesh, name);
  }
  // Text conversion fills only streams. Packing quantises them and rebuilds the palette and pairs.
  mesh.PackVertices();
  return 1;
}

std::vector<uint8_t> EncodeKmo(const MeshObject& mesh) {
  // Each pair is written by its u index from both lists.
  if (mesh.vList.Count() < mesh.uList.Count()) return {};
  ByteWriter out;
  out.U32(kKmoMagic);
  out.F64(kKmoVersion);
  out.I32(mesh.groups.Count());
  out.I32(mesh.palette.Count());
  out.I32(mesh.uList.Count());
  for (uint32_t colour : mesh.palette) out.U32(colour);
  for (int32_t k = 0; k < mesh.uList.Count(); ++k) {
    out.F32(mesh.uList[k]);
    out.F32(mesh.vList[k]);
  }
  for (const MeshGroup& group : mesh.groups) {
    out.I32(group.packed.Count());
    for (float f : {group.offset.x, group.offset.y, group.offset.z, group.scale.x, group.scale.y, group.scale.z})
      out.F32(f);
    for (const PackedVertex& p : group.packed)
      for (uint8_t b : {p.x, p.y, p.z, p.normalIndex, p.colourIndex}) out.bytes.push_back(b);
  }
  // The magic alone adds four bytes, so an empty result comes only from the refusal above.
  return out.bytes;
}

int32_t SaveKmoFile(const MeshObject& mesh, const char* name) {
  const std::vector<uint8_t> bytes = EncodeKmo(mesh);
  if (bytes.empty()) return 0;
  SafeSave save(name);
  if (save.file() == nullptr) return 0;
  if (fwrite(bytes.data(), 1, bytes.size(), save.file()) != bytes.size()) return 0;  // abandoned
  return save.Commit() ? 1 : 0;
}

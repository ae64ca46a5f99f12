// KMOA text object files: tokens, parsing and conversion into build streams.
#include "engine3d/kmoa_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/files/file_lookup.h"

namespace {

constexpr int kCommentReach = 512;  // a comment line longer than this goes on as tokens
constexpr float kNormalsVersion = 1.1f;
// 2^31 is exact in float, so values from -2^31 up to just below 2^31 pass.
constexpr float kIntLimit = 2147483648.0f;  // 2^31

bool IsSeparator(int c) { return c == '\t' || c == ' ' || c == '\n' || c == '\r'; }

void SkipComment(FILE* file) {
  for (int i = 0; i < kCommentReach; ++i) {
    const int c = getc(file);
    if (c == EOF || c == '\n') return;
  }
}

// A number read as an int: false for one that is not finite or lies outside the int range.
bool ToInt(float value, int32_t& out) {
  if (!std::isfinite(value) || value >= kIntLimit || value < -kIntLimit) return false;
  // Truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
  out = static_cast<int32_t>(value);
  return true;
}

bool ReadInt(KmoaData& data, FILE* file, int32_t& out) {
  // refused is sticky. Once any earlier token sets it, every later ReadInt returns false.
  if (!ToInt(ReadKmoaToken(data, file), out)) data.refused = 1;
  return data.refused == 0;
}

// A count may not exceed the file's size: past the end every token reads 0, so a larger
// count would only loop over nothing.
bool ReadCount(KmoaData& data, FILE* file, int64_t size, int32_t& out) {
  if (!ReadInt(data, file, out)) return false;
  // Negative counts pass this check, and the loops that use them run zero times.
  if (out > size) data.refused = 1;
  return data.refused == 0;
}

}  // namespace

float ReadKmoaToken(KmoaData& data, FILE* file) {
  // Clearing first keeps the token terminated, and leaves it empty when no token is left.
  memset(data.token, 0, sizeof data.token);
  int length = 0;
  bool started = false;
  for (int c = getc(file); c != EOF; c = getc(file)) {
    // A comment ends a token already begun. Before a token, the comment is just skipped.
    if (c == '#') {
      SkipComment(file);
      if (started) break;
      continue;
    }
    if (IsSeparator(c)) {
      if (started) break;
      continue;
    }
    started = true;
    // Characters past the buffer are dropped, so the token still ends at the next separator.
    if (length < kKmoaTokenSize - 1)
      data.token[length++] = static_cast<char>(c);
    else
      data.refused = 1;
  }
  if (!started) return 0.0f;
  // strtod reads the longest numeric prefix, so a word such as KMOA gives 0.
  return static_cast<float>(strtod(data.token, nullptr));
}

int32_t ParseKmoaStream(KmoaData& data, FILE* file, int64_t size) {
  data.faces.Free();
  data.texCoords.Free();
  data.frames.Free();
  data.refused = 0;
  ReadKmoaToken(data, file);
  if (strcmp(data.token, "KMOA") != 0) return 0;
  const float version = ReadKmoaToken(data, file);
  // Versions above 1.1 are refused. Exactly 1.1 means every vertex carries a normal. Anything
  // lower, including a non-number read as 0, means no normals.
  if (version > kNormalsVersion) return 0;
  const bool normals = version >= kNormalsVersion;

  int32_t count;
  if (!ReadCount(data, file, size, count)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    KmoaTexCoord& pair = data.texCoords.AppendDefault();
    pair.u = ReadKmoaToken(data, file);
    pair.v = ReadKmoaToken(data, file);
  }

  if (!ReadCount(data, file, size, count)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    KmoaFace& face = data.faces.AppendDefault();
    int32_t corners;
    if (!ReadInt(data, file, face.red) || !ReadInt(data, file, face.green) || !ReadInt(data, file, face.blue) ||
        !ReadCount(data, file, size, corners))
      return 0;
    for (int32_t c = 0; c < corners; ++c) {
      int32_t vertexIndex, texIndex;
      if (!ReadInt(data, file, vertexIndex) || !ReadInt(data, file, texIndex)) return 0;
      face.vertexIndices.Append(vertexIndex);
      face.texIndices.Append(texIndex);
    }
  }

  if (!ReadCount(data, file, size, count)) return 0;
  for (int32_t f = 0; f < count; ++f) {
    GrowableArray<KmoaVertex>& frame = data.frames.AppendDefault();
    int32_t vertices;
    if (!ReadCount(data, file, size, vertices)) return 0;
    for (int32_t i = 0; i < vertices; ++i) {
      KmoaVertex& vertex = frame.AppendDefault();
      vertex.x = ReadKmoaToken(data, file);
      vertex.y = ReadKmoaToken(data, file);
      vertex.z = ReadKmoaToken(data, file);
      if (normals) {
        vertex.nx = ReadKmoaToken(data, file);
        vertex.ny = ReadKmoaToken(data, file);
        vertex.nz = ReadKmoaToken(data, file);
      }
    }
  }
  // Catches refusals from long float tokens that no later ReadInt saw.
  return data.refused == 0 ? 1 : 0;
}

int32_t ParseKmoaText(KmoaData& data, const char* name) {
  FILE* file = OpenNoCaseForReading(name);
  if (file == nullptr) return 0;
  // A regular file's end is where a seek says; the size only bounds the counts.
  int64_t size = -1;
  // ftell gives -1 on failure, and then no parsing happens.
  if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
  int32_t result = 0;
  if (size >= 0 && fseek(file, 0, SEEK_SET) == 0) result = ParseKmoaStream(data, file, size);
  fclose(file);
  return result;
}

int32_t ConvertKmoaToMesh(const KmoaData& data, MeshObject& mesh) {
  mesh.Clear(1);
  const bool textured = data.texCoords.Count() > 0;
  int64_t perFrame = 0;
  for (const KmoaFace& face : data.faces) {
    // Each face becomes one fan marker plus one record per corner, so a quad adds 5.
    perFrame += 1 + face.vertexIndices.Count();
    // Without any pairs, texture indices are ignored rather than checked.
    if (textured)
      for (int32_t t : face.texIndices)
        if (t < 0 || t >= data.texCoords.Count()) return 0;
  }
  // For example, 100 quads make 500 records per frame: 2097 frames (1,048,500 records) fit, and
  // 2098 are refused. The check comes before any group is appended, so a refusal leaves the mesh
  // empty.
  if (perFrame * data.frames.Count() > kKmoaMaxRecords) return 0;
  // Every corner is checked against every frame, because frames may hold different numbers of
  // vertices.
  for (const GrowableArray<KmoaVertex>& frame : data.frames)
    for (const KmoaFace& face : data.faces)
      for (int32_t i : face.vertexIndices)
        if (i < 0 || i >= frame.Count()) return 0;

  MeshVertex fan;
  fan.packedColour = kMarkerFan;
  fan.colour = {1.0f, 1.0f, 1.0f};
  for (const GrowableArray<KmoaVertex>& frame : data.frames) {
    MeshGroup& group = mesh.groups.AppendDefault();
    group.stream.Reserve(static_cast<int32_t>(perFrame));
    for (const KmoaFace& face : data.faces) {
      group.stream.Append(fan);
      // Keeps the low byte of each channel: red in bits 0–7, green in 8–15, blue in 16–23. So
      // (255, 128, 0) gives 0x0080FF, and 256 wraps to 0.
      const uint32_t colour = (static_cast<uint32_t>(face.red) & 0xFF) | (static_cast<uint32_t>(face.green) & 0xFF) << 8 |
                              (static_cast<uint32_t>(face.blue) & 0xFF) << 16;
      for (int32_t c = 0; c < face.vertexIndices.Count(); ++c) {
        const KmoaVertex& vertex = frame[face.vertexIndices[c]];
        MeshVertex r;
        r.position = {vertex.x, vertex.y, vertex.z};
        // Normals stay 0 for files without them. PackVertices leaves normalsReady at 0, so
        // ComputeNormals can fill them in later.
        r.normal = {vertex.nx, vertex.ny, vertex.nz};
        if (textured) {
          r.u = data.texCoords[face.texIndices[c]].u;
          r.v = data.texCoords[face.texIndices[c]].v;
        }
        r.packedColour = colour;
        r.colour = ColourOfPacked(colour);
        group.stream.Append(r);
      }
    }
  }
  return 1;
}

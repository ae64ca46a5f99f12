// Mesh objects: emptying, copying, unpacking, packing, normals, triangle lists and bounds.
#include "engine3d/mesh_object.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine3d/display_lists.h"
#include "engine3d/normal_directions.h"

namespace {

// Each axis is quantised onto the byte range 0 to 255.
constexpr float kQuantSteps = 255.0f;
// Squared lengths at or below this count as zero.
constexpr double kTinySquare = 1e-7;
// A triangle whose texture determinant is this small adds nothing to tangents.
constexpr float kTinyDeterminant = 1e-5f;

// Primitive kinds of a walk over packed vertices (the marker values).
enum class Primitive { kTriangles, kStrip, kFan };

// Codes other than the strip and fan markers select separate triangles, as does the start of a
// walk.
Primitive PrimitiveOfMarker(uint32_t marker) {
  if (marker == kMarkerStrip) return Primitive::kStrip;
  if (marker == kMarkerFan) return Primitive::kFan;
  return Primitive::kTriangles;
}

// The window of a walk over a group's packed vertices: a marker starts a primitive, and each
// completed triangle moves the window on as its primitive says.
template <typename Entry>
struct TriangleWindow {
  Entry entries[3];
  int count = 0;
  // Strip triangles counted mod 2. Odd ones have the reversed winding.
  int parity = 0;
  Primitive primitive = Primitive::kTriangles;

  // Called at each marker. Any unfinished vertices of the previous primitive are forgotten.
  void StartPrimitive(uint32_t marker) {
    count = 0;
    parity = 0;
    primitive = PrimitiveOfMarker(marker);
  }
  // True when the entry completes a triangle of entries 0, 1 and 2.
  bool Add(const Entry& entry) {
    // After a true result, Advance must run before the next Add so that count drops back below 3.
    entries[count++] = entry;
    return count == 3;
  }
  // 1 for the strip triangles whose winding is the other way round.
  int StripFlip() const { return primitive == Primitive::kStrip ? parity : 0; }
  // Expanding keeps the strip's winding by the order of the kept vertices (a, b, c then
  // c, b, d); sliding drops the oldest vertex and leaves the winding to StripFlip.
  void Advance(bool slide) {
    // Plain triangles empty the window. A fan keeps entry 0 as its hub and moves the newest vertex
    // to entry 1. Strips and fans keep two entries.
    switch (primitive) {
      case Primitive::kTriangles:
        count = 0;
        return;
      case Primitive::kStrip:
        parity = 1 - parity;
        // Without sliding, a, b, c becomes c, b, then c, b, d. The next step keeps c, d for c, d,
        // e.
        if (slide)
          entries[0] = entries[1];
        else if (parity == 1)
          entries[0] = entries[2];
        if (slide || parity == 0) entries[1] = entries[2];
        break;
      case Primitive::kFan:
        entries[1] = entries[2];
        break;
    }
    count = 2;
  }
};

Vec3f Sub(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void AddTo(Vec3f& sum, const Vec3f& d) {
  sum.x += d.x;
  sum.y += d.y;
  sum.z += d.z;
}

// An index outside the table falls back to direction 0.
Vec3f Direction(uint8_t index) {
  const float* d = NormalDirections[index < kNormalDirectionCount ? index : 0];
  return {d[0], d[1], d[2]};
}

float Component(const Vec3f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The quantised byte of one coordinate: the axis extremes are exact, the rest truncate.
uint8_t QuantiseAxis(float value, float minimum, float maximum, float offset, float scale) {
  // The exact tests pin the extremes to 0 and 255, whatever rounding the division gives.
  if (value == minimum) return 0;
  if (value == maximum) return 255;
  // For example, an axis from 2 to 4.55 has scale 0.01 and offset -200. Then 3 packs to 300 - 200
  // = 100, and UnpackVertex returns (100 + 200) × 0.01 = 3.
  const float q = value / scale + offset;
  if (q >= kQuantSteps) return 255;
  // The negated test also sends NaN to 0.
  if (!(q > 0.0f)) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(q));
}

// The palette with a map to the first entry of each value, so that packing stays linear.
class PaletteIndexer {
 public:
  // emplace keeps the first index of any colour listed twice.
  explicit PaletteIndexer(GrowableArray<uint32_t>& palette) : palette_(palette) {
    for (int32_t i = 0; i < palette.Count(); ++i) first_.emplace(palette[i], i);
  }
  // Index of the colour, appended when new; only the first 256 entries are addressable.
  uint8_t IndexOf(uint32_t colour) {
    // A colour already present keeps its index. Only new colours grow the palette.
    auto found = first_.emplace(colour, palette_.Count());
    if (found.second) palette_.Append(colour);
    return static_cast<uint8_t>(found.first->second);
  }

 private:
  GrowableArray<uint32_t>& palette_;
  std::unordered_map<uint32_t, int32_t> first_;
};

}  // namespace

// Codes from kFirstWhiteCode up give white. Below that, the low three bytes are red, green and
// blue, so 0x0000FF is pure red.
Vec3f ColourOfPacked(uint32_t c) {
  if (c >= kFirstWhiteCode) return {1.0f, 1.0f, 1.0f};
  return {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
          static_cast<float>((c >> 16) & 0xFF) / 255.0f};
}

// Normalises d when its squared length exceeds 1e-7. It then scores each table direction t by |d·d
// − d·t|, which is 1 minus the cosine for a unit d. An equal or smaller score wins, so ties go to
// the later direction, and a score of exactly 0 stops the search. A near-zero d scores 0 against
// direction 0 and returns 0 at once.
uint8_t FindNearestDirection(Vec3f d) {
  float s = d.x * d.x + d.y * d.y;
  s = s + d.z * d.z;
  if (static_cast<double>(s) > kTinySquare) {
    const float l = std::sqrt(s);
    if (l != 0.0f) {
      d.x /= l;
      d.y /= l;
      d.z /= l;
    }
  }
  float best = 10000.0f;
  uint8_t result = 0;
  for (int i = 0; i < kNormalDirectionCount; ++i) {
    const float* t = NormalDirections[i];
    float e = (d.x - t[0]) * d.x + (d.y - t[1]) * d.y;
    e = std::fabs(e + (d.z - t[2]) * d.z);
    if (best >= e) {
      result = static_cast<uint8_t>(i);
      best = e;
      if (e == 0.0f) break;
    }
  }
  return result;
}

// Copies all three arrays element by element, each reserved to the source's count first.
void MeshGroup::Assign(const MeshGroup& source) {
  stream.Clear();
  packed.Clear();
  triangles.Clear();
  stream.Reserve(source.stream.Count());
  packed.Reserve(source.packed.Count());
  triangles.Reserve(source.triangles.Count());
  for (const MeshVertex& r : source.stream) stream.Append(r);
  for (const PackedVertex& p : source.packed) packed.Append(p);
  for (const MeshVertex& r : source.triangles) triangles.Append(r);
  offset = source.offset;
  scale = source.scale;
}

// With releaseStorage set, storage is freed; otherwise the arrays are only emptied for reuse. Each
// group's arrays are handled before the group list itself.
void MeshObject::Clear(uint8_t releaseStorage) {
  auto empty = [releaseStorage](auto& array) {
    if (releaseStorage)
      array.Free();
    else
      array.Clear();
  };
  empty(uList);
  empty(vList);
  empty(palette);
  empty(firstGroupTriangles);
  for (MeshGroup& group : groups) {
    empty(group.stream);
    empty(group.packed);
    empty(group.triangles);
  }
  empty(groups);
  // Normals must be computed again after any clear.
  normalsReady = 0;
}

// Inverts the packing: each byte minus the group offset, times the group scale. Colour indices
// outside the palette read as kWhite.
MeshVertex MeshObject::UnpackVertex(const MeshGroup& group, int32_t k) const {
  const PackedVertex& p = group.packed[k];
  MeshVertex r;
  r.position = {(static_cast<float>(p.x) - group.offset.x) * group.scale.x,
                (static_cast<float>(p.y) - group.offset.y) * group.scale.y,
                (static_cast<float>(p.z) - group.offset.z) * group.scale.z};
  r.normal = Direction(p.normalIndex);
  r.tangent = Direction(p.tangentIndex);
  r.bitangent = Direction(p.bitangentIndex);
  r.packedColour = p.colourIndex < palette.Count() ? palette[p.colourIndex] : kWhite;
  r.paletteIndex = p.colourIndex;
  r.colour = ColourOfPacked(r.packedColour);
  // Frames with more vertices than group 0's pairs read no pair.
  r.u = k < uList.Count() ? uList[k] : 0.0f;
  r.v = k < vList.Count() ? -vList[k] : 0.0f;
  return r;
}

// Replaces each group's stream with packed bytes. Pairs are rebuilt from group 0 alone, one per
// stream entry including markers, so pair k lines up with packed vertex k.
void MeshObject::PackVertices() {
  uList.Free();
  vList.Free();
  PaletteIndexer indexer(palette);
  for (int32_t g = 0; g < groups.Count(); ++g) {
    MeshGroup& group = groups[g];
    group.packed.Clear();
    Vec3f lo, hi;
    bool any = false;
    for (const MeshVertex& r : group.stream) {
      // Markers carry no position, so they stay out of the bounds.
      if (IsPrimitiveMarker(r.packedColour)) continue;
      if (!any) {
        lo = hi = r.position;
        any = true;
        continue;
      }
      lo = {std::fmin(lo.x, r.position.x), std::fmin(lo.y, r.position.y), std::fmin(lo.z, r.position.z)};
      hi = {std::fmax(hi.x, r.position.x), std::fmax(hi.y, r.position.y), std::fmax(hi.z, r.position.z)};
    }
    float* scale[3] = {&group.scale.x, &group.scale.y, &group.scale.z};
    float* offset[3] = {&group.offset.x, &group.offset.y, &group.offset.z};
    for (int axis = 0; axis < 3; ++axis) {
      const float minimum = Component(lo, axis);
      float s = (Component(hi, axis) - minimum) / kQuantSteps;
      // A flat axis would divide by zero. With scale 1 and offset -minimum, byte 0 still unpacks
      // to the minimum.
      if (s == 0.0f) s = 1.0f;
      *scale[axis] = s;
      *offset[axis] = -minimum / s;
    }
    group.packed.Reserve(group.stream.Count());
    for (const MeshVertex& r : group.stream) {
      PackedVertex p;
      // Markers also pass through the palette, so their code survives as a colour index and a
      // later walk finds them. Their other bytes stay as a default PackedVertex has them.
      p.colourIndex = indexer.IndexOf(r.packedColour);
      if (!IsPrimitiveMarker(r.packedColour)) {
        p.normalIndex = FindNearestDirection(r.normal);
        p.x = QuantiseAxis(r.position.x, lo.x, hi.x, group.offset.x, group.scale.x);
        p.y = QuantiseAxis(r.position.y, lo.y, hi.y, group.offset.y, group.scale.y);
        p.z = QuantiseAxis(r.position.z, lo.z, hi.z, group.offset.z, group.scale.z);
      }
      if (g == 0) {
        uList.Append(r.u);
        vList.Append(r.v);
      }
      group.packed.Append(p);
    }
    group.stream.Clear();
  }
  // Packed normals are only the nearest table directions of the stream's normals. Clearing the
  // flag lets ComputeNormals recompute them.
  normalsReady = 0;
}

namespace {

// Sums of one corner: every packed vertex that shares it takes its directions.
struct Corner {
  Vec3f normal;
  Vec3f tangent;
  Vec3f bitangent;
};

struct WindowEntry {
  Vec3f position;
  float u = 0.0f;
  float v = 0.0f;
  int32_t corner = 0;
};

}  // namespace

// Each completed triangle adds its face normal and tangent frame to the sums of its three corners.
// Each corner's sums then become the nearest table directions for every vertex of that corner. The
// triangle and display lists are rebuilt afterwards.
void MeshObject::ComputeNormals(uint8_t normals, uint8_t weld, uint8_t tangents) {
  if (groups.Count() == 0 || groups[0].packed.Count() == 0) return;
  const bool doNormals = normals != 0 && normalsReady == 0;
  const PackedVertex& first = groups[0].packed[0];
  // The first vertex acts as a flag for the whole mesh: zero tangent and bitangent bytes there
  // mean tangents were never computed.
  const bool doTangents = tangents != 0 && first.tangentIndex == 0 && first.bitangentIndex == 0;
  if (!doNormals && !doTangents) return;
  normalsReady = 1;

  // Each group (frame) walks with its own corners: frames share no positions.
  std::vector<Corner> corners;
  std::vector<int32_t> cornerOf;
  std::unordered_map<uint32_t, int32_t> cornerByKey;
  for (MeshGroup& group : groups) {
    const int32_t count = group.packed.Count();
    corners.clear();
    cornerByKey.clear();
    cornerOf.assign(static_cast<size_t>(count), -1);
    TriangleWindow<WindowEntry> window;
    for (int32_t k = 0; k < count; ++k) {
      const MeshVertex r = UnpackVertex(group, k);
      if (IsPrimitiveMarker(r.packedColour)) {
        window.StartPrimitive(r.packedColour);
        continue;
      }
      const PackedVertex& p = group.packed[k];
      // With weld set, vertices at one quantised position share a corner and so get averaged
      // normals. For example, bytes (1, 2, 3) give key 1 + 512 + 196608 = 197121. Without weld,
      // every vertex is its own corner.
      const uint32_t key = weld ? p.x + p.y * 256u + p.z * 65536u : static_cast<uint32_t>(k);
      const auto found = cornerByKey.emplace(key, static_cast<int32_t>(corners.size()));
      if (found.second) corners.emplace_back();
      const int32_t corner = found.first->second;
      cornerOf[static_cast<size_t>(k)] = corner;
      if (!window.Add({r.position, r.u, r.v, corner})) continue;

      const WindowEntry& w0 = window.entries[0];
      const WindowEntry& w1 = window.entries[1];
      const WindowEntry& w2 = window.entries[2];
      if (doNormals) {
        const Vec3f a = Sub(w1.position, w0.position);
        const Vec3f b = Sub(w2.position, w1.position);
        // The cross product b × a of two edges. Odd strip triangles are negated so that all faces
        // keep one orientation.
        Vec3f n{a.z * b.y - a.y * b.z, a.x * b.z - a.z * b.x, a.y * b.x - a.x * b.y};
        if (window.StripFlip()) n = {-n.x, -n.y, -n.z};
        // The sums are not normalised, so larger triangles weigh more.
        for (const WindowEntry* w : {&w0, &w1, &w2}) AddTo(corners[static_cast<size_t>(w->corner)].normal, n);
      }
      if (doTangents) {
        const Vec3f e1 = Sub(w1.position, w0.position);
        const Vec3f e2 = Sub(w2.position, w0.position);
        const float du1 = w1.u - w0.u, dv1 = w1.v - w0.v;
        const float du2 = w2.u - w0.u, dv2 = w2.v - w0.v;
        // Solves the edges against their texture differences. A near-zero determinant skips this
        // triangle for tangents only.
        const float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) > kTinyDeterminant) {
          const Vec3f t{(e1.x * dv2 - e2.x * dv1) / det, (e1.y * dv2 - e2.y * dv1) / det,
                        (e1.z * dv2 - e2.z * dv1) / det};
          const Vec3f s{(e2.x * du1 - e1.x * du2) / det, (e2.y * du1 - e1.y * du2) / det,
                        (e2.z * du1 - e1.z * du2) / det};
          for (const WindowEntry* w : {&w0, &w1, &w2}) {
            AddTo(corners[static_cast<size_t>(w->corner)].tangent, t);
            AddTo(corners[static_cast<size_t>(w->corner)].bitangent, s);
          }
        }
      }
      // Sliding moves a strip on one vertex at a time and leaves its winding to StripFlip.
      // BuildTriangles expands instead.
      window.Advance(true);
    }
    for (int32_t k = 0; k < count; ++k) {
      const int32_t corner = cornerOf[static_cast<size_t>(k)];
      if (corner < 0) continue;  // markers keep zero bytes
      const Corner& c = corners[static_cast<size_t>(corner)];
      PackedVertex& p = group.packed[k];
      if (doNormals) p.normalIndex = FindNearestDirection(c.normal);
      if (doTangents) {
        p.bitangentIndex = FindNearestDirection(c.bitangent);
        p.tangentIndex = FindNearestDirection(c.tangent);
      }
    }
  }
  BuildTriangles();
}

namespace {

// Records the expansion of the group will make: three per completed triangle.
int32_t TriangleRecordCount(const MeshGroup& group, const GrowableArray<uint32_t>& palette) {
  // Walks the same window as BuildTriangles, but with a byte per entry in place of unpacked
  // vertices.
  int32_t records = 0;
  TriangleWindow<uint8_t> window;
  for (const PackedVertex& p : group.packed) {
    const uint32_t c = p.colourIndex < palette.Count() ? palette[p.colourIndex] : kWhite;
    if (IsPrimitiveMarker(c)) {
      window.StartPrimitive(c);
    } else if (window.Add(0)) {
      records += 3;
      window.Advance(false);
    }
  }
  return records;
}

}  // namespace

// Expands each group's packed vertices into separate triangles and copies group 0's into
// firstGroupTriangles. It then sets hasColours, matches the display lists to the group count and
// records each group into its list.
void MeshObjectX::BuildTriangles() {
  if (groups.Count() == 0) return;
  int32_t longest = 0;
  for (MeshGroup& group : groups) {
    group.triangles.Clear();
    // Room for the whole list at once: growing by the array's steps would copy it over and over.
    group.triangles.Reserve(TriangleRecordCount(group, palette));
    TriangleWindow<MeshVertex> window;
    for (int32_t k = 0; k < group.packed.Count(); ++k) {
      const uint8_t index = group.packed[k].colourIndex;
      // Indices outside the palette read as kWhite, as in UnpackVertex.
      const uint32_t p = index < palette.Count() ? palette[index] : kWhite;
      if (IsPrimitiveMarker(p)) {
        window.StartPrimitive(p);
      } else if (window.Add(UnpackVertex(group, k))) {
        for (const MeshVertex& w : window.entries) group.triangles.Append(w);
        window.Advance(false);
      }
    }
    if (group.triangles.Count() > longest) longest = group.triangles.Count();
  }

  firstGroupTriangles.Clear();
  firstGroupTriangles.Reserve(groups[0].triangles.Count());
  for (const MeshVertex& r : groups[0].triangles) firstGroupTriangles.Append(r);

  // hasColours is set when any palette entry is neither kWhite nor a code from kFirstWhiteCode up.
  hasColours = 0;
  for (uint32_t c : palette) {
    if (c != kWhite && c < kFirstWhiteCode) {
      hasColours = 1;
      break;
    }
  }

  // Lists recorded before are recorded again; only missing ones are taken anew.
  const int32_t groupCount = groups.Count();
  // A list destroyed by a front-end reset gets a fresh or reused number before recording.
  for (int32_t& list : displayLists)
    if (!IsDisplayList(list)) list = AcquireDisplayList();
  displayLists.Reserve(groupCount);
  while (displayLists.Count() < groupCount) displayLists.Append(AcquireDisplayList());
  // Surplus lists go back to the free pool, emptied.
  while (displayLists.Count() > groupCount) {
    ReleaseDisplayList(displayLists[displayLists.Count() - 1]);
    displayLists.RemoveAt(displayLists.Count() - 1);
  }

  // Kept between calls (main thread only), so that rebuilding allocates nothing.
  static std::vector<float> scratch;
  // Sized for the longest group and never shrunk, so every group's records fit.
  scratch.resize(std::max(scratch.size(), static_cast<size_t>(longest) * kListRecordFloats));
  for (int32_t i = 0; i < groupCount; ++i) {
    const MeshGroup& group = groups[i];
    bool colours = false;
    float* out = scratch.data();
    for (const MeshVertex& r : group.triangles) {
      const float record[kListRecordFloats] = {r.position.x, r.position.y, r.position.z, r.normal.x,
                                               r.normal.y,   r.normal.z,   r.u,          r.v,
                                               r.colour.x,   r.colour.y,   r.colour.z,   1.0f};
      for (float f : record) *out++ = f;
      // Vertex colours are recorded only for a group with some non-white record.
      if (r.colour.x != 1.0f || r.colour.y != 1.0f || r.colour.z != 1.0f) colours = true;
    }
    RecordTriangleList(displayLists[i], scratch.data(), group.triangles.Count(), colours);
  }
}

// For each group, the centre is the mean of the triangle record positions, so a vertex counts once
// per record. The radius is the largest distance from that centre.
void MeshObjectX::ComputeBounds() {
  for (MeshGroup& group : groups) {
    group.centre = {};
    group.radius = 0.0f;
    const int32_t n = group.triangles.Count();
    if (n == 0) continue;  // no points: centre 0, radius 0
    Vec3f sum;
    for (const MeshVertex& r : group.triangles) AddTo(sum, r.position);
    const float reciprocal = 1.0f / static_cast<float>(n);
    group.centre = {sum.x * reciprocal, sum.y * reciprocal, sum.z * reciprocal};
    for (const MeshVertex& r : group.triangles) {
      const Vec3f d = Sub(group.centre, r.position);
      float d2 = d.x * d.x + d.y * d.y;
      d2 = d2 + d.z * d.z;
      // Squared distances at or below 1e-7 count as 0, and no square root is taken for them.
      const float distance = static_cast<double>(d2) > kTinySquare ? std::sqrt(d2) : 0.0f;
      if (distance > group.radius) group.radius = distance;
    }
  }
}

void MeshObjectX::ReleaseDisplayLists() {
  // Each number goes back to the shared pool, emptied, for the next object.
  for (int32_t list : displayLists) ReleaseDisplayList(list);
  displayLists.Free();
}

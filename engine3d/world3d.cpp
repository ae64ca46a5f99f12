// 3D world construction, its small setters, building objects and moving them to and from files.
#include "engine3d/world3d.h"

#include <cstdio>
#include <cstring>

#include "engine3d/kmo_file.h"
#include "engine3d/scene_file.h"
#include "gl/sgl.h"
#include "platform/gp2x/screen_device.h"
#include "runtime/core/convert.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/sprite_surface.h"

Arcwell3D* gWorld3D = nullptr;
int32_t gTextureMode3D = 0;
int32_t gBuildSlot3D = -1;

namespace {

// A built object needs more than a marker and one vertex.
constexpr int32_t kSmallestStream = 3;

constexpr char kSceneMagic[4] = {';', 'K', 'M', 'W'};

// Any kind other than triangles or fan gives a strip marker; position, normal and texture
// coordinates stay 0.
MeshVertex MarkerRecord(int32_t kind) {
  MeshVertex marker;
  marker.packedColour = kind == kKindTriangles ? kMarkerTriangles : (kind == kKindFan ? kMarkerFan : kMarkerStrip);
  marker.colour = {1.0f, 1.0f, 1.0f};
  return marker;
}

// 1 when the file exists and begins with the scene magic.
bool IsSceneFile(const char* name) {
  // A file shorter than four bytes is not a scene, and LoadObject then reads it as an object file.
  FILE* file = OpenNoCaseForReading(name);
  if (file == nullptr) return false;
  char head[sizeof kSceneMagic];
  const bool scene = fread(head, 1, sizeof head, file) == sizeof head && memcmp(head, kSceneMagic, sizeof head) == 0;
  fclose(file);
  return scene;
}

}  // namespace

ObjectSlot::ObjectSlot() = default;
ObjectSlot::ObjectSlot(ObjectSlot&&) noexcept = default;
ObjectSlot::~ObjectSlot() = default;

void ObjectSlot::Empty() {
  // The display lists are handed back before Free, while each mesh still holds its numbers.
  for (MeshObjectX& mesh : meshes) mesh.ReleaseDisplayLists();
  meshes.Free();
  textures.Free();
  textureSurfaces.clear();
  present = 0;
  isScene = 0;
}

Arcwell3D::Arcwell3D(OpenGLArcwell* dev) : slots(128, 512), device(dev) {
  frameFlag = 0;
  currentLevel = 0;
  normalMode = kNormalsWelded;
  // All slots exist from the start, so every number IsSlot accepts indexes a live slot.
  slots.Resize(kObjectSlotCount);
}

Arcwell3D::~Arcwell3D() {
  for (int32_t i = slots.Count() - 1; i >= 0; --i) slots[i].Empty();
  slots.Free();
  // Only the world named by gWorld3D drops the build slot; destroying another world leaves that
  // build alone.
  if (gBuildSlot3D >= 0 && gWorld3D == this) gBuildSlot3D = -1;
}

void Arcwell3D::SetFrameFlag(uint8_t value) {
  if (frameFlag != value) frameFlag = value;
}

void Arcwell3D::SetParamPair(float a, float b) {
  paramA = a;
  paramB = b;
}

void Arcwell3D::SetUpVector(float x, float y, float z) { up = {x, y, z}; }

void Arcwell3D::SetCullMode(int32_t mode) {
  cullMode = static_cast<int8_t>(mode);
  if (mode == 0)
    SglCullFace(0);
  else if (mode == 1)
    SglCullFace(kSglBack);
  else if (mode == -1)
    SglCullFace(kSglFront);
}

void Arcwell3D::ClearDepthBuffer() {
  // Two bytes per depth value: a 320 by 240 screen clears 153600 bytes.
  if (gScreen.secondBuffer == nullptr || gScreen.width <= 0 || gScreen.height <= 0) return;
  // 0xFF bytes make every depth 0xFFFF, the farthest: 0 would be the nearest and hide all.
  memset(gScreen.secondBuffer, 0xFF, static_cast<size_t>(gScreen.width) * static_cast<size_t>(gScreen.height) * 2);
}

void Arcwell3D::StartObject(int32_t slot, int32_t kind) {
  if (!IsSlot(slot)) {
    gBuildSlot3D = -1;  // starting abandons any object under way, even into no slot
    return;
  }
  ObjectSlot& s = slots[slot];
  // Reset(0) keeps storage and, through Clear, the display list numbers, so mesh 0 rebuilds into
  // its old lists.
  for (MeshObjectX& mesh : s.meshes) mesh.Reset(0);
  // Meshes past the first are gone for good: their lists go back for reuse.
  for (int32_t i = 1; i < s.meshes.Count(); ++i) s.meshes[i].ReleaseDisplayLists();
  // Mesh 0 survives when there was one; the Resize(1) below creates it otherwise, after the
  // reserve.
  s.meshes.Resize(s.meshes.Count() > 0 ? 1 : 0);
  s.textures.Clear();
  s.textureSurfaces.clear();
  s.present = 0;
  s.isScene = 0;
  s.ReserveMeshes(1);
  gBuildSlot3D = slot;
  s.meshes.Resize(1);
  // A fresh group 0 whose stream takes every vertex and marker until EndObject, beginning with the
  // marker of the first primitive kind.
  s.meshes[0].groups.AppendDefault();
  AddPrimitiveMarker(kind);
}

void Arcwell3D::AddVertex(float x, float y, float z, float u, float v, uint32_t colour) {
  // Vertices outside a build are dropped; the normal stays zero unless EndObject computes normals.
  if (gBuildSlot3D < 0) return;
  MeshVertex r;
  r.position = {x, y, z};
  r.u = u;
  r.v = v;
  r.packedColour = colour;
  r.colour = ColourOfPacked(colour);
  slots[gBuildSlot3D].meshes[0].groups[0].stream.Append(r);
}

void Arcwell3D::AddPrimitiveMarker(int32_t kind) {
  if (gBuildSlot3D < 0) return;
  slots[gBuildSlot3D].meshes[0].groups[0].stream.Append(MarkerRecord(kind));
}

void Arcwell3D::EndObject() {
  if (gBuildSlot3D < 0) return;
  ObjectSlot& s = slots[gBuildSlot3D];
  // The slot is marked present even when the stream is too short and the mesh is emptied.
  s.present = 1;
  s.isScene = 0;
  MeshObjectX& mesh = s.meshes[0];
  // A marker and one vertex make 2 records and reset the mesh; a marker and two vertices, 3, go on
  // to packing.
  if (mesh.groups.Count() == 0 || mesh.groups[0].stream.Count() < kSmallestStream) {
    mesh.Reset(0);
  } else {
    mesh.PackVertices();
    // Computing normals ends by building the triangles; they are not built a second time.
    if (normalMode == kNormalsPerVertex)
      mesh.ComputeNormals(1, 0, 0);
    else if (normalMode == kNormalsWelded)
      mesh.ComputeNormals(1, 1, 0);
    else
      mesh.BuildTriangles();
    // Any other mode, kNormalsNone included, builds the triangles without new normals; the bounds
    // are then taken from those triangle lists.
    mesh.ComputeBounds();
  }
  gBuildSlot3D = -1;
}

int32_t Arcwell3D::LoadObject(const char* name, int32_t slot) {
  if (!IsSlot(slot)) return 0;
  ObjectSlot& s = slots[slot];
  if (gBuildSlot3D == slot) gBuildSlot3D = -1;  // its mesh is about to go
  s.Empty();
  if (IsSceneFile(name)) {
    // The scene's textures take the device's sprite colour key, or the default key with no device.
    const uint32_t key = device != nullptr ? device->spriteColourKey : OpenGLArcwell::kDefaultSpriteKey;
    return LoadScene3D(name, s, static_cast<int32_t>(key));
  }
  s.ReserveMeshes(1);
  s.meshes.Resize(1);
  MeshObjectX& mesh = s.meshes[0];
  // A failed load, or a first group with no packed vertices, leaves the slot not present but
  // holding its one mesh.
  if (!LoadKmoFile(mesh, name, 0) || mesh.groups.Count() == 0 || mesh.groups[0].packed.Count() == 0) return 0;
  s.isScene = 0;
  s.present = 1;
  mesh.BuildTriangles();
  mesh.ComputeBounds();
  return 1;
}

int32_t Arcwell3D::SaveObject(const char* name, int32_t slot) {
  // Only mesh 0 is written, so a scene slot saves its first object alone.
  if (!IsSlot(slot) || slots[slot].meshes.Count() == 0) return 0;
  return SaveKmoFile(slots[slot].meshes[0], name);
}

void SetTextureMode3D(double mode) { gTextureMode3D = ToInt32Sat(mode); }

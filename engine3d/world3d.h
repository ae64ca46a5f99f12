// The 3D world: object slots, camera values and the device it draws through; building,
// loading and saving the slots' objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/mesh_object.h"
#include "runtime/core/growable_array.h"

class OpenGLArcwell;
class SpriteSurface;

struct ObjectSlot {
  uint8_t present = 0;
  uint8_t isScene = 0;
  GrowableArray<MeshObjectX> meshes;
  // A scene's texture list: entry k is k when texture k loaded, else -1.
  GrowableArray<int32_t> textures;
  // The scene's texture pictures, in texture order (empty surfaces for those that failed).
  std::vector<std::unique_ptr<SpriteSurface>> textureSurfaces;

  ObjectSlot();
  ObjectSlot(ObjectSlot&&) noexcept;
  ~ObjectSlot();

  // Room for n meshes; the count is the caller's.
  void ReserveMeshes(int32_t n) { meshes.Reserve(n); }
  // Frees every mesh (handing its display lists back), the textures and both flags.
  void Empty();
};

constexpr int kObjectSlotCount = 4096;

// Primitive kinds of StartObject and AddPrimitiveMarker.
constexpr int32_t kKindTriangles = 0;
constexpr int32_t kKindStrip = 1;
constexpr int32_t kKindFan = 2;

// Normal modes of EndObject.
constexpr int32_t kNormalsNone = 0;
constexpr int32_t kNormalsPerVertex = 1;
constexpr int32_t kNormalsWelded = 2;

// Slot whose object is being built, -1 when none is.
extern int32_t gBuildSlot3D;

class Arcwell3D {
 public:
  explicit Arcwell3D(OpenGLArcwell* device);
  virtual ~Arcwell3D();
  Arcwell3D(const Arcwell3D&) = delete;
  Arcwell3D& operator=(const Arcwell3D&) = delete;

  static bool IsSlot(int32_t slot) { return slot >= 0 && slot < kObjectSlotCount; }

  void SetFrameFlag(uint8_t value);
  void SetParamPair(float a, float b);
  void SetUpVector(float x, float y, float z);
  // 0 no culling, 1 back faces, -1 front faces; other modes are only stored.
  void SetCullMode(int32_t mode);
  // Zeroes the screen's depth buffer (nothing when the screen has none).
  void ClearDepthBuffer();

  // Building an object vertex by vertex (slot numbers outside the slots build nothing).
  void StartObject(int32_t slot, int32_t kind);
  void AddVertex(float x, float y, float z, float u, float v, uint32_t colour);
  void AddPrimitiveMarker(int32_t kind);
  void EndObject();

  // Fills the slot from a scene or object file; 1 loaded, 0 not.
  int32_t LoadObject(const char* name, int32_t slot);
  // Writes the slot's first mesh as a binary object file; 1 written, 0 not (the old file
  // then stays as it was).
  int32_t SaveObject(const char* name, int32_t slot);

  GrowableArray<ObjectSlot> slots;
  uint8_t frameFlag = 0;
  int8_t cullMode = 0;
  int32_t currentLevel = 0;
  float paramA = 0.0f;
  float paramB = 0.0f;
  uint8_t worldFlag = 0;
  OpenGLArcwell* device = nullptr;
  Vec3f up{0.0f, 1.0f, 0.0f};
  Vec3f eye;
  Vec3f target;
  float viewTangent = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
  int32_t normalMode = kNormalsWelded;
};

extern Arcwell3D* gWorld3D;

// Third value of the 3D texture binding; the frame flip resets it to 0.
extern int32_t gTextureMode3D;
void SetTextureMode3D(double mode);

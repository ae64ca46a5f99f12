// The 3D world: object slots, camera values and the device it draws through; building,
// loading and saving the slots' objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/mesh_object.h"
#include "engine3d/transform3d.h"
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
constexpr int kTransformLevels = 16;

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
  // Fills the screen's depth buffer with the far value, as the frame flip does (nothing
  // when the screen has none).
  void ClearDepthBuffer();

  // Camera, projection and transform stack (camera3d.cpp).
  void SetProjection(float nearValue, float farValue, float angle);
  // The camera replaces the GL front end's top matrix; both reset the stack to level 0.
  void SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ);
  void ComposeTransforms();
  void ApplyTransforms();
  TransformLevel& CurrentLevel() { return levels[currentLevel]; }
  // The current level restarts on its parent's matrix (its queues emptied), then takes the
  // offset or the scale.
  TransformLevel& RestartLevel();
  void MoveLevel(float x, float y, float z);
  void ScaleLevel(float x, float y, float z);
  // A push at the last level is ignored; a pop at level 0 resets it.
  void PushLevel();
  void PopLevel();

  // Drawing (draw3d.cpp): frames outside a mesh's groups and slots outside the table draw
  // nothing. The second frame, blend and flag are accepted and unused.
  void DrawObject(int32_t slot, int32_t frame, int32_t frame2, float blend, uint8_t flag);
  void DrawGroup(MeshObjectX& mesh, int32_t frame, int32_t frame2, float blend, uint8_t flag);

  // Accepted and empty on this system.
  void DrawLine(const float* start, const float* end, uint32_t colour, float width) {}
  void DrawPoint(const float* point, uint32_t colour, float size) {}
  void DrawSphere(const float* centre, float radius, uint32_t colour, int32_t width) {}
  void DrawBox(const float* centre, const float* a, const float* b, const float* c, uint32_t colour, int32_t width) {}
  void ReservedA(int32_t n, uint32_t value) {}
  void ReservedB(int32_t n, uint32_t value, float a, float b, float c, float d, float e, float f, float g,
                 int32_t debug) {}
  void ReservedC(float a, float b, float c) {}
  void ReservedD(uint32_t value, int32_t n, float a, float b) {}
  void SetByteTable(const uint8_t* bytes, int32_t count) {}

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
  TransformLevel levels[kTransformLevels];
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

// Hands its nine values to SglLookAt unchanged.
void CameraLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
                  float upY, float upZ);

extern Arcwell3D* gWorld3D;

// Third value of the 3D texture binding; the frame flip resets it to 0.
extern int32_t gTextureMode3D;
void SetTextureMode3D(double mode);

// The 3D world: object slots, transform stack, camera and the device it draws through.
#pragma once

#include <cstdint>

#include "engine3d/mesh_object.h"
#include "runtime/core/growable_array.h"

class OpenGLArcwell;

struct ObjectSlot {
  uint8_t present = 0;
  uint8_t isScene = 0;
  GrowableArray<MeshObjectX> meshes;
  GrowableArray<int32_t> textures;

  void ReserveMeshes(int32_t n) { meshes.Reserve(n); }
};

constexpr int kObjectSlotCount = 4096;

class Arcwell3D {
 public:
  explicit Arcwell3D(OpenGLArcwell* device);
  virtual ~Arcwell3D();

  void SetFrameFlag(uint8_t value);

  GrowableArray<ObjectSlot> slots;
  uint8_t frameFlag = 0;
  int8_t cullMode = 0;
  int32_t currentLevel = 0;
  uint8_t worldFlag = 0;
  OpenGLArcwell* device = nullptr;
  int32_t normalMode = 2;
};

extern Arcwell3D* gWorld3D;

// Third value of the 3D texture binding; the frame flip resets it to 0.
extern int32_t gTextureMode3D;
void SetTextureMode3D(double mode);

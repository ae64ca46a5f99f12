// 3D world construction and the small setters the runtime's frame flip uses.
#include "engine3d/world3d.h"

#include "runtime/core/convert.h"

Arcwell3D* gWorld3D = nullptr;
int32_t gTextureMode3D = 0;

Arcwell3D::Arcwell3D(OpenGLArcwell* dev) : slots(128, 512), device(dev) {
  frameFlag = 0;
  currentLevel = 0;
  normalMode = 2;
  slots.Resize(kObjectSlotCount);
}

Arcwell3D::~Arcwell3D() {
  for (int32_t i = slots.Count() - 1; i >= 0; --i) {
    slots[i].meshes.Free();
    slots[i].textures.Free();
    slots[i].present = 0;
    slots[i].isScene = 0;
  }
  slots.Free();
}

void Arcwell3D::SetFrameFlag(uint8_t value) {
  if (frameFlag != value) frameFlag = value;
}

void SetTextureMode3D(double mode) { gTextureMode3D = ToInt32Sat(mode); }

// Drawing objects: each mesh's display list for the frame, under the current level's matrix.
#include "engine3d/display_lists.h"
#include "engine3d/world3d.h"
#include "gl/sgl.h"
#include "runtime/gfx2d/graphics_device.h"

void Arcwell3D::DrawObject(int32_t slot, int32_t frame, int32_t frame2, float blend, uint8_t flag) {
  if (!IsSlot(slot)) return;
  ObjectSlot& s = slots[slot];
  if (s.isScene == 0) {
    if (s.meshes.Count() > 0) DrawGroup(s.meshes[0], frame, frame2, blend, flag);
    return;
  }
  for (MeshObjectX& mesh : s.meshes) {
    // A scene without textures draws untextured; with them, under the caller's texture.
    if (s.textures.Count() == 0 && device != nullptr) device->BindSpriteTexture(-1);
    DrawGroup(mesh, frame, frame2, blend, flag);
  }
}

void Arcwell3D::DrawGroup(MeshObjectX& mesh, int32_t frame, int32_t frame2, float blend, uint8_t flag) {
  if (mesh.groups.Count() == 0) return;
  if (frame < 0 || frame >= mesh.displayLists.Count() || !IsDisplayList(mesh.displayLists[frame])) return;
  SglPushMatrix();
  ComposeTransforms();
  SglMultMatrix(CurrentLevel().matrix.m);
  SglCallLists(mesh.displayLists[frame], 1);
  SglPopMatrix();
}

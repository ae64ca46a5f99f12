// Off-screen screens: drawing into a sprite through the back buffer's top-left corner.
#include <cstdint>
#include <cstdio>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/screen_device.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"

namespace {

// A picture with more pixels than the upper window holds can never become a surface.
constexpr int64_t kMostSurfacePixels = hw::kUpperWindowSize / 2;

// The smallest power of two not below v, and at least 2.
int64_t TextureSide(int v) {
  int64_t side = 1;
  do side *= 2;
  while (side < v);
  return side;
}

// Saving and restoring the back buffer's area must copy, not blend: these steps run in
// store mode and the caller's blend mode comes back after them.
class StoreMode {
 public:
  StoreMode() : saved_(gScreen.alpha) { gScreen.SetAlpha(0); }
  ~StoreMode() { gScreen.SetAlpha(saved_); }
  StoreMode(const StoreMode&) = delete;
  StoreMode& operator=(const StoreMode&) = delete;

 private:
  int saved_;
};

}  // namespace

void OpenGLArcwell::CreateScreen(int n, int slot, int w, int h) {
  if (static_cast<unsigned>(n) >= kScreenTargets || !IsSpriteSlot(slot)) return;
  const int64_t pw = TextureSide(w), ph = TextureSide(h);
  FreeSprite(slot);
  RgbaImage picture;
  if (pw * ph <= kMostSurfacePixels && picture.Resize(static_cast<int>(pw), static_cast<int>(ph)))
    sprites[slot].CreateFromImage(picture, spriteColourKey);
  else
    std::puts("Out of memory");
  screenTargets[n].spriteSlot = slot;
  SpriteInfo& info = spriteInfo[slot];
  info.textureWidth = static_cast<int16_t>(pw);
  info.textureHeight = static_cast<int16_t>(ph);
  info.imageWidth = static_cast<int16_t>(w);
  info.imageHeight = static_cast<int16_t>(h);
}

void OpenGLArcwell::UseScreen(int n) {
  if (static_cast<unsigned>(n) >= kScreenTargets) return;
  if (currentTarget != -1) LeaveScreen();
  currentTarget = n;
  const int slot = screenTargets[n].spriteSlot;
  const int w = spriteInfo[slot].imageWidth, h = spriteInfo[slot].imageHeight;
  SetViewport(0, 0, w, h);
  StoreMode store;
  GrabSprite(kScratchSprite, 0, 0, w, h);
  DrawRect(0, 0, static_cast<float>(w), static_cast<float>(h), spriteColourKey);
  DrawSprite(slot, 0, 0);
}

void OpenGLArcwell::LeaveScreen() {
  if (currentTarget != -1 && gScreen.backBuffer != nullptr) {
    const int slot = screenTargets[currentTarget].spriteSlot;
    const int w = spriteInfo[slot].imageWidth, h = spriteInfo[slot].imageHeight;
    StoreMode store;
    // Pixels still in the key colour come out transparent.
    GrabSprite(slot, 0, 0, w, h);
    DrawRect(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
    DrawSprite(kScratchSprite, 0, 0);
  }
  SetViewport(0, 0, 0, 0);
  currentTarget = -1;
}

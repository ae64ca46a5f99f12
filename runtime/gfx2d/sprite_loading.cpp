// Picture files into sprite slots and background buffers, the cross-fade, and saving sprites and the screen.
#include "runtime/gfx2d/sprite_loading.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/gp2x/screen_device.h"
#include "runtime/core/convert.h"
#include "runtime/files/file_lookup.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"

namespace {

// LoadSpriteKeyed uses this key in place of the device's current sprite key.
constexpr int32_t kFixedSpriteKey = 0x8000FF;

// A picture without pixels counts as none.
bool ReadSomePicture(RgbaImage& image, PictureSource source, int32_t key) {
  // A read can succeed yet give no pixels, and such a picture could make no surface, so both sizes
  // must be positive.
  return ReadPicture(image, source, key) && image.width > 0 && image.height > 0;
}

}  // namespace

// Gives the key in the layout passed to SaveImageFile, with red in the top byte and a low byte of
// 0. A key of 0 is passed on unchanged.
uint32_t OpenGLArcwell::KeyColourAsStored() const {
  if (spriteColourKey == 0) return 0;
  // What a pixel of the key colour reads back as: RGB565 expanded by shifts.
  const Rgb888 c = ExpandRgb565(Rgb565FromColour(spriteColourKey));
  return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 | static_cast<uint32_t>(c.b) << 8;
}

// The slot is freed before anything else, so every failure below leaves it empty.
int OpenGLArcwell::LoadSpriteFile(int slot, PictureSource source, int32_t key) {
  if (!IsSpriteSlot(slot)) return 0;
  FreeSprite(slot);
  RgbaImage image;
  if (!ReadSomePicture(image, source, key)) return 0;
  SpriteSurface& surface = sprites[slot];
  surface.CreateFromImage(image, static_cast<uint32_t>(key));
  // A null pixel buffer means the surface's buffers could not be allocated.
  if (surface.pixels == nullptr) return 0;
  SpriteInfo& info = spriteInfo[slot];
  // Texture and image sizes are both the picture's own size here, with no power-of-two rounding.
  info.textureWidth = info.imageWidth = static_cast<int16_t>(image.width);
  info.textureHeight = info.imageHeight = static_cast<int16_t>(image.height);
  return 1;
}

int OpenGLArcwell::LoadSpriteImage(int buffer, PictureSource source) {
  if (!IsBackground(buffer)) return 0;
  SpriteSurface& background = backgrounds[buffer];
  RgbaImage image;
  // A read failure frees the background, so an old picture does not stay behind after a failed
  // load.
  if (!ReadSomePicture(image, source, kNoColourKey)) {
    background.Free();
    return 0;
  }
  // Backgrounds are built without a key.
  background.CreateFromImage(image, static_cast<uint32_t>(kNoColourKey));
  return background.pixels != nullptr ? 1 : 0;
}

int OpenGLArcwell::SaveSprite(int slot, const char* name) {
  if (!IsSpriteSlot(slot)) return 0;
  const SpriteSurface& surface = sprites[slot];
  if (surface.pixels == nullptr) return 0;
  const std::vector<uint8_t> bgr = surface.BgrPixels();
  // The buffer is the surface: it bounds the picture whatever the slot's record says.
  const SpriteInfo& info = spriteInfo[slot];
  return SaveImageFile(name, bgr.data(), info.imageWidth, info.imageHeight, surface.width, surface.height,
                       KeyColourAsStored());
}

int OpenGLArcwell::SaveScreen(const char* name) {
  SpriteSurface shot;
  // The grab goes through GrabRect: it is viewport-relative and clipped, and any part cut off is
  // filled with the key colour.
  shot.GrabRect(0, 0, gScreen.width, gScreen.height, spriteColourKey);
  if (shot.pixels == nullptr) return 0;
  const std::vector<uint8_t> bgr = shot.BgrPixels();
  // The file holds at most the program's screen size, even when the grabbed buffer is larger.
  const int width = std::min(screenWidth, shot.width);
  const int height = std::min(screenHeight, shot.height);
  return SaveImageFile(name, bgr.data(), width, height, shot.width, shot.height, KeyColourAsStored());
}

void LOADSPRITE(BasicString& name, double slot) {
  const int n = ToInt32Sat(slot);
  if (!OpenGLArcwell::IsSpriteSlot(n)) return;
  // Freed before the lookup, so a name that does not resolve also leaves the slot empty.
  // LoadSpriteFile frees the slot again, which does nothing to an empty slot.
  gGraphicsDevice->FreeSprite(n);
  NoCaseSearch found;
  if (!ResolveReadPath(gDataLookup, name, &found)) {
    std::printf("LOADSPRITE: failed to open file: %s\n", name.CStr());
    return;
  }
  // The device's key goes to LoadSpriteFile as int32, and LoadSpriteFile turns it back into uint32
  // for the surface.
  gGraphicsDevice->LoadSpriteFile(n, found, static_cast<int32_t>(gGraphicsDevice->spriteColourKey));
}

int LoadSpriteKeyed(BasicString& name, double slot) {
  const int n = ToInt32Sat(slot);
  if (!OpenGLArcwell::IsSpriteSlot(n)) return 0;
  gGraphicsDevice->FreeSprite(n);
  NoCaseSearch found;
  if (!ResolveReadPath(gDataLookup, name, &found)) return 0;
  // The same steps without the message, and with the fixed key in place of the device's key.
  return gGraphicsDevice->LoadSpriteFile(n, found, kFixedSpriteKey);
}

void LoadAnimSprite(const BasicString& name, double slot, double frameWidth, double frameHeight) {
  const int n = ToInt32Sat(slot);
  if (!OpenGLArcwell::IsSpriteSlot(n)) return;
  // LOADSPRITE writes the resolved path into its argument, so passing a copy keeps the caller's
  // name unchanged.
  BasicString copy(name);
  LOADSPRITE(copy, slot);
  // The frame size is set only when a picture was loaded; width 0 marks a failed load.
  if (gGraphicsDevice->sprites[n].width > 0)
    gGraphicsDevice->SetAnimFrameSize(n, ToInt32Sat(frameWidth), ToInt32Sat(frameHeight));
}

void LoadBackground(BasicString& name) {
  // Progress messages go to standard output at each step.
  std::puts("Loadbmp");
  std::puts("Hampering");
  NoCaseSearch found;
  if (!ResolveReadPath(gDataLookup, name, &found)) {
    std::puts("failed");
  } else {
    std::puts("OK?");
    // On success, background 0 is drawn and the function returns. Every failure falls through to
    // freeing it and clearing the screen.
    if (gGraphicsDevice->LoadSpriteImage(0, found)) {
      gGraphicsDevice->DrawBackground(0);
      return;
    }
  }
  gGraphicsDevice->FreeBackground(0);
  gScreen.Clear();
}

// The slot number saturates to int, and SaveSprite rejects anything outside the sprite slots.
int SaveScreen(const BasicString& name) { return gGraphicsDevice->SaveScreen(name.CStr()); }

int SaveSprite(const BasicString& name, double slot) {
  return gGraphicsDevice->SaveSprite(ToInt32Sat(slot), name.CStr());
}

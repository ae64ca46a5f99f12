// Fixture of the drawing tests: a set-up 320 x 240 screen, the 2D device as gGraphicsDevice, generated sprites.
#pragma once

#include <cstdint>

#include "runtime/gfx2d/graphics_device.h"
#include "runtime/gfx2d/image_files.h"
#include "tests/support/device_fixture.h"

// An opaque 0xAABBGGRR pixel of the generated sprites.
inline uint32_t Opaque(int r, int g, int b) { return 0xFF000000u | static_cast<uint32_t>(r | g << 8 | b << 16); }

class DrawingTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    gScreen.SetAlpha(0);  // the screen device keeps its blend mode across set-ups
  }

  // Fills sprite slot n from a w x h picture whose pixel (x, y) is rgba(x, y) (an
  // 0xAABBGGRR value; alpha 0 is transparent), with the device's sprite colour key, and
  // records its size as a picture load does.
  template <typename Fn>
  void MakeSprite(int n, int w, int h, Fn rgba) {
    RgbaImage image;
    image.Resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = rgba(x, y);
        uint8_t* p = image.PixelAt(x, y);
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
      }
    device->FreeSprite(n);
    device->sprites[n].CreateFromImage(image, device->spriteColourKey);
    SpriteInfo& info = device->spriteInfo[n];
    info.textureWidth = info.imageWidth = static_cast<int16_t>(w);
    info.textureHeight = info.imageHeight = static_cast<int16_t>(h);
  }

  // Eight 16 x 16 frames in a 64 x 32 strip: frame f is a square holding f + 1 bars.
  void MakeFrameStrip(int n) {
    MakeSprite(n, 64, 32, [](int x, int y) {
      const int f = x / 16 + 4 * (y / 16), fx = x % 16, fy = y % 16;
      if ((fx == 0 || fx == 15) && (fy == 0 || fy == 15)) return 0u;
      if (fx == 0 || fx == 15 || fy == 0 || fy == 15) return Opaque(255, 255, 255);
      if (fy >= 3 && fy <= 12 && fx >= 2 && fx % 2 == 0 && fx / 2 <= f + 1) return Opaque(30 * f, 255 - 30 * f, 60);
      return Opaque(20, 20, 90);
    });
    device->SetAnimFrameSize(n, 16, 16);
  }

  // A w x h sprite of one opaque colour (0xBBGGRR).
  void MakeSolid(int n, int w, int h, uint32_t colour) {
    MakeSprite(n, w, h, [&](int, int) { return 0xFF000000u | colour; });
  }

  // Number of back-buffer pixels equal to v inside the rectangle [x0, x1) x [y0, y1).
  static int Count(uint16_t v, int x0 = 0, int y0 = 0, int x1 = 320, int y1 = 240) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == v;
    return n;
  }
};

// RGB565 of a command colour.
// The sprite slot the drawing tests fill with MakeFrameStrip's frames.
constexpr int kStrip = 2;

constexpr uint16_t k565White = 0xFFFF;
constexpr uint16_t k565Red = 0xF800;
constexpr uint16_t k565Green = 0x07E0;
constexpr uint16_t k565Blue = 0x001F;

// Sprite and shape drawing through the 2D commands: pixels, rectangles, frames, zoom, collisions, blend modes.
#include <cstring>
#include <vector>

#include "platform/host/host_console.h"
#include "runtime/core/convert.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "tests/runtime/gfx2d/drawing_fixture.h"

namespace {

using SpriteDrawing = DrawingTest;

TEST_F(SpriteDrawing, PixelsAreBoundedByTheScreenNotTheViewport) {
  SetViewport(10, 20, 30, 30);
  const struct {
    double x, y;
    int screenX, screenY;  // -1: nothing written
  } cases[] = {
      {0, 0, 10, 20},     {5.9, 2.99, 15, 22},  {-0.9, -0.5, 10, 20},  // truncated toward zero
      {100, 100, 110, 120},                                              // past the clip, still drawn
      {-11, 0, -1, -1},   {310, 0, -1, -1},     {0, 220, -1, -1},      {0, -21, -1, -1},
  };
  for (const auto& c : cases) {
    FillBack(0);
    SetPixel(c.x, c.y, 0xFFFFFF);
    if (c.screenX < 0) {
      EXPECT_EQ(Count(0), 320 * 240) << c.x << "," << c.y;
      EXPECT_EQ(GetPixel(c.x, c.y), 0.0);
    } else {
      EXPECT_EQ(At(c.screenX, c.screenY), k565White) << c.x << "," << c.y;
      EXPECT_EQ(Count(0), 320 * 240 - 1);
      EXPECT_EQ(GetPixel(c.x, c.y), 248 | 252 << 8 | 248 << 16) << "white reads back as its expanded channels";
    }
  }
  SetViewport(0, 0, 0, 0);
  At(3, 4) = 0x0841;  // r 1, g 2, b 1
  EXPECT_EQ(GetPixel(3, 4), 8 | 8 << 8 | 8 << 16);
  SetPixel(7, 7, 0x0000F8);  // red 248 stores as r5 31
  EXPECT_EQ(At(7, 7), k565Red);
}

TEST_F(SpriteDrawing, RectanglesWithNegativeSizesAndTruncation) {
  const struct {
    double x, y, w, h;
    int left, top, right, bottom;  // inclusive; right < left: nothing
  } cases[] = {
      {50, 60, -10, 5, 41, 60, 50, 64},   // w = -10 at x = 50 fills columns 41..50
      {50, 60, 3, -4, 50, 57, 52, 60},
      {10.7, 20.2, 3.9, 2.5, 10, 20, 12, 21},
      {-5, 0, 8, 1, 0, 0, 2, 0},          // cut at the viewport's left edge
      {318, 238, 10, 10, 318, 238, 319, 239},
      {100, 100, 0, 10, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FillBack(0);
    DrawRect(c.x, c.y, c.w, c.h, 0xFF0000);  // blue
    const int area = c.right < c.left ? 0 : (c.right - c.left + 1) * (c.bottom - c.top + 1);
    EXPECT_EQ(Count(k565Blue), area) << c.x << "," << c.w;
    if (area) {
      EXPECT_EQ(Count(k565Blue, c.left, c.top, c.right + 1, c.bottom + 1), area) << c.x << "," << c.w;
    }
  }
}

TEST_F(SpriteDrawing, LinesTakeTruncatedEnds) {
  FillBack(0);
  DrawLine(0.9, 0.9, 3.5, 1.2, 0x00FF00);  // (0, 0) to (3, 1)
  EXPECT_EQ(Count(k565Green), 4);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}}) EXPECT_EQ(At(x, y), k565Green) << x;
}

TEST_F(SpriteDrawing, BlendModesApplyToPixelsRectanglesAndSprites) {
  // Keyed by its corner pixel: an unkeyed surface's key is white, which blended stretches skip.
  MakeSprite(1, 4, 4, [](int x, int y) { return x + y == 0 ? 0u : 0xFFFFFFFFu; });
  const struct {
    double mode;
    uint16_t onBlack;  // white drawn on black
    uint16_t onRed;    // white drawn on pure red
  } cases[] = {
      {0, k565White, k565White},
      {-0.5, 0x7BEF, 0xFBEF},  // half and half (alpha -127)
      {0.5, 0x7BEF, 0xFBEF},   // additive 127/256, red saturates
      {-1.0, 0xF7DE, 0xFFDE},  // alpha -255: 255/256 of white
  };
  for (const auto& c : cases) {
    FillBack(0);
    DrawRect(0, 100, 10, 4, 0x0000FF);
    SetAlphaMode(c.mode);
    SetPixel(0, 0, 0xFFFFFF);
    DrawRect(10, 0, 2, 2, 0xFFFFFF);
    DrawLine(20, 0, 22, 0, 0xFFFFFF);
    DrawSprite(1, 30, 0);
    StretchSprite(1, 40, 0, 8, 8);
    DrawSprite(1, 0, 100);
    SetAlphaMode(0);
    for (auto [x, y] : {std::pair{0, 0}, {11, 1}, {22, 0}, {33, 3}, {47, 7}})
      EXPECT_EQ(At(x, y), c.onBlack) << c.mode << " at " << x;
    EXPECT_EQ(At(2, 102), c.onRed) << c.mode;
  }
}

TEST_F(SpriteDrawing, AlphaModeClampsBeforeNarrowing) {
  const struct {
    double value;
    int alpha;
    float blendFactor;
  } cases[] = {
      {0, 0, 1.0f},         {0.002, 1, 0.002f},   {-0.002, -1, 0.002f}, {-1.0, -255, 1.0f},
      {0.5, 127, 0.5f},     {2.0, 255, 1.0f},     {-2.0, -255, 1.0f},
      // 129 x 255 passes 32767: taken as 16 bits first it wrapped to translucent.
      {129.0, 255, 1.0f},   {200.0, 255, 1.0f},   {-200.0, -255, 1.0f}, {1e12, 255, 1.0f},
  };
  for (const auto& c : cases) {
    SetAlphaMode(c.value);
    EXPECT_EQ(gScreen.alpha, c.alpha) << c.value;
    EXPECT_FLOAT_EQ(device->blendFactor, c.blendFactor) << c.value;
    const auto expected = c.alpha == 0   ? &ScreenDevice::StorePixel
                          : c.alpha < 0 ? &ScreenDevice::BlendPixel
                                        : &ScreenDevice::AddPixel;
    EXPECT_TRUE(gScreen.pixelWriter == expected) << c.value;
  }
}

TEST_F(SpriteDrawing, KeyedSpritesAndStretching) {
  // 4 x 2: a transparent first column, then red, green, blue.
  MakeSprite(2, 4, 2, [](int x, int) { return x == 0 ? 0u : 0xFF000000u | (0xFFu << (8 * (x - 1))); });
  FillBack(0x1111);
  DrawSprite(2, 10.8, -0.7);  // truncated toward zero: (10, 0)
  EXPECT_EQ(At(10, 0), 0x1111) << "the key leaves the screen showing";
  EXPECT_EQ(At(11, 1), k565Red);
  EXPECT_EQ(At(13, 0), k565Blue);
  EXPECT_EQ(Count(0x1111, 10, 0, 14, 2), 2);

  // Corners (x, y) and (x + w, y + h), each truncated: 1.5 + 6.0 reaches 7.
  FillBack(0x1111);
  StretchSprite(2, 1.5, 50, 6.0, 4);
  // Six target columns read source columns 0, 0, 1, 1, 2, 3.
  EXPECT_EQ(Count(0x1111, 0, 50, 320, 54), 320 * 4 - 4 * 4);
  EXPECT_EQ(Count(k565Red, 3, 50, 5, 54), 8);
  EXPECT_EQ(Count(k565Blue, 6, 50, 7, 54), 4);

  // Zoomed about the centre: 4 x 2 at (100, 100) doubled covers 98..105 x 99..102.
  FillBack(0);
  ZoomSprite(2, 100, 100, 2.0, 2.0);
  EXPECT_EQ(Count(0), 320 * 240 - 6 * 4);
  EXPECT_EQ(Count(0, 100, 99, 106, 103), 0);
  EXPECT_EQ(Count(0, 98, 99, 100, 103), 8) << "the transparent column";
  FillBack(0);
  ZoomSprite(2, 100, 100, -1.0, 1.0);  // a negative zoom mirrors the corners: same picture
  EXPECT_EQ(At(101, 100), k565Red);
}

// Keyed blits of every width and alignment leave exactly the key pixels, as a plain pixel loop would.
TEST_F(SpriteDrawing, KeyedBlitsMatchAPixelLoop) {
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<uint16_t> expected(320 * 240);
  for (int w : {1, 3, 7, 8, 9, 15, 16, 17, 31, 37}) {
    MakeSprite(5, w, 3, [&](int, int) { return next() % 3 == 0 ? 0u : 0xFF000000u | (next() & 0xF8F8F8); });
    const SpriteSurface& s = device->sprites[5];
    for (int x : {-5, 0, 1, 2, 3, 300, 315}) {
      FillBack(0x0841);
      expected.assign(320 * 240, 0x0841);
      for (int sy = 0; sy < s.height; ++sy)
        for (int sx = 0; sx < s.width; ++sx) {
          const int px = x + sx, py = 10 + sy;
          const uint16_t v = s.pixels[sy * s.width + sx];
          if (px >= 0 && px < 320 && (!s.keyed || v != s.colourKey)) expected[py * 320 + px] = v;
        }
      DrawSprite(5, x, 10);
      ASSERT_EQ(std::memcmp(expected.data(), gScreen.backBuffer, expected.size() * 2), 0) << w << " at " << x;
    }
  }
}

TEST_F(SpriteDrawing, RotationAtZeroDegreesKeepsTheSpriteInPlace) {
  MakeSprite(3, 10, 6, [](int x, int y) { return (x + y) % 3 == 0 ? 0u : 0xFF000000u | (x * 20) | (y * 40) << 8; });
  FillBack(0x2222);
  DrawSprite(3, 100, 50);
  const std::vector<uint16_t> plain(gScreen.backBuffer, gScreen.backBuffer + 320 * 240);
  FillBack(0x2222);
  DrawSpriteRotated(3, 100, 50, 0);
  EXPECT_EQ(std::memcmp(plain.data(), gScreen.backBuffer, plain.size() * 2), 0)
      << "the larger square is transparent around the sprite";
  FillBack(0x2222);
  DrawSpriteRotoZoom(3, 100.9, 50.9, 360, 1);
  EXPECT_EQ(std::memcmp(plain.data(), gScreen.backBuffer, plain.size() * 2), 0);
}

TEST_F(SpriteDrawing, AnimationFrames) {
  // A 64 x 32 strip of 16 x 16 frames, every pixel opaque and different.
  MakeSprite(4, 64, 32, [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 4 | y * 4 << 8 | (x & 1) * 0xF8 << 16);
  });
  device->SetAnimFrameSize(4, 16, 16);
  constexpr uint16_t kBack = 0x0821;  // blue 1: no strip pixel has it
  const struct {
    double frame;
    int sx, sy;  // source corner, -1: nothing drawn
  } cases[] = {{5, 16, 16}, {0, 0, 0}, {3, 48, 0}, {7, 48, 16}, {8, -1, -1}, {-1, -1, -1}, {1e10, -1, -1}};
  for (const auto& c : cases) {
    FillBack(kBack);
    DrawAnimFrame(4, c.frame, 200, 100);
    if (c.sx < 0) {
      EXPECT_EQ(Count(kBack), 320 * 240) << c.frame;
      continue;
    }
    EXPECT_EQ(Count(kBack, 200, 100, 216, 116), 0) << c.frame;
    EXPECT_EQ(Count(kBack), 320 * 240 - 256) << c.frame;
    EXPECT_EQ(At(200, 100), device->sprites[4].pixels[c.sy * 64 + c.sx]) << c.frame;
    EXPECT_EQ(At(215, 115), device->sprites[4].pixels[(c.sy + 15) * 64 + c.sx + 15]) << c.frame;
  }

  // Without a frame size nothing draws.
  device->SetAnimFrameSize(4, 0, 16);
  FillBack(kBack);
  DrawAnimFrame(4, 0, 0, 0);
  EXPECT_EQ(Count(kBack), 320 * 240);

  // A freed slot keeps its frame size but has no picture: nothing, not a division by zero.
  device->SetAnimFrameSize(4, 16, 16);
  device->FreeSprite(4);
  EXPECT_EQ(device->spriteInfo[4].frameWidth, 16);
  DrawAnimFrame(4, 3, 0, 0);
  EXPECT_EQ(Count(kBack), 320 * 240);
  // So does a picture narrower than one frame.
  MakeSolid(4, 8, 32, 0xFFFFFF);
  DrawAnimFrame(4, 0, 0, 0);
  EXPECT_EQ(Count(kBack), 320 * 240);
}

TEST_F(SpriteDrawing, CollisionsOfSpritesAndFrames) {
  // 8 x 8 keyed sprites: a solid 4 x 4 top-left quarter.
  MakeSprite(10, 8, 8, [](int x, int y) { return x < 4 && y < 4 ? 0xFFFFFFFFu : 0u; });
  MakeSprite(11, 8, 8, [](int x, int y) { return x < 4 && y < 4 ? 0xFFFFFFFFu : 0u; });
  MakeSolid(12, 8, 8, 0x00FF00);
  // A strip of two 8 x 8 frames: frame 0 empty, frame 1 solid.
  MakeSprite(13, 16, 8, [](int x, int) { return x >= 8 ? 0xFFFFFFFFu : 0u; });
  device->SetAnimFrameSize(13, 8, 8);

  const struct {
    double s1, x1, y1, s2, x2, y2, result;
  } collide[] = {
      {10, 0, 0, 11, 3, 3, 1},   // quarters share pixel (3, 3)
      {10, 0, 0, 11, 4, 0, 0},   // the rectangles overlap, the solid pixels do not
      {10, 0, 0, 12, 4, 0, 0},   // the unkeyed sprite covers only the transparent half
      {10, 0, 0, 12, -4, -4, 1},
      {12, 0, 0, 12, 8, 0, 1},   // two unkeyed sprites that only touch
      {12, 0, 0, 12, 9, 0, 0},
      {10, 2147483600, 5, 11, 2147483602, 5, 1},  // far out, still compared, no overflow
      {10, -2147483600, 0, 11, 2147483600, 0, 0},
      {10, 0, 0, 70000, 0, 0, 0}, {-1, 0, 0, 10, 0, 0, 0},
  };
  for (const auto& c : collide)
    EXPECT_EQ(SpritesCollide(c.s1, c.x1, c.y1, c.s2, c.x2, c.y2), c.result) << c.s1 << "," << c.x2 << "," << c.s2;

  const struct {
    double s1, f1, x1, y1, s2, f2, x2, y2, result;
  } frames[] = {
      {13, 0, 0, 0, 12, 0, 0, 0, 0},   // frame 0 is empty
      {13, 1, 0, 0, 12, 0, 0, 0, 1},   // sprite 12 has no frame size: its whole image
      {13, 1, 0, 0, 13, 1, 7, 7, 1},
      {13, 1, 0, 0, 13, 0, 0, 0, 0},
      {13, 1, 0, 0, 10, 5, 3, 3, 1},   // the frame number of a sprite without frames is ignored
      {13, 2, 0, 0, 12, 0, 0, 0, 0},   // past the strip
      {13, -1, 0, 0, 12, 0, 0, 0, 0},
      {13, 1, 0, 0, 65536, 0, 0, 0, 0},
  };
  for (const auto& c : frames)
    EXPECT_EQ(AnimFramesCollide(c.s1, c.f1, c.x1, c.y1, c.s2, c.f2, c.x2, c.y2), c.result) << c.f1 << "," << c.s2;

  // A freed strip keeps its frame size: no collision rather than a division by zero.
  device->FreeSprite(13);
  EXPECT_EQ(AnimFramesCollide(13, 1, 0, 0, 12, 0, 0, 0), 0.0);
  EXPECT_EQ(AnimFramesCollide(12, 0, 0, 0, 13, 0, 0, 0), 0.0);
}

TEST_F(SpriteDrawing, GrabbedSpritesKeepTheirSizeAndKey) {
  FillBack(0x1234);
  At(11, 21) = 0xF810;  // the default sprite key colour
  EXPECT_EQ(GrabSprite(20, 10, 20, 5, 3), 1.0);
  const SpriteSurface& s = device->sprites[20];
  ASSERT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 3);
  EXPECT_EQ(s.keyed, 1);
  EXPECT_EQ(device->spriteInfo[20].imageWidth, 5);
  EXPECT_EQ(device->spriteInfo[20].textureHeight, 3);
  FillBack(0);
  DrawSprite(20, 0, 0);
  EXPECT_EQ(Count(0x1234), 14);
  EXPECT_EQ(At(1, 1), 0) << "the key-coloured pixel came back transparent";

  double w = -1, h = -1;
  GetSpriteSize(20, w, h);
  EXPECT_EQ(w, 5.0);
  EXPECT_EQ(h, 3.0);
  // An empty rectangle empties the slot without asking upper memory for 0 bytes.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GrabSprite(20, 10, 20, 0, 3), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s.pixels, nullptr);
}

// Slot numbers outside 0..65535 are ignored: nothing drawn, nothing written past the tables.
TEST_F(SpriteDrawing, SlotNumbersOutsideTheTablesDoNothing) {
  MakeSolid(0, 8, 8, 0xFFFFFF);
  MakeSolid(65535, 8, 8, 0xFFFFFF);
  device->SetAnimFrameSize(65535, 4, 4);
  for (double n : {-1.0, 65536.0, 1e10, -1e10}) {
    const int slot = ToInt32Sat(n);
    FillBack(0);
    DrawSprite(n, 0, 0);
    StretchSprite(n, 0, 0, 10, 10);
    ZoomSprite(n, 0, 0, 2, 2);
    DrawSpriteRotated(n, 0, 0, 45);
    DrawSpriteRotoZoom(n, 0, 0, 45, 2);
    DrawAnimFrame(n, 0, 0, 0);
    DrawAnimFrameRotoZoom(n, 0, 0, 0, 0, 1);
    DrawAnimFrameScaled(n, 0, 0, 0, 8, 8);
    EXPECT_EQ(Count(0), 320 * 240) << n;
    device->SetAnimFrameSize(slot, 4, 4);
    EXPECT_EQ(GrabSprite(n, 0, 0, 4, 4), 0.0);
    EXPECT_EQ(SpritesCollide(n, 0, 0, 0, 0, 0), 0.0);
    EXPECT_EQ(AnimFramesCollide(0, 0, 0, 0, n, 0, 0, 0), 0.0);
    double w = -1, h = -1;
    GetSpriteSize(n, w, h);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(GetSpriteTextureHandle(slot), 0);
  }
  DrawAnimFrame(65535, 0, 0, 0);
  EXPECT_EQ(Count(k565White), 16) << "the last slot is a slot";
}

TEST_F(SpriteDrawing, TimeAndScreenQueries) {
  gPrevFrameTimeMs = 1000.0;
  gFrameTimeMs = 1000.0;
  EXPECT_EQ(GetFrameTime(), 1.0);
  gFrameTimeMs = 900.0;
  EXPECT_EQ(GetFrameTime(), 1.0);
  gFrameTimeMs = 1025.0;
  EXPECT_EQ(GetFrameTime(), 25.0);

  gStartTimeMs = device->NowMs();
  host::AdvanceVirtualClock(250000000ull);
  EXPECT_NEAR(GetRunningTimeMs(), 250.0, 0.1);

  SetFrameRate(40.9);
  EXPECT_DOUBLE_EQ(device->frameTime, 25.0);
  EXPECT_EQ(IsFullScreen(), 0.0);
  device->SetFullScreenFlag();
  EXPECT_EQ(IsFullScreen(), 1.0);
  SetDrawingFlag(1);
  double w = 0, h = 0;
  GetScreenSize(w, h);
  EXPECT_EQ(w, 320.0);
  EXPECT_EQ(h, 240.0);
  EXPECT_EQ(GetSpriteTextureHandle(0), 0);

  FillBack(0x0841);
  GrabBackground();
  EXPECT_EQ(device->backgrounds[0].width, 320);
  EXPECT_EQ(device->backgrounds[0].pixels[5], 0x0841);
  gFrameTimeMs = gPrevFrameTimeMs = gStartTimeMs = 0.0;
}

}  // namespace

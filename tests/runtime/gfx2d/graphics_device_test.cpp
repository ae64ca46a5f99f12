// The 2D graphics device: construction, screen set-up, frame limiter, viewport, slots.
#include "runtime/gfx2d/graphics_device.h"

#include <cstring>
#include <memory>

#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "runtime/gfx2d/graphics_commands.h"
#include "tests/platform/gp2x/console_fixture.h"
#include "tests/runtime/gfx2d/surface_fixtures.h"

namespace {

class Device : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    device = std::make_unique<OpenGLArcwell>();
  }
  void TearDown() override {
    device.reset();
    ScreenTest::TearDown();
  }

  std::unique_ptr<OpenGLArcwell> device;
};

// The constructed device is expected to have no current target (-1), a zero blend factor, a sprite
// key of 0x8000FF and a font key of 0; every sprite slot is empty, with textureWidth -1 and
// imageWidth 0 together marking that no image is loaded. SetColourKey is expected to set the
// sprite key and the font key together.
TEST_F(Device, StartsWithEmptySlotsAndDefaultKeys) {
  EXPECT_EQ(device->currentTarget, -1);
  EXPECT_EQ(device->blendFactor, 0.0f);
  EXPECT_EQ(device->spriteColourKey, 0x8000FFu);
  EXPECT_EQ(device->fontColourKey, 0u);
  EXPECT_EQ(device->screenSet, 0);
  // The first slot, a high one and slot 65535 are sampled, so the array is expected to reach and
  // initialise the last index.
  for (int n : {0, 65503, 65535}) {
    EXPECT_EQ(device->spriteInfo[n].textureWidth, -1);
    EXPECT_EQ(device->spriteInfo[n].imageWidth, 0);
    EXPECT_EQ(device->sprites[n].pixels, nullptr);
  }
  EXPECT_EQ(device->fonts[31].glyphCount, 128);
  EXPECT_EQ(device->fonts[31].glyphWidth, 0);
  device->SetColourKey(0x123456);
  EXPECT_EQ(device->spriteColourKey, 0x123456u);
  EXPECT_EQ(device->fontColourKey, 0x123456u);
}

// The frame time is 1000 / fps milliseconds, so 40 fps gives 25 ms and 60 gives 16.67 ms; zero or
// negative rates fall back to 2 ms. SetScreen returns 1 each time and may be repeated on one
// device.
TEST_F(Device, SetScreenSetsTheFrameTime) {
  const struct {
    int fps;
    double frameTime;
  } cases[] = {{0, 2.0}, {-5, 2.0}, {40, 25.0}, {60, 1000.0 / 60}};
  for (const auto& c : cases) {
    EXPECT_EQ(device->SetScreen(320, 240, 7, c.fps, 9), 1);
    EXPECT_DOUBLE_EQ(device->frameTime, c.frameTime) << c.fps;
  }
  EXPECT_EQ(device->screenSet, 1);
  EXPECT_EQ(device->modeA, 7);
  EXPECT_EQ(device->modeB, 9);
  EXPECT_EQ(device->viewportW, 320);
  EXPECT_EQ(device->viewportH, 240);
  device->SetFrameRate(50);
  EXPECT_DOUBLE_EQ(device->frameTime, 20.0);
  double w = 0, h = 0;
  // GetScreenSize reads the global device, so the global points at this test's device only for the
  // call and is cleared before the unique_ptr can free it.
  gGraphicsDevice = device.get();
  GetScreenSize(w, h);
  gGraphicsDevice = nullptr;
  EXPECT_EQ(w, 320.0);
  EXPECT_EQ(h, 240.0);
}

// With the base still 0, NowMs gives milliseconds since the epoch; ResetClock moves the base to
// now. AdvanceVirtualClock takes nanoseconds: 1500000000 ns is 1500 ms.
TEST_F(Device, DeviceTimeCountsFromTheClockBase) {
  const double epochMs = device->NowMs();
  EXPECT_GT(epochMs, 1.7e12) << "the base stays 0: milliseconds since the epoch";
  device->ResetClock();
  const double sinceReset = device->NowMs();
  EXPECT_GE(sinceReset, 0.0);
  EXPECT_LT(sinceReset, 1.0);
  host::AdvanceVirtualClock(1500000000ull);
  EXPECT_NEAR(device->NowMs(), sinceReset + 1500.0, 0.1);
}

// At 40 fps each slot is 25 ms. Every ShowScreen is expected to wait for its slot and then move
// nextFrameTime on by exactly 25 ms from the first schedule, so after frame 3 it is start + 75.
TEST_F(Device, FrameLimiterKeepsToWholeFrameTimesWithoutCatchingUp) {
  device->SetScreen(320, 240, 0, 40, 0);
  const double start = device->nextFrameTime;
  double previous = device->NowMs();
  for (int frame = 1; frame <= 5; ++frame) {
    const double spent = device->ShowScreen();
    const double now = device->NowMs();
    EXPECT_GE(spent, 1.0);
    EXPECT_DOUBLE_EQ(device->nextFrameTime, start + 25.0 * frame);
    EXPECT_GT(now, start + 25.0 * (frame - 1)) << "waited for the frame's slot";
    EXPECT_LT(now - previous, 26.0);
    previous = now;
  }

  // A frame that takes 100 ms: the schedule jumps to the first slot after now.
  host::AdvanceVirtualClock(100000000ull);
  const double before = device->nextFrameTime;
  const double spent = device->ShowScreen();
  const double now = device->NowMs();
  EXPECT_GE(spent, 1.0);
  EXPECT_LT(spent, 2.0) << "no wait: the slot had passed";
  EXPECT_GT(device->nextFrameTime, now);
  EXPECT_LE(device->nextFrameTime - now, 25.0);
  // Dividing the jump by 25 must give a whole number. For example, if the schedule stood at start
  // + 125 and the clock reads start + 226, the next slot is start + 250 and slots is 5; the +0.5
  // rounds to the nearest integer for the comparison.
  const double slots = (device->nextFrameTime - before) / 25.0;
  EXPECT_DOUBLE_EQ(slots, static_cast<int>(slots + 0.5)) << "still on whole frame times";
  // The next frame waits for that slot instead of following at once.
  const double slot = device->nextFrameTime;
  // Because the schedule sits ahead of the clock, this frame waits for its slot and then advances
  // the schedule by one frame only.
  device->ShowScreen();
  EXPECT_GT(device->NowMs(), slot);
  EXPECT_DOUBLE_EQ(device->nextFrameTime, slot + 25.0);
}

// ShowScreen swaps the back buffer, so the rasterizer's colour and depth targets must be pointed
// at the new buffers after every flip, not only after SetScreen.
TEST_F(Device, TheGlFrontEndDrawsIntoTheBackBufferAfterSetUpAndEveryFlip) {
  device->SetScreen(320, 240, 0, 60, 0);
  EXPECT_EQ(gRasterizer.targets.colourBuffer, gScreen.backBuffer);
  EXPECT_EQ(gRasterizer.targets.depthBuffer, gScreen.secondBuffer);
  EXPECT_EQ(gRasterizer.targets.pitch, 320);
  EXPECT_EQ(gRasterizer.perspectiveCorrect, 0);
  uint16_t* shown = gScreen.backBuffer;
  device->ShowScreen();
  EXPECT_NE(gScreen.backBuffer, shown);
  EXPECT_EQ(gRasterizer.targets.colourBuffer, gScreen.backBuffer);
  EXPECT_EQ(gRasterizer.targets.depthBuffer, gScreen.secondBuffer);
}

// Without a background the next frame starts cleared to 0 and the depth buffer is reset to 0xFFFF.
// With background slot 0 set, the back buffer starts as a copy of it and the screen's alpha
// returns to 0.
TEST_F(Device, ShowScreenStartsTheNextFrameFromBackgroundZeroOrCleared) {
  device->SetScreen(320, 240, 0, 60, 0);
  FillBack(0x1234);
  device->ShowScreen();
  EXPECT_EQ(host::LastPresentedFrame()[0], 0x1234);
  EXPECT_EQ(gScreen.backBuffer[160 * 320 + 5], 0) << "cleared without a background";
  for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.secondBuffer[i], 0xFFFF) << i;

  MakeNumbered(device->backgrounds[0], 320, 240);
  // A nonzero alpha is set so that its reset by ShowScreen can be seen.
  gScreen.SetAlpha(-40);
  device->ShowScreen();
  EXPECT_EQ(std::memcmp(gScreen.backBuffer, device->backgrounds[0].pixels, 320 * 240 * 2), 0);
  EXPECT_EQ(gScreen.alpha, 0);

  gGraphicsDevice = device.get();
  ClearBackground();
  gGraphicsDevice = nullptr;
  EXPECT_EQ(device->backgrounds[0].pixels, nullptr);
  EXPECT_EQ(gScreen.backBuffer[0], 0);
}

// The screen's second buffer (the depth buffer) cannot be had when upper memory is full.
TEST_F(Device, NoSecondBufferIsNeverWritten) {
  // The fixture's screen buffers are released so that SetScreen must allocate them again, after
  // upper memory is gone.
  gScreen.Release();
  testing::internal::CaptureStdout();
  // Requests start at 16 MiB and halve each time one fails; the loop ends when the size falls from
  // 1 to 0, so no block of any size is left.
  for (uint32_t size = 16384 * 1024; size >= 1;)
    if (UpperMalloc(size) == nullptr) size /= 2;
  device->SetScreen(320, 240, 0, 60, 0);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(gScreen.secondBuffer, nullptr);
  EXPECT_EQ(gRasterizer.targets.depthBuffer, nullptr);
  device->ShowScreen();
  EXPECT_EQ(gRasterizer.targets.depthBuffer, nullptr);
  SglSetDepthTest(1);
  EXPECT_FALSE(SglDepthTestActive()) << "drawing goes on without depth";
}

// SetViewport: a zero width or height stores the full 320 x 240 while keeping x and y as given.
// The screen clip is cut to the screen, and the rasterizer limits are the viewport's corners
// bounded by it. The GL centre is x + w / 2 in 16.16 fixed point: viewport 300, 200, 100, 100
// gives a centre of 350, 250 while the clip is only 20 x 40.
TEST_F(Device, SetViewport) {
  device->SetScreen(320, 240, 0, 60, 0);
  const struct {
    int x, y, w, h;
    int storedW, storedH;
    int originX, originY, clipW, clipH;
    int rasterMinX, rasterMinY, rasterMaxX, rasterMaxY;  // bounded by the screen
    int halfW, halfH, centreX, centreY;                  // what the GL front end received
  } cases[] = {
      {10, 20, 0, 50, 320, 240, 0, 0, 320, 240, 10, 20, 320, 240, 160, 120, 170, 140},
      {-5, -5, 100, 100, 100, 100, 0, 0, 100, 100, 0, 0, 95, 95, 50, 50, 45, 45},
      {300, 200, 100, 100, 100, 100, 300, 200, 20, 40, 300, 200, 320, 240, 50, 50, 350, 250},
      {0, 0, 0, 0, 320, 240, 0, 0, 320, 240, 0, 0, 320, 240, 160, 120, 160, 120},
      {30, 40, 50, 60, 50, 60, 30, 40, 50, 60, 30, 40, 80, 100, 25, 30, 55, 70},
  };
  for (const auto& c : cases) {
    // Cull mode, depth test and the top matrix entry are disturbed before each call so that the
    // expectations show SetViewport resetting them: cull mode 2, depth off, and a top matrix of
    // 65536 and 0.
    gGeometryStage.SetCullMode(0);
    SglSetDepthTest(1);
    gSglState.Top()[1] = 77;
    device->SetViewport(c.x, c.y, c.w, c.h);
    EXPECT_EQ(device->viewportX, c.x);
    EXPECT_EQ(device->viewportY, c.y);
    EXPECT_EQ(device->viewportW, c.storedW);
    EXPECT_EQ(device->viewportH, c.storedH);
    EXPECT_EQ(gScreen.originX, c.originX) << c.x;
    EXPECT_EQ(gScreen.originY, c.originY);
    EXPECT_EQ(gScreen.clipWidth, c.clipW) << c.x;
    EXPECT_EQ(gScreen.clipHeight, c.clipH);
    EXPECT_EQ(gRasterizer.clipMinX, c.rasterMinX) << c.x;
    EXPECT_EQ(gRasterizer.clipMinY, c.rasterMinY);
    EXPECT_EQ(gRasterizer.clipMaxX, c.rasterMaxX) << c.x;
    EXPECT_EQ(gRasterizer.clipMaxY, c.rasterMaxY);
    EXPECT_EQ(gGeometryStage.halfWidth, c.halfW);
    EXPECT_EQ(gGeometryStage.halfHeight, c.halfH);
    EXPECT_EQ(gGeometryStage.centreX, c.centreX * 65536);
    EXPECT_EQ(gGeometryStage.centreY, c.centreY * 65536);
    EXPECT_EQ(gGeometryStage.cullMode, 2);
    EXPECT_EQ(gSglState.depthTest, 0);
    EXPECT_EQ(gSglState.Top()[1], 0);
    EXPECT_EQ(gSglState.Top()[0], 65536);
    // Ortho 0..w, h..0: the viewport's far corner is clip (1, -1).
    EXPECT_EQ(gSglState.projection[3], -65536);
    EXPECT_EQ(gSglState.projection[7], 65536);
    // Scale times width plus offset must land on 65536 within 300. For example, with w 100 and a
    // scale of 1310, FixedMul gives 131000, and 131000 - 65536 is 65464, which is 72 short.
    EXPECT_NEAR(FixedMul(c.storedW * 65536, gSglState.projection[0]) + gSglState.projection[3], 65536, 300);
    EXPECT_NEAR(FixedMul(c.storedH * 65536, gSglState.projection[5]) + gSglState.projection[7], -65536, 300);
  }
}

// FreeSprite is expected to drop the pixels and the texture handle and to return textureWidth and
// imageWidth to their empty values, while leaving the frame size set for the slot.
TEST_F(Device, FreeSpriteKeepsTheFrameSize) {
  device->SetScreen(320, 240, 0, 60, 0);
  SpriteInfo& info = device->spriteInfo[5];
  info.frameWidth = 16;
  info.frameHeight = 8;
  info.textureHandleA = 3;
  info.textureWidth = info.imageWidth = 32;
  MakeNumbered(device->sprites[5], 32, 8);
  int w = 0, h = 0;
  device->GetSpriteSize(5, w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 8);
  device->FreeSprite(5);
  EXPECT_EQ(device->sprites[5].pixels, nullptr);
  EXPECT_EQ(info.textureHandleA, 0u);
  EXPECT_EQ(info.textureWidth, -1);
  EXPECT_EQ(info.imageWidth, 0);
  EXPECT_EQ(info.frameWidth, 16);
  EXPECT_EQ(info.frameHeight, 8);
}

TEST_F(Device, BackgroundsDrawGrabAndFree) {
  device->SetScreen(320, 240, 0, 60, 0);
  // Every value is 1 to 1000 and never 0, so a pixel left behind by FillBack(0) would show. The
  // last pixel, 76799, holds 76799 % 1000 + 1 = 800.
  for (int i = 0; i < 320 * 240; ++i) gScreen.backBuffer[i] = static_cast<uint16_t>(i % 1000 + 1);
  device->GrabBackground(3);
  ASSERT_EQ(device->backgrounds[3].width, 320);
  EXPECT_EQ(device->backgrounds[3].keyed, 0);
  FillBack(0);
  device->DrawBackground(3);
  EXPECT_EQ(At(319, 239), (239 * 320 + 319) % 1000 + 1);
  device->FreeBackground(3);
  EXPECT_EQ(device->backgrounds[3].height, 0);
}

// The device owns the sprite, the background and the font glyph; after it is destroyed, a request
// of the sprite's size is expected to get the sprite's old block back.
TEST_F(Device, DeletingTheDeviceReturnsItsUpperMemory) {
  device->SetScreen(320, 240, 0, 60, 0);
  MakeNumbered(device->sprites[7], 64, 64);
  MakeNumbered(device->backgrounds[1], 64, 64);
  device->fonts[2].glyphs[65].CreatePlaceholder();
  const uint16_t* first = device->sprites[7].pixels;
  device.reset();
  EXPECT_EQ(UpperMalloc(64 * 64 * 2), first) << "the sprite's blocks are free again";
}

}  // namespace

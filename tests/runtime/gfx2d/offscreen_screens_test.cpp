// Off-screen screens: creation, drawing into one through the back buffer, and putting the back buffer back.
#include <vector>

#include "runtime/gfx2d/graphics_commands.h"
#include "tests/runtime/gfx2d/drawing_fixture.h"

namespace {

class OffscreenScreens : public DrawingTest {
 protected:
  // A back buffer where every pixel differs from its neighbours.
  static void FillPattern() {
    for (int i = 0; i < 320 * 240; ++i) gScreen.backBuffer[i] = static_cast<uint16_t>(i * 7 + 1);
  }
  static std::vector<uint16_t> Back() { return {gScreen.backBuffer, gScreen.backBuffer + 320 * 240}; }
};

TEST_F(OffscreenScreens, CreationMakesATransparentPowerOfTwoSprite) {
  const struct {
    int w, h;
    int textureW, textureH;
  } cases[] = {{50, 30, 64, 32}, {1, 1, 2, 2}, {64, 2, 64, 2}, {65, 3, 128, 4}, {0, -5, 2, 2}};
  for (const auto& c : cases) {
    CreateScreen(3, 100, c.w, c.h);
    const SpriteSurface& s = device->sprites[100];
    const SpriteInfo& info = device->spriteInfo[100];
    EXPECT_EQ(device->screenTargets[3].spriteSlot, 100);
    EXPECT_EQ(s.width, c.textureW) << c.w;
    EXPECT_EQ(s.height, c.textureH) << c.h;
    EXPECT_EQ(info.textureWidth, c.textureW);
    EXPECT_EQ(info.textureHeight, c.textureH);
    EXPECT_EQ(info.imageWidth, c.w);
    EXPECT_EQ(info.imageHeight, c.h);
    EXPECT_EQ(s.keyed, 1);
    EXPECT_EQ(s.colourKey, 0xF810);
    int solid = 0;
    for (int i = 0; i < s.width * s.height; ++i) solid += s.pixels[i] != s.colourKey;
    EXPECT_EQ(solid, 0);
  }

  // After one use the sprite is exactly the screen's size.
  CreateScreen(0, 100, 50, 30);
  UseScreen(0);
  UseScreen(-1);
  EXPECT_EQ(device->sprites[100].width, 50);
  EXPECT_EQ(device->sprites[100].height, 30);
  EXPECT_EQ(device->spriteInfo[100].textureWidth, 50);
  EXPECT_EQ(device->spriteInfo[100].textureHeight, 30);
}

TEST_F(OffscreenScreens, NumbersOutsideTheTablesAreIgnored) {
  MakeSolid(7, 4, 4, 0xFFFFFF);
  const std::vector<std::vector<double>> creations = {
      {-1, 7, 8, 8}, {32, 7, 8, 8}, {4e9, 7, 8, 8}, {0, -1, 8, 8}, {0, 65536, 8, 8}};
  for (const auto& c : creations) {
    CreateScreen(c[0], c[1], c[2], c[3]);
    EXPECT_EQ(device->screenTargets[0].spriteSlot, 0) << c[0] << "," << c[1];
    EXPECT_EQ(device->sprites[7].width, 4);
  }
  FillPattern();
  const std::vector<uint16_t> before = Back();
  UseScreen(32);
  UseScreen(1e10);
  EXPECT_EQ(device->currentTarget, -1);
  EXPECT_EQ(Back(), before);
}

TEST_F(OffscreenScreens, ScreensTooLargeForMemoryStayEmpty) {
  testing::internal::CaptureStdout();
  CreateScreen(2, 40, 2147483647, 3);
  CreateScreen(2, 40, 30000, 30000);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Out of memory\nOut of memory\n");
  EXPECT_EQ(device->sprites[40].pixels, nullptr);
  EXPECT_EQ(device->screenTargets[2].spriteSlot, 40);
}

TEST_F(OffscreenScreens, DrawingGoesIntoTheScreenAndTheBackBufferComesBack) {
  FillPattern();
  At(5, 5) = 0xF810;  // a back-buffer pixel in the sprite key colour
  const std::vector<uint16_t> before = Back();
  MakeSolid(7, 8, 8, 0x00FF00);

  CreateScreen(1, 200, 20, 10);
  UseScreen(0.5);  // truncated: screen 0, never created, uses slot 0 (empty, 0 x 0)
  EXPECT_EQ(device->currentTarget, 0);
  UseScreen(1);  // leaves screen 0 first
  EXPECT_EQ(device->currentTarget, 1);
  EXPECT_EQ(gScreen.clipWidth, 20);
  EXPECT_EQ(gScreen.clipHeight, 10);
  EXPECT_EQ(Count(0xF810, 0, 0, 20, 10), 200) << "the area starts in the key colour";

  DrawSprite(7, 16, -2);     // clipped to the screen: columns 16..19, rows 0..5
  DrawRect(0, 8, 100, 5, 0xFFFFFF);  // rows 8..9 only
  SetPixel(30, 0, 0xFF0000);  // single pixels and lines reach past the screen's area
  EXPECT_EQ(Count(k565Green, 16, 0, 24, 8), 24);
  EXPECT_EQ(Count(k565White, 0, 0, 20, 10), 40);
  EXPECT_EQ(At(30, 0), k565Blue);

  UseScreen(-0.5);
  EXPECT_EQ(device->currentTarget, -1);
  EXPECT_EQ(gScreen.clipWidth, 320);
  std::vector<uint16_t> expected = before;
  expected[5 * 320 + 5] = 0;  // the key-coloured pixel comes back transparent over black
  expected[30] = k565Blue;
  EXPECT_EQ(Back(), expected);

  const SpriteSurface& s = device->sprites[200];
  ASSERT_EQ(s.width, 20);
  EXPECT_EQ(s.pixels[0], s.colourKey) << "undrawn pixels are transparent";
  EXPECT_EQ(s.pixels[16], k565Green);
  EXPECT_EQ(s.pixels[9 * 20 + 3], k565White);

  // Used again, the screen starts from what it holds.
  FillBack(0x1111);
  UseScreen(1);
  EXPECT_EQ(At(16, 0), k565Green);
  EXPECT_EQ(At(0, 0), 0xF810);
  DrawRect(0, 0, 2, 2, 0x0000FF);
  device->ShowScreen();  // presenting leaves the screen in use
  EXPECT_EQ(device->currentTarget, -1);
  EXPECT_EQ(s.pixels[0], k565Red);
  EXPECT_EQ(s.pixels[16], k565Green);
}

// Saving and restoring the back buffer copies even when a blend mode is set, and the mode stays.
TEST_F(OffscreenScreens, BlendModeDoesNotTouchTheSavedArea) {
  FillPattern();
  const std::vector<uint16_t> before = Back();
  CreateScreen(4, 300, 16, 16);
  SetAlphaMode(-0.5);
  UseScreen(4);
  EXPECT_EQ(Count(0xF810, 0, 0, 16, 16), 256);
  EXPECT_EQ(gScreen.alpha, -127);
  DrawRect(0, 0, 4, 4, 0xFFFFFF);  // blended with the key colour
  UseScreen(-1);
  EXPECT_EQ(gScreen.alpha, -127);
  EXPECT_EQ(Back(), before);
  EXPECT_EQ(device->sprites[300].pixels[0], 0xFBF7) << "white half over the key colour";
}

TEST_F(OffscreenScreens, AScreenDrawsLikeAnySprite) {
  CreateScreen(5, 400, 4, 4);
  UseScreen(5);
  DrawRect(1, 1, 2, 2, 0x00FF00);
  UseScreen(-1);
  FillBack(0x1111);
  DrawSprite(400, 100, 100);
  EXPECT_EQ(Count(k565Green), 4);
  EXPECT_EQ(Count(0x1111, 100, 100, 104, 104), 12);
  EXPECT_EQ(SpritesCollide(400, 0, 0, 400, 1, 1), 1.0);
  EXPECT_EQ(SpritesCollide(400, 0, 0, 400, 2, 0), 0.0);
}

}  // namespace

// Whole scenes drawn through the 2D commands, compared pixel for pixel with the PNGs under tests/golden/.
#include "runtime/gfx2d/graphics_commands.h"
#include "tests/runtime/gfx2d/drawing_fixture.h"
#include "tests/support/golden.h"

namespace {

constexpr int kBall = 1;
constexpr int kArrow = 3;
constexpr int kScreenSprite = 500;

class GoldenScenes : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    // A shaded ball, transparent outside its circle.
    MakeSprite(kBall, 16, 16, [](int x, int y) {
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      const int d = dx * dx + dy * dy;
      if (d > 256) return 0u;
      const int light = 255 - (dx + 6) * (dx + 6) - (dy + 6) * (dy + 6);
      const int l = light < 40 ? 40 : light;
      return Opaque(l, l / 2, 40);
    });
    MakeFrameStrip(kStrip);
    // An arrow pointing right, with a notch so that mirror images differ.
    MakeSprite(kArrow, 24, 12, [](int x, int y) {
      const int dy = y < 6 ? 5 - y : y - 6;
      if (x < 14) return y >= 3 && y <= 8 && !(x < 4 && y >= 7) ? Opaque(250, 200, 0) : 0u;
      return x - 14 <= 10 - 2 * dy ? Opaque(220, 40, 40) : 0u;
    });
  }

  // Horizontal bands from dark blue to teal, drawn with rectangles.
  static void Backdrop() {
    for (int y = 0; y < 240; y += 8) DrawRect(0, y, 320, 8, (y / 2) << 8 | (60 + y / 2) << 16 | y / 8);
  }

  static ::testing::AssertionResult Matches(const char* name) {
    return MatchesGolden(name, gScreen.backBuffer, 320, 240, 320);
  }
};

TEST_F(GoldenScenes, KeyedSprites) {
  Backdrop();
  for (int i = 0; i < 12; ++i) DrawSprite(kBall, 20 + i * 24, 20 + (i % 3) * 6);
  // Cut by each edge of the screen.
  DrawSprite(kBall, -7, 100);
  DrawSprite(kBall, 311, 100);
  DrawSprite(kBall, 150, -9);
  DrawSprite(kBall, 150, 233);
  DrawSprite(kBall, -8.9, -8.9);  // truncated toward zero: (-8, -8)
  // Inside a viewport the sprites are placed from its corner and cut at its edges.
  SetViewport(180, 120, 100, 70);
  DrawRect(0, 0, 100, 70, 0x202020);
  for (int i = 0; i < 5; ++i) DrawSprite(kBall, -8 + i * 24, 60 - i * 16);
  SetViewport(0, 0, 0, 0);
  ZoomSprite(kBall, 60, 160, 3, 3);
  EXPECT_TRUE(Matches("keyed_sprites"));
}

TEST_F(GoldenScenes, AnimationFrames) {
  Backdrop();
  for (int f = 0; f < 8; ++f) {
    DrawAnimFrame(kStrip, f, 16 + f * 36, 30);
    DrawAnimFrame(kStrip, 7 - f, 16 + f * 36, 60);
  }
  DrawAnimFrame(kStrip, 8, 100, 100);  // past the strip: nothing
  DrawAnimFrame(kStrip, 3, 312, 120);  // cut by the screen's edge
  DrawSprite(kStrip, 120, 150);        // the whole strip
  EXPECT_TRUE(Matches("anim_frames"));
}

TEST_F(GoldenScenes, StretchedAndRotatedSprites) {
  Backdrop();
  StretchSprite(kArrow, 10, 10, 48, 24);
  StretchSprite(kArrow, 70, 10, 100, 8);
  StretchSprite(kArrow, 230, 34, -48, -24);  // corners exchanged: the same picture
  ZoomSprite(kArrow, 280, 20, 2.5, 1.5);
  const float angles[] = {0, 30, 90, 135, 200, -45, 370, 270};
  for (int i = 0; i < 8; ++i) DrawSpriteRotated(kArrow, 20 + i * 38, 90, angles[i]);
  DrawSpriteRotoZoom(kArrow, 60, 170, 45, 2);
  DrawSpriteRotoZoom(kArrow, 150, 170, 0, 0.5);
  DrawSpriteRotoZoom(kBall, 220, 170, 20, 3);
  DrawSpriteRotoZoom(kArrow, 290, 170, 60, -1.5);
  EXPECT_TRUE(Matches("stretch_rotate"));
}

TEST_F(GoldenScenes, LinesAndRectanglesInTheThreeBlendModes) {
  Backdrop();
  const double modes[] = {0, -0.5, 0.6};
  for (int m = 0; m < 3; ++m) {
    const double left = 10 + m * 104;
    SetAlphaMode(modes[m]);
    DrawRect(left, 20, 60, 40, 0x0000FF);
    DrawRect(left + 30, 40, 60, 40, 0x00FF00);
    DrawRect(left + 15, 60, 60, -40, 0xFF0000);  // negative height: up from 60
    for (int i = 0; i <= 8; ++i) DrawLine(left, 100, left + i * 11, 180, 0xFFFFFF);
    DrawLine(left + 95, 100, left, 110, 0x00FFFF);
    for (int i = 0; i < 16; ++i) SetPixel(left + i * 6, 190 + (i % 4), 0xFFFFFF);
    DrawSprite(kBall, left + 20, 200);
    DrawSprite(kBall, left + 30, 206);
    DrawAnimFrame(kStrip, 5, left + 60, 200);
  }
  SetAlphaMode(0);
  EXPECT_TRUE(Matches("blend_modes"));
}

TEST_F(GoldenScenes, OffscreenScreenUsedAsASprite) {
  Backdrop();
  DrawRect(0, 0, 90, 60, 0x8000FF);  // the key colour in the corner comes back black
  DrawLine(0, 0, 89, 59, 0xFFFFFF);
  CreateScreen(0, kScreenSprite, 64, 48);
  UseScreen(0);
  DrawRect(0, 0, 64, 48, 0x404040);
  DrawRect(4, 4, 56, 40, 0x8000FF);  // a transparent window in the screen
  DrawSprite(kBall, 8, 8);
  DrawAnimFrame(kStrip, 6, 36, 24);
  DrawLine(0, 47, 63, 0, 0x00FFFF);
  DrawSprite(kBall, 56, 40);  // cut at the screen's corner
  UseScreen(-1);
  DrawSprite(kScreenSprite, 120, 20);
  StretchSprite(kScreenSprite, 200, 10, 112, 84);
  DrawSpriteRotated(kScreenSprite, 40, 150, 30);
  SetAlphaMode(-0.5);
  DrawSprite(kScreenSprite, 150, 150);
  SetAlphaMode(0);
  EXPECT_TRUE(Matches("offscreen_screen"));
}

}  // namespace

// OpenGLArcwell: the 2D graphics device with its sprite, background and font slots and the frame limiter.
#pragma once

#include <cstdint>

#include "runtime/gfx2d/sprite_font.h"
#include "runtime/gfx2d/sprite_surface.h"

struct RgbaImage;

// Per-sprite-slot record beside the surface.
struct SpriteInfo {
  uint32_t textureHandleA;  // 0 on this platform
  uint32_t textureHandleB;
  int16_t textureWidth;  // -1 for an empty slot
  int16_t textureHeight;
  int16_t imageWidth;  // 0 for an empty slot
  int16_t imageHeight;
  int16_t frameWidth;  // animation frame size; kept when the slot is freed
  int16_t frameHeight;
};

// An off-screen screen: the sprite slot that keeps its pixels.
struct ScreenTarget {
  int32_t spriteSlot;
};

class OpenGLArcwell {
 public:
  static constexpr int kSpriteSlots = 65536;
  static constexpr int kScratchSprite = 65503;
  static constexpr int kBackgrounds = 16;
  static constexpr int kFontSlots = 32;
  static constexpr int kScreenTargets = 32;
  static constexpr uint32_t kDefaultSpriteKey = 0x8000FF;

  OpenGLArcwell();
  virtual ~OpenGLArcwell();
  OpenGLArcwell(const OpenGLArcwell&) = delete;
  OpenGLArcwell& operator=(const OpenGLArcwell&) = delete;

  // Sets up the console screen and starts the frame schedule; returns 1.
  int SetScreen(int width, int height, int modeA, int framesPerSecond, int modeB);
  // Shows the back buffer, starts the next one from background 0 (or cleared), then
  // waits for the next scheduled frame time. Returns the milliseconds spent + 1.0.
  double ShowScreen();
  // Frame time 1000 / fps ms; 2.0 ms for fps <= 0.
  void SetFrameRate(int framesPerSecond);
  // Milliseconds since the clock base (which stays 0 unless ResetClock is called).
  double NowMs() const;
  void ResetClock();

  // Sets the 2D origin and clip (w or h below 1: the whole screen) and re-programs the
  // GL front end: back-face culling, identity, no depth test, viewport, ortho 0..w x h..0.
  void SetViewport(int x, int y, int w, int h);
  void SetScreenSize(int w, int h);
  // Sets the sprite and the font colour key (0xBBGGRR).
  void SetColourKey(uint32_t colour);

  void FreeSprite(int n);
  void FreeAllSprites();
  void GetSpriteSize(int n, int& width, int& height) const;
  void FreeBackground(int n);
  void DrawBackground(int n);
  void GrabBackground(int n);

  // Ends drawing into an off-screen screen; always resets the viewport and the target.
  void LeaveScreen();

  // Numbers outside the tables address nothing: the slot operations ignore them.
  static bool IsSpriteSlot(int n) { return n >= 0 && n < kSpriteSlots; }
  static bool IsBackground(int n) { return n >= 0 && n < kBackgrounds; }
  static bool IsFontSlot(int n) { return n >= 0 && n < kFontSlots; }

  // Picture files into slots and back (sprite_loading.cpp). Loads read a BMP, else a
  // PNG; 1 when the slot got a non-empty picture, else 0 with the slot empty.
  // key is 0xBBGGRR, kNoColourKey for none.
  int LoadSpriteFile(int slot, PictureSource source, int32_t key);
  // Into background buffer 0..15, without a key (white is the buffer's key).
  int LoadSpriteImage(int buffer, PictureSource source);
  // PNG for names ending in ".png" in any case, else 24-bit BMP; 1 written, 0 not.
  int SaveSprite(int slot, const char* name);
  int SaveScreen(const char* name);
  // The sprite colour key as the screen stores it, R << 24 | G << 16 | B << 8; 0 for key 0.
  uint32_t KeyColourAsStored() const;

  // Fonts (text_commands.cpp; the built-in picture in sprite_font.cpp).
  int LoadFontSlot(int n, PictureSource source);
  void InstallBuiltinFont(int n);
  // The built-in 5 x 6 font in 8 x 8 cells: a 128 x 64 picture of 128 glyphs.
  static void MakeBuiltinFontImage(RgbaImage& image);
  void PrintText(int n, const char* text, float x, float y);
  // 0 x 0 for an empty font or a number outside the slots.
  void GetFontSize(int n, int& width, int& height) const;

  // Sprites drawn in software into the back buffer; coordinates are truncated toward zero.
  // Slot numbers outside the table draw nothing; queries answer as for an empty slot.
  void DrawSprite(int n, float x, float y);
  // The whole sprite scaled onto the corners (x, y) and (x + w, y + h).
  void StretchSprite(int n, float x, float y, float w, float h);
  // Frame f of an animation strip; nothing without a frame size or outside the strip.
  void DrawAnimFrame(int n, int f, float x, float y);
  void SetAnimFrameSize(int n, int frameWidth, int frameHeight);
  // Turned by `angle` degrees and zoomed, centred on the centre of the sprite drawn at (x, y).
  void DrawSpriteRotoZoom(int n, float x, float y, float angle, float zoom);
  // Through the GL front end (gl_drawing.cpp), as textured triangle fans. Frame f of
  // sprite n turned by `angle` degrees (counter-clockwise) and zoomed about the frame's
  // centre at (x, y) + half a frame, or scaled onto w x h at (x, y); corners are rounded up.
  void DrawAnimFrameRotoZoom(int n, int f, float x, float y, float angle, float zoom);
  void DrawAnimFrameScaled(int n, int f, float x, float y, float w, float h);
  // Binds sprite n as the GL texture with its key (n < 0 or outside the table: none).
  void BindSpriteTexture(int n);
  // A polygon: bind sprite n, add vertices with texture positions in the sprite's pixels
  // and a 0xBBGGRR colour, then draw them as one fan (again on every EndPolygon).
  void StartPolygon(int n);
  void AddPolygonVertex(int x, int y, float u, float v, uint32_t colour);
  void EndPolygon();

  // Single pixels are bounded by the screen only, not by the viewport's clip.
  void SetPixel(float x, float y, uint32_t colour);
  // 0xBBGGRR of a back-buffer pixel; 0 outside the screen.
  uint32_t GetPixel(int x, int y) const;
  void DrawLine(float x1, float y1, float x2, float y2, uint32_t colour);
  // A negative width or height extends the rectangle to the left or up from x or y.
  void DrawRect(float x, float y, float w, float h, uint32_t colour);

  // 1 when a solid pixel of one sprite covers a solid pixel of the other.
  int SpritesCollide(int s1, int s2, int x1, int y1, int x2, int y2) const;
  // The same for animation frames (a sprite without a frame width takes its whole image).
  int SpritesCollideAnim(int s1, int f1, int x1, int y1, int s2, int f2, int x2, int y2) const;
  // The back-buffer rectangle (x, y)-(x + w, y + h) into slot n with the sprite colour key.
  int GrabSprite(int n, int x, int y, int w, int h);

  // Off-screen screens 0..31: drawing goes to the back buffer's top-left w x h area, whose
  // old contents are put back when the screen is left.
  void CreateScreen(int n, int slot, int w, int h);
  void UseScreen(int n);

  // Nothing reads the flag on this platform.
  void SetDrawingFlag(bool on) {}

  int SetFullScreenFlag();
  int ClearFullScreenFlag();
  int IsWindowOpen() const { return 1; }
  // The 3D engine's text and sprite calls draw nothing on this platform.
  void PrintText3D(int font, const char* text, float x, float y, float z, float scale) {}
  void DrawSprite3D(int16_t sprite, float x, float y, float z, float scale) {}

  SpriteInfo* spriteInfo;
  float blendFactor;  // polygon vertex alpha; set by the alpha-mode command and the frame flip
  ScreenTarget screenTargets[kScreenTargets];
  int32_t currentTarget;  // -1: the back buffer
  SpriteSurface sprites[kSpriteSlots];
  SpriteSurface backgrounds[kBackgrounds];
  SpriteFont fonts[kFontSlots];
  int32_t screenWidth;
  int32_t screenHeight;
  int32_t modeA;
  int32_t modeB;
  uint8_t fullScreen;
  int32_t viewportX;
  int32_t viewportY;
  int32_t viewportW;
  int32_t viewportH;
  uint32_t spriteColourKey;  // 0xBBGGRR
  uint32_t fontColourKey;
  uint8_t screenSet;
  double nextFrameTime;  // ms, device time
  double frameTime;      // ms
  int32_t clockBaseSeconds;
  int32_t clockBaseMicros;
};

// Created by runtime start-up and deleted by shutdown.
extern OpenGLArcwell* gGraphicsDevice;
// Sprite slot last bound as the GL texture, -1 for none.
extern int gBoundSprite;

// SpriteSurface: an RGB565 picture in upper memory with its colour key, drawn into the back buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/gfx2d/image_files.h"

// A command colour 0xBBGGRR as RGB565.
constexpr uint16_t Rgb565FromColour(uint32_t c) {
  return static_cast<uint16_t>(((c & 0xF8) << 8) | ((c >> 5) & 0x7E0) | ((c >> 19) & 0x1F));
}

// An RGB565 pixel's channels as 8-bit values, widened by shifts (the low bits stay 0).
struct Rgb888 {
  uint8_t r, g, b;
};
constexpr Rgb888 ExpandRgb565(uint16_t p) {
  return {static_cast<uint8_t>((p >> 11) << 3), static_cast<uint8_t>(((p >> 5) & 0x3F) << 2),
          static_cast<uint8_t>((p & 0x1F) << 3)};
}

// Source rectangle of CreateFromImage; all four edges inclusive.
struct SurfaceRect {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};

class SpriteSurface {
 public:
  static constexpr uint16_t kDefaultKey = 0xF810;  // command colour 0x8000FF
  static constexpr uint16_t kNoKey = 0xFFFF;       // key of a surface built without transparent pixels

  SpriteSurface() = default;
  SpriteSurface(const SpriteSurface&) = delete;
  SpriteSurface& operator=(const SpriteSurface&) = delete;
  ~SpriteSurface() { Free(); }

  // Releases both buffers; width, height and keyed become 0, the key stays.
  void Free();

  // Every make operation frees the surface first. When upper memory runs out they
  // print "Out of memory" and leave it empty (RotateInto silently).
  // Pixels with alpha 0 become the key; any other alpha is opaque.
  void CreateFromImage(const RgbaImage& image, uint32_t keyColour, const SurfaceRect* rect = nullptr);
  // Reads a BMP or else a PNG file; an unreadable file leaves the surface empty.
  void LoadImageFile(PictureSource source, uint32_t keyColour, const SurfaceRect* rect = nullptr);
  // A 14 x 14 blue square with a white cross.
  void CreatePlaceholder();
  void CopyFrom(const SpriteSurface& other);
  void GrabScreen();
  // The |x1 - x0| x |y1 - y0| rectangle whose top-left corner is (x0, y0), relative to
  // the viewport; parts outside the viewport come out transparent. A rectangle wholly
  // outside leaves the surface empty.
  void GrabRect(int x0, int y0, int x1, int y1, uint32_t keyColour);
  void Transpose();
  // Writes the surface as a 24-bit BMP (no key replacement) through a safe save. 1 written;
  // 0 not, with any old file kept ("can't open out file %s\n" when none could be opened).
  int SaveBmp(const char* name) const;
  // The pixels as bytes B, G, R, rows top-down, each channel widened by shifts.
  std::vector<uint8_t> BgrPixels() const;
  // Fills `dest` with this surface turned by `angle` degrees about its centre, on a
  // square of 1.42 times the longer side; uncovered pixels get the key.
  void RotateInto(float angle, SpriteSurface& dest) const;

  // Drawing into the screen device's back buffer at 2D coordinates (relative to the
  // origin, clipped to the viewport). Source columns sx0..sx1-1, rows sy0..sy1-1,
  // with (sx0, sy0) at (dx, dy).
  void Blit(int dx, int dy, int sx0, int sy0, int sx1, int sy1) const;
  // The whole surface scaled into the rectangle of two corners given in any order.
  void StretchBlit(int x0, int y0, int x1, int y1) const;
  // Copies the surface to the draw buffer's top-left corner, ignoring key, viewport
  // and blend mode.
  void Present() const;

  // 1 when the surfaces drawn at (x, y) and (ox, oy) share a solid pixel.
  int Collides(int x, int y, const SpriteSurface& other, int ox, int oy) const;
  // The same for the w x h part at (sx, sy) of this surface and the ow x oh part at
  // (osx, osy) of the other.
  int CollidesPart(int x, int y, int sx, int sy, int w, int h, const SpriteSurface& other, int ox, int oy, int osx,
                   int osy, int ow, int oh) const;
  // The pixel test: pixel (0, 0) of this surface lies at (ax, ay), the other's at
  // (bx, by); the screen rectangle [x0, x1) x [y0, y1) is tested. Two unkeyed
  // surfaces always overlap.
  int PixelsOverlap(int ax, int ay, const SpriteSurface& other, int bx, int by, int x0, int x1, int y0,
                    int y1) const;

  int32_t width = 0;
  int32_t height = 0;
  uint16_t colourKey = kDefaultKey;
  uint8_t keyed = 0;  // 1: some pixel equals the key and is transparent
  uint16_t* pixels = nullptr;   // width x height, rows top-down, upper memory
  uint8_t* rowFlags = nullptr;  // per row: 1 when it holds a transparent pixel, upper memory

 private:
  // Takes both buffers for a width x height picture; on failure prints "Out of memory"
  // and frees the surface.
  bool AllocateBuffers(int32_t w, int32_t h);
};

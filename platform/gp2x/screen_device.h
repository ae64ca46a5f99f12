// The console screen: frame buffers, page flips on vertical sync, the blitter and pixel writers.
#pragma once

#include <cstdint>

class ScreenDevice {
 public:
  // Writes one RGB565 colour to a pixel of the back buffer in the current blend mode.
  using PixelWriter = void (ScreenDevice::*)(uint16_t* pixel, uint16_t colour);

  static constexpr uint32_t kFrameBufferPhysA = 0x3101000;  // on display after set-up
  static constexpr uint32_t kFrameBufferPhysB = 0x3381000;
  static constexpr int kFrameWidth = 320;
  static constexpr int kFrameHeight = 240;
  static constexpr uint32_t kFramePitch = kFrameWidth * 2;
  static constexpr uint32_t kFrameBytes = kFramePitch * kFrameHeight;

  ScreenDevice();
  // Resets the global instance and registers CleanUp to run at exit.
  static void StaticInit();
  // Exit handler: releases the second buffer and restores the clock registers. Skips
  // whatever was never mapped, so it is safe before (or without) a screen set-up.
  static void CleanUp();

  // Maps registers, blitter and frame buffers, raises the clock, sets up upper memory,
  // clears the draw buffer and resets the GL front end onto it.
  void Init(int modeWord, int width, int height, int portrait);
  // Shows the buffer just drawn on the next vertical sync; drawing goes on in the
  // other one, in plain mode.
  void Flip();
  // Flip's buffer exchange and display write, without the GL and blend-mode reset.
  void FlipPages();
  // Brings the buffer at kFrameBufferPhysA on display when it is not.
  void ShowFirstBuffer();

  // Blitter operations on the draw buffer; coordinates are absolute and unclipped.
  void Clear();
  void BlitCopy(uint32_t sourcePhys, int sx, int sy, int sourcePitch, int dx, int dy, int width, int height);
  void BlitCopyKeyed(uint32_t sourcePhys, int sx, int sy, int sourcePitch, int dx, int dy, int width,
                     int height, uint16_t key);
  void BlitFill(int x, int y, int width, int height, uint16_t colour);
  void BlitterFlush();

  // 2D drawing relative to the origin. Rectangles are clipped to the viewport, lines
  // only to the screen.
  void FillRect(int x, int y, int width, int height, uint16_t colour);
  void DrawLine(int x0, int y0, int x1, int y1, uint16_t colour);

  // -255..255 (taken as a signed 16-bit value, then clamped): 0 stores, below 0 blends
  // by |alpha| / 256, above 0 adds alpha / 256 of the colour with saturation.
  void SetAlpha(int value);
  void StorePixel(uint16_t* pixel, uint16_t colour);
  void BlendPixel(uint16_t* pixel, uint16_t colour);
  void AddPixel(uint16_t* pixel, uint16_t colour);
  void WritePixel(uint16_t* pixel, uint16_t colour) { (this->*pixelWriter)(pixel, colour); }
  // Calls fn with the pixel operation of the current writer as a functor
  // `void(uint16_t* pixel, uint16_t colour)`, so that loops pick the mode once.
  template <typename Fn>
  void WithPixelOp(Fn&& fn);

  // Width and height, exchanged when the portrait flag is set.
  void GetSize(int& width, int& height) const;
  // Turns a picture of the screen's size a quarter turn in place.
  void RotateFrame(uint16_t* picture);
  // Returns the second buffer to upper memory and forgets the back buffer.
  void Release();
  // Programs the processor PLL for about `mhz` MHz.
  void SetCpuClock(unsigned mhz);

  uint8_t portrait;
  int32_t alpha;
  uint16_t* frontBuffer;
  int32_t width;   // also the back buffer's pitch in pixels
  int32_t height;
  int32_t originX;
  int32_t originY;
  int32_t clipWidth;
  int32_t clipHeight;
  int32_t pixelCount;
  uint16_t* backBuffer;
  uint16_t* secondBuffer;  // the GL depth buffer, from upper memory; null when it could not be had
  PixelWriter pixelWriter;
  int32_t modeWord;
};

extern ScreenDevice gScreen;

namespace pixel_ops {

struct Store {
  void operator()(uint16_t* p, uint16_t c) const { *p = c; }
};

constexpr uint32_t kRedMask = 0xF800;
constexpr uint32_t kGreenMask = 0x07E0;
constexpr uint32_t kBlueMask = 0x001F;

// Weighted sum of one channel, computed inside its bit field: a + b = 256.
inline uint32_t BlendChannel(uint32_t src, uint32_t dst, uint32_t m, uint32_t a, uint32_t b) {
  return (((src & m) * a >> 8) + ((dst & m) * b >> 8)) & m;
}

// One channel of src scaled by a / 256 added to dst, saturated at the field's top.
inline uint32_t AddChannel(uint32_t src, uint32_t dst, uint32_t m, uint32_t a) {
  const uint32_t sum = (dst & m) + ((src & m) * a >> 8);
  return sum > m ? m : (sum & m);
}

// alpha 1..255 is the weight of the new colour.
struct Blend {
  uint32_t a;
  void operator()(uint16_t* p, uint16_t c) const {
    const uint32_t b = 256 - a;
    *p = static_cast<uint16_t>(BlendChannel(c, *p, kRedMask, a, b) | BlendChannel(c, *p, kGreenMask, a, b) |
                               BlendChannel(c, *p, kBlueMask, a, b));
  }
};

struct Add {
  uint32_t a;
  void operator()(uint16_t* p, uint16_t c) const {
    *p = static_cast<uint16_t>(AddChannel(c, *p, kRedMask, a) | AddChannel(c, *p, kGreenMask, a) |
                               AddChannel(c, *p, kBlueMask, a));
  }
};

}  // namespace pixel_ops

template <typename Fn>
void ScreenDevice::WithPixelOp(Fn&& fn) {
  if (pixelWriter == &ScreenDevice::BlendPixel) {
    fn(pixel_ops::Blend{static_cast<uint32_t>(-alpha)});
  } else if (pixelWriter == &ScreenDevice::AddPixel) {
    fn(pixel_ops::Add{static_cast<uint32_t>(alpha)});
  } else {
    fn(pixel_ops::Store{});
  }
}

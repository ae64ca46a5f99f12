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
  // clears the draw buffer and takes the second buffer. The caller then resets the GL
  // front end onto the two buffers.
  void Init(int modeWord, int width, int height, int portrait);
  // Shows the buffer just drawn on the next vertical sync; drawing goes on in the
  // other one, in plain mode. The caller then points the GL front end at the new
  // back buffer.
  void Flip();
  // Flip's buffer exchange and display write, without the blend-mode reset.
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
  // The back buffer's raw value at (x, y) relative to the origin, 0 outside the screen (the
  // viewport's clip does not apply).
  uint16_t PeekPixel(int x, int y) const;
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

constexpr uint32_t kRedMask = 0xF800;
constexpr uint32_t kGreenMask = 0x07E0;
constexpr uint32_t kBlueMask = 0x001F;

// Eight pixels a step. On a processor without vector units the compiler turns the lane
// arithmetic into plain loops. Every intermediate value of the blend and add formulas
// below fits 16 bits for weights 0..256, so lanes and a lone pixel (in 32 bits) agree.
typedef uint16_t Lanes __attribute__((vector_size(16)));
constexpr int kLaneCount = 8;

template <typename V>
struct LaneType {
  using type = uint32_t;  // one pixel
};
template <>
struct LaneType<Lanes> {
  using type = uint16_t;
};

template <typename V>
V Splat(uint32_t x) {
  return V{} + static_cast<typename LaneType<V>::type>(x);
}

struct Store {
  template <typename V>
  V Apply(V src, V /*dst*/) const {
    return src;
  }
  void operator()(uint16_t* p, uint16_t c) const { *p = c; }
};

// alpha 1..255 is the weight of the new colour: per channel, ((src & m) * a >> 8) + ((dst & m) * b >> 8),
// masked, with a + b = 256. Each field is first shifted down so that the products fit 16 bits; red
// loses no bits that way, and green and blue lose exactly what the >> 8 drops.
struct Blend {
  uint32_t a;
  template <typename V>
  V Apply(V src, V dst) const {
    const V wa = Splat<V>(a), wb = Splat<V>(256 - a);
    const V g = Splat<V>(kGreenMask), b = Splat<V>(kBlueMask);
    const V red = ((src >> 11) * wa + (dst >> 11) * wb) >> 8 << 11;
    const V green = ((((src & g) >> 5) * wa >> 3) + (((dst & g) >> 5) * wb >> 3)) & g;
    // The two blue halves add up to at most 31: no mask.
    const V blue = ((src & b) * wa >> 8) + ((dst & b) * wb >> 8);
    return red | green | blue;
  }
  void operator()(uint16_t* p, uint16_t c) const { *p = static_cast<uint16_t>(Apply<uint32_t>(c, *p)); }
};

// Per channel, dst + ((src & m) * a >> 8), saturated at the field's top: a sum above m gives m,
// otherwise it is masked.
struct Add {
  uint32_t a;
  template <typename V>
  V Apply(V src, V dst) const {
    const V wa = Splat<V>(a);
    const V redMask = Splat<V>(kRedMask), greenMask = Splat<V>(kGreenMask), blueMask = Splat<V>(kBlueMask);
    // Red compares against the room left, as the sum itself may not fit 16 bits.
    const V redAdd = ((src >> 11) * wa) << 3, redDst = dst & redMask;
    const V red = redAdd > redMask - redDst ? redMask : ((redDst + redAdd) & redMask);
    const V greenSum = (dst & greenMask) + ((((src >> 5) & Splat<V>(0x3F)) * wa) >> 3);
    const V green = greenSum > greenMask ? greenMask : (greenSum & greenMask);
    const V blueSum = (dst & blueMask) + (((src & blueMask) * wa) >> 8);
    const V blue = blueSum > blueMask ? blueMask : blueSum;
    return red | green | blue;
  }
  void operator()(uint16_t* p, uint16_t c) const { *p = static_cast<uint16_t>(Apply<uint32_t>(c, *p)); }
};

// Sources of pixels for the spans below: a row of pixels, or one colour for fills.
struct Solid {
  uint16_t colour;
};
inline Lanes LanesAt(const uint16_t* p, int64_t i) {
  Lanes v;
  __builtin_memcpy(&v, p + i, sizeof v);
  return v;
}
inline Lanes LanesAt(Solid s, int64_t /*i*/) { return Splat<Lanes>(s.colour); }
inline uint16_t PixelAt(const uint16_t* p, int64_t i) { return p[i]; }
inline uint16_t PixelAt(Solid s, int64_t /*i*/) { return s.colour; }
inline const uint16_t* RowAfter(const uint16_t* p, int64_t pitch) { return p + pitch; }
inline Solid RowAfter(Solid s, int64_t /*pitch*/) { return s; }

// Writes n source pixels over dst with op; with kKeyed, pixels equal to key are left out.
// The operation comes by value, so that its weight stays in a register while the stores run.
template <bool kKeyed, typename Op, typename Source>
[[gnu::always_inline]] inline void DrawSpan(Op op, uint16_t* dst, Source src, int64_t n, uint16_t key) {
  const Lanes keys = Splat<Lanes>(key);
  auto step = [&](int64_t i) {
    const Lanes s = LanesAt(src, i);
    Lanes d;
    __builtin_memcpy(&d, dst + i, sizeof d);
    Lanes out = op.Apply(s, d);
    if constexpr (kKeyed) out = s == keys ? d : out;
    __builtin_memcpy(dst + i, &out, sizeof out);
  };
  // Two steps a turn: tiles are 16 or 32 pixels wide.
  const int64_t pairEnd = n & ~int64_t{2 * kLaneCount - 1}, stepEnd = n & ~int64_t{kLaneCount - 1};
  int64_t i = 0;
  for (; i < pairEnd; i += 2 * kLaneCount) {
    step(i);
    step(i + kLaneCount);
  }
  if (i < stepEnd) {
    step(i);
    i += kLaneCount;
  }
  for (; i < n; ++i) {
    if (!kKeyed || PixelAt(src, i) != key) op(dst + i, PixelAt(src, i));
  }
}

// Writes `rows` rows of n source pixels, each row `dstPitch` and `srcPitch` pixels after the last.
// A row whose flag in keyRows is set (keyRows may be null) leaves out the pixels equal to key.
// Pitches and pointers step in locals: the span stores may alias whatever the caller reads them from.
template <typename Op, typename Source>
void DrawRows(Op op, uint16_t* dst, int64_t dstPitch, Source src, int64_t srcPitch, int64_t n, int64_t rows,
              const uint8_t* keyRows, uint16_t key) {
  if (keyRows == nullptr) {
    for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src = RowAfter(src, srcPitch))
      DrawSpan<false>(op, dst, src, n, key);
    return;
  }
  for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src = RowAfter(src, srcPitch)) {
    if (keyRows[r] != 0) DrawSpan<true>(op, dst, src, n, key);
    else DrawSpan<false>(op, dst, src, n, key);
  }
}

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

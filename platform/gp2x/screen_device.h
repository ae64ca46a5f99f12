// The console screen: frame buffers, page flips on vertical sync, the blitter and pixel writers.
#pragma once

#include <cstdint>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// arithmetic into plain loops. Every intermediate value of the blend and add formulas below fits
// 16 bits for their weights, so lanes and a lone pixel (in 32 bits) agree.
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

// The high 16 bits of the 32-bit products of 16-bit values: for y = w << 8 with w 0..255, x * w >> 8.
// PlainMulHigh is the definition, lane by lane, and what processors without a multiply-high (the
// console's) run; optimisers find the instruction in it at some settings and not at others, so x86-64,
// which always has SSE2, takes the instruction itself.
inline uint32_t MulHigh(uint32_t x, uint32_t y) { return x * y >> 16; }
[[gnu::always_inline]] inline Lanes PlainMulHigh(Lanes x, Lanes y) {
  Lanes high;
  for (int i = 0; i < kLaneCount; ++i) high[i] = static_cast<uint16_t>(uint32_t{x[i]} * y[i] >> 16);
  return high;
}
#ifdef __SSE2__
[[gnu::always_inline]] inline Lanes MulHigh(Lanes x, Lanes y) {
  return reinterpret_cast<Lanes>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(x), reinterpret_cast<__m128i>(y)));
}
#else
[[gnu::always_inline]] inline Lanes MulHigh(Lanes x, Lanes y) { return PlainMulHigh(x, y); }
#endif

struct Store {
  template <typename V>
  [[gnu::always_inline]] V Apply(V src, V /*dst*/) const {
    return src;
  }
  void operator()(uint16_t* p, uint16_t c) const { *p = c; }
};

// alpha 1..255 is the weight of the new colour: per channel, ((src & m) * a >> 8) + ((dst & m) * b >> 8),
// masked, with a + b = 256. Each x * a >> 8 is taken as the high half of x * (a << 8), which fits
// 16 bits for a up to 255 (a lone pixel takes 0 and 256 too): one multiply a channel and side, and
// the fields never leave their places.
struct Blend {
  uint32_t a;
  template <typename V>
  [[gnu::always_inline]] V Apply(V src, V dst) const {
    const V wa = Splat<V>(a << 8), wb = Splat<V>((256 - a) << 8);
    const V r = Splat<V>(kRedMask), g = Splat<V>(kGreenMask), b = Splat<V>(kBlueMask);
    const V red = (MulHigh(src & r, wa) + MulHigh(dst & r, wb)) & r;
    const V green = (MulHigh(src & g, wa) + MulHigh(dst & g, wb)) & g;
    // The two blue halves add up to at most 31: no mask.
    const V blue = MulHigh(src & b, wa) + MulHigh(dst & b, wb);
    return red | green | blue;
  }
  void operator()(uint16_t* p, uint16_t c) const { *p = static_cast<uint16_t>(Apply<uint32_t>(c, *p)); }
};

// Per channel, dst + ((src & m) * a >> 8), saturated at the field's top: a sum above m gives m,
// otherwise it is masked.
struct Add {
  uint32_t a;
  template <typename V>
  [[gnu::always_inline]] V Apply(V src, V dst) const {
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
inline void StoreLanes(uint16_t* p, Lanes v) { __builtin_memcpy(p, &v, sizeof v); }
// Copies n (below kLaneCount) pixels in pieces of four, two and one: no loop, no call.
[[gnu::always_inline]] inline void CopyShort(uint16_t* to, const uint16_t* from, int64_t n) {
  int64_t k = 0;
  if (n & 4) {
    __builtin_memcpy(to, from, 4 * sizeof *to);
    k = 4;
  }
  if (n & 2) {
    __builtin_memcpy(to + k, from + k, 2 * sizeof *to);
    k += 2;
  }
  if (n & 1) to[k] = from[k];
}
// The first n (below kLaneCount) pixels in the low lanes, 0 in the others.
[[gnu::always_inline]] inline Lanes FirstLanes(const uint16_t* p, int64_t n) {
  uint16_t part[kLaneCount] = {};
  CopyShort(part, p, n);
  return LanesAt(part, 0);
}
inline Lanes FirstLanes(Solid s, int64_t /*n*/) { return Splat<Lanes>(s.colour); }
inline const uint16_t* RowAfter(const uint16_t* p, int64_t pitch) { return p + pitch; }
inline Solid RowAfter(Solid s, int64_t /*pitch*/) { return s; }

// One step: op over the lanes, keyed lanes (with kKeyed) keeping the destination.
template <bool kKeyed, typename Op>
[[gnu::always_inline]] inline Lanes ApplyLanes(Op op, Lanes src, Lanes dst, Lanes keys) {
  const Lanes out = op.Apply(src, dst);
  if constexpr (kKeyed) return src == keys ? dst : out;
  return out;
}

// Writes n source pixels over dst with op; with kKeyed, pixels equal to key are left out. Every
// pixel goes through the lanes: a span of fewer than kLaneCount pixels in one step on copies, a
// longer one in steps from its start and, when its length is no multiple of kLaneCount, one more
// step on its last kLaneCount pixels. That step is worked out before the others store anything, so
// the pixels it shares with them get the same values twice. Source and destination must not overlap.
// The operation comes by value, so that its weight stays in a register while the stores run.
template <bool kKeyed, typename Op, typename Source>
[[gnu::always_inline]] inline void DrawSpan(Op op, uint16_t* dst, Source src, int64_t n, uint16_t key) {
  const Lanes keys = Splat<Lanes>(key);
  if (n < kLaneCount) {
    if (n <= 0) return;
    uint16_t part[kLaneCount];
    StoreLanes(part, ApplyLanes<kKeyed>(op, FirstLanes(src, n), FirstLanes(dst, n), keys));
    CopyShort(dst, part, n);
    return;
  }
  const int64_t last = n - kLaneCount;
  const bool ragged = (n & (kLaneCount - 1)) != 0;
  Lanes lastOut{};
  if (ragged) lastOut = ApplyLanes<kKeyed>(op, LanesAt(src, last), LanesAt(dst, last), keys);
  // Two steps a turn: tiles are 16 or 32 pixels wide.
  const int64_t pairEnd = n & ~int64_t{2 * kLaneCount - 1}, stepEnd = n & ~int64_t{kLaneCount - 1};
  int64_t i = 0;
  for (; i < pairEnd; i += 2 * kLaneCount) {
    StoreLanes(dst + i, ApplyLanes<kKeyed>(op, LanesAt(src, i), LanesAt(dst, i), keys));
    StoreLanes(dst + i + kLaneCount,
               ApplyLanes<kKeyed>(op, LanesAt(src, i + kLaneCount), LanesAt(dst, i + kLaneCount), keys));
  }
  if (i < stepEnd) StoreLanes(dst + i, ApplyLanes<kKeyed>(op, LanesAt(src, i), LanesAt(dst, i), keys));
  if (ragged) StoreLanes(dst + last, lastOut);
}

// DrawRows with the width as a Width value: an int64_t, or a std::integral_constant that fixes the
// steps of every row.
template <typename Op, typename Source, typename Width>
[[gnu::always_inline]] inline void DrawRowsOf(Op op, uint16_t* dst, int64_t dstPitch, Source src, int64_t srcPitch,
                                              Width n, int64_t rows, const uint8_t* keyRows, uint16_t key) {
  if (keyRows == nullptr) {
    for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src = RowAfter(src, srcPitch))
      DrawSpan<false>(op, dst, src, n, key);
    return;
  }
  for (int64_t r = 0; r < rows; ++r, dst += dstPitch, src = RowAfter(src, srcPitch)) {
    if (keyRows[r] != 0) {
      // The two spans start with the same step; compilers move it above the row's test, and the
      // plain rows then pay for keeping the source for the keyed ones' comparison.
      asm volatile("" ::: "memory");
      DrawSpan<true>(op, dst, src, n, key);
    } else {
      DrawSpan<false>(op, dst, src, n, key);
    }
  }
}

// Writes `rows` rows of n source pixels, each row `dstPitch` and `srcPitch` pixels after the last.
// A row whose flag in keyRows is set (keyRows may be null) leaves out the pixels equal to key.
// Pitches and pointers step in locals: the span stores may alias whatever the caller reads them from.
template <typename Op, typename Source>
void DrawRows(Op op, uint16_t* dst, int64_t dstPitch, Source src, int64_t srcPitch, int64_t n, int64_t rows,
              const uint8_t* keyRows, uint16_t key) {
  // Whole tiles are 16 or 32 pixels wide: their rows run with the steps fixed, no tail tests.
  if (n == 16)
    DrawRowsOf(op, dst, dstPitch, src, srcPitch, std::integral_constant<int64_t, 16>{}, rows, keyRows, key);
  else if (n == 32)
    DrawRowsOf(op, dst, dstPitch, src, srcPitch, std::integral_constant<int64_t, 32>{}, rows, keyRows, key);
  else
    DrawRowsOf(op, dst, dstPitch, src, srcPitch, n, rows, keyRows, key);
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

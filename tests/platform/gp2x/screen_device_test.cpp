// Screen device: set-up and clean-up registers, blitter programs, flips, pixel writers, lines, rectangles.
#include "tests/platform/gp2x/console_fixture.h"

#include <cstring>
#include <set>
#include <vector>
#include <utility>


namespace {

constexpr uint64_t kFrameNanos = 1000000000ull / 60;

void* Registers() {
  return hw::MapPhysical(UpperMemoryDevice(), hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
}

// Position of the virtual clock in the vertical-sync period, as the host computes it.
uint64_t SyncPhaseNanos() { return (host::VirtualClockNanos() * 60) % 1000000000ull / 60; }

using Screen = ScreenTest;

// Init must leave these register values, put the first buffer at 0x3101000 on display and make the
// buffer at 0x3381000 the drawing target. Each buffer is 153600 bytes, which is 320 × 240 pixels
// of two bytes.
TEST_F(Screen, InitRaisesTheClockShowsTheFirstBufferAndResetsGl) {
  void* regs = Registers();
  EXPECT_EQ(hw::Read16(regs, 0x0910), 0x5904);
  EXPECT_EQ(hw::Read16(regs, 0x090A), 0xFFFF);
  EXPECT_EQ(hw::Read16(regs, 0x0904) & 0x400, 0x400);
  EXPECT_EQ(hw::Read16(regs, 0x290E), 0x1000);
  EXPECT_EQ(hw::Read16(regs, 0x2910), 0x0310);
  EXPECT_EQ(host::LastPresentedAddress(), 0x3101000u);
  EXPECT_EQ(gScreen.backBuffer, reinterpret_cast<uint16_t*>(host::PhysicalMemory(0x3381000, 153600)));
  EXPECT_EQ(gScreen.frontBuffer, reinterpret_cast<uint16_t*>(host::PhysicalMemory(0x3101000, 153600)));
  ASSERT_NE(gScreen.secondBuffer, nullptr);
  // 150 × 1024 = 153600 bytes, exactly one 320 × 240 frame of 16-bit pixels.
  EXPECT_EQ(GetUpperSize(gScreen.secondBuffer), 150 * 1024);

  uint16_t* second = gScreen.secondBuffer;
  gScreen.Init(0, 320, 240, 0);
  EXPECT_EQ(gScreen.secondBuffer, second) << "the old second buffer is returned before the new one is taken";
}

// CleanUp must write back the clock register values that Init found. So those values are set
// between a Release and a fresh Init, and then compared after CleanUp.
TEST_F(Screen, CleanUpRestoresTheSavedClockRegisters) {
  void* regs = Registers();
  // Releasing first makes the next Init read and save the values written on the following two
  // lines, rather than ones left by the fixture.
  gScreen.Release();
  hw::Write16(regs, 0x0904, 0x0012);
  hw::Write16(regs, 0x090A, 0x0034);
  gScreen.Init(0, 320, 240, 0);
  testing::internal::CaptureStdout();
  ScreenDevice::CleanUp();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cleaning up...");
  EXPECT_EQ(hw::Read16(regs, 0x0904), 0x0012);
  EXPECT_EQ(hw::Read16(regs, 0x090A), 0x0034);
  EXPECT_EQ(hw::Read16(regs, 0x0910), 0x4904);
  EXPECT_EQ(gScreen.secondBuffer, nullptr);
  // After CleanUp the upper-memory descriptor reads as -1, so nothing mapped through it is left
  // behind.
  EXPECT_EQ(UpperMemoryDevice(), -1);
}

// The death test runs in a new process where nothing was set up. Exiting with 7 shows that CleanUp
// returned normally instead of crashing on unmapped state.
TEST(ScreenCleanUp, SkipsWhatWasNeverMapped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing mapped yet
  EXPECT_EXIT(
      {
        ScreenDevice::CleanUp();
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

// Upper-memory source picture whose pixel (x, y) is 1000 + 50y + x.
struct Source {
  // A 20 × 6 picture. For example, pixel (3, 2) holds 1000 + 100 + 3 = 1103, so any misplaced copy
  // shows a distinct value.
  static constexpr int kWidth = 20, kHeight = 6;
  // The pixels come from upper memory, so UpperToPhysical can give the blitter a physical address
  // for them.
  uint16_t* pixels = static_cast<uint16_t*>(UpperMalloc(kWidth * kHeight * 2));
  Source() {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = static_cast<uint16_t>(1000 + 50 * y + x);
  }
};

// The cases pair odd and even source and destination columns, such as sx 1 to dx 4 and sx 3 to dx
// 11. The last case copies a single pixel to the bottom-right corner (319, 239).
TEST_F(Screen, BlitterCopiesAtOddAndEvenColumns) {
  Source source;
  const struct {
    int sx, sy, dx, dy, w, h;
  } cases[] = {{0, 0, 0, 0, 5, 2}, {1, 1, 4, 3, 5, 3}, {2, 0, 7, 9, 4, 1}, {3, 2, 11, 200, 7, 4}, {0, 5, 319, 239, 1, 1}};
  for (const auto& c : cases) {
    FillBack(0x5555);
    // The source pitch is in bytes: 20 pixels × 2 = 40 per row.
    gScreen.BlitCopy(UpperToPhysical(source.pixels), c.sx, c.sy, Source::kWidth * 2, c.dx, c.dy, c.w, c.h);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
        // Traced for case {1, 1, 4, 3}: screen (4, 3) maps to source (1, 1), which is 1000 + 50 +
        // 1 = 1051.
        const uint16_t expected =
            inside ? source.pixels[(c.sy + y - c.dy) * Source::kWidth + c.sx + x - c.dx] : uint16_t{0x5555};
        ASSERT_EQ(At(x, y), expected) << "case sx " << c.sx << " dx " << c.dx << " at " << x << "," << y;
      }
  }
}

// The key is the value of source pixel 2, and it is also planted at (4, 1). The copy starts at sx
// 1 and lands at (9, 20), so screen x 10 and (12, 21) fall on keyed source pixels.
TEST_F(Screen, KeyedCopyLeavesKeyPixelsAndFillAndClearCoverExactly) {
  Source source;
  const uint16_t key = source.pixels[2];
  // Pixel (4, 1) was 1054; making it the key checks keying on the second row as well as the first.
  source.pixels[Source::kWidth + 4] = key;
  FillBack(0x5555);
  gScreen.BlitCopyKeyed(UpperToPhysical(source.pixels), 1, 0, Source::kWidth * 2, 9, 20, 6, 2, key);
  EXPECT_EQ(At(9, 20), source.pixels[1]);
  EXPECT_EQ(At(10, 20), 0x5555) << "source pixel 2 is the key";
  EXPECT_EQ(At(11, 20), source.pixels[3]);
  EXPECT_EQ(At(12, 21), 0x5555) << "source pixel (4, 1) is the key";
  EXPECT_EQ(At(13, 21), source.pixels[Source::kWidth + 5]);
  // The copy is 6 wide, covering screen x 9 to 14, so x 15 is just outside it.
  EXPECT_EQ(At(15, 20), 0x5555);

  // The check covers a one-pixel border around the 5 × 2 fill, so an overrun on any side is
  // caught.
  gScreen.BlitFill(3, 7, 5, 2, 0xABCD);
  for (int y = 6; y <= 9; ++y)
    for (int x = 2; x <= 8; ++x) {
      const bool inside = x >= 3 && x < 8 && y >= 7 && y < 9;
      ASSERT_EQ(At(x, y), inside ? 0xABCD : 0x5555) << x << "," << y;
    }

  gScreen.Clear();
  for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.backBuffer[i], 0) << i;
}

TEST_F(Screen, FlipShowsTheDrawnBufferOnASyncEdgeAndResetsTheDrawingState) {
  uint16_t* drawn = gScreen.backBuffer;
  uint16_t* shown = gScreen.frontBuffer;
  for (int i = 0; i < 320 * 240; ++i) drawn[i] = static_cast<uint16_t>(i * 3);
  // A non-zero alpha before the flip lets the test see that Flip puts alpha back to 0 and the
  // writer back to StorePixel.
  gScreen.SetAlpha(-100);
  // Start inside a sync period: the flip must wait for the next rising edge.
  host::AdvanceVirtualClock(kFrameNanos - SyncPhaseNanos() + 100000);
  ASSERT_LT(SyncPhaseNanos(), 1000000u);
  const uint64_t before = host::VirtualClockNanos();
  const uint64_t framesBefore = host::PresentedFrames();

  gScreen.Flip();

  // From 100 µs past an edge, the next edge is about 16.57 ms away, which is more than kFrameNanos
  // − 200 µs.
  EXPECT_GT(host::VirtualClockNanos() - before, kFrameNanos - 200000) << "waited for the next sync";
  EXPECT_LT(SyncPhaseNanos(), 100000u) << "presented right at the start of a sync";
  EXPECT_EQ(host::PresentedFrames(), framesBefore + 1);
  // The buffer drawn at 0x3381000 is now on display, and the two buffer pointers have swapped.
  EXPECT_EQ(host::LastPresentedAddress(), 0x3381000u);
  std::vector<uint16_t> frame = host::LastPresentedFrame();
  EXPECT_EQ(std::memcmp(frame.data(), drawn, 320 * 240 * 2), 0);
  EXPECT_EQ(gScreen.frontBuffer, drawn);
  EXPECT_EQ(gScreen.backBuffer, shown);
  EXPECT_EQ(gScreen.alpha, 0);
  EXPECT_TRUE(gScreen.pixelWriter == &ScreenDevice::StorePixel);

  // The blitter now draws into the other buffer, and the next flip shows it.
  gScreen.BlitFill(0, 0, 1, 1, 0x1234);
  // The old front buffer is now the blitter's target, so a fill there must show up in it.
  EXPECT_EQ(shown[0], 0x1234);
  gScreen.Flip();
  EXPECT_EQ(host::LastPresentedAddress(), 0x3101000u);
  EXPECT_EQ(host::LastPresentedFrame()[0], 0x1234);
}

// Straight after set-up, ShowFirstBuffer presents nothing because the first buffer is already on
// display. After a flip, it presents 0x3101000 again.
TEST_F(Screen, FirstBufferCanBeBroughtBackOnDisplay) {
  gScreen.ShowFirstBuffer();
  EXPECT_EQ(host::PresentedFrames(), 0u) << "already on display since the set-up";
  gScreen.Flip();
  gScreen.ShowFirstBuffer();
  EXPECT_EQ(host::LastPresentedAddress(), 0x3101000u);
}

// Positive values pick AddPixel, negative values BlendPixel and zero StorePixel, with magnitudes
// clamped to 255. The last two cases expect values to wrap at 65536 before clamping: 65541 becomes
// 5.
TEST_F(Screen, AlphaIsClampedAndPicksTheWriter) {
  const struct {
    int value;
    int alpha;
    ScreenDevice::PixelWriter writer;
  } cases[] = {{0, 0, &ScreenDevice::StorePixel},      {-128, -128, &ScreenDevice::BlendPixel},
               {300, 255, &ScreenDevice::AddPixel},    {-300, -255, &ScreenDevice::BlendPixel},
               {510, 255, &ScreenDevice::AddPixel},    {-256, -255, &ScreenDevice::BlendPixel},
               {65536 + 5, 5, &ScreenDevice::AddPixel}, {65536, 0, &ScreenDevice::StorePixel}};
  for (const auto& c : cases) {
    gScreen.SetAlpha(c.value);
    EXPECT_EQ(gScreen.alpha, c.alpha) << c.value;
    EXPECT_TRUE(gScreen.pixelWriter == c.writer) << c.value;
  }
}

// Worked numbers: adding 0x0841 at 255 scales red 0x0800 × 255 >> 8 = 0x07F8, which masks to 0.
// Green gives 0x40 × 255 >> 8 = 0x3F, which masks to 0x20. Blue 1 drops to 0, so the result is
// 0x0020.
TEST_F(Screen, PixelWriters) {
  const struct {
    int alpha;
    uint16_t src, dst, expected;
  } cases[] = {
      {0, 0x1234, 0xFFFF, 0x1234},  {255, 0xFFFF, 0xFFFF, 0xFFFF}, {255, 0x0841, 0x0000, 0x0020},
      {-128, 0xFFFF, 0x0000, 0x7BEF}, {-128, 0x0000, 0xFFFF, 0x7BEF}, {128, 0xF800, 0x0800, 0x8000},
  };
  for (const auto& c : cases) {
    gScreen.SetAlpha(c.alpha);
    uint16_t pixel = c.dst;
    gScreen.WritePixel(&pixel, c.src);
    EXPECT_EQ(pixel, c.expected) << std::hex << c.alpha << " " << c.src << " on " << c.dst;
    // Loops pick the same operation once per call.
    pixel = c.dst;
    // WithPixelOp hands the lambda the operation picked by the current alpha. It must give the
    // same pixel as WritePixel.
    gScreen.WithPixelOp([&](auto op) { op(&pixel, c.src); });
    EXPECT_EQ(pixel, c.expected);
  }
}

// The origin (10, 20) shifts peeks, so a peek at (50, 50) reads screen (60, 70). BlitFill is
// placed in screen coordinates, and any peek that lands off the 320 × 240 screen reads 0.
TEST_F(Screen, PeekReadsWhatAPokeOrABlitWrote) {
  FillBack(0x5555);
  SetOrigin(10, 20, 5, 5);  // the viewport's clip does not bound a peek
  // At gives a screen address, so this poke lands at screen (60, 70) with no origin applied.
  gScreen.WritePixel(&At(60, 70), 0x1234);
  gScreen.BlitFill(300, 230, 20, 10, 0xF00F);
  const struct {
    int x, y;
    uint16_t value;
  } cases[] = {
      {50, 50, 0x1234},  {0, 0, 0x5555},  {309, 219, 0xF00F}, {290, 210, 0xF00F}, {289, 210, 0x5555},
      {-10, -20, 0x5555}, {-11, 0, 0},    {0, -21, 0},        {310, 0, 0},        {0, 220, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(gScreen.PeekPixel(c.x, c.y), c.value) << c.x << "," << c.y;
}

// The writers' formulas channel by channel in 32 bits, as they are defined.
uint16_t BlendFormula(uint32_t src, uint32_t dst, uint32_t a) {
  uint32_t out = 0;
  // Each channel is masked in place, weighted and masked again, so bits that spill below a channel
  // are dropped. At a = 128, 0xFFFF over 0 gives 0x7800 | 0x03E0 | 0x000F = 0x7BEF.
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) out |= (((src & m) * a >> 8) + ((dst & m) * (256 - a) >> 8)) & m;
  return static_cast<uint16_t>(out);
}

uint16_t AddFormula(uint32_t src, uint32_t dst, uint32_t a) {
  uint32_t out = 0;
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
    const uint32_t sum = (dst & m) + ((src & m) * a >> 8);
    // Addition saturates each channel at its own mask instead of carrying into the channel above.
    out |= sum > m ? m : (sum & m);
  }
  return static_cast<uint16_t>(out);
}

// Every pair of channel values under every weight, through single pixels and through spans of
// eight-pixel steps with tails, keyed and not.
TEST(PixelOps, SpansAndPixelsKeepTheChannelFormulas) {
  // 64 × 64 = 4096 pairs. Red and blue run 0 to 31, and green 0 to 63, in both source and
  // destination.
  std::vector<uint16_t> src, dst;
  for (uint32_t i = 0; i < 64; ++i)
    for (uint32_t j = 0; j < 64; ++j) {
      src.push_back(static_cast<uint16_t>((i & 31) << 11 | i << 5 | (31 - (i & 31))));
      dst.push_back(static_cast<uint16_t>((j & 31) << 11 | (63 - j) << 5 | (j & 31)));
    }
  // src depends only on i, so this key matches all 64 source entries with i = 1, at indices 64 to
  // 127.
  const uint16_t key = src[77];
  const size_t n = src.size();
  // The weight runs from 0 to 256 inclusive, so the ends of the range are covered.
  for (uint32_t a = 0; a <= 256; ++a) {
    std::vector<uint16_t> blend(n), add(n);
    for (size_t k = 0; k < n; ++k) {
      blend[k] = BlendFormula(src[k], dst[k], a);
      add[k] = AddFormula(src[k], dst[k], a);
      uint16_t pixel = dst[k];
      pixel_ops::Blend{a}(&pixel, src[k]);
      ASSERT_EQ(pixel, blend[k]) << std::hex << "blend " << a << ' ' << src[k] << " on " << dst[k];
      pixel = dst[k];
      pixel_ops::Add{a}(&pixel, src[k]);
      ASSERT_EQ(pixel, add[k]) << std::hex << "add " << a << ' ' << src[k] << " on " << dst[k];
    }
    // Spans start at varied offsets and lengths, so that both the eight-pixel steps and the tail run.
    const size_t offset = a % 7, length = n - offset - a % 13;
    // Traced for a = 20: offset 20 % 7 = 6 and length 4096 − 6 − 7 = 4083. Pixels outside that
    // window must keep dst.
    auto check = [&](auto op, const std::vector<uint16_t>& expected, const char* what) {
      std::vector<uint16_t> plain = dst, keyed = dst;
      pixel_ops::DrawSpan<false>(op, plain.data() + offset, src.data() + offset, static_cast<int64_t>(length), key);
      pixel_ops::DrawSpan<true>(op, keyed.data() + offset, src.data() + offset, static_cast<int64_t>(length), key);
      for (size_t k = 0; k < n; ++k) {
        const bool drawn = k >= offset && k < offset + length;
        ASSERT_EQ(plain[k], drawn ? expected[k] : dst[k]) << what << ' ' << a << " at " << k;
        ASSERT_EQ(keyed[k], drawn && src[k] != key ? expected[k] : dst[k]) << what << " keyed " << a << " at " << k;
      }
    };
    if (a >= 1 && a <= 255) check(pixel_ops::Blend{a}, blend, "blend");  // the lanes' weights
    check(pixel_ops::Add{a}, add, "add");
    check(pixel_ops::Store{}, src, "store");
  }
}

// The processor's multiply-high, where there is one, against the lane-by-lane form the console runs:
// every 16-bit value under every weight the blend uses.
TEST(PixelOps, MulHighAgreesWithItsPlainForm) {
  // Each lane holds w << 8. x steps by the lane count, so every 16-bit value is tried once per
  // weight.
  for (uint32_t w = 0; w < 256; ++w) {
    const pixel_ops::Lanes weight = pixel_ops::Splat<pixel_ops::Lanes>(w << 8);
    for (uint32_t x = 0; x < 0x10000; x += pixel_ops::kLaneCount) {
      pixel_ops::Lanes v;
      for (int i = 0; i < pixel_ops::kLaneCount; ++i) v[i] = static_cast<uint16_t>(x + static_cast<uint32_t>(i));
      const pixel_ops::Lanes fast = pixel_ops::MulHigh(v, weight), plain = pixel_ops::PlainMulHigh(v, weight);
      // Whole vectors are compared first. Only on a mismatch does the lane loop run, to name the
      // failing value.
      if (std::memcmp(&fast, &plain, sizeof fast) == 0) continue;
      for (int i = 0; i < pixel_ops::kLaneCount; ++i) ASSERT_EQ(fast[i], plain[i]) << "x " << x + i << " weight " << w;
    }
  }
}

// Spans of every length from 0 to 40 at every alignment, so that the short spans, the steps and
// the overlapping last step all run, keyed and not, from rows and from one colour, against the
// operation applied pixel by pixel; rows drawn together with some keyed.
TEST(PixelOps, EveryShortSpanAndAlignmentMatchesThePixelOperation) {
  // A fixed-seed linear congruential generator gives repeatable data. Every fifth source pixel,
  // where k % 5 == 3, is the key, so keyed spans always meet some.
  std::vector<uint16_t> src(128), dst(128);
  uint32_t seed = 12345;
  auto next = [&] { return static_cast<uint16_t>((seed = seed * 1103515245u + 12345u) >> 16); };
  const uint16_t key = 0xF810;
  for (size_t k = 0; k < src.size(); ++k) {
    src[k] = k % 5 == 3 ? key : next();
    dst[k] = next();
  }
  auto check = [&](auto op, const char* what) {
    for (int64_t offset = 0; offset < 8; ++offset)
      for (int64_t length = 0; length <= 40; ++length) {
        std::vector<uint16_t> expected = dst, expectedKeyed = dst, expectedSolid = dst;
        for (int64_t k = offset; k < offset + length; ++k) {
          op(&expected[k], src[k]);
          if (src[k] != key) op(&expectedKeyed[k], src[k]);
          // The solid expectation applies src[offset] to every pixel of the span, matching the
          // Solid colour passed below.
          op(&expectedSolid[k], src[offset]);
        }
        std::vector<uint16_t> plain = dst, keyed = dst, solid = dst, solidKeyed = dst;
        pixel_ops::DrawSpan<false>(op, plain.data() + offset, src.data() + offset, length, key);
        pixel_ops::DrawSpan<true>(op, keyed.data() + offset, src.data() + offset, length, key);
        pixel_ops::DrawSpan<false>(op, solid.data() + offset, pixel_ops::Solid{src[offset]}, length, key);
        // A solid colour equal to the key leaves everything.
        pixel_ops::DrawSpan<true>(op, solidKeyed.data() + offset, pixel_ops::Solid{key}, length, key);
        ASSERT_EQ(plain, expected) << what << " offset " << offset << " length " << length;
        ASSERT_EQ(keyed, expectedKeyed) << what << " keyed, offset " << offset << " length " << length;
        ASSERT_EQ(solid, expectedSolid) << what << " solid, offset " << offset << " length " << length;
        ASSERT_EQ(solidKeyed, dst) << what << " solid key, offset " << offset << " length " << length;
      }
    // Three rows with a pitch of 37, the middle one keyed, at the widths that have loops of their own
    // (16, 32) and others.
    const uint8_t keyRows[] = {0, 1, 0};
    // With a start of 3 and pitch 37, the last row's widest write ends at 3 + 74 + 32 = 109,
    // inside the 128-pixel buffer.
    for (int64_t width : {5, 13, 16, 32}) {
      std::vector<uint16_t> rows = dst, expected = dst;
      const uint16_t* const from = src.data() + 1;
      pixel_ops::DrawRows(op, rows.data() + 3, 37, from, 37, width, 3, keyRows, key);
      for (int64_t r = 0; r < 3; ++r)
        for (int64_t k = 0; k < width; ++k) {
          const uint16_t c = src[static_cast<size_t>(1 + r * 37 + k)];
          if (keyRows[r] == 0 || c != key) op(&expected[static_cast<size_t>(3 + r * 37 + k)], c);
        }
      ASSERT_EQ(rows, expected) << what << " rows of " << width;
    }
  };
  for (uint32_t a : {1u, 2u, 64u, 127u, 128u, 129u, 200u, 254u, 255u}) check(pixel_ops::Blend{a}, "blend");
  for (uint32_t a : {1u, 128u, 255u}) check(pixel_ops::Add{a}, "add");
  check(pixel_ops::Store{}, "store");
}

// Collects every non-zero back-buffer pixel; the callers clear the buffer to 0 first.
std::set<std::pair<int, int>> LitPixels() {
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      if (ScreenTest::At(x, y) != 0) lit.insert({x, y});
  return lit;
}

// Both endpoints are drawn, and a reversed line lights the same set. With origin (10, 20) and a 3
// × 3 clip, the line from 0 to 5 lights screen x 10 to 15.
TEST_F(Screen, DrawLine) {
  using Points = std::set<std::pair<int, int>>;
  const struct {
    int originX, originY, clipW, clipH;
    int x0, y0, x1, y1;
    Points expected;
  } cases[] = {
      {0, 0, 320, 240, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 320, 240, 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {0, 0, 320, 240, 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {0, 0, 320, 240, 5, 5, 5, 5, {{5, 5}}},
      {0, 0, 320, 240, 1, 0, 2, 4, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      // Only the points on the screen; the clip size of the viewport does not limit lines.
      {0, 0, 320, 240, -2, 5, 2, 5, {{0, 5}, {1, 5}, {2, 5}}},
      {0, 0, 320, 240, 318, 239, 321, 239, {{318, 239}, {319, 239}}},
      {10, 20, 3, 3, 0, 0, 5, 0, {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {14, 20}, {15, 20}}},
  };
  for (const auto& c : cases) {
    FillBack(0);
    SetOrigin(c.originX, c.originY, c.clipW, c.clipH);
    gScreen.DrawLine(c.x0, c.y0, c.x1, c.y1, 0xFFFF);
    EXPECT_EQ(LitPixels(), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

// A negative size extends back from the start: x 20 with w −10 fills x 10 to 19. With origin (100,
// 50) and a 30 × 20 clip, a 10 × 10 rectangle at (25, 15) is cut at 130 and 70.
TEST_F(Screen, FillRect) {
  const struct {
    int originX, originY, clipW, clipH;
    int x, y, w, h;
    int left, top, right, bottom;  // filled screen pixels, right and bottom exclusive; empty when equal
  } cases[] = {
      {0, 0, 320, 240, 20, 5, -10, 2, 10, 5, 20, 7},
      {0, 0, 320, 240, 4, 9, 3, -4, 4, 5, 7, 9},
      {0, 0, 320, 240, -5, -5, 10, 10, 0, 0, 5, 5},
      {0, 0, 320, 240, 310, 230, 50, 50, 310, 230, 320, 240},
      {100, 50, 30, 20, 25, 15, 10, 10, 125, 65, 130, 70},
      {100, 50, 30, 20, -8, 0, 5, 5, 0, 0, 0, 0},  // wholly left of the viewport
      {100, 50, 30, 20, 0, 0, 0, 5, 0, 0, 0, 0},
  };
  for (int blended = 0; blended < 2; ++blended) {
    for (const auto& c : cases) {
      FillBack(0);
      SetOrigin(c.originX, c.originY, c.clipW, c.clipH);
      gScreen.SetAlpha(blended ? -128 : 0);
      gScreen.FillRect(c.x, c.y, c.w, c.h, 0xFFFF);
      // Blending 0xFFFF at −128 over 0 gives 0x7BEF, the same as in PixelWriters.
      const uint16_t colour = blended ? 0x7BEF : 0xFFFF;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
          ASSERT_EQ(At(x, y), inside ? colour : 0) << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h
                                                   << " blended " << blended << " at " << x << "," << y;
        }
    }
  }
}

// Translucent and additive fills over a varied picture give what the pixel writer gives pixel by
// pixel, for widths below, at and past the eight-pixel steps.
TEST_F(Screen, BlendedFillsWriteEveryPixelAsThePixelWriter) {
  const struct {
    int x, y, w, h;
  } rects[] = {{3, 2, 1, 5}, {5, 7, 7, 3}, {16, 0, 8, 2}, {1, 9, 16, 4}, {9, 30, 17, 3}, {11, 40, 37, 6}, {0, 100, 320, 2}};
  const uint16_t colour = 0xA5F3;
  for (int alpha : {-1, -77, -128, -255, 1, 200}) {
    for (const auto& r : rects) {
      FillVaried();
      gScreen.SetAlpha(alpha);
      // The expected picture is built by applying WritePixel one pixel at a time to a copy of the
      // back buffer.
      std::vector<uint16_t> expected = BackPixels();
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) gScreen.WritePixel(&expected[y * 320 + x], colour);
      gScreen.FillRect(r.x, r.y, r.w, r.h, colour);
      ASSERT_EQ(BackPixels(), expected) << "alpha " << alpha << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
  }
}

TEST_F(Screen, RotateFrameTurnsAQuarterTurn) {
  std::vector<uint16_t> picture(320 * 240);
  // Values wrap past 65535, so only the small indices checked below are unique.
  for (int i = 0; i < 320 * 240; ++i) picture[i] = static_cast<uint16_t>(i);
  gScreen.RotateFrame(picture.data());
  // (x, y) moves to column y, row 319 - x of a picture 240 wide.
  EXPECT_EQ(picture[319 * 240 + 0], 0);        // top-left goes to the bottom-left
  EXPECT_EQ(picture[0 * 240 + 0], 319);        // top-right goes to the top-left
  // Source (5, 7) holds 7 × 320 + 5 = 2245 and moves to row 314, column 7.
  EXPECT_EQ(picture[(319 - 5) * 240 + 7], 7 * 320 + 5);
  int w = 0, h = 0;
  // GetSize still reports 320 × 240 after a frame is rotated.
  gScreen.GetSize(w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

}  // namespace

// Blitter operations as the screen device programs them, checked pixel by pixel.
#include "tests/platform/host/host_fixture.h"

#include <vector>

namespace {

// Each buffer is 320x240 pixels of 2 bytes, 640 bytes a row. Pixel (x, y) is at base + y * 640 + x
// * 2.
constexpr uint32_t kDrawBuffer = 0x3381000;
constexpr uint32_t kDisplayBuffer = 0x3101000;
constexpr uint32_t kPitch = 640;
constexpr uint32_t kSource = 0x2000000;  // first upper-memory block
constexpr uint32_t kSourcePitch = 16;    // 8 pixels a row

class BlitterTest : public HostTest {
 protected:
  void Set(uint32_t offset, uint32_t value) { hw::Write32(blit_, offset, value); }

  // Start, wait, then the neutral operation, as every screen operation ends.
  void Run() {
    // Bit 0 of register 0x34 stays set while an operation runs. Run waits for it to clear before
    // starting and after each start.
    while (hw::Read32(blit_, 0x34) & 1) {
    }
    Set(0x34, 1);
    while (hw::Read32(blit_, 0x34) & 1) {
    }
    // The neutral operation after every start is counted by BlitterOperations. So each Copy, Fill
    // or Clear adds two operations.
    Set(0x00, 0x60);
    Set(0x04, kDisplayBuffer);
    Set(0x08, 4);
    Set(0x0C, 0x120);
    Set(0x20, 0x30);
    Set(0x24, 0xFFFFFFFF);
    Set(0x28, 0xFFFFFFFF);
    Set(0x2C, 32 | 1 << 16);
    Set(0x30, 0x7AA);
    Set(0x34, 1);
    while (hw::Read32(blit_, 0x34) & 1) {
    }
  }

  // The destination and source addresses are rounded down to a 4-byte word, and an odd column is
  // passed as bit 4. For example, x = 5, y = 3 gives 0x338178A, which is written as 0x3381788 with
  // 0x10 set in register 0x00.
  void Copy(uint32_t source, int sx, int sy, uint32_t pitch, int x, int y, int w, int h, uint32_t operation = 0x7CC) {
    uint32_t dst = kDrawBuffer + y * kPitch + x * 2;
    uint32_t src = source + sy * pitch + sx * 2;
    Set(0x00, 0x20 | (x & 1) << 4);
    Set(0x04, dst & ~3u);
    Set(0x08, kPitch);
    Set(0x0C, 0x1A0 | (sx & 1) << 4);
    Set(0x10, src & ~3u);
    Set(0x14, pitch);
    Set(0x20, 0);
    // The width goes in the low 16 bits and the height in the high 16 bits.
    Set(0x2C, w | h << 16);
    Set(0x30, operation);
    Run();
  }

  void Fill(int x, int y, int w, int h, uint16_t colour) {
    uint32_t dst = kDrawBuffer + y * kPitch + x * 2;
    Set(0x00, 0x20 | (x & 1) << 4);
    Set(0x04, dst & ~3u);
    Set(0x08, kPitch);
    Set(0x0C, 0);
    Set(0x20, 0x30);
    // The colour goes into both 0x24 and 0x28.
    Set(0x24, colour);
    Set(0x28, colour);
    Set(0x2C, w | h << 16);
    Set(0x30, 0x7F0);
    Run();
  }

  void Clear() {
    Set(0x00, 0x20);
    Set(0x04, kDrawBuffer);
    Set(0x08, kPitch);
    Set(0x20, 0x30);
    Set(0x24, 0);
    Set(0x28, 0);
    Set(0x2C, 320 | 240 << 16);
    Set(0x30, 0x3F0);
    Run();
  }

  static uint16_t& Screen(int x, int y) { return *Pixel(kDrawBuffer + y * kPitch + x * 2); }

  // Source picture of 8x4 pixels: value 0x100 * row + column + 1.
  static void FillSource() {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) *Pixel(kSource + y * kSourcePitch + x * 2) = static_cast<uint16_t>(0x100 * y + x + 1);
  }

  static void FillScreen(uint16_t value) {
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) Screen(x, y) = value;
  }
};

TEST_F(BlitterTest, CopyAtOddAndEvenColumns) {
  struct Case {
    int sx, sy, x, y, w, h;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 8, 4}, {1, 0, 5, 3, 3, 2}, {1, 1, 6, 0, 5, 3}, {2, 2, 1, 7, 4, 2}, {3, 1, 318, 200, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sx " << c.sx << " x " << c.x);
    FillSource();
    FillScreen(0xEEEE);
    Copy(kSource, c.sx, c.sy, kSourcePitch, c.x, c.y, c.w, c.h);
    // A one-pixel border around the rectangle is checked too, to catch overruns. Border pixels off
    // the screen are skipped, as at column 320 in the last case.
    for (int y = c.y - 1; y <= c.y + c.h; ++y) {
      for (int x = c.x - 1; x <= c.x + c.w; ++x) {
        if (x < 0 || y < 0 || x >= 320 || y >= 240) continue;
        bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        // For example, case {1, 0, 5, 3, 3, 2} expects 0x0002 at (5, 3): source column 1, row 0.
        uint16_t want = inside ? static_cast<uint16_t>(0x100 * (y - c.y + c.sy) + (x - c.x + c.sx) + 1) : 0xEEEE;
        ASSERT_EQ(Screen(x, y), want) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(BlitterTest, KeyedCopyLeavesKeyPixels) {
  FillSource();
  *Pixel(kSource + 2) = 0xF810;                      // (1,0)
  *Pixel(kSource + kSourcePitch + 4) = 0xF810;       // (2,1)
  FillScreen(0x1234);
  // The key colour rides in the upper 16 bits of the operation word. The copy starts at source (1,
  // 0), so screen (9, 4) and (10, 5) receive the two key pixels.
  Copy(kSource, 1, 0, kSourcePitch, 9, 4, 3, 2, 0xFCC | 0xF810u << 16);
  EXPECT_EQ(Screen(9, 4), 0x1234);     // key
  EXPECT_EQ(Screen(10, 4), 0x0003);
  EXPECT_EQ(Screen(11, 4), 0x0004);
  EXPECT_EQ(Screen(9, 5), 0x0102);
  EXPECT_EQ(Screen(10, 5), 0x1234);    // key
  EXPECT_EQ(Screen(11, 5), 0x0104);
  // The column after the 3-pixel width is untouched.
  EXPECT_EQ(Screen(12, 4), 0x1234);
}

TEST_F(BlitterTest, FillRectangleAtOddColumn) {
  FillScreen(0);
  Fill(3, 2, 5, 3, 0xABCD);
  int count = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= 3 && x < 8 && y >= 2 && y < 5;
      ASSERT_EQ(Screen(x, y), inside ? 0xABCD : 0) << x << "," << y;
      count += inside;
    }
  // 5 by 3 gives 15 pixels.
  EXPECT_EQ(count, 15);
}

TEST_F(BlitterTest, ClearCoversExactlyTheDrawBuffer) {
  *Pixel(kDrawBuffer - 2) = 0x5555;
  *Pixel(kDrawBuffer + 320 * 240 * 2) = 0x6666;
  FillScreen(0x7777);
  Clear();
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Screen(x, y), 0) << x << "," << y;
  EXPECT_EQ(*Pixel(kDrawBuffer - 2), 0x5555);
  EXPECT_EQ(*Pixel(kDrawBuffer + 320 * 240 * 2), 0x6666);
  EXPECT_EQ(host::BlitterOperations(), 2u);  // the clear and its neutral operation
}

// Widths on both sides of each step of the row loops (sixteen and thirty-two pixels for
// keyed copies, eight and thirty-two for fills), at even and odd columns.
TEST_F(BlitterTest, KeyedCopiesAndFillsOfEveryRowLength) {
  constexpr uint32_t kWidePitch = 160;  // 80 pixels a row
  constexpr uint16_t kKey = 0xF810;
  auto sourcePixel = [](int x, int y) {
    // The keys are scattered, for example at (0, 0) and (1, 1).
    return (x * 7 + y * 3) % 5 == 0 ? kKey : static_cast<uint16_t>(0x100 * y + x + 1);
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 80; ++x) *Pixel(kSource + y * kWidePitch + x * 2) = sourcePixel(x, y);
  for (int w : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79}) {
    for (int x0 : {4, 5}) {
      SCOPED_TRACE(::testing::Message() << "width " << w << " at column " << x0);
      FillScreen(0x1234);
      // The source starts at column 1, so at x0 = 4 the source and destination have different
      // parity, and at x0 = 5 they match.
      Copy(kSource, 1, 0, kWidePitch, x0, 10, w, 3, 0xFCC | uint32_t{kKey} << 16);
      Fill(x0, 20, w, 2, 0xABCD);
      for (int y = 0; y < 3; ++y)
        for (int x = x0 - 1; x <= x0 + w; ++x) {
          const bool inside = x >= x0 && x < x0 + w;
          // Columns outside the width count as key, so the background 0x1234 is expected there.
          const uint16_t source = inside ? sourcePixel(x - x0 + 1, y) : kKey;
          ASSERT_EQ(Screen(x, 10 + y), source == kKey ? 0x1234 : source) << x << "," << y;
          if (y < 2) {
            ASSERT_EQ(Screen(x, 20 + y), inside ? 0xABCD : 0x1234) << x << "," << y;
          }
        }
    }
  }
}

TEST_F(BlitterTest, StartUpAndNeutralOperationsChangeNothing) {
  *Pixel(kDisplayBuffer) = 0x4242;
  Set(0x00, 0x60);
  Set(0x04, kDisplayBuffer);
  Set(0x0C, 0x100);
  Set(0x20, 0);
  Set(0x2C, 8 | 1 << 16);
  Set(0x30, 0x3AA);
  Set(0x34, 1);
  // The busy bit is already clear straight after the start.
  EXPECT_EQ(hw::Read32(blit_, 0x34) & 1, 0u);
  Run();  // the same operation again, then the neutral one
  EXPECT_EQ(*Pixel(kDisplayBuffer), 0x4242);
  // The three operations are this one, its repeat in Run, and the neutral one.
  EXPECT_EQ(host::BlitterOperations(), 3u);
}

TEST_F(BlitterTest, OverlappingCopyScrollsDown) {
  for (int y = 0; y < 10; ++y) Screen(0, y) = static_cast<uint16_t>(y + 1);
  // Each row is copied one row down within the same buffer. A top-down copy would spread value 1
  // down every row, so row y holding y shows each source row is read before it is overwritten.
  Copy(kDrawBuffer, 0, 0, kPitch, 0, 1, 2, 9);
  for (int y = 1; y < 10; ++y) EXPECT_EQ(Screen(0, y), y) << y;
}

TEST_F(BlitterTest, OperationsLeavingTheWindowAreSkipped) {
  FillScreen(0x1111);
  // Source below the window.
  Copy(0x1000000, 0, 0, kSourcePitch, 0, 0, 4, 4);
  // Destination rows running past the end of the window.
  Set(0x00, 0x20);
  // Two rows from 0x3FFFF00 run past 0x4000000, the end of the last 1024-byte block at 0x3FFFC00.
  Set(0x04, 0x3FFFF00);
  Set(0x08, kPitch);
  Set(0x20, 0x30);
  Set(0x24, 0xFFFF);
  Set(0x2C, 4 | 2 << 16);
  Set(0x30, 0x7F0);
  Run();
  EXPECT_EQ(Screen(0, 0), 0x1111);
  // Even the first row, which lies inside the window, stays unwritten: the whole operation is
  // skipped.
  EXPECT_EQ(*Pixel(0x3FFFF00), 0);
  EXPECT_EQ(host::BlitterOperations(), 2u);  // only the two neutral operations ran
}

}  // namespace

// The console screen device: register programs for the display, the clock and the blitter.
#include "platform/gp2x/screen_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/mmsp2_registers.h"
#include "platform/gp2x/upper_memory.h"

// The one screen; StaticInit assigns it and registers CleanUp at start-up.
ScreenDevice gScreen;

namespace {

using namespace mmsp2;

// System registers (16-bit).
constexpr uint16_t kClockEnableABit = 0x400;
constexpr uint16_t kClockEnableBAll = 0xFFFF;
constexpr uint16_t kPllRaised = 0x5904;  // 238.4 MHz
constexpr uint16_t kPllNormal = 0x4904;  // 199.1 MHz

// Blitter registers (32-bit).

constexpr uint32_t kDst16Bit = 0x20;
constexpr uint32_t kSrc16Bit = 0x1A0;
constexpr uint32_t kPatternFill = 0x30;
constexpr uint32_t kOpCopy = 0x7CC;
constexpr uint32_t kOpKeyedCopy = 0xFCC;  // key in bits 16..31
constexpr uint32_t kOpFill = 0x7F0;
constexpr uint32_t kOpClear = 0x3F0;
// The neutral operation leaves the destination unchanged; so does the start-up one.
constexpr uint32_t kDstNeutral = 0x60;
constexpr uint32_t kSrcNeutral = 0x120;
constexpr uint32_t kOpNeutral = 0x7AA;
constexpr uint32_t kSrcStartUp = 0x100;
constexpr uint32_t kOpStartUp = 0x3AA;

volatile void* gRegisters = nullptr;
volatile void* gBlitter = nullptr;
// The blitter always draws at gDrawPhys while the display shows gDisplayPhys; FlipPages swaps
// them, so they start on different buffers.
uint32_t gDrawPhys = ScreenDevice::kFrameBufferPhysB;
uint32_t gDisplayPhys = ScreenDevice::kFrameBufferPhysA;
// Clock enables as found by Init, written back by CleanUp.
uint16_t gSavedClockA = 0;
uint16_t gSavedClockB = 0;
// One frame of pixels, used by RotateFrame for any picture that fits it.
uint16_t gRotateScratch[ScreenDevice::kFrameWidth * ScreenDevice::kFrameHeight];

uint16_t ReadReg(uint32_t offset) { return hw::Read16(gRegisters, offset); }
void WriteReg(uint32_t offset, uint16_t value) { hw::Write16(gRegisters, offset, value); }
void WriteBlit(uint32_t offset, uint32_t value) { hw::Write32(gBlitter, offset, value); }

void ShortPause() {
  // The volatile counter keeps this empty loop from being removed; it spaces out the busy polls.
  for (volatile int i = 0; i < 4; i = i + 1) {
  }
}

void WaitBlitterIdle() {
  while (hw::Read32(gBlitter, kBlitStart) & kBlitBusy) ShortPause();
}

// Waits for the start of a vertical sync. Out of line, so that instruction counts can leave out
// the polls in which the processor only waits.
[[gnu::noinline]] void WaitForVerticalSync() {
  // If a sync is already under way, waits for it to end first, so the return always comes at the
  // beginning of a sync rather than partway through one.
  if (ReadReg(kStatus) & kVerticalSync) {
    while (ReadReg(kStatus) & kVerticalSync) {
    }
  }
  while (!(ReadReg(kStatus) & kVerticalSync)) {
  }
}

// Leaves the blitter in a harmless state after each operation.
void RunNeutralOperation() {
  // Runs a 32 x 1 operation on buffer A whose settings leave the destination unchanged, then waits
  // for it to finish.
  WriteBlit(kBlitDstControl, kDstNeutral);
  WriteBlit(kBlitDstAddress, ScreenDevice::kFrameBufferPhysA);
  WriteBlit(kBlitDstPitch, 4);
  WriteBlit(kBlitSrcControl, kSrcNeutral);
  WriteBlit(kBlitPatternControl, kPatternFill);
  WriteBlit(kBlitPatternA, 0xFFFFFFFF);
  WriteBlit(kBlitPatternB, 0xFFFFFFFF);
  WriteBlit(kBlitSize, 32 | 1u << 16);
  WriteBlit(kBlitOperation, kOpNeutral);
  WriteBlit(kBlitStart, 1);
  WaitBlitterIdle();
}

// Starts the operation programmed in the registers and waits for it.
void RunOperation() {
  // Waits for any earlier operation before starting this one, then again for this one, so the
  // neutral operation follows only a finished one.
  WaitBlitterIdle();
  WriteBlit(kBlitStart, 1);
  WaitBlitterIdle();
  RunNeutralOperation();
}

// Width goes in the low 16 bits and height in the high 16: 320 x 240 gives 0x00F00140.
uint32_t Size(int width, int height) { return static_cast<uint32_t>(width) | static_cast<uint32_t>(height) << 16; }

// Physical address of pixel (x, y) in a buffer, word-aligned as the blitter takes it.
uint32_t PixelAddress(uint32_t base, int x, int y, int pitch) {
  // Drops the low two bits; the odd-pixel half is given to the blitter separately as bit 4 of the
  // control word. With pitch 640, pixel (3, 1) of an aligned base B gives B + 646, rounded down to
  // B + 644.
  return (base + static_cast<uint32_t>(y) * static_cast<uint32_t>(pitch) + static_cast<uint32_t>(x) * 2u) & ~3u;
}

void ProgramDestination(int x, int y) {
  WriteBlit(kBlitDstAddress, PixelAddress(gDrawPhys, x, y, ScreenDevice::kFramePitch));
  WriteBlit(kBlitDstControl, kDst16Bit | (static_cast<uint32_t>(x) & 1u) << 4);
  WriteBlit(kBlitDstPitch, ScreenDevice::kFramePitch);
}

// Destination, source, pattern off, operation and size are all written before RunOperation starts
// the blitter.
void ProgramCopy(uint32_t source, int sx, int sy, int pitch, int dx, int dy, int width, int height, uint32_t op) {
  ProgramDestination(dx, dy);
  WriteBlit(kBlitSrcAddress, PixelAddress(source, sx, sy, pitch));
  WriteBlit(kBlitSrcPitch, static_cast<uint32_t>(pitch));
  WriteBlit(kBlitPatternControl, 0);
  WriteBlit(kBlitSrcControl, kSrc16Bit | (static_cast<uint32_t>(sx) & 1u) << 4);
  WriteBlit(kBlitOperation, op);
  WriteBlit(kBlitSize, Size(width, height));
  RunOperation();
}

// Defined after gScreen in this file, so gScreen is already constructed when StaticInit assigns
// it.
const bool gScreenStaticInit = (ScreenDevice::StaticInit(), true);

}  // namespace

ScreenDevice::ScreenDevice()
    : portrait(1),
      alpha(0),
      frontBuffer(nullptr),
      width(0),
      height(0),
      originX(0),
      originY(0),
      clipWidth(0),
      clipHeight(0),
      pixelCount(0),
      backBuffer(nullptr),
      secondBuffer(nullptr),
      pixelWriter(&ScreenDevice::StorePixel),
      modeWord(0) {}

void ScreenDevice::StaticInit() {
  gScreen = ScreenDevice();
  std::atexit(&ScreenDevice::CleanUp);
}

// The steps run in order: registers mapped, clocks saved then enabled, buffers mapped, PLL raised,
// display pointed at A, start-up operation run, draw buffer B cleared, second buffer allocated.
// Release first frees any earlier second buffer.
void ScreenDevice::Init(int mode, int w, int h, int portraitFlag) {
  InitUpperMemory();
  Release();

  modeWord = mode;
  portrait = static_cast<uint8_t>(portraitFlag);
  pixelCount = w * h;
  clipWidth = width = w;
  clipHeight = height = h;
  originX = originY = 0;
  frontBuffer = nullptr;

  const int mem = UpperMemoryDevice();
  gRegisters = hw::MapPhysical(mem, hw::kRegisterBlockPhys, hw::kRegisterBlockSize);
  gBlitter = hw::MapPhysical(mem, hw::kBlitterPhys, hw::kBlitterSize);
  std::printf("Got blitter at: %p\n", const_cast<void*>(gBlitter));

  gSavedClockA = ReadReg(kClockEnableA);
  gSavedClockB = ReadReg(kClockEnableB);
  WriteReg(kClockEnableB, kClockEnableBAll);
  WriteReg(kClockEnableA, static_cast<uint16_t>(ReadReg(kClockEnableA) | kClockEnableABit));

  frontBuffer = static_cast<uint16_t*>(hw::MapPhysical(mem, kFrameBufferPhysA, kFrameBytes));
  // Mapped once per process; later set-ups reuse it.
  static uint16_t* const drawMapping = static_cast<uint16_t*>(hw::MapPhysical(mem, kFrameBufferPhysB, kFrameBytes));

  // Writes the kPllRaised value to the PLL register; CleanUp writes kPllNormal back at exit.
  WriteReg(kPll, kPllRaised);

  WriteReg(kDisplayLowB, static_cast<uint16_t>(kFrameBufferPhysA & 0xFFFF));
  WriteReg(kDisplayLowA, ReadReg(kDisplayLowB));
  WriteReg(kDisplayHighB, static_cast<uint16_t>(kFrameBufferPhysA >> 16));
  WriteReg(kDisplayHighA, ReadReg(kDisplayHighB));
  // Drawing goes to B while A is shown.
  gDrawPhys = kFrameBufferPhysB;
  gDisplayPhys = kFrameBufferPhysA;

  WriteBlit(kBlitDstControl, kDstNeutral);
  WriteBlit(kBlitDstAddress, kFrameBufferPhysA);
  WriteBlit(kBlitSrcControl, kSrcStartUp);
  WriteBlit(kBlitPatternControl, 0);
  WriteBlit(kBlitSize, Size(8, 1));
  WriteBlit(kBlitOperation, kOpStartUp);
  // backBuffer is the virtual mapping of B, which gDrawPhys names.
  backBuffer = drawMapping;
  WriteBlit(kBlitStart, 1);
  WaitBlitterIdle();

  // Clears gDrawPhys, buffer B.
  Clear();
  std::printf("BackBuffer is %p (virtual)\n", static_cast<void*>(backBuffer));

  // w x h 16-bit pixels in upper memory, freed by Release.
  secondBuffer = static_cast<uint16_t*>(UpperMalloc(static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 2u));
}

void ScreenDevice::FlipPages() {
  std::swap(gDrawPhys, gDisplayPhys);
  // The virtual pointers swap along with the physical addresses, so backBuffer always maps
  // gDrawPhys.
  std::swap(frontBuffer, backBuffer);
  // Drawing into the buffer about to be shown must finish before it is displayed.
  WaitBlitterIdle();
  // Change the display address only at the start of a vertical sync.
  WaitForVerticalSync();
  WriteReg(kDisplayLowB, static_cast<uint16_t>(gDisplayPhys & 0xFFFF));
  WriteReg(kDisplayHighB, static_cast<uint16_t>(gDisplayPhys >> 16));
}

void ScreenDevice::Flip() {
  FlipPages();
  // Each new frame starts with plain stores and no alpha.
  pixelWriter = &ScreenDevice::StorePixel;
  alpha = 0;
}

void ScreenDevice::ShowFirstBuffer() {
  // Flips only while B is shown, so that A ends up displayed.
  if (gDisplayPhys != kFrameBufferPhysA) FlipPages();
}

void ScreenDevice::Clear() {
  // Fills the whole draw buffer from a zero pattern.
  WriteBlit(kBlitDstAddress, gDrawPhys);
  WriteBlit(kBlitDstControl, kDst16Bit);
  WriteBlit(kBlitDstPitch, kFramePitch);
  WriteBlit(kBlitPatternControl, kPatternFill);
  WriteBlit(kBlitPatternA, 0);
  WriteBlit(kBlitPatternB, 0);
  WriteBlit(kBlitSize, Size(kFrameWidth, kFrameHeight));
  WriteBlit(kBlitOperation, kOpClear);
  RunOperation();
}

void ScreenDevice::BlitCopy(uint32_t sourcePhys, int sx, int sy, int sourcePitch, int dx, int dy, int w, int h) {
  ProgramCopy(sourcePhys, sx, sy, sourcePitch, dx, dy, w, h, kOpCopy);
}

void ScreenDevice::BlitCopyKeyed(uint32_t sourcePhys, int sx, int sy, int sourcePitch, int dx, int dy, int w,
                                 int h, uint16_t key) {
  // The key occupies bits 16..31 of the operation word.
  ProgramCopy(sourcePhys, sx, sy, sourcePitch, dx, dy, w, h, kOpKeyedCopy | static_cast<uint32_t>(key) << 16);
}

void ScreenDevice::BlitFill(int x, int y, int w, int h, uint16_t colour) {
  ProgramDestination(x, y);
  WriteBlit(kBlitSrcControl, 0);
  WriteBlit(kBlitPatternControl, kPatternFill);
  WriteBlit(kBlitPatternA, colour);
  WriteBlit(kBlitPatternB, colour);
  WriteBlit(kBlitSize, Size(w, h));
  WriteBlit(kBlitOperation, kOpFill);
  RunOperation();
}

void ScreenDevice::BlitterFlush() {
  WaitBlitterIdle();
  RunNeutralOperation();
}

void ScreenDevice::FillRect(int xi, int yi, int wi, int hi, uint16_t colour) {
  // Negative sizes are turned around, the rectangle is clipped at its own 0 edges, moved by the
  // origin and cut to the clip size. From x -10 with w 30, x becomes 0 and w 20; from x 10 with w
  // -5, x becomes 5 and w 5.
  if (width == 0 || height == 0) return;
  // 64-bit so that extreme coordinates cannot overflow.
  int64_t x = xi, y = yi, w = wi, h = hi;
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  const int64_t left = x + originX;
  const int64_t top = y + originY;
  w = std::min<int64_t>(w, static_cast<int64_t>(originX) + clipWidth - left);
  h = std::min<int64_t>(h, static_cast<int64_t>(originY) + clipHeight - top);
  if (w <= 0 || h <= 0) return;
  // Without alpha the blitter fills; otherwise pixels are written in software into backBuffer
  // through the current pixel operation.
  if (alpha == 0) {
    BlitFill(static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h), colour);
    return;
  }
  uint16_t* const first = backBuffer + top * width + left;
  const int64_t pitch = width;
  WithPixelOp([&](auto op) { pixel_ops::DrawRows(op, first, pitch, pixel_ops::Solid{colour}, 0, w, h, nullptr, 0); });
}

void ScreenDevice::DrawLine(int x0, int y0, int x1, int y1, uint16_t colour) {
  // Bresenham stepping along the longer axis, each point clipped to the whole screen. From (0,0)
  // to (4,2) it plots (0,0), (1,0), (2,1), (3,1) and (4,2).
  WithPixelOp([&](auto op) {
    auto plot = [&](int64_t x, int64_t y) {
      const int64_t px = x + originX, py = y + originY;
      if (px >= 0 && px < width && py >= 0 && py < height) op(backBuffer + py * width + px, colour);
    };
    const int64_t dx = std::abs(static_cast<int64_t>(x1) - x0);
    const int64_t dy = std::abs(static_cast<int64_t>(y1) - y0);
    // The two comparisons give -1, 0 or 1.
    const int64_t sx = (x1 > x0) - (x1 < x0);
    const int64_t sy = (y1 > y0) - (y1 < y0);
    int64_t x = x0, y = y0;
    if (dx == 0 && dy == 0) {
      plot(x, y);
    } else if (dy < dx) {
      int64_t e = 2 * dy - dx;
      for (int64_t i = 0; i <= dx; ++i) {
        plot(x, y);
        x += sx;
        if (e > 0) {
          y += sy;
          e += 2 * dy - 2 * dx;
        } else {
          e += 2 * dy;
        }
      }
    } else {
      int64_t e = 2 * dx - dy;
      for (int64_t i = 0; i <= dy; ++i) {
        plot(x, y);
        if (e > 0) {
          x += sx;
          e += 2 * dx - 2 * dy;
        } else {
          e += 2 * dx;
        }
        y += sy;
      }
    }
  });
}

void ScreenDevice::SetAlpha(int value) {
  // The value is cut to 16 bits before it is clamped, and the writer is chosen by the sign of the
  // cut value: 65536 becomes 0 and stores plainly, while 300 becomes alpha 255 and adds.
  const int v = static_cast<int16_t>(value);
  alpha = std::clamp(v, -255, 255);
  if (v == 0) pixelWriter = &ScreenDevice::StorePixel;
  else if (v < 0) pixelWriter = &ScreenDevice::BlendPixel;
  else pixelWriter = &ScreenDevice::AddPixel;
}

void ScreenDevice::StorePixel(uint16_t* pixel, uint16_t colour) { pixel_ops::Store{}(pixel, colour); }
void ScreenDevice::BlendPixel(uint16_t* pixel, uint16_t colour) {
  // Negative alpha selects blending, by its magnitude.
  pixel_ops::Blend{static_cast<uint32_t>(-alpha)}(pixel, colour);
}
void ScreenDevice::AddPixel(uint16_t* pixel, uint16_t colour) {
  pixel_ops::Add{static_cast<uint32_t>(alpha)}(pixel, colour);
}

uint16_t ScreenDevice::PeekPixel(int x, int y) const {
  const int64_t px = static_cast<int64_t>(x) + originX;
  const int64_t py = static_cast<int64_t>(y) + originY;
  // Outside the screen it reads 0.
  if (px < 0 || px >= width || py < 0 || py >= height) return 0;
  return backBuffer[py * width + px];
}

void ScreenDevice::GetSize(int& w, int& h) const {
  // In portrait the reported sides are swapped.
  w = portrait ? height : width;
  h = portrait ? width : height;
}

// Rotates in place into a picture h wide and w tall. With w 320 and h 240, pixel (0,0) goes to
// index 319 x 240, column 0 of the last row.
void ScreenDevice::RotateFrame(uint16_t* picture) {
  const int w = width, h = height;
  std::vector<uint16_t> heapScratch;
  uint16_t* scratch = gRotateScratch;
  // The static scratch serves any picture that fits it, not only 320 x 240.
  if (static_cast<size_t>(w) * h > sizeof gRotateScratch / sizeof gRotateScratch[0]) {
    heapScratch.resize(static_cast<size_t>(w) * h);
    scratch = heapScratch.data();
  }
  // (x, y) goes to column y, row w - 1 - x of a picture h pixels wide.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) scratch[static_cast<size_t>(w - 1 - x) * h + y] = picture[static_cast<size_t>(y) * w + x];
  std::copy(scratch, scratch + static_cast<size_t>(w) * h, picture);
}

void ScreenDevice::Release() {
  // Frees only the second buffer; the mappings stay.
  if (secondBuffer != nullptr) UpperFree(secondBuffer);
  secondBuffer = nullptr;
  backBuffer = nullptr;
}

void ScreenDevice::CleanUp() {
  gScreen.Release();
  std::fputs("Cleaning up...", stdout);
  // Register writes happen only if Init mapped them; the clocks are restored, the blitter is let
  // finish, and then the PLL is set back.
  if (gRegisters != nullptr) {
    WriteReg(kClockEnableA, gSavedClockA);
    WriteReg(kClockEnableB, gSavedClockB);
  }
  if (gBlitter != nullptr) WaitBlitterIdle();
  if (gRegisters != nullptr) WriteReg(kPll, kPllNormal);
  CloseUpperMemory();
}

void ScreenDevice::SetCpuClock(unsigned mhz) {
  // For 200 MHz, m = 600000000 / 7372800 = 81; (81 - 8) << 8 | 4 gives 0x4904, the kPllNormal
  // value.
  const uint32_t m = static_cast<uint32_t>(mhz) * 3000000u / 7372800u;
  if (gRegisters != nullptr) WriteReg(kPll, static_cast<uint16_t>(((m - 8) & 0xFF) << 8 | 4));
}

// The console's 2D blitter: runs the programmed operation at once on the upper window.
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/mmsp2_registers.h"
#include "platform/host/host_internal.h"

#include <cstring>
#include <vector>

namespace host::detail {
namespace {

using namespace mmsp2;

// 32-bit register offsets.


uint64_t gOperations = 0;

uint32_t Reg(const uint8_t* regs, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, regs + offset, 4);
  return v;
}

// Byte address of the first pixel: the word-aligned address plus the odd-pixel flag.
uint32_t StartAddress(const uint8_t* regs, uint32_t addressReg, uint32_t controlReg) {
  return (Reg(regs, addressReg) & ~3u) + ((Reg(regs, controlReg) & kBlitOddPixel) ? 2u : 0u);
}

// Host pointer of a width x height rectangle of 16-bit pixels, or nullptr when any
// of it lies outside the upper window.
uint8_t* Rectangle(uint32_t physical, int32_t pitch, uint32_t width, uint32_t height) {
  int64_t first = physical;
  int64_t lastRow = first + static_cast<int64_t>(pitch) * (height - 1);
  int64_t low = first < lastRow ? first : lastRow;
  int64_t high = (first < lastRow ? lastRow : first) + static_cast<int64_t>(width) * 2;
  if (low < hw::kUpperWindowPhys || high > static_cast<int64_t>(hw::kUpperWindowPhys) + hw::kUpperWindowSize)
    return nullptr;
  return Arena() + (physical - hw::kUpperWindowPhys);
}

// Ternary raster operation on pattern, source and destination bits.
uint16_t Rop(uint8_t rop, uint16_t p, uint16_t s, uint16_t d) {
  uint16_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(rop >> i & 1)) continue;
    out |= static_cast<uint16_t>(((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d));
  }
  return out;
}

// Eight pixels, for the row loops below; the compiler maps it to the host's vector unit.
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

Pixels8 Splat(uint16_t value) {
  Pixels8 v;
  for (int i = 0; i < 8; ++i) v[i] = value;
  return v;
}

// Eight pixels of a keyed copy: a lane equal to the key keeps the destination pixel.
// Masks rather than branches, as key pixels lie scattered.
inline void KeyedCopy8(const uint8_t* s, uint8_t* d, Pixels8 keys) {
  Pixels8 source, dest;
  std::memcpy(&source, s, 16);
  std::memcpy(&dest, d, 16);
  const auto transparent = reinterpret_cast<Pixels8>(source == keys);
  dest = (dest & transparent) | (source & ~transparent);
  std::memcpy(d, &dest, 16);
}

// One row of a keyed copy, sixteen then eight pixels a step, pointers stepping rather
// than indices, as this loop carries most of a frame's blits.
void KeyedCopyRow(const uint8_t* s, uint8_t* d, uint32_t width, uint16_t key) {
  const Pixels8 keys = Splat(key);
  const uint8_t* const end = s + static_cast<size_t>(width) * 2;
  for (; end - s >= 32; s += 32, d += 32) {
    KeyedCopy8(s, d, keys);
    KeyedCopy8(s + 16, d + 16, keys);
  }
  if (end - s >= 16) {
    KeyedCopy8(s, d, keys);
    s += 16;
    d += 16;
  }
  for (; s < end; s += 2, d += 2) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    if (v != key) std::memcpy(d, &v, 2);
  }
}

// One row of a pattern fill, thirty-two pixels a step; a pattern of two like bytes (the screen's
// clear to black) through the C library's fill, whose steps are wider.
void FillRow(uint8_t* d, uint32_t width, uint16_t pattern) {
  if ((pattern >> 8) == (pattern & 0xFFu)) {
    std::memset(d, pattern & 0xFF, static_cast<size_t>(width) * 2);
    return;
  }
  const Pixels8 fill = Splat(pattern);
  uint8_t* const end = d + static_cast<size_t>(width) * 2;
  for (; end - d >= 64; d += 64) {
    std::memcpy(d, &fill, 16);
    std::memcpy(d + 16, &fill, 16);
    std::memcpy(d + 32, &fill, 16);
    std::memcpy(d + 48, &fill, 16);
  }
  for (; end - d >= 16; d += 16) std::memcpy(d, &fill, 16);
  for (; d < end; d += 2) std::memcpy(d, &pattern, 2);
}

// Whether the byte ranges spanned by two rectangles of `height` rows meet.
bool Overlap(const uint8_t* a, int32_t pitchA, const uint8_t* b, int32_t pitchB, size_t rowBytes, uint32_t height) {
  auto span = [&](const uint8_t* p, int32_t pitch, const uint8_t*& low, const uint8_t*& high) {
    const uint8_t* last = p + static_cast<ptrdiff_t>(pitch) * (height - 1);
    low = p < last ? p : last;
    high = (p < last ? last : p) + rowBytes;
  };
  const uint8_t *lowA, *highA, *lowB, *highB;
  span(a, pitchA, lowA, highA);
  span(b, pitchB, lowB, highB);
  return lowA < highB && lowB < highA;
}

void Execute(const uint8_t* regs) {
  uint32_t operation = Reg(regs, kBlitOperation);
  auto rop = static_cast<uint8_t>(operation);
  uint32_t size = Reg(regs, kBlitSize);
  uint32_t width = size & 0xFFFF;
  uint32_t height = size >> 16;
  if (rop == kRopDestination || width == 0 || height == 0) {
    ++gOperations;
    return;
  }
  bool keyed = (operation & kBlitKeyed) != 0;
  auto key = static_cast<uint16_t>(operation >> 16);
  bool usesSource = keyed || (((rop >> 2) ^ rop) & 0x33) != 0;

  auto dstPitch = static_cast<int32_t>(Reg(regs, kBlitDstPitch));
  uint8_t* dst = Rectangle(StartAddress(regs, kBlitDstAddress, kBlitDstControl), dstPitch, width, height);
  if (!dst) return;
  auto srcPitch = static_cast<int32_t>(Reg(regs, kBlitSrcPitch));
  const uint8_t* src = nullptr;
  if (usesSource) {
    src = Rectangle(StartAddress(regs, kBlitSrcAddress, kBlitSrcControl), srcPitch, width, height);
    if (!src) return;
  }
  ++gOperations;
  auto pattern = static_cast<uint16_t>(Reg(regs, kBlitPatternA));
  size_t rowBytes = static_cast<size_t>(width) * 2;

  // A keyed source copy between rectangles that do not overlap, the sprite case, writes in place.
  if (rop == kRopSource && keyed && !Overlap(src, srcPitch, dst, dstPitch, rowBytes, height)) {
    for (uint32_t y = 0; y < height; ++y)
      KeyedCopyRow(src + static_cast<ptrdiff_t>(srcPitch) * y, dst + static_cast<ptrdiff_t>(dstPitch) * y, width, key);
    return;
  }

  // Overlapping copies move downwards from the bottom row so no source row is overwritten first.
  bool bottomUp = src && dst > src;
  std::vector<uint16_t> sourceRow, row;  // only the general raster operations need them
  for (uint32_t i = 0; i < height; ++i) {
    uint32_t y = bottomUp ? height - 1 - i : i;
    uint8_t* d = dst + static_cast<ptrdiff_t>(dstPitch) * y;
    const uint8_t* s = src ? src + static_cast<ptrdiff_t>(srcPitch) * y : nullptr;
    if (rop == kRopSource && !keyed) {
      std::memmove(d, s, rowBytes);
      continue;
    }
    if (rop == kRopPattern && !keyed) {
      FillRow(d, width, pattern);
      continue;
    }
    if (row.empty()) {
      sourceRow.resize(width);
      row.resize(width);
    }
    if (s) std::memcpy(sourceRow.data(), s, rowBytes);
    std::memcpy(row.data(), d, rowBytes);
    for (uint32_t x = 0; x < width; ++x) {
      if (keyed && sourceRow[x] == key) continue;
      row[x] = Rop(rop, pattern, sourceRow[x], row[x]);
    }
    std::memcpy(d, row.data(), rowBytes);
  }
}

}  // namespace

void RunBlitter(uint8_t* regs) {
  Execute(regs);
  std::memset(regs + kBlitStart, 0, 4);  // idle again
}

uint64_t BlitterOperationCount() { return gOperations; }
void ResetBlitter() { gOperations = 0; }

}  // namespace host::detail

// Steps of the fill whose cost rests on the instruction form a compiler picks for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace swr {

// The row of a packed texel position: bits 16 to 31, the row scaled by H - 1 in the low word;
// the caller scales it by the row table's entry size in the address. PlainPackedRow is the
// definition and what GCC and other processors (the console's) run. On x86-64 a 32-bit shift
// clears the register's upper half, two instructions with the copy; Clang folds the table's
// scale into a 64-bit shift, which then needs a mask, a third on every pixel, so Clang gets
// the shift written out. GCC already emits the two instructions, and given the asm it turns
// the small triangles' colour select into a branch on the depth test, which their pixels
// mispredict.
inline size_t PlainPackedRow(uint64_t at) { return static_cast<uint32_t>(at) >> 16; }
#if defined(__x86_64__) && defined(__clang__)
[[gnu::always_inline]] inline size_t PackedRow(uint64_t at) {
  size_t row;
  __asm__("movl %k1, %k0\n\tshrl $16, %k0" : "=r"(row) : "r"(at));
  return row;
}
#else
[[gnu::always_inline]] inline size_t PackedRow(uint64_t at) { return PlainPackedRow(at); }
#endif

// True when the depth stored at row[x] is at or behind d: the pixel passes the depth test.
// A function of its own, so that Clang narrows the comparison to 16 bits before it meets the
// caller's shift and compares with the buffer in one instruction, as GCC does; written in the
// caller, it widened both depths to 32 bits (a load and a compare). Not written out in asm: a
// memory operand makes both compilers step the buffers by pointers of their own, which costs
// more than the form saves.
[[gnu::always_inline]] inline bool DepthPasses(const uint16_t* row, ptrdiff_t x, uint16_t d) { return row[x] >= d; }

}  // namespace swr

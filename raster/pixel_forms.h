// Steps of the fill whose cost rests on the instruction form a compiler picks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// The small triangles' fill needs these two selects without a branch, since their pixels pass
// and fail the depth test in no order a predictor could learn, and both compilers turn the
// plain forms (the definitions, which other processors run) into branches in some fills: GCC
// on the depth test, Clang on the key.
// The depth a pixel leaves: the depth stored, or `depth` where that is nearer.
[[gnu::always_inline]] inline uint32_t PlainNearer(uint32_t stored, uint32_t depth) {
  return stored >= depth ? depth : stored;
}
// The colour a pixel leaves: `value` where the depth test passes (the depth stored at or behind
// `depth`) and the texel is not the key, else `kept`.
[[gnu::always_inline]] inline uint32_t PlainShaded(uint32_t stored, uint32_t depth, uint32_t texel, uint32_t key,
                                                   uint32_t value, uint32_t kept) {
  return (stored >= depth && texel != key) ? value : kept;
}
// Both selects from one comparison of the depths: the colour the pixel leaves is returned
// (PlainShaded) and `depth` becomes the depth it leaves (PlainNearer). Apart, the two cost a
// comparison more and a copy of the depth a pixel.
[[gnu::always_inline]] inline uint32_t PlainDepthAndColour(uint32_t stored, uint32_t& depth, uint32_t texel,
                                                           uint32_t key, uint32_t value, uint32_t kept) {
  const uint32_t colour = PlainShaded(stored, depth, texel, key, value, kept);
  depth = PlainNearer(stored, depth);
  return colour;
}
#if defined(__x86_64__)
[[gnu::always_inline]] inline uint32_t DepthAndColour(uint32_t stored, uint32_t& depth, uint32_t texel, uint32_t key,
                                                      uint32_t value, uint32_t kept) {
  // The key's flags are spent before the depths are compared; `texel` is read first, so it may
  // share the register of `value`.
  __asm__(
      "cmpl %[key], %[texel]\n\tcmovel %[kept], %[value]\n\t"
      "cmpl %[depth], %[stored]\n\tcmovbl %[kept], %[value]\n\tcmovbl %[stored], %[depth]"
      : [value] "+r"(value), [depth] "+r"(depth)
      : [stored] "r"(stored), [texel] "r"(texel), [key] "r"(key), [kept] "r"(kept)
      : "cc");
  return value;
}
#else
[[gnu::always_inline]] inline uint32_t DepthAndColour(uint32_t stored, uint32_t& depth, uint32_t texel, uint32_t key,
                                                      uint32_t value, uint32_t kept) {
  return PlainDepthAndColour(stored, depth, texel, key, value, kept);
}
#endif

// The fractions of a texel position, the low 16 bits of u and of v, which alone select a
// texel: column (fu (W - 1)) >> 16 and row (fv (H - 1)) >> 16, as TexelSampler::Fetch has
// them. A pixel steps both modulo 2^16. PlainTexelFractions is the definition, a pair of 16-bit
// lanes, and what other processors (the console's) run; x86-64 keeps the pair in SSE2 lanes,
// stepped by one paddw and scaled by one pmulhuw: the same steps in general registers cost the
// small triangles' fill 28 instructions a pixel under GCC against 23, two of its values spilled.
// Both take a pair "spaced" in 64 bits: fu in the top 16 bits, fv in the low 16.
using FractionLanes = uint16_t __attribute__((vector_size(4)));

class PlainTexelFractions {
 public:
  // The step of both fractions and the scales W - 1 and H - 1, as pairs (u's in the low half).
  struct Constants {
    FractionLanes step, scales;
    Constants(uint32_t stepPair, uint32_t scalePair) : step(Pair(stepPair)), scales(Pair(scalePair)) {}
  };
  explicit PlainTexelFractions(uint64_t spaced)
      : uv_(FractionLanes{static_cast<uint16_t>(spaced >> 48), static_cast<uint16_t>(spaced)}) {}
  void operator+=(const Constants& c) { uv_ += c.step; }
  void Texel(const Constants& c, uint32_t& column, uint32_t& row) const {
    column = (uint32_t{uv_[0]} * c.scales[0]) >> 16;
    row = (uint32_t{uv_[1]} * c.scales[1]) >> 16;
  }

 private:
  static FractionLanes Pair(uint32_t pair) {
    return FractionLanes{static_cast<uint16_t>(pair), static_cast<uint16_t>(pair >> 16)};
  }
  FractionLanes uv_;
};

#if defined(__SSE2__) && defined(__x86_64__)
class SseTexelFractions {
 public:
  struct Constants {
    __m128i step, scales;
    Constants(uint32_t stepPair, uint32_t scalePair)
        : step(_mm_cvtsi32_si128(static_cast<int>(stepPair))), scales(_mm_cvtsi32_si128(static_cast<int>(scalePair))) {}
  };
  // Lane 0 from the top word, lane 1 from the bottom one.
  [[gnu::always_inline]] explicit SseTexelFractions(uint64_t spaced)
      : uv_(_mm_shufflelo_epi16(_mm_cvtsi64_si128(static_cast<long long>(spaced)), 0x03)) {}
  [[gnu::always_inline]] void operator+=(const Constants& c) { uv_ = _mm_add_epi16(uv_, c.step); }
  [[gnu::always_inline]] void Texel(const Constants& c, uint32_t& column, uint32_t& row) const {
    const __m128i scaled = _mm_mulhi_epu16(uv_, c.scales);
    column = static_cast<uint32_t>(_mm_extract_epi16(scaled, 0));
    row = static_cast<uint32_t>(_mm_extract_epi16(scaled, 1));
  }

 private:
  __m128i uv_;
};
using TexelFractions = SseTexelFractions;
#else
using TexelFractions = PlainTexelFractions;
#endif

}  // namespace swr

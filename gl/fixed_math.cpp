// Fixed-point sine, cosine, reciprocal and square roots of the GL front end.
#include "gl/fixed_math.h"

#include <array>
#include <cmath>

#include "raster/raster_math.h"

namespace {

constexpr int kSineEntries = 1024;

// Quarter wave: entry i = floor(65535 x sin(i x pi / 2046)); the last entry is 65534, so
// that sin(pi / 2) and cos(0) come out as 65534.
const std::array<uint16_t, kSineEntries>& SineTable() {
  static const std::array<uint16_t, kSineEntries> table = [] {
    std::array<uint16_t, kSineEntries> t{};
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < kSineEntries - 1; ++i)
      t[i] = static_cast<uint16_t>(std::floor(65535.0L * std::sin(i * pi / 2046.0L)));
    t[kSineEntries - 1] = 65534;
    return t;
  }();
  return table;
}

// floor(65536 / sqrt(2 + i/4)).
constexpr uint16_t kRsqrtTable[8] = {46340, 43690, 41448, 39519, 37837, 36352, 35030, 33842};
constexpr Fixed16 kOneOverSqrt2 = 46340;

constexpr uint32_t kQuadrantHigh = 0x80000000u;  // second half-turn
constexpr uint32_t kQuadrantOdd = 0x40000000u;   // second or fourth quarter

int LeadingZeros(uint32_t m) { return m == 0 ? 32 : __builtin_clz(m); }

// The three bits below the leading one of m (n leading zeros); 0 when there are fewer.
int TableIndex(uint32_t m, int n) { return n > 28 ? 0 : static_cast<int>((m >> (28 - n)) & 7); }

// Value scaled by 2^shift (shift may be negative), kept in 64 bits.
int64_t Scale(int64_t v, int shift) { return shift >= 0 ? v << shift : v >> -shift; }

// 16.16 product of 64-bit operands, low 32 bits kept like the 32-bit multiply it models.
Fixed16 Mul(int64_t a, int64_t b) {
  return fixed_detail::Low32(static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)) >> 16);
}

uint32_t Phase(Fixed16 angle) {
  while (angle < 0) angle += kFixedTwoPi;
  return static_cast<uint32_t>(angle) * static_cast<uint32_t>(kFixedOneOverTwoPi);  // a full turn is 2^32
}

int TablePosition(uint32_t phase) { return static_cast<int>((phase >> 20) & 0x3FF); }

}  // namespace

Fixed16 FixedSin(Fixed16 angle) {
  const uint32_t phase = Phase(angle);
  const int p = TablePosition(phase);
  const Fixed16 entry = SineTable()[(phase & kQuadrantOdd) ? kSineEntries - 1 - p : p];
  return (phase & kQuadrantHigh) ? -entry : entry;
}

Fixed16 FixedCos(Fixed16 angle) {
  const uint32_t phase = Phase(angle);
  const int p = TablePosition(phase);
  const Fixed16 entry = SineTable()[(phase & kQuadrantOdd) ? p : kSineEntries - 1 - p];
  const uint32_t quadrant = phase >> 30;
  return (quadrant == 0 || quadrant == 3) ? entry : -entry;
}

// The rasterizer's reciprocal is the same algorithm and table: one body serves both.
Fixed16 FixedReciprocal2(Fixed16 a) { return swr::FixedReciprocal(a); }

Fixed16 FixedRsqrt(uint32_t a) {
  if (a == 0) return INT32_MAX;
  if (a == static_cast<uint32_t>(kFixedOne)) return kFixedOne;
  // a = (1 + f) x 2^exponent with f from the table index; 1/sqrt halves the exponent, and
  // an odd exponent leaves a factor 1/sqrt(2).
  const int n = LeadingZeros(a);
  const int exponent = 15 - n;
  int64_t y = int64_t{kRsqrtTable[TableIndex(a, n)]} * 2;
  if ((n - 16) % 2 != 0) {
    y = Mul(y, kOneOverSqrt2);
    y = Scale(y, -exponent / 2);
  } else {
    y = Scale(y, -(exponent + 1) / 2);
  }
  Fixed16 r = fixed_detail::Low32(y);
  for (int step = 0; step < 3; ++step) r = Mul(r >> 1, FixedSub(3 * kFixedOne, Mul(Mul(a, r), r)));
  return r;
}

Fixed16 FixedSqrt(uint32_t a) {
  // floor(sqrt(a x 2^16)) bit by bit: the result has at most 24 bits.
  uint64_t rest = static_cast<uint64_t>(a) << 16;
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 46; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<Fixed16>(root);
}

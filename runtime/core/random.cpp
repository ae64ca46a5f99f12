// ISAAC random numbers: the published generation step and mix, this runtime's seeding.
#include "runtime/core/random.h"

#include "runtime/core/convert.h"

namespace {

constexpr int kStateWords = 256;
constexpr uint32_t kGoldenRatio = 0x9e3779b9u;

struct IsaacState {
  uint32_t resultCount;
  uint32_t results[kStateWords];
  uint32_t memory[kStateWords];
  uint32_t aa, bb, cc;
};
IsaacState gIsaac;

struct MixWords {
  uint32_t w[8];

  void Mix() {
    uint32_t &a = w[0], &b = w[1], &c = w[2], &d = w[3], &e = w[4], &f = w[5], &g = w[6], &h = w[7];
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
  }
  void Add(const uint32_t* block) {
    for (int i = 0; i < 8; ++i) w[i] += block[i];
  }
  void Store(uint32_t* block) const {
    for (int i = 0; i < 8; ++i) block[i] = w[i];
  }
};

}  // namespace

uint32_t IsaacRound() {
  IsaacState& s = gIsaac;
  s.cc += 1;
  uint32_t b = s.bb + s.cc;
  uint32_t a = s.aa;
  for (int i = 0; i < kStateWords; ++i) {
    const uint32_t x = s.memory[i];
    switch (i & 3) {
      case 0: a ^= a << 13; break;
      case 1: a ^= a >> 6; break;
      case 2: a ^= a << 2; break;
      default: a ^= a >> 16; break;
    }
    a += s.memory[(i + 128) & 255];
    const uint32_t y = s.memory[(x >> 2) & 255] + a + b;
    s.memory[i] = y;
    b = s.memory[(y >> 10) & 255] + x;
    s.results[i] = b;
  }
  s.aa = a;
  s.bb = b;
  return s.results[0];
}

void IsaacSeed(uint32_t seed) {
  IsaacState& s = gIsaac;
  s.aa = s.bb = s.cc = 0;
  MixWords m;
  for (uint32_t& w : m.w) w = kGoldenRatio;
  for (int block = 0; block < kStateWords; block += 8) {
    m.w[0] += seed;
    m.Mix();
    m.Store(&s.memory[block]);
  }
  for (int i = 0; i < 4; ++i) m.Mix();
  for (int block = 0; block < kStateWords; block += 8) {
    m.Add(&s.results[block]);
    m.Mix();
    m.Store(&s.memory[block]);
  }
  for (int block = 0; block < kStateWords; block += 8) {
    m.Add(&s.memory[block]);
    m.Mix();
    m.Store(&s.memory[block]);
  }
  IsaacRound();
  s.resultCount = kStateWords;
}

double RandomInteger(double n) {
  if (n <= 0.0) return 0.0;
  const uint32_t word = IsaacRound();
  // n + 1 wraps to 0 at the top of the range: the whole word is the answer there.
  const uint32_t modulus = ToUint32Sat(n) + 1u;
  return static_cast<double>(modulus == 0 ? word : word % modulus);
}

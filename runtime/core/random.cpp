// ISAAC random numbers: the published generation step and mix, this runtime's seeding.
#include "runtime/core/random.h"

#include "runtime/core/convert.h"

namespace {

constexpr int kStateWords = 256;
constexpr uint32_t kGoldenRatio = 0x9e3779b9u;
// Steps made ahead at most; the ring holds them and the last step taken.
constexpr int kStepsAhead = 32;
constexpr int kRingSteps = kStepsAhead + 1;

struct IsaacState {
  uint32_t resultCount;
  // Each step's result words; taken steps in order, `taken` the last one (which seeding reads),
  // the `ahead` after it made but not yet taken.
  uint32_t results[kRingSteps][kStateWords];
  int taken;
  int ahead;
  // The next step's first half is made (into its place in the ring), aa and bb holding a and b
  // between the halves.
  bool halfMade;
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

// One word of the step, the pointers moving on by one: mixes a with its shift, then draws y and
// the result from the memory. Both draws index the memory by a byte offset (8 bits of the word,
// times 4), which saves the shift that word indices would take; `other` is the word 128 places
// away. A negative kShift shifts right.
template <int kShift>
[[gnu::always_inline]] inline void IsaacWord(uint32_t*& word, const uint32_t*& other, uint32_t*& result,
                                             const unsigned char* base, uint32_t& a, uint32_t& b) {
  const uint32_t x = *word;
  if constexpr (kShift > 0) {
    a ^= a << kShift;
  } else {
    a ^= a >> -kShift;
  }
  a += *other++;
  const uint32_t y = *reinterpret_cast<const uint32_t*>(base + (x & 0x3fcu)) + a + b;
  *word++ = y;
  b = *reinterpret_cast<const uint32_t*>(base + ((y >> 8) & 0x3fcu)) + x;
  *result++ = b;
}

// The first half pairs word i with i + 128, the second with i - 128. a and b stay in
// locals: as references they could alias the memory words, and would be stored each word.
[[gnu::always_inline]] inline void IsaacHalf(uint32_t* words, const uint32_t* others, uint32_t* results,
                                             const unsigned char* base, uint32_t& aInOut, uint32_t& bInOut) {
  uint32_t a = aInOut;
  uint32_t b = bInOut;
  const uint32_t* const end = words + kStateWords / 2;
  while (words != end) {
    IsaacWord<13>(words, others, results, base, a, b);
    IsaacWord<-6>(words, others, results, base, a, b);
    IsaacWord<2>(words, others, results, base, a, b);
    IsaacWord<-16>(words, others, results, base, a, b);
  }
  aInOut = a;
  bInOut = b;
}

// Runs half a step into the ring's next free place: the first half begins the step, the
// second ends it. Half a step is the unit of the work made ahead, so that a frame's share stays small.
void MakeHalf(IsaacState& s) {
  uint32_t* const results = s.results[(s.taken + s.ahead + 1) % kRingSteps];
  uint32_t* const memory = s.memory;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(memory);
  constexpr int kHalf = kStateWords / 2;
  uint32_t a = s.aa;
  uint32_t b = s.bb;
  if (!s.halfMade) {
    s.cc += 1;
    b += s.cc;
    IsaacHalf(memory, memory + kHalf, results, base, a, b);
  } else {
    IsaacHalf(memory + kHalf, memory, results + kHalf, base, a, b);
    ++s.ahead;
  }
  s.halfMade = !s.halfMade;
  s.aa = a;
  s.bb = b;
}

// Ends the step begun, or runs a whole one.
void MakeStep(IsaacState& s) {
  do MakeHalf(s);
  while (s.halfMade);
}

}  // namespace

void IsaacMakeAhead(int halfSteps) {
  IsaacState& s = gIsaac;
  for (; halfSteps > 0 && s.ahead < kStepsAhead; --halfSteps) MakeHalf(s);
}

uint32_t IsaacRound() {
  IsaacState& s = gIsaac;
  if (s.ahead == 0) MakeStep(s);
  s.taken = (s.taken + 1) % kRingSteps;
  --s.ahead;
  return s.results[s.taken][0];
}

void IsaacSeed(uint32_t seed) {
  IsaacState& s = gIsaac;
  // The steps made ahead (and a half one) were never taken: the new state builds on the last
  // step taken.
  s.ahead = 0;
  s.halfMade = false;
  const uint32_t* const results = s.results[s.taken];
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
    m.Add(&results[block]);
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

// The random-number generator: ISAAC with a 256-word state, one global instance.
#pragma once

#include <cstdint>

// Initialises the state from seed. Start-up calls it once; seeding again starts from
// the current result words.
void IsaacSeed(uint32_t seed);
// One full generation step; returns the step's first result word.
uint32_t IsaacRound();
// A whole number from 0 to n (n truncated), one step per call; 0.0 without a step when
// n <= 0. For n at or above 4294967295 the whole 32-bit word is returned.
double RandomInteger(double n);

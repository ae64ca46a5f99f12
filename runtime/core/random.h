// The random-number generator: ISAAC with a 256-word state, one global instance.
#pragma once

#include <cstdint>

// Initialises the state from seed. Start-up calls it once; seeding again starts from
// the result words of the last step taken (steps made ahead are dropped).
void IsaacSeed(uint32_t seed);
// The next full generation step, made now or earlier by IsaacMakeAhead; returns the step's first
// result word.
uint32_t IsaacRound();
// Makes up to `halfSteps` more halves of steps ahead (at most 32 whole steps wait at a time),
// so that a later burst of numbers costs no steps where it is drawn; the sequence of numbers is
// the same.
void IsaacMakeAhead(int halfSteps);
// A whole number from 0 to n (n truncated), one step per call; 0.0 without a step when
// n <= 0. For n at or above 4294967295 the whole 32-bit word is returned.
double RandomInteger(double n);

// The one-time load of the tile sets, the built-in maps and the animation strings.
#pragma once

double LoadGameData();
// The sixteen animation strings into gAnimStrings.
void BuildAnimStrings();
// Per animation the sum of its durations into gAnimTotals (element 0 stays 0).
void ComputeAnimTotals();

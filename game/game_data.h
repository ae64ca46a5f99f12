// The one-time load of the tile sets, the built-in maps and the animation strings.
#pragma once

double LoadGameData();
// The sixteen animation strings into gAnimStrings.
void BuildAnimStrings();

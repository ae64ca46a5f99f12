// Level files: the level layer moved between memory and a stem's ".map" and ".bnd" pair.
#pragma once

#include "runtime/core/basic_string.h"

// 51 x 51 words of two bytes.
constexpr double kLevelFileBytes = 5202;

// 1 when both files were read, 0 when either was missing or short (the layer keeps that file's half).
double LoadLevel(BasicString stem);
// Writes both files; always 0. A file that cannot be written keeps its old contents.
double SaveLevel(BasicString stem);

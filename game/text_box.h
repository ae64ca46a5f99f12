// Text box: a text printed word by word, wrapped to a width.
#pragma once

#include "runtime/core/basic_string.h"

double DrawTextBox(BasicString text, double x, double y, double width);

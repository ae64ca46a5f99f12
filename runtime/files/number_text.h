// The runtime's general number text, as the file commands write numbers.
#pragma once

#include "runtime/core/basic_string.h"

BasicString NumberToText(double value);

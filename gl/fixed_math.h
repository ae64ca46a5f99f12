// Fixed-point maths of the GL front end, over the 16.16 type it shares with the rasterizer.
#pragma once

#include "render/fixed16.h"

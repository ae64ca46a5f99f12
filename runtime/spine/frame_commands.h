// 2D commands that run frames of their own through the frame flip.
#pragma once

#include "runtime/core/basic_string.h"

// Cross-fades from the current screen to the picture over 1500 ms, running its own
// frames; the picture is then background 0. A name that does not resolve does nothing;
// `name` is left holding the resolved path.
void FadeToBackground(BasicString& name);

// Shared by the layer's own files: the per-thread error.
#pragma once

#include "net/hawknl/nl.h"

namespace nl {

void SetError(NLenum error, int systemError = 0);

}  // namespace nl

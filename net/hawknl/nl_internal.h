// Shared by the layer's own files: the per-thread error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/hawknl/nl.h"

namespace nl {

void SetError(NLenum error, int systemError = 0);

enum class Frame { kNeedMore, kWhole, kBroken };
// Looks at the start of received packet-connection bytes: a whole frame (its payload
// length in `length`), too few bytes yet, or broken framing (no 'N' 'L', or a length
// above kNlMaxPacket).
Frame NextFrame(const uint8_t* data, size_t size, size_t* length);

}  // namespace nl

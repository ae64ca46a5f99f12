// The sound road's refusals: its last message kept whole, and SDL's error text.
#include "platform/gp2x/sound_error.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Per thread, as SDL's own error text is.
thread_local std::string gSoundError;

}  // namespace

void SetSoundError(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  gSoundError.assign(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  std::vsnprintf(gSoundError.data(), gSoundError.size(), format, again);
  va_end(again);
  gSoundError.pop_back();
  SDL_SetError("%s", gSoundError.c_str());
}

const char* SoundError() { return gSoundError.c_str(); }

// SDL's error text for the sound files' refusals.
#include "platform/gp2x/sound_error.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>

void SetSoundError(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  SDL_SetError("%s", text);
}

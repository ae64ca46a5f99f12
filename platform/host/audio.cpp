// Sound output on this machine: SDL's own driver when a device opens, else its dummy driver.
#include "platform/host/host_internal.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace host::detail {
namespace {

void Silence(void*, Uint8* stream, int length) { SDL_memset(stream, 0, static_cast<size_t>(length)); }

// Opens and closes the sound output of the driver SDL picks once, with the sound libraries' own
// complaints about missing cards kept off the standard error stream; `why` gets SDL's reason when
// it does not open.
bool OutputOpens(std::string* why = nullptr) {
  std::fflush(stderr);
  const int savedErr = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedErr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  bool opened = false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want = {};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 256;
    want.callback = Silence;
    opened = SDL_OpenAudio(&want, nullptr) == 0;
    if (opened) SDL_CloseAudio();
  }
  if (!opened && why != nullptr) *why = SDL_GetError();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (savedErr >= 0) {
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
  }
  if (null >= 0) close(null);
  return opened;
}

}  // namespace

void ChooseAudioDriver() {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    // The caller's driver is kept; one that does not open would leave the game silent without a word.
    std::string why;
    if (!OutputOpens(&why)) {
      std::fprintf(stderr,
                   "SDL_AUDIODRIVER=%s: the sound device did not open (%s): the game runs without sound "
                   "(unset SDL_AUDIODRIVER to let the console choose)\n",
                   chosen, why.c_str());
    }
    return;
  }
  // An empty name is no name, as every empty setting is unset: SDL would find no driver by it.
  unsetenv("SDL_AUDIODRIVER");
  if (OutputOpens()) return;
  // No sound device: the console's sound opens on the dummy driver and stays silent.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace host::detail

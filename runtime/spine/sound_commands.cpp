// Sound effect and music commands over the sound slots and SDL_mixer's music player.
#include "runtime/spine/sound_commands.h"

#include <SDL_mixer.h>
#include <cstdio>

#include "platform/gp2x/sound_device.h"
#include "platform/gp2x/sound_error.h"
#include "runtime/core/convert.h"
#include "runtime/files/file_lookup.h"

namespace {

Mix_Music* gMusic = nullptr;  // music for the mixer's own players
MusicLoop gMusicLoop;          // music the decoder read
double gMusicVolume = -1.0;  // -1: not set
constexpr int kFullMusicVolume = MIX_MAX_VOLUME;
constexpr char kMovieMessage[] = "PLAYMOVIE + LOOPMOVIE only on Win32";

// Slot of a command's sound number, or -1 for a number below the table.
int SlotOf(double soundNumber) {
  const int n = ToInt32Sat(soundNumber);
  if (n < 0) return -1;
  return n > kLastSoundCommandSlot ? kLastSoundCommandSlot : n;
}

void FreeMusic() {
  gMusicVolume = -1.0;
  if (gMusic != nullptr) Mix_FreeMusic(gMusic);
  gMusic = nullptr;
  gMusicLoop.Stop();
}

// Sound files play decoded through the music hook; what the decoder does not read goes to the
// mixer's own players. True when the music plays; otherwise SoundError() says why.
bool StartMusic(const char* path) {
  switch (gMusicLoop.Play(path)) {
    case SoundFileResult::kDecoded:
      return true;
    case SoundFileResult::kUnknownFormat:
      gMusic = LoadMixerMusic(path);
      if (gMusic == nullptr) return false;
      Mix_PlayMusic(gMusic, -1);
      return true;
    case SoundFileResult::kRefused:
      break;
  }
  return false;
}

}  // namespace

void LoadSound(BasicString& name, double soundNumber, double bufferCount) {
  const int slot = SlotOf(soundNumber);
  if (slot < 0 || gSoundSlots == nullptr) return;
  // The resolver writes up to a full path into the text's buffer.
  ResolveReadPath(gDataLookup, name);
  gSoundSlots[slot].Load(name.CStr());
}

double PlaySound(double soundNumber, double pan, double volume) {
  const int slot = SlotOf(soundNumber);
  if (slot < 0 || gSoundSlots == nullptr) return -1.0;
  int panValue;
  if (pan < -1.0) {
    panValue = -255;
  } else if (pan >= 1.0) {
    panValue = 255;
  } else {
    panValue = ToInt32Sat(pan * 255.0);
  }
  const double v = volume * 100.0;
  int percent;
  if (v >= 100.0) {
    percent = 100;
  } else if (v < 0.0) {
    percent = 0;
  } else {
    percent = ToInt32Sat(v);
  }
  const int channel = gSoundSlots[slot].Play(panValue, percent);
  if (channel < 0) return static_cast<double>(channel);
  return static_cast<double>(channel + 256 * slot);
}

double IsSoundPlaying(double playCode) {
  const int code = ToInt32Sat(playCode);
  if (code < 0 || gSoundSlots == nullptr) return 0.0;
  // A code no play returned may name a slot past the table; the test needs none.
  int slot = code >> 8;
  if (slot > kLastSoundCommandSlot) slot = kLastSoundCommandSlot;
  return gSoundSlots[slot].IsPlaying(code & 255) != 0 ? 1.0 : 0.0;
}

void StopSounds() {
  if (gSoundSlots == nullptr) return;
  for (int slot = 0; slot <= kLastSoundCommandSlot; ++slot) gSoundSlots[slot].StopAllSounds();
}

void PLAYMUSIC(BasicString& name) {
  FreeMusic();
  static BasicString lastName;
  lastName = name;
  if (!ResolveReadPath(gMusicLookup, lastName)) return;
  lastName.RecountLength();
  PathBuffer found;
  if (GetNoCaseName4Input(lastName.CStr(), found) && StartMusic(found)) {
    Mix_VolumeMusic(kFullMusicVolume);
  } else {
    std::puts("PLAYMUSIC:");
    std::puts(SoundError());
  }
  if (gMusicVolume != 1.0) {
    gMusicVolume = 1.0;
    Mix_VolumeMusic(kFullMusicVolume);
  }
}

void SetMusicVolume(double volume) {
  if (volume == gMusicVolume) return;
  gMusicVolume = volume;
  Mix_VolumeMusic(ToInt32Sat(volume * 128.0));
}

void StopMusic() { FreeMusic(); }

void PLAYMOVIE(BasicString& name) { std::puts(kMovieMessage); }

void LOOPMOVIE(BasicString& name) { std::puts(kMovieMessage); }

double QueryMovie() {
  std::puts(kMovieMessage);
  return 0.0;
}

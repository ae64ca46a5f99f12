// SDL_mixer's audio output and the sample slots played through it.
#include "platform/gp2x/sound_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

SoundDevice* gSoundDevice = nullptr;
SoundSlot* gSoundSlots = nullptr;

namespace {
constexpr int kFrequency = 44100;
constexpr uint16_t kFormat = AUDIO_S16LSB;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 256;
constexpr int kFullVolume = MIX_MAX_VOLUME;
constexpr int kStartMusicVolume = 64;
}  // namespace

SoundDevice::SoundDevice() {
  // A failed open is silent: loads and plays then fail inside the mixer.
  if (Mix_OpenAudio(kFrequency, kFormat, kChannels, kBufferSamples) != 0) return;
  Mix_Volume(-1, kFullVolume);
  Mix_VolumeMusic(kStartMusicVolume);
}

SoundDevice::~SoundDevice() { Mix_CloseAudio(); }

int SoundSlot::Load(const char* fileName) {
  Free();
  SDL_RWops* stream = SDL_RWFromFile(fileName, "rb");
  if (stream != nullptr) sample_ = Mix_LoadWAV_RW(stream, 1);
  return 1;
}

int SoundSlot::Play(int pan, int volumePercent) {
  if (sample_ == nullptr) return -1;
  Mix_VolumeChunk(sample_, volumePercent * kFullVolume / 100);
  return Mix_PlayChannelTimed(-1, sample_, 0, -1);
}

int SoundSlot::IsPlaying(int channel) const {
  if (channel == -1) return 0;
  return Mix_Playing(channel) != 0 ? 1 : 0;
}

int SoundSlot::StopAllSounds() {
  Mix_HaltChannel(-1);
  return 1;
}

void SoundSlot::Free() {
  if (sample_ != nullptr) Mix_FreeChunk(sample_);
  sample_ = nullptr;
}

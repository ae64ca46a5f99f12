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

constexpr uint32_t kRiff = 0x46464952, kWave = 0x45564157, kFmt = 0x20746D66;  // "RIFF", "WAVE", "fmt "
constexpr uint16_t kMsAdpcm = 2, kImaAdpcm = 0x11;
// The mixer's converter holds ten steps and adds them past its end unchecked (for no channels or
// no rate, without end). These bounds keep any WAV within nine: at most two for the sample format, two for
// eight channels and five for a rate from 1 kHz to 1 MHz.
constexpr uint16_t kMostChannels = 8;
constexpr uint32_t kLowestRate = 1000, kHighestRate = 1000000;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// False for a WAV whose format the mixer cannot convert, or whose format chunk cannot be read;
// true for any other file, which the mixer refuses itself when it is no sound. The chunks are
// walked as the WAV loader walks them: after a 12-byte header, or an 8-byte one when "WAVE"
// comes second, with no padding after odd lengths. Leaves the stream anywhere.
bool MixerCanConvert(SDL_RWops* stream) {
  uint8_t head[12];
  if (SDL_RWread(stream, head, sizeof head, 1) != 1) return true;
  const uint32_t magic = Le32(head);
  if (magic != kRiff && magic != kWave) return true;
  const int size = SDL_RWseek(stream, 0, RW_SEEK_END);
  // 64 bits: a chunk length near 4 GB must not wrap back to an earlier chunk.
  uint64_t at = Le32(head + 4) == kWave ? 8 : 12;
  uint8_t chunk[8 + 16];
  for (;;) {
    if (at + 8 > static_cast<uint64_t>(size) || SDL_RWseek(stream, static_cast<int>(at), RW_SEEK_SET) < 0 ||
        SDL_RWread(stream, chunk, 8, 1) != 1)
      return false;
    if (Le32(chunk) == kFmt) break;
    at += 8 + uint64_t{Le32(chunk + 4)};
  }
  if (SDL_RWread(stream, chunk + 8, 16, 1) != 1) return false;
  const uint16_t tag = Le16(chunk + 8), channels = Le16(chunk + 10), blockAlign = Le16(chunk + 20);
  const uint32_t rate = Le32(chunk + 12);
  // The ADPCM decoders divide by the block size.
  if ((tag == kMsAdpcm || tag == kImaAdpcm) && blockAlign == 0) return false;
  return channels >= 1 && channels <= kMostChannels && rate >= kLowestRate && rate <= kHighestRate;
}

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
  if (stream == nullptr) return 1;
  // A header the mixer cannot convert would crash it: such a file fails like any bad one.
  if (!MixerCanConvert(stream) || SDL_RWseek(stream, 0, RW_SEEK_SET) != 0) {
    SDL_RWclose(stream);
    return 1;
  }
  sample_ = Mix_LoadWAV_RW(stream, 1);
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

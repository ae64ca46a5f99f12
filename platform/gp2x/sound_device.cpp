// SDL_mixer's audio output and the sample slots played through it.
#include "platform/gp2x/sound_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/gp2x/sound_error.h"
#include "runtime/core/read_door.h"

SoundDevice* gSoundDevice = nullptr;
SoundSlot* gSoundSlots = nullptr;

namespace {
constexpr int kFrequency = 44100;
constexpr uint16_t kFormat = AUDIO_S16LSB;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 256;
constexpr int kFullVolume = MIX_MAX_VOLUME;
constexpr int kStartMusicVolume = 64;

constexpr char kMidiMagic[4] = {'M', 'T', 'h', 'd'};

// SDL_MixAudio mixes 8-bit and signed 16-bit samples only: on any other format every sample
// plays as silence.
bool SdlMixes(uint16_t format) {
  return format == AUDIO_U8 || format == AUDIO_S8 || format == AUDIO_S16LSB || format == AUDIO_S16MSB;
}

void Silence(void*, Uint8* stream, int bytes) { SDL_memset(stream, 0, static_cast<size_t>(bytes)); }

// The format the audio device comes up at when asked for `format`, opened without the mixer and
// closed again; 0 when it does not open.
uint16_t DeviceFormat(uint16_t format) {
  SDL_AudioSpec want{}, got{};
  want.freq = kFrequency;
  want.format = format;
  want.channels = kChannels;
  want.samples = kBufferSamples;
  want.callback = Silence;
  if (SDL_OpenAudio(&want, &got) != 0) return 0;
  SDL_CloseAudio();
  return got.format;
}

// The format the mixer plays, whatever SDL opened it at; false, the sound road's error set, when it
// is not open.
bool MixerOutput(SoundOutput* output) {
  if (Mix_QuerySpec(&output->rate, &output->format, &output->channels) != 0) return true;
  SetSoundError("Audio device hasn't been opened");
  return false;
}

}  // namespace

SoundDevice::SoundDevice() {
  // The device is tried alone before the mixer opens it: the mixer's module player takes no
  // format SDL cannot mix, and closing a mixer opened at one crashes in the player's exit.
  uint16_t format = kFormat;
  uint16_t comesUp = DeviceFormat(format);
  if (!SdlMixes(comesUp)) comesUp = DeviceFormat(format = AUDIO_S16SYS);
  if (comesUp != 0 && !SdlMixes(comesUp)) {
    std::fprintf(stderr,
                 "the sound device opens only at sample format 0x%04x, which SDL cannot mix (it mixes 8-bit and "
                 "signed 16-bit): the game runs without sound (set AUDIODEV or SDL_AUDIODRIVER to a device that "
                 "plays signed 16-bit)\n",
                 comesUp);
    return;
  }
  // A failed open is silent: loads and plays then fail.
  if (Mix_OpenAudio(kFrequency, format, kChannels, kBufferSamples) != 0) return;
  open_ = true;
  Mix_Volume(-1, kFullVolume);
  Mix_VolumeMusic(kStartMusicVolume);
}

SoundDevice::~SoundDevice() {
  if (open_) Mix_CloseAudio();
}

// No outside file reaches the mixer's loaders or converter: it gets samples made here.
int SoundSlot::Load(const char* fileName) {
  Free();
  SoundOutput output;
  if (!MixerOutput(&output) || DecodeSoundFile(fileName, output, &bytes_) != SoundFileResult::kDecoded) return 1;
  sample_ = Mix_QuickLoad_RAW(bytes_.data(), static_cast<Uint32>(bytes_.size()));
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
  // The chunk first: freeing it halts the channels playing it, which read the samples.
  if (sample_ != nullptr) Mix_FreeChunk(sample_);
  sample_ = nullptr;
  bytes_.clear();
}

SoundFileResult MusicLoop::Play(const char* fileName) {
  Stop();
  SoundOutput output;
  if (!MixerOutput(&output)) return SoundFileResult::kRefused;
  const SoundFileResult result = MusicStream::Open(fileName, output, &stream_);
  if (result == SoundFileResult::kDecoded) Mix_HookMusic(Mix, this);
  return result;
}

void MusicLoop::Stop() {
  // Once the hook is replaced, under the audio lock, the audio thread no longer reads the piece.
  Mix_HookMusic(nullptr, nullptr);
  stream_.reset();
}

// On SDL's audio thread, under its audio lock.
void MusicLoop::Mix(void* self, uint8_t* stream, int bytes) {
  static_cast<MusicLoop*>(self)->stream_->Fill(stream, bytes, Mix_VolumeMusic(-1));
}

Mix_Music* LoadMixerMusic(const char* fileName) {
  FILE* file = OpenForReading(fileName);
  if (file == nullptr) {
    SetSoundError("cannot open %s: %s", fileName, std::strerror(errno));
    return nullptr;
  }
  // Named by type: the mixer's own guess would give it its WAV, Ogg and MP3 loaders.
  char magic[sizeof kMidiMagic] = {};  // a shorter file leaves zeros, no MIDI
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  static_cast<void>(got);
  const bool midi = std::memcmp(magic, kMidiMagic, sizeof magic) == 0;
  std::rewind(file);
  Mix_Music* music = Mix_LoadMUSType_RW(SDL_RWFromFP(file, 1), midi ? MUS_MID : MUS_MOD, 1);
  if (music == nullptr) SetSoundError("%s", Mix_GetError());
  return music;
}

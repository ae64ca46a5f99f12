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

// The format the mixer plays, whatever SDL opened it at; false, the sound road's error set, when it
// is not open or plays a format SDL cannot mix (where every sample would play as silence).
bool MixerOutput(SoundOutput* output) {
  if (Mix_QuerySpec(&output->rate, &output->format, &output->channels) == 0) {
    SetSoundError("Audio device hasn't been opened");
    return false;
  }
  if (SdlMixes(output->format)) return true;
  SetSoundError("the sound device plays sample format 0x%04x, which SDL cannot mix", output->format);
  return false;
}

}  // namespace

SoundDevice::SoundDevice() {
  // A failed open is silent: loads and plays then fail (the host says why).
  if (Mix_OpenAudio(kFrequency, kFormat, kChannels, kBufferSamples) != 0) return;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  static_cast<void>(Mix_QuerySpec(&rate, &format, &channels));
  if (!SdlMixes(format)) {
    // The mixer's module player takes no such format and did not start, yet closing the mixer
    // runs the player's exit, which then crashes: so it is never closed, nor asked again (asking
    // the mixer for another format closes it first). It stays open, and nothing plays on it.
    std::fprintf(stderr,
                 "the sound device opens only at sample format 0x%04x, which SDL cannot mix (it mixes 8-bit and "
                 "signed 16-bit): the game runs without sound (set AUDIODEV or SDL_AUDIODRIVER to a device that "
                 "plays signed 16-bit)\n",
                 format);
    return;
  }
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

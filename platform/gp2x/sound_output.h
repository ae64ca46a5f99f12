// Samples written in the mixer's own output format, at a volume.
#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>

// What the mixer plays, as Mix_QuerySpec reports it: interleaved frames of `channels` samples of
// an SDL audio format (8 or 16 bits, signed or not, either byte order).
struct SoundOutput {
  int rate = 0;
  int channels = 0;
  uint16_t format = AUDIO_S16SYS;

  int SampleBytes() const { return (format & 0xFF) / 8; }
  int FrameBytes() const { return SampleBytes() * channels; }
};

// The mixer's full volume (MIX_MAX_VOLUME).
constexpr int kFullSoundVolume = 128;

// Writes `count` samples scaled by volume / kFullSoundVolume in one of the mixer's formats; to 8
// bits rounded to the nearest step.
using PutSamples = void (*)(const int16_t* in, size_t count, int volume, uint8_t* out);

// The writer of `format`; null, SDL's error text set, for a format SDL 1.2 does not define.
PutSamples PutterFor(uint16_t format);

// `frames` of silence in `output`'s format, written by its `put`.
void PutSilence(PutSamples put, SoundOutput output, long frames, uint8_t* out);

// Samples of full scale at +-1.0 to 16 bits, rounded to the nearest step and clamped (a NaN to the
// lowest).
void FloatsToShorts(const float* in, size_t count, int16_t* out);
// The same one sample at a time, without vector steps: the bits FloatsToShorts must give.
void PlainFloatsToShorts(const float* in, size_t count, int16_t* out);

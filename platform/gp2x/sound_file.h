// Outside sound files decoded by libsndfile and converted to the mixer's own output format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the mixer plays: signed 16-bit samples of this machine's byte order, interleaved.
struct SoundOutput {
  int rate = 0;
  int channels = 0;
};

enum class SoundFileResult {
  kDecoded,
  kUnknownFormat,  // the decoder knows no format of that kind (a tracker module, MIDI, no sound)
  kRefused,        // unopenable, unreadable, an absurd rate, or past the bound
};

// The most converted samples one load may make: 64 MB, 6 min 20 s at 44100 Hz stereo.
constexpr size_t kMostSoundBytes = size_t{64} << 20;

// Opens `path` through the read door, decodes it and converts it to `output` (channels folded or
// spread, rate converted by libsamplerate); a file already in that format is read unchanged.
// Anything but kDecoded leaves `samples` empty and says why in SDL's error text. A file whose
// output would pass `mostBytes` is refused before it is decoded, from the length its header gives;
// one of unknown length is refused once its output passes it.
SoundFileResult DecodeSoundFile(const char* path, SoundOutput output, std::vector<int16_t>* samples,
                                size_t mostBytes = kMostSoundBytes);

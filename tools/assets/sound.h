// Sound recipes: short synthesised effects written as 16-bit PCM WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// A ".snd" recipe. Lines:
//   rate HZ          sample rate (44100 by default)
//   gain G           overall loudness, 0..1
//   lowpass HZ       one-pole smoothing of the mix
//   tone WAVE FROM_HZ TO_HZ MS [duty D] [attack MS] [decay MS] [release MS] [at MS] [level L]
// WAVE is square, triangle, sine or noise; the pitch glides from FROM_HZ to TO_HZ. Tones follow
// each other unless "at" places one.
struct Tone {
  std::string wave = "square";
  double from_hz = 440, to_hz = 440, ms = 100;
  double duty = 0.5, attack_ms = 1, decay_ms = 0, release_ms = 10, level = 1;
  double at_ms = -1;
};

struct SoundRecipe {
  int rate = 44100;
  double gain = 0.5;
  double lowpass_hz = 0;
  std::vector<Tone> tones;
};

bool ParseSound(const std::string& path, SoundRecipe* recipe, std::string* error);
std::vector<int16_t> Synthesise(const SoundRecipe& recipe);
// 16-bit PCM WAV file bytes, each sample on both channels: at 44100 Hz that is the sound
// output's own format, so that the game's load of a sound at every level start converts nothing.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int rate);

}  // namespace assets

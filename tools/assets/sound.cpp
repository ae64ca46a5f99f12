// Synthesis of the sound recipes and the WAV container.
#include "tools/assets/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/assets/art.h"

namespace assets {

// Fills *recipe over its defaults, and each tone line appends a tone. Unknown commands, wrong word
// counts, a rate outside 8000..48000, an unknown wave and an unknown option name all fail, with
// the path and line number in the error. atof reads a non-number as 0. At least one tone is
// required.
bool ParseSound(const std::string& path, SoundRecipe* recipe, std::string* error) {
  std::vector<std::string> lines;
  if (!ReadLines(path, &lines, error)) return false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w = Words(lines[i]);
    if (w.empty() || w[0][0] == '#') continue;
    bool ok = true;
    if (w[0] == "rate" && w.size() == 2) {
      recipe->rate = std::atoi(w[1].c_str());
      ok = recipe->rate >= 8000 && recipe->rate <= 48000;
    } else if (w[0] == "gain" && w.size() == 2) {
      recipe->gain = std::atof(w[1].c_str());
    } else if (w[0] == "lowpass" && w.size() == 2) {
      recipe->lowpass_hz = std::atof(w[1].c_str());
    } else if (w[0] == "tone" && w.size() >= 5 && w.size() % 2 == 1) {
      Tone t;
      t.wave = w[1];
      t.from_hz = std::atof(w[2].c_str());
      t.to_hz = std::atof(w[3].c_str());
      t.ms = std::atof(w[4].c_str());
      ok = t.wave == "square" || t.wave == "triangle" || t.wave == "sine" || t.wave == "noise";
      for (size_t k = 5; ok && k + 1 < w.size(); k += 2) {
        double v = std::atof(w[k + 1].c_str());
        if (w[k] == "duty") t.duty = v;
        else if (w[k] == "attack") t.attack_ms = v;
        else if (w[k] == "decay") t.decay_ms = v;
        else if (w[k] == "release") t.release_ms = v;
        else if (w[k] == "at") t.at_ms = v;
        else if (w[k] == "level") t.level = v;
        else ok = false;
      }
      recipe->tones.push_back(t);
    } else {
      ok = false;
    }
    if (!ok) {
      *error = path + ":" + std::to_string(i + 1) + ": cannot read this line";
      return false;
    }
  }
  if (recipe->tones.empty()) {
    *error = path + ": no tones";
    return false;
  }
  return true;
}

std::vector<int16_t> Synthesise(const SoundRecipe& recipe) {
  const double rate = recipe.rate;
  std::vector<double> mix;
  double cursor_ms = 0;
  for (const Tone& t : recipe.tones) {
    // A tone starts at its "at" time when that is given, else where the previous tone ended. The
    // cursor follows every tone, placed ones too. For example, a 100 ms tone, then one at 50
    // lasting 100 ms, then an unplaced one: the third starts at 150.
    const double start_ms = t.at_ms >= 0 ? t.at_ms : cursor_ms;
    cursor_ms = start_ms + t.ms;
    // At 44100 Hz, a start of 100 ms is sample 4410, and a 100 ms tone spans 4410 samples.
    // Overlapping tones add in the mix.
    const size_t first = static_cast<size_t>(std::lround(start_ms * rate / 1000));
    const size_t count = static_cast<size_t>(std::lround(t.ms * rate / 1000));
    if (mix.size() < first + count) mix.resize(first + count, 0.0);
    double phase = 0;
    // The generator is reseeded for each tone, so noise tones with equal pitch repeat the same
    // values. The value stays 0 until the first period ends.
    uint32_t noise = 0x1234567u;
    double noise_value = 0;
    for (size_t n = 0; n < count; ++n) {
      const double ms = n * 1000.0 / rate;
      const double along = count > 1 ? static_cast<double>(n) / (count - 1) : 0;
      // The glide is exponential. From 440 to 880 Hz, the middle sample sounds at about 622 Hz.
      const double hz = t.from_hz * std::pow(t.to_hz / t.from_hz, along);
      double v;
      if (t.wave == "square") {
        v = phase < t.duty ? 1 : -1;
      } else if (t.wave == "triangle") {
        // Phase 0 gives -1, phase 0.5 gives +1, and the wave falls back to -1 at the end of the
        // period.
        v = phase < 0.5 ? phase * 4 - 1 : 3 - phase * 4;
      } else if (t.wave == "sine") {
        v = std::sin(phase * 2 * M_PI);
      } else {
        v = noise_value;
      }
      double env = t.level;
      // The envelope applies a linear attack ramp, then a decay that falls to 1/e after decay_ms,
      // then a linear fade over the last release_ms.
      if (t.attack_ms > 0 && ms < t.attack_ms) env *= ms / t.attack_ms;
      if (t.decay_ms > 0) env *= std::exp(-ms / t.decay_ms);
      const double left_ms = t.ms - ms;
      if (t.release_ms > 0 && left_ms < t.release_ms) env *= std::max(0.0, left_ms / t.release_ms);
      mix[first + n] += v * env;
      const double before = phase;
      phase += hz / rate;
      phase -= std::floor(phase);
      // Phase wraps into [0, 1), so a phase smaller than before marks the start of a new period.
      if (phase < before) {
        // Noise takes a new value once per period, so its pitch follows the tone.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The xorshift result's low 16 bits map to about -1..1: 0 gives -1 and 65535 gives 1.
        noise_value = (noise & 0xFFFF) / 32767.5 - 1;
      }
    }
  }
  if (recipe.lowpass_hz > 0) {
    // This is the one-pole smoothing factor. For 1000 Hz at 44100 Hz, k is about 0.133, so each
    // output moves 13% of the way toward the input.
    const double k = 1 - std::exp(-2 * M_PI * recipe.lowpass_hz / rate);
    double y = 0;
    for (double& s : mix) {
      y += k * (s - y);
      s = y;
    }
  }
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    // Clamping after the gain keeps lround(s * 32767) inside int16_t.
    double s = std::clamp(mix[i] * recipe.gain, -1.0, 1.0);
    out[i] = static_cast<int16_t>(std::lround(s * 32767));
  }
  return out;
}

// Builds a 44-byte RIFF header followed by the samples. put writes the n lowest bytes of v, least
// significant first.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  constexpr uint32_t kChannels = 2;
  constexpr uint32_t kFrameBytes = 2 * kChannels;
  // Each sample is written on both channels, so it takes 4 bytes. For example, 4410 samples give
  // 17640 data bytes and a RIFF size of 36 + 17640.
  const uint32_t data = static_cast<uint32_t>(samples.size() * kFrameBytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(kChannels, 2);
  put(static_cast<uint32_t>(rate), 4);
  // This is the byte rate: at 44100 Hz it is 176400.
  put(static_cast<uint32_t>(rate) * kFrameBytes, 4);
  put(kFrameBytes, 2);
  put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  // The same sample on both sides, as the mixer would spread a mono one at every load.
  for (int16_t s : samples) {
    put(static_cast<uint16_t>(s), 2);
    put(static_cast<uint16_t>(s), 2);
  }
  return b;
}

}  // namespace assets

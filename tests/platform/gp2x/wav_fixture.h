// Writes small PCM WAV files for the sound tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_audio {

// A 16-bit stereo 44100 Hz square wave of `milliseconds`; false when it cannot be written.
inline bool WriteWav(const std::string& path, int milliseconds) {
  const uint32_t rate = 44100, channels = 2, bytesPerSample = 2;
  const uint32_t frames = rate * static_cast<uint32_t>(milliseconds) / 1000;
  const uint32_t dataBytes = frames * channels * bytesPerSample;
  std::vector<uint8_t> file;
  auto put32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&file](uint16_t v) {
    file.push_back(static_cast<uint8_t>(v));
    file.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&file](const char* t) { file.insert(file.end(), t, t + 4); };
  tag("RIFF");
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(static_cast<uint16_t>(channels));
  put32(rate);
  put32(rate * channels * bytesPerSample);
  put16(static_cast<uint16_t>(channels * bytesPerSample));
  put16(16);
  tag("data");
  put32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint16_t v = (i / 50) % 2 ? 0x2000 : 0xE000;
    put16(v);
    put16(v);
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && ok;
}

}  // namespace test_audio

// Writes small WAV files for the sound tests: good ones, and headers that claim anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_audio {

// The fields of a WAV's format chunk, the bytes that follow them, and the frames of its data.
struct WavFormat {
  uint16_t tag = 1;  // PCM
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int blockAlign = -1;  // -1: channels x bytes per sample
  std::vector<uint8_t> extra;
  uint32_t frames = 100;
};

inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Byte by byte: GCC -O3 warns on a range insert into a vector that may still be empty.
inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// The "fmt " chunk and the "data" chunk (a square wave) of `format`.
inline std::vector<uint8_t> WavChunks(const WavFormat& format) {
  const uint32_t bytesPerSample = format.bits >= 8 ? format.bits / 8u : 1u;
  const uint16_t align = format.blockAlign >= 0 ? static_cast<uint16_t>(format.blockAlign)
                                                : static_cast<uint16_t>(format.channels * bytesPerSample);
  std::vector<uint8_t> out;
  PutTag(out, "fmt ");
  Put32(out, static_cast<uint32_t>(16 + format.extra.size()));
  Put16(out, format.tag);
  Put16(out, format.channels);
  Put32(out, format.rate);
  Put32(out, format.rate * align);
  Put16(out, align);
  Put16(out, format.bits);
  out.insert(out.end(), format.extra.begin(), format.extra.end());
  const uint32_t samples = format.frames * (format.channels > 0 ? format.channels : 1u);
  PutTag(out, "data");
  Put32(out, samples * bytesPerSample);
  for (uint32_t i = 0; i < samples * bytesPerSample / 2; ++i) Put16(out, (i / 100) % 2 ? 0x2000 : 0xE000);
  return out;
}

// A whole file: "RIFF", its length, "WAVE", then `chunks`.
inline std::vector<uint8_t> RiffWave(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, static_cast<uint32_t>(4 + chunks.size()));
  PutTag(out, "WAVE");
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

// A 16-bit stereo 44100 Hz square wave of `milliseconds`; false when it cannot be written.
inline bool WriteWav(const std::string& path, int milliseconds) {
  WavFormat format;
  format.frames = format.rate * static_cast<uint32_t>(milliseconds) / 1000;
  return WriteBytes(path, RiffWave(WavChunks(format)));
}

}  // namespace test_audio

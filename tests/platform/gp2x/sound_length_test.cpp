// A file makes no more sound than its bytes hold: the length of an encoding that stores samples
// whole is its claim or what its bytes hold, whichever is fewer, on both roads.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/rate_converter.h"
#include "platform/gp2x/sample_load.h"
#include "platform/gp2x/sound_guard.h"
#include "tests/platform/gp2x/guard_fixtures.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/sound_writer.h"
#include "tests/support/temp_dir.h"

namespace {

off_t SizeOf(const std::string& path) {
  struct stat file {};
  return stat(path.c_str(), &file) == 0 ? file.st_size : -1;
}

// An 8-bit SDS at 477 Hz of `frames`, its claim patched to `claimed` samples: libsndfile makes up
// every sample it claims, whatever the file holds.
bool WriteSds8(const std::string& path, int frames, uint32_t claimed) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, SF_FORMAT_SDS | SF_FORMAT_PCM_S8, 477, 1);
  if (file == nullptr) return false;
  std::vector<short> samples(static_cast<size_t>(frames), 8000);
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  if (sf_close(file) != 0 || !written) return false;
  // The length in samples, 7 bits a byte, low first, after the sample number, width and period.
  const uint8_t length[3] = {static_cast<uint8_t>(claimed & 0x7F), static_cast<uint8_t>(claimed >> 7 & 0x7F),
                             static_cast<uint8_t>(claimed >> 14 & 0x7F)};
  FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  const bool patched = std::fseek(out, 10, SEEK_SET) == 0 && std::fwrite(length, 1, 3, out) == 3;
  return std::fclose(out) == 0 && patched;
}

// Each file as a sample (its frames at the mixer's rate) and as music (the frames a pass decodes:
// all of them are held at the open). A claim past what the bytes hold makes what they hold; a
// compressed file's claim stands.
TEST(SoundLengthTest, AFileMakesNoMoreThanItsBytesHold) {
  TempDir temp("meadow-sound-length");
  const std::string path = temp / "claim";
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    int rate;
    int64_t frames;  // at `rate`; -1: the file's bytes at `bytesAFrame`
    int bytesAFrame = 0;
    int64_t slack = 0;  // frames a decoder of whole blocks may give past its claim
  } cases[] = {
      {"8-bit SDS of 40 samples (148 bytes) claiming 40,000",
       [](const std::string& p) { return WriteSds8(p, 40, 40000); }, 477, -1, 1},
      {"16-bit SDS of 40 samples (148 bytes) claiming 2,097,151",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 40, 0x1FFFFF); }, 22050, -1, 2},
      {"16-bit SDS of 4000 samples cut short to 40 of its 100 packets",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 4000, 4000, 21 + 40 * 127); }, 22050, -1, 2},
      {"FLAC of 10 s",
       [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 441000); },
       44100, 441000},
      {"IMA ADPCM WAV of 4000 frames, more than its bytes would hold whole",
       [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2, 4000); },
       44100, 4000, 0, 1017},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    const int64_t frames = c.frames >= 0 ? c.frames : SizeOf(path) / c.bytesAFrame;
    SoundFileResult result;
    const std::vector<int16_t> samples = test_audio::Decoded(path, {kMixerRate, 2}, &result);
    ASSERT_EQ(result, SoundFileResult::kDecoded) << c.what << ": " << SDL_GetError();
    EXPECT_NEAR(static_cast<double>(samples.size() / 2), static_cast<double>(ConvertedFrames(frames, c.rate, kMixerRate)),
                static_cast<double>(c.slack))
        << c.what;
    if (frames >= SoundBlockFrames(1, 2)) continue;
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), {kMixerRate, 2}, &music), SoundFileResult::kDecoded) << c.what;
    EXPECT_NEAR(static_cast<double>(music->FramesDecoded()), static_cast<double>(frames), static_cast<double>(c.slack))
        << c.what << ", as music";
  }
  // A claim whose bytes would pass 64 bits is no larger for it.
  SF_INFO info{};
  info.frames = (sf_count_t{1} << 62) + 1;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  EXPECT_EQ(FramesTheBytesHold(info, 1 << 20), (1 << 20) / 4);
}

// A whole file of every width and encoding stored whole loads every frame it holds, on both roads:
// a sample counted wider than it is stored (a 24-bit one as 4 bytes) would cut it short.
TEST(SoundLengthTest, AWholeFileOfEveryStoredWidthLoadsEveryFrame) {
  TempDir temp("meadow-sound-widths");
  const std::string path = temp / "whole.wav";
  constexpr int kFrames = 1000;
  const struct {
    const char* what;
    int encoding;
  } cases[] = {{"8-bit", SF_FORMAT_PCM_U8}, {"16-bit", SF_FORMAT_PCM_16}, {"24-bit", SF_FORMAT_PCM_24},
               {"32-bit", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT},   {"double", SF_FORMAT_DOUBLE},
               {"mu-law", SF_FORMAT_ULAW},   {"A-law", SF_FORMAT_ALAW}};
  for (const auto& c : cases) {
    ASSERT_TRUE(test_audio::WriteSound(path, SF_FORMAT_WAV | c.encoding, kMixerRate, 1, kFrames)) << c.what;
    SoundFileResult result;
    EXPECT_EQ(test_audio::Decoded(path, {kMixerRate, 1}, &result).size(), size_t{kFrames}) << c.what;
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), {kMixerRate, 1}, &music), SoundFileResult::kDecoded) << c.what;
    EXPECT_EQ(music->FramesDecoded(), uint64_t{kFrames}) << c.what << ", as music";
  }
}

// A WAV cut short by a few bytes, as a copy cut off leaves it, loads the whole frames it holds,
// byte for byte, and plays them as music.
TEST(SoundLengthTest, AWavCutShortLoadsWhatItHoldsByteForByte) {
  TempDir temp("meadow-sound-cut");
  const std::string path = temp / "cut.wav";
  constexpr int kFrames = 1000, kHeader = 44;
  ASSERT_TRUE(test_audio::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kMixerRate, 2, kFrames));
  ASSERT_EQ(SizeOf(path), kHeader + kFrames * 4);
  ASSERT_EQ(truncate(path.c_str(), kHeader + kFrames * 4 - 3), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SoundBytes bytes;
  ASSERT_EQ(DecodeSoundFile(path.c_str(), {kMixerRate, 2}, &bytes), SoundFileResult::kDecoded) << SDL_GetError();
  ASSERT_EQ(bytes.size(), (kFrames - 1) * 4u);
  EXPECT_EQ(std::memcmp(bytes.data(), file.data() + kHeader, bytes.size()), 0);
  std::unique_ptr<MusicStream> music;
  ASSERT_EQ(MusicStream::Open(path.c_str(), {kMixerRate, 2}, &music), SoundFileResult::kDecoded);
  EXPECT_EQ(music->FramesDecoded(), kFrames - 1u);
  std::vector<uint8_t> played(bytes.size());
  music->Fill(played.data(), static_cast<int>(played.size()), 128);
  EXPECT_EQ(std::memcmp(played.data(), bytes.data(), played.size()), 0);
}

}  // namespace

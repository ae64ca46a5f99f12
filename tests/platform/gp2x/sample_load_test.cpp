// Sample loads at the edges of what they hold: the bound on a load, reads that end short of the
// header's count, and refusals said as what they are. The sound file's reads are watched by
// standing in for the C library's read calls in this executable.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gp2x/sample_load.h"
#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One file whose reads are watched (found by its device and inode, whatever descriptor reads it).
struct ReadWatch {
  bool on = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t endsAt = -1;       // reads see the file end here, as on a card that fails there; -1: as it is
  off_t countFrom = 0;     // bytes read at or past this offset are counted
  long long counted = 0;
} gWatch;

bool Watched(int fd) {
  struct stat status {};
  return gWatch.on && fstat(fd, &status) == 0 && status.st_dev == gWatch.device && status.st_ino == gWatch.inode;
}

size_t Clamped(off_t at, size_t bytes) {
  if (gWatch.endsAt < 0) return bytes;
  return at >= gWatch.endsAt ? 0 : std::min(bytes, static_cast<size_t>(gWatch.endsAt - at));
}

void Count(off_t at, ssize_t got) {
  if (got > 0) gWatch.counted += std::max<off_t>(0, at + got - std::max(at, gWatch.countFrom));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t bytes) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (!Watched(fd)) return next(fd, buffer, bytes);
  const off_t at = lseek(fd, 0, SEEK_CUR);
  const ssize_t got = next(fd, buffer, Clamped(at, bytes));
  Count(at, got);
  return got;
}

extern "C" ssize_t pread(int fd, void* buffer, size_t bytes, off_t at) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (!Watched(fd)) return next(fd, buffer, bytes, at);
  const ssize_t got = next(fd, buffer, Clamped(at, bytes), at);
  Count(at, got);
  return got;
}
extern "C" ssize_t pread64(int fd, void* buffer, size_t bytes, off_t at) __attribute__((alias("pread")));

namespace {

using test_audio::WavFormat;

constexpr size_t kWavHeader = 44;  // RIFF, format and data headers, as WavChunks writes them

// A 16-bit WAV of `frames` at `rate` on `channels`, its data a square wave.
std::function<bool(const std::string&)> Wav(uint32_t rate, uint16_t channels, uint32_t frames) {
  return [=](const std::string& path) {
    WavFormat f;
    f.rate = rate;
    f.channels = channels;
    f.frames = frames;
    return test_audio::WriteBytes(path, test_audio::RiffWave(test_audio::WavChunks(f)));
  };
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each row a fault that would pass unseen with a one-block file or without the reads watched:
// the running total of a load of unknown length past the bound; a read that ends short of the
// header's count committed as the count; the bound on a resampled load without the rate ratio,
// either way; a file libsndfile knows but will not open said as no sound file; a counted file past
// the bound decoded before it is refused.
TEST(SampleLoadTest, LoadsHoldWhatTheyReadAndRefuseWhatTheyShould) {
  TempDir temp("meadow-sample-load");
  constexpr long kUnknownFrames = 20000;  // several blocks of kSoundBlockSamples
  constexpr SoundOutput kStereo{44100, 2, AUDIO_S16SYS};
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    SoundOutput output;
    size_t mostBytes;
    off_t endsAt;  // reads see the file end here; -1: as it is
    SoundFileResult result;
    double frames;              // of a load: frames made (within 2: a resampler's rounding)
    const char* says = "";      // of a refusal: in SDL's error text
    bool noSampleRead = false;  // refused from the header: no block of samples read
    bool asStored = false;      // the data's bytes as the file holds them
  } cases[] = {
      {"unknown length, several blocks, at the bound",
       [](const std::string& p) { return test_audio::WriteFlacClaiming(p, 0, kUnknownFrames); }, kStereo,
       kUnknownFrames * 4, -1, SoundFileResult::kDecoded, kUnknownFrames},
      {"unknown length, several blocks, a frame past the bound",
       [](const std::string& p) { return test_audio::WriteFlacClaiming(p, 0, kUnknownFrames); }, kStereo,
       kUnknownFrames * 4 - 4, -1, SoundFileResult::kRefused, 0, "the sound makes more than"},
      {"read as it is, its reads ending 1500 frames and a half in: what was read", Wav(44100, 2, 2000), kStereo,
       kMostSoundBytes, static_cast<off_t>(kWavHeader + 1500 * 4 + 2), SoundFileResult::kDecoded, 1500, "", false,
       true},
      {"twice the mixer's rate: 2000 frames make 1000, within a bound of 1005", Wav(88200, 2, 2000), kStereo,
       1005 * 4, -1,
       SoundFileResult::kDecoded, 1000},
      {"half the mixer's rate: 20000 frames make 40000, past a bound of 30000", Wav(22050, 2, 20000), kStereo,
       30000 * 4, -1,
       SoundFileResult::kRefused, 0, "the sound makes more than", true},
      {"counted past the bound, folded to mono",
       [](const std::string& p) { return test_audio::WriteSparseWav(p, 100000); }, {44100, 1, AUDIO_S16SYS}, 1000, -1,
       SoundFileResult::kRefused, 0, "the sound makes more than", true},
      {"a WAV of 0 channels, which libsndfile knows and will not open", Wav(44100, 0, 100), kStereo,
       kMostSoundBytes, -1, SoundFileResult::kRefused, 0},
      {"no sound file", [](const std::string& p) { return test_audio::WriteBytes(p, {'t', 'e', 'x', 't'}); },
       kStereo, kMostSoundBytes, -1, SoundFileResult::kUnknownFormat, 0, "Format not recognised"},
  };
  for (const auto& c : cases) {
    const std::string path = temp / "sample";
    ASSERT_TRUE(c.write(path)) << c.what;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    gWatch = {true, status.st_dev, status.st_ino, c.endsAt, static_cast<off_t>(kWavHeader), 0};
    SoundBytes bytes;
    const SoundFileResult result = DecodeSoundFile(path.c_str(), c.output, &bytes, c.mostBytes);
    gWatch.on = false;
    EXPECT_EQ(result, c.result) << c.what << ": " << SDL_GetError();
    // A decoding step reads a block of kSoundBlockSamples 16-bit samples; what is read ahead with
    // the header is far less.
    if (c.noSampleRead) {
      EXPECT_LT(gWatch.counted, kSoundBlockSamples) << c.what << ": bytes of samples read";
    }
    if (result != SoundFileResult::kDecoded) {
      EXPECT_NE(std::string(SDL_GetError()).find(c.says), std::string::npos) << c.what << ": " << SDL_GetError();
      EXPECT_TRUE(bytes.empty()) << c.what;
      continue;
    }
    const size_t frameBytes = static_cast<size_t>(c.output.FrameBytes());
    ASSERT_EQ(bytes.size() % frameBytes, 0u) << c.what;
    EXPECT_NEAR(static_cast<double>(bytes.size() / frameBytes), c.frames, 2) << c.what;
    if (!c.asStored) continue;
    const std::vector<uint8_t> file = FileBytes(path);
    ASSERT_LE(kWavHeader + bytes.size(), file.size()) << c.what;
    EXPECT_EQ(std::memcmp(bytes.data(), file.data() + kWavHeader, bytes.size()), 0) << c.what;
  }
}

}  // namespace

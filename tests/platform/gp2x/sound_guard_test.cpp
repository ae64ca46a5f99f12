// The check that keeps hostile sound files from growing into far more sound than they hold.
#include "platform/gp2x/sound_guard.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/guard_fixtures.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

bool Mentions(const char* what) { return std::string(SDL_GetError()).find(what) != std::string::npos; }

// A file that stores its samples whole holds the frames it claims, or all but the end of a copy
// cut short (64 KB); compressed ones claim more than their size.
TEST(SoundGuardTest, UncompressedFilesHoldTheFramesTheyClaim) {
  TempDir temp("meadow-sound-claims");
  const std::string path = temp / "claim";
  constexpr uint32_t kMostSdsClaim = (148 + (64 << 10)) / 2;  // 16-bit samples in 148 bytes and the allowance
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    bool loads;
    long frames;  // at 44100 Hz, of a row that loads; 0: not counted
  } cases[] = {
      {"SDS of 148 bytes claiming 2,097,151 samples",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 40, 0x1FFFFF); }, false, 0},
      {"SDS of 148 bytes claiming what it and the allowance hold",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 40, kMostSdsClaim); }, true,
       2L * kMostSdsClaim},
      {"SDS of 148 bytes claiming a sample more",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 40, kMostSdsClaim + 1); }, false, 0},
      {"SDS of 4000 samples cut short to 40 of its 100 packets",
       [](const std::string& p) { return test_audio::WriteSdsClaiming(p, 4000, 4000, 21 + 40 * 127); }, true, 8000},
      {"FLAC of 10 s", [](const std::string& p) {
         return test_audio::WriteSound(p, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 441000);
       }, true, 441000},
      {"IMA ADPCM WAV of 1 s", [](const std::string& p) {
         return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2, 44100);
       }, true, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    SoundFileResult result;
    const std::vector<int16_t> samples = test_audio::Decoded(path, {44100, 2}, &result);
    const bool decoded = result == SoundFileResult::kDecoded;
    EXPECT_EQ(decoded, c.loads) << c.what << ": " << SDL_GetError();
    if (!c.loads) {
      EXPECT_TRUE(Mentions("more than its")) << c.what << ": " << SDL_GetError();
    }
    if (c.frames > 0) {
      EXPECT_NEAR(static_cast<double>(samples.size() / 2), c.frames, 2) << c.what;
    }
  }
}

// A count whose bytes pass 64 bits is no smaller for it.
TEST(SoundGuardTest, AClaimPastSixtyFourBitsIsRefused) {
  SF_INFO info{};
  info.frames = (sf_count_t{1} << 62) + 1;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  EXPECT_FALSE(CheckSoundLength(info, 1 << 20));
}

}  // namespace

// Music for the mixer's own players: only its module and MIDI players ever see an outside file.
#include "platform/gp2x/sound_device.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Files the mixer's guess would hand to its WAV loader, which reads them: a plain WAV it would play,
// and one of 256 channels on which that loader's converter crashes. Named as module music, neither
// loads, and neither crashes.
TEST(MixerMusic, AFileTheMixerWouldGuessAsWaveIsNoModule) {
  SoundDevice device;
  TempDir dir("meadow-mixer-music");
  test_audio::WavFormat wide;
  wide.channels = 256;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"plain.wav", test_audio::RiffWave(test_audio::WavChunks(test_audio::WavFormat{}))},
      {"wide.wav", test_audio::RiffWave(test_audio::WavChunks(wide))},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_TRUE(test_audio::WriteBytes(path, c.bytes));
    Mix_Music* music = LoadMixerMusic(path.c_str());
    EXPECT_EQ(music, nullptr) << c.name;
    if (music != nullptr) Mix_FreeMusic(music);
  }
}

}  // namespace

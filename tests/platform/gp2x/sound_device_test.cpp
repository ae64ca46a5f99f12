// Sound slots and decoded music under SDL's dummy audio driver: loading, playing, volumes,
// halting, and the decoding of outside sound files.
#include "platform/gp2x/sound_device.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "/tmp/meadow_sound_" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir_).c_str()), 0);
    wav_ = dir_ + "/beep.wav";
    ASSERT_TRUE(test_audio::WriteWav(wav_, 400));
    device_ = new SoundDevice();
  }
  void TearDown() override {
    delete device_;
    std::remove(wav_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, wav_;
  SoundDevice* device_ = nullptr;
};

TEST_F(SoundDeviceTest, OpensTheOutputAsTheConsoleDoes) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1) << Mix_GetError();
  EXPECT_EQ(frequency, 44100);
  EXPECT_EQ(format, AUDIO_S16LSB);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Mix_VolumeMusic(-1), 64);
  EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
}

TEST_F(SoundDeviceTest, LoadsAndPlaysAGeneratedWav) {
  SoundSlot slot;
  EXPECT_EQ(slot.Load(wav_.c_str()), 1);
  ASSERT_NE(slot.Sample(), nullptr) << Mix_GetError();
  // 400 ms of 44100 Hz 16-bit stereo, converted to the same format.
  EXPECT_EQ(slot.Sample()->alen, 44100u * 4 * 400 / 1000);
  const int channel = slot.Play(0, 100);
  ASSERT_GE(channel, 0);
  EXPECT_EQ(slot.IsPlaying(channel), 1);
  EXPECT_EQ(Mix_GetChunk(channel), slot.Sample());
  EXPECT_EQ(slot.StopAllSounds(), 1);
  EXPECT_EQ(slot.IsPlaying(channel), 0);
}

TEST_F(SoundDeviceTest, VolumePercentBecomesTheSampleVolume) {
  SoundSlot slot;
  slot.Load(wav_.c_str());
  ASSERT_NE(slot.Sample(), nullptr);
  const struct { int percent, volume; } cases[] = {{100, 128}, {50, 64}, {1, 1}, {0, 0}, {99, 126}};
  for (const auto& c : cases) {
    ASSERT_GE(slot.Play(0, c.percent), 0);
    EXPECT_EQ(Mix_VolumeChunk(slot.Sample(), -1), c.volume) << c.percent;
    slot.StopAllSounds();
  }
}

TEST_F(SoundDeviceTest, EmptyOrMissingSlotsDoNotPlay) {
  SoundSlot slot;
  EXPECT_EQ(slot.Play(0, 100), -1);
  EXPECT_EQ(slot.IsPlaying(-1), 0);
  EXPECT_EQ(slot.Load((dir_ + "/missing.wav").c_str()), 1);
  EXPECT_EQ(slot.Sample(), nullptr);
  EXPECT_EQ(slot.Play(0, 100), -1);
}

TEST_F(SoundDeviceTest, ReloadReplacesAndAFailedLoadEmptiesTheSlot) {
  SoundSlot slot;
  slot.Load(wav_.c_str());
  ASSERT_NE(slot.Sample(), nullptr);
  const std::string shorter = dir_ + "/short.wav";
  ASSERT_TRUE(test_audio::WriteWav(shorter, 100));
  slot.Load(shorter.c_str());
  ASSERT_NE(slot.Sample(), nullptr);
  EXPECT_EQ(slot.Sample()->alen, 44100u * 4 * 100 / 1000);
  slot.Load((dir_ + "/missing.wav").c_str());
  EXPECT_EQ(slot.Sample(), nullptr);
  std::remove(shorter.c_str());
}

TEST_F(SoundDeviceTest, EveryChannelBusyGivesMinusOne) {
  SoundSlot slot;
  slot.Load(wav_.c_str());
  const int channels = Mix_AllocateChannels(-1);
  for (int i = 0; i < channels; ++i) ASSERT_GE(slot.Play(0, 100), 0);
  EXPECT_EQ(slot.Play(0, 100), -1);
  slot.StopAllSounds();
}

// Every format the decoder reads, good and malformed, as a sample and as music: a good file
// becomes the mixer's 44100 Hz stereo at its own length, any other leaves the slot empty and
// plays no music, and the program goes on. A load that would not end trips the watchdog.
TEST(SoundFileTest, EveryFileLoadsOrFailsCleanly) {
  TempDir temp("meadow-sound-fixtures");
  const std::vector<test_audio::WrittenFixture> fixtures = test_audio::WriteSoundFixtures(temp.path());
  SoundDevice device;
  Watchdog dog(120, "loading every sound fixture");
  for (const test_audio::WrittenFixture& f : fixtures) {
    const test_audio::SoundFixture& row = f.row;
    ASSERT_TRUE(f.written) << row.what;
    SoundSlot slot;
    EXPECT_EQ(slot.Load(f.path.c_str()), 1) << row.what;
    ASSERT_EQ(slot.Sample() != nullptr, row.loads()) << row.what << ": " << Mix_GetError();
    MusicLoop music;
    const SoundFileResult played = music.Play(f.path.c_str());
    EXPECT_EQ(played == SoundFileResult::kDecoded, row.loads()) << row.what << ": " << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicHookData() == &music, row.loads()) << row.what;
    music.Stop();
    EXPECT_EQ(Mix_GetMusicHookData(), nullptr) << row.what;
    if (!row.loads()) continue;
    const double frames = test_audio::kFixtureFrames * 44100.0 / row.rate;
    EXPECT_EQ(slot.Sample()->alen % 4, 0u) << row.what << ": whole stereo frames";
    EXPECT_NEAR(slot.Sample()->alen / 4, frames, 1.5) << row.what;
    EXPECT_GE(slot.Play(0, 100), 0) << row.what;
    slot.StopAllSounds();
  }
}

// The game's own sounds are in the output's format already: the mixer plays the file's bytes.
TEST_F(SoundDeviceTest, TheGamesSoundsLoadByteForByte) {
  const char* dir = std::getenv("MEADOW_GAME_DIR");
  ASSERT_NE(dir, nullptr);
  for (const char* name : {"pim_jump.wav", "pim_treasure3.wav"}) {
    const std::string path = std::string(dir) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kHeader = 44;  // RIFF, format and data headers, as the generator writes them
    ASSERT_GT(file.size(), kHeader) << path;
    SoundSlot slot;
    slot.Load(path.c_str());
    ASSERT_NE(slot.Sample(), nullptr) << name << ": " << Mix_GetError();
    ASSERT_EQ(slot.Sample()->alen, file.size() - kHeader) << name;
    EXPECT_EQ(std::memcmp(slot.Sample()->abuf, file.data() + kHeader, file.size() - kHeader), 0) << name;
  }
}

// A bound of `bytes` on one file whose header gives its length and one whose header does not,
// each 500 frames of 44100 Hz stereo: 2000 bytes.
TEST(SoundFileTest, LoadsStopAtTheBound) {
  TempDir temp("meadow-sound-bound");
  const std::string counted = temp / "counted.flac", uncounted = temp / "uncounted.flac";
  ASSERT_TRUE(test_audio::WriteSound(counted, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2));
  ASSERT_TRUE(test_audio::WriteFlacClaiming(uncounted, 0));
  const struct {
    const std::string& path;
    size_t bytes;
    bool loads;
  } cases[] = {{counted, 2000, true}, {counted, 1996, false}, {uncounted, 2000, true}, {uncounted, 1996, false}};
  for (const auto& c : cases) {
    std::vector<int16_t> samples;
    const SoundFileResult result = DecodeSoundFile(c.path.c_str(), {44100, 2}, &samples, c.bytes);
    EXPECT_EQ(result == SoundFileResult::kDecoded, c.loads) << c.path << " " << c.bytes << ": " << SDL_GetError();
    EXPECT_EQ(samples.size(), c.loads ? 1000u : 0u) << c.path << " " << c.bytes;
  }
}

// What a refused file says (the music command prints it after "PLAYMUSIC:").
TEST(SoundFileTest, RefusalsSayWhy) {
  TempDir temp("meadow-sound-refusals");
  const std::string path = temp / "refused";
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    const char* says;
  } cases[] = {
      {"1 Hz", [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 10); },
       "a sound of 1 Hz cannot be played at 44100 Hz"},
      {"past the bound", [](const std::string& p) { return test_audio::WriteSparseWav(p, 17000000); },
       "the sound makes more than 64 MB of samples"},
      {"no frames", [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0); },
       "the file holds no sound"},
      {"no sound file", [](const std::string& p) { return test_audio::WriteBytes(p, {'t', 'e', 'x', 't'}); },
       "Format not recognised."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    std::vector<int16_t> samples;
    EXPECT_NE(DecodeSoundFile(path.c_str(), {44100, 2}, &samples), SoundFileResult::kDecoded) << c.what;
    EXPECT_NE(std::string(SDL_GetError()).find(c.says), std::string::npos) << c.what << ": " << SDL_GetError();
  }
}

// The output's channels whatever the file's: mono spread, stereo folded to its mean, wider
// layouts folded each to its side; a file already in the output's format read unchanged.
TEST(SoundFileTest, ChannelsFoldAndSpread) {
  TempDir temp("meadow-sound-channels");
  const std::string path = temp / "dc.wav";
  const struct {
    const char* what;
    int format;
    std::vector<float> frame;  // the file's every frame
    int outChannels;
    std::vector<int16_t> out;  // the output's every frame
  } cases[] = {
      {"mono to stereo", SF_FORMAT_PCM_16, {0.5f}, 2, {16384, 16384}},
      {"stereo to mono", SF_FORMAT_PCM_16, {0.25f, 0.5f}, 1, {12288}},
      {"quad to stereo", SF_FORMAT_PCM_16, {0.25f, 0.5f, -0.25f, 0.25f}, 2, {0, 12288}},
      {"stereo to six", SF_FORMAT_PCM_16, {0.25f, -0.5f}, 6, {8192, -16384, 8192, -16384, 8192, -16384}},
      {"stereo unchanged", SF_FORMAT_PCM_16, {0.25f, -0.5f}, 2, {8192, -16384}},
      {"float stereo, scaled", SF_FORMAT_FLOAT, {0.25f, -0.5f}, 2, {8192, -16384}},
      {"float past full scale, clipped", SF_FORMAT_FLOAT, {1.5f, -2.0f}, 2, {32767, -32768}},
  };
  for (const auto& c : cases) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = static_cast<int>(c.frame.size());
    info.format = SF_FORMAT_WAV | c.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << c.what;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(sf_writef_float(file, c.frame.data(), 1), 1);
    sf_close(file);
    std::vector<int16_t> samples;
    ASSERT_EQ(DecodeSoundFile(path.c_str(), {44100, c.outChannels}, &samples), SoundFileResult::kDecoded) << c.what;
    ASSERT_EQ(samples.size(), 100u * c.out.size()) << c.what;
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], c.out[i % c.out.size()]) << c.what << " " << i;
  }
}

// A 1 kHz tone at 8000 Hz keeps its pitch and level at 44100 Hz: 200 sign changes in 0.1 s.
TEST(SoundFileTest, ResampledToneKeepsItsPitch) {
  TempDir temp("meadow-sound-tone");
  const std::string path = temp / "tone.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> tone(800);
  // A quarter-step phase keeps every sample off zero.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * (i + 0.25) / 8));
  sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(file);
  std::vector<int16_t> samples;
  ASSERT_EQ(DecodeSoundFile(path.c_str(), {44100, 2}, &samples), SoundFileResult::kDecoded) << SDL_GetError();
  ASSERT_NEAR(samples.size() / 2.0, 4410, 1.5);
  int changes = 0, peak = 0;
  for (size_t i = 2; i < samples.size(); i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]) << "both sides";
    changes += (samples[i] < 0) != (samples[i - 2] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  EXPECT_NEAR(changes, 200, 2);
  EXPECT_NEAR(peak, 16384, 1000);
}

// With no mixer open, or one that plays no signed 16-bit samples, nothing loads and the error
// text says why.
TEST(SoundFileTest, NoSampleWithoutA16BitMixer) {
  TempDir temp("meadow-sound-mixer");
  const std::string path = temp / "beep.wav";
  ASSERT_TRUE(test_audio::WriteWav(path, 100));
  SoundSlot slot;
  slot.Load(path.c_str());
  EXPECT_EQ(slot.Sample(), nullptr);
  EXPECT_STREQ(Mix_GetError(), "Audio device hasn't been opened");
  ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_U8, 2, 256), 0) << Mix_GetError();
  slot.Load(path.c_str());
  EXPECT_EQ(slot.Sample(), nullptr);
  EXPECT_STREQ(Mix_GetError(), "the mixer plays no signed 16-bit samples");
  MusicLoop music;
  EXPECT_EQ(music.Play(path.c_str()), SoundFileResult::kRefused);
  Mix_CloseAudio();
}

}  // namespace

// Sound slots under SDL's dummy audio driver: loading, playing, volumes and halting.
#include "platform/gp2x/sound_device.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/gp2x/wav_fixture.h"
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

// A header the mixer cannot convert crashes it: such a file fails as any bad one does and the
// program goes on, while every good one, up to the most converter steps, still loads. A chunk
// length that would wrap the walk over the chunks back to the start ends it too.
TEST_F(SoundDeviceTest, OnlyHeadersTheMixerCanConvertLoad) {
  using test_audio::WavFormat;
  const auto wav = [](WavFormat f) { return test_audio::RiffWave(test_audio::WavChunks(f)); };
  const auto format = [](uint16_t channels, uint32_t rate, uint16_t bits) {
    WavFormat f;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    return f;
  };
  const auto adpcm = [](uint16_t tag, std::vector<uint8_t> extra) {
    WavFormat f;
    f.tag = tag;
    f.channels = 1;
    f.bits = 4;
    f.blockAlign = 0;
    f.extra = std::move(extra);
    return f;
  };
  const auto listFirst = [](const std::vector<uint8_t>& chunks, uint32_t length) {
    std::vector<uint8_t> out;
    test_audio::PutTag(out, "LIST");
    test_audio::Put32(out, length);
    out.insert(out.end(), {'a', 'b', 'c', 'd', 'e'});  // odd: the loader pads nothing
    out.insert(out.end(), chunks.begin(), chunks.end());
    return test_audio::RiffWave(out);
  };
  // "RIFFWAVE", with no length: the loader takes that header too.
  const auto shortHeader = [&](uint16_t channels) {
    std::vector<uint8_t> out = wav(format(channels, 44100, 16));
    out.erase(out.begin() + 4, out.begin() + 8);
    return out;
  };
  std::vector<uint8_t> cut = wav(format(2, 44100, 16));
  cut.resize(12 + 8 + 8);
  std::vector<uint8_t> msExtra = {32, 0, 0xF4, 1, 7, 0};  // extra size, samples per block, coefficients
  msExtra.resize(msExtra.size() + 28);
  // A 44100 Hz stereo AIFF: no WAV, left to the mixer.
  std::vector<uint8_t> aiff = {'F', 'O', 'R', 'M', 0, 0, 0, 54, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18,
                               0, 2, 0, 0, 0, 2, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
                               'S', 'S', 'N', 'D', 0, 0, 0, 16};
  aiff.resize(aiff.size() + 16);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"16-bit stereo", wav(format(2, 44100, 16)), true},
      {"16-bit mono", wav(format(1, 22050, 16)), true},
      {"8-bit, eight channels, 1 kHz: the most converter steps", wav(format(8, 1000, 8)), true},
      {"1 MHz", wav(format(2, 1000000, 16)), true},
      {"a LIST chunk before the format", listFirst(test_audio::WavChunks(format(2, 44100, 16)), 5), true},
      {"an 8-byte header", shortHeader(2), true},
      {"an AIFF", aiff, true},
      {"no channels", wav(format(0, 44100, 16)), false},
      {"256 channels, which the loader keeps in a byte", wav(format(256, 44100, 16)), false},
      {"0 Hz", wav(format(2, 0, 16)), false},
      {"50 Hz, 8-bit mono", wav(format(1, 50, 8)), false},
      {"2 GHz", wav(format(2, 2000000000, 16)), false},
      {"an unknown format tag", [&] { WavFormat f; f.tag = 0xFFFE; return wav(f); }(), false},
      {"MS ADPCM with no block size", wav(adpcm(2, msExtra)), false},
      {"IMA ADPCM with no block size", wav(adpcm(0x11, {2, 0, 0xF9, 1})), false},
      {"no channels behind an 8-byte header", shortHeader(0), false},
      {"no channels after a LIST chunk", listFirst(test_audio::WavChunks(format(0, 44100, 16)), 5), false},
      {"a chunk length that wraps to the start", listFirst(test_audio::WavChunks(format(0, 44100, 16)), 0xFFFFFFF8u),
       false},
      {"cut inside the format", cut, false},
  };
  Watchdog dog(60, "loading WAVs with odd headers");
  const std::string path = dir_ + "/odd.wav";
  for (const auto& c : cases) {
    ASSERT_TRUE(test_audio::WriteBytes(path, c.bytes)) << c.what;
    SoundSlot slot;
    EXPECT_EQ(slot.Load(path.c_str()), 1) << c.what;
    EXPECT_EQ(slot.Sample() != nullptr, c.loads) << c.what << ": " << Mix_GetError();
    EXPECT_EQ(slot.Play(0, 100) >= 0, c.loads) << c.what;
    slot.StopAllSounds();
  }
  std::remove(path.c_str());
}

}  // namespace

// Sound slots under SDL's dummy audio driver: loading, playing, volumes and halting.
#include "platform/gp2x/sound_device.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/platform/gp2x/wav_fixture.h"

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

}  // namespace

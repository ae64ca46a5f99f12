// Sound and music commands under SDL's dummy audio driver.
#include "runtime/spine/sound_commands.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/gp2x/sound_device.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class SoundCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    wav_ = dir_ + "/beep.wav";
    ASSERT_TRUE(test_audio::WriteWav(wav_, 300));
    gSoundDevice = new SoundDevice();
    gSoundSlots = new SoundSlot[kSoundSlotCount];
  }
  void TearDown() override {
    StopMusic();
    delete[] gSoundSlots;
    gSoundSlots = nullptr;
    delete gSoundDevice;
    gSoundDevice = nullptr;
  }
  void Load(int slot) {
    BasicString name(wav_.c_str());
    LoadSound(name, slot, 0);
    ASSERT_NE(gSoundSlots[slot].Sample(), nullptr) << Mix_GetError();
  }
  TempDir temp_{"meadow-sound-test"};
  std::string dir_, wav_;
};

TEST_F(SoundCommandsTest, PlayCodesCombineChannelAndSound) {
  Load(3);
  const double code = PlaySound(3, 0.0, 1.0);
  ASSERT_GE(code, 0.0);
  const int channel = static_cast<int>(code) & 255;
  EXPECT_EQ(static_cast<int>(code) >> 8, 3);
  EXPECT_EQ(Mix_GetChunk(channel), gSoundSlots[3].Sample());
  EXPECT_EQ(IsSoundPlaying(code), 1.0);
  StopSounds();
  EXPECT_EQ(IsSoundPlaying(code), 0.0);
  EXPECT_EQ(IsSoundPlaying(-1.0), 0.0);
  EXPECT_EQ(IsSoundPlaying(1e12), 0.0);  // a code no play gave
}

TEST_F(SoundCommandsTest, NumbersAbove127UseTheLastSlot) {
  BasicString name(wav_.c_str());
  LoadSound(name, 300, 0);
  EXPECT_NE(gSoundSlots[127].Sample(), nullptr);
  const double code = PlaySound(200, 0.0, 1.0);
  ASSERT_GE(code, 0.0);
  EXPECT_EQ(static_cast<int>(code) >> 8, 127);
  EXPECT_EQ(PlaySound(5, 0.0, 1.0), -1.0);  // empty slot
}

TEST_F(SoundCommandsTest, NegativeSoundNumbersDoNothing) {
  Load(0);
  BasicString name(wav_.c_str());
  LoadSound(name, -1, 0);
  EXPECT_EQ(PlaySound(-1, 0.0, 1.0), -1.0);
  EXPECT_EQ(PlaySound(-300, 0.0, 1.0), -1.0);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SoundCommandsTest, VolumeIsClampedToAPercentage) {
  Load(1);
  const struct { double volume; int chunkVolume; } cases[] = {
      {1.5, 128}, {1.0, 128}, {0.5, 64}, {-0.2, 0}, {0.0, 0}, {0.999, 126}};
  for (const auto& c : cases) {
    ASSERT_GE(PlaySound(1, 3.0, c.volume), 0.0);
    EXPECT_EQ(Mix_VolumeChunk(gSoundSlots[1].Sample(), -1), c.chunkVolume) << c.volume;
    StopSounds();
  }
}

TEST_F(SoundCommandsTest, LongNamesResolveInPlace) {
  // A path well beyond 256 bytes still fits the resolver's buffer.
  std::string deep = dir_;
  while (deep.size() < 700) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  const std::string path = deep + "/long.wav";
  ASSERT_TRUE(test_audio::WriteWav(path, 50));
  BasicString name(path.c_str());
  LoadSound(name, 2, 0);
  EXPECT_NE(gSoundSlots[2].Sample(), nullptr);
  EXPECT_STREQ(name.CStr(), path.c_str());

  BasicString missing((dir_ + "/nothing.wav").c_str());
  LoadSound(missing, 2, 0);
  EXPECT_EQ(gSoundSlots[2].Sample(), nullptr);
}

TEST_F(SoundCommandsTest, MusicLoopsAtFullVolume) {
  BasicString name(wav_.c_str());
  PLAYMUSIC(name);
  ASSERT_EQ(Mix_PlayingMusic(), 1) << Mix_GetError();
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  // Well past the 300 ms piece: it started again.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  StopMusic();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundCommandsTest, MusicVolumeChangesOnlyWhenItDiffers) {
  BasicString name(wav_.c_str());
  PLAYMUSIC(name);
  SetMusicVolume(0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 64);
  Mix_VolumeMusic(10);
  SetMusicVolume(0.5);  // the value it holds: no call
  EXPECT_EQ(Mix_VolumeMusic(-1), 10);
  SetMusicVolume(1.0);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  // A new piece starts at full volume again.
  SetMusicVolume(0.25);
  PLAYMUSIC(name);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

TEST_F(SoundCommandsTest, MusicThatCannotPlay) {
  BasicString missing((dir_ + "/none.ogg").c_str());
  testing::internal::CaptureStdout();
  PLAYMUSIC(missing);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("PLAYMUSIC:"), std::string::npos);
  EXPECT_EQ(Mix_PlayingMusic(), 0);

  const std::string junk = dir_ + "/junk.wav";
  std::ofstream(junk) << "not a sound";
  BasicString name(junk.c_str());
  testing::internal::CaptureStdout();
  PLAYMUSIC(name);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("PLAYMUSIC:\n", 0), 0u) << out;
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

TEST_F(SoundCommandsTest, MovieCommandsOnlyPrint) {
  BasicString name("intro.avi");
  testing::internal::CaptureStdout();
  PLAYMOVIE(name);
  LOOPMOVIE(name);
  EXPECT_EQ(QueryMovie(), 0.0);
  const std::string line = "PLAYMOVIE + LOOPMOVIE only on Win32\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line + line);
}

}  // namespace

// Sound and music commands under SDL's dummy audio driver.
#include "runtime/spine/sound_commands.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gp2x/sound_device.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "tests/platform/gp2x/sound_writer.h"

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

// What the mixer has put out since it was watched: frames in all, and frames with sound in them.
struct MixWatch {
  MixWatch() { Mix_SetPostMix(Count, this); }
  ~MixWatch() { Mix_SetPostMix(nullptr, nullptr); }  // no call after it returns: it locks the audio
  MixWatch(const MixWatch&) = delete;
  MixWatch& operator=(const MixWatch&) = delete;

  std::mutex mutex;
  std::condition_variable changed;
  uint64_t frames = 0;
  uint64_t sounding = 0;

  static void Count(void* self, Uint8* stream, int bytes) {
    auto* watch = static_cast<MixWatch*>(self);
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    uint64_t sounding = 0;
    for (int i = 0; i + 1 < bytes / 2; i += 2) sounding += samples[i] != 0 || samples[i + 1] != 0;
    std::lock_guard<std::mutex> lock(watch->mutex);
    watch->frames += static_cast<uint64_t>(bytes) / 4;
    watch->sounding += sounding;
    watch->changed.notify_all();
  }
};

struct Heard {
  uint64_t frames, sounding;
};

// Waits for at least `frames` more frames of the mixer's output: how many came, how many sounded.
Heard Listen(MixWatch& watch, uint64_t frames) {
  Watchdog dog(120, "the mixer putting out frames");
  std::unique_lock<std::mutex> lock(watch.mutex);
  const uint64_t start = watch.frames, sounding = watch.sounding;
  watch.changed.wait(lock, [&] { return watch.frames >= start + frames; });
  return {watch.frames - start, watch.sounding - sounding};
}

// The piece sounds for as long again after its end: it started over. This waits for what the mixer
// puts out, not for a time, so a starved audio thread only makes it slower. Stopped, it falls silent.
TEST_F(SoundCommandsTest, MusicLoopsAtFullVolume) {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1) << Mix_GetError();
  ASSERT_EQ(format, AUDIO_S16LSB);
  ASSERT_EQ(channels, 2);
  const uint64_t piece = static_cast<uint64_t>(rate) * 300 / 1000;
  MixWatch watch;
  BasicString name(wav_.c_str());
  PLAYMUSIC(name);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  {
    Watchdog dog(120, "the mixer putting out ten times the piece");
    std::unique_lock<std::mutex> lock(watch.mutex);
    // Played once, it sounds for one piece and then falls silent while the mixer goes on.
    watch.changed.wait(lock, [&] { return watch.sounding >= 2 * piece + piece / 2 || watch.frames >= 10 * piece; });
    EXPECT_GE(watch.sounding, 2 * piece + piece / 2) << "out of " << watch.frames << " frames";
  }
  StopMusic();
  EXPECT_EQ(Listen(watch, piece).sounding, 0u);
}

// A decoded piece follows the music volume as the mixer's own players do.
TEST_F(SoundCommandsTest, DecodedMusicFollowsTheMusicVolume) {
  MixWatch watch;
  BasicString name(wav_.c_str());
  PLAYMUSIC(name);
  const uint64_t frames = 44100 / 10;
  Heard heard = Listen(watch, frames);
  EXPECT_EQ(heard.sounding, heard.frames);
  SetMusicVolume(0.0);
  EXPECT_EQ(Listen(watch, frames).sounding, 0u);
  SetMusicVolume(0.01);  // 1 of 128: the wave's 0x2000 steps still sound
  heard = Listen(watch, frames);
  EXPECT_EQ(heard.sounding, heard.frames);
}

// A ten-minute piece, more than a whole decode could hold (105 MB at the mixer's rate), plays at
// once: PLAYMUSIC decodes its first block at most (the audio thread held off meanwhile), and the
// audio thread the rest as the mixer asks for it.
TEST_F(SoundCommandsTest, ATenMinutePieceStartsAtOnceAndStreams) {
  constexpr int kRate = 22050, kSeconds = 600;
  const std::string piece = dir_ + "/long.flac";
  {
    SNDFILE* file = test_audio::OpenSoundWriter(piece, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 1);
    ASSERT_NE(file, nullptr);
    std::vector<float> second(kRate);  // a 441 Hz tone, whole periods
    for (size_t i = 0; i < second.size(); ++i) second[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * (i + 0.25) / 50));
    for (int i = 0; i < kSeconds; ++i) ASSERT_EQ(sf_writef_float(file, second.data(), kRate), kRate);
    ASSERT_EQ(sf_close(file), 0);
  }
  MixWatch watch;
  BasicString name(piece.c_str());
  SDL_LockAudio();
  PLAYMUSIC(name);
  auto* loop = static_cast<MusicLoop*>(Mix_GetMusicHookData());
  const uint64_t first = loop != nullptr ? loop->FramesDecoded() : 0;
  SDL_UnlockAudio();
  ASSERT_NE(loop, nullptr) << SDL_GetError();
  EXPECT_GT(first, 0u);
  EXPECT_LE(first, static_cast<uint64_t>(kSoundBlockSamples));
  // It sounds on past what the first block makes at 44100 Hz.
  const uint64_t firstOut = first * 44100 / kRate;
  {
    Watchdog dog(120, "the mixer putting out the piece");
    std::unique_lock<std::mutex> lock(watch.mutex);
    watch.changed.wait(lock, [&] { return watch.sounding >= firstOut + 4410 || watch.frames >= 2 * firstOut + 44100; });
    EXPECT_GE(watch.sounding, firstOut + 4410) << "out of " << watch.frames << " frames";
  }
  EXPECT_GT(loop->FramesDecoded(), first);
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
  EXPECT_EQ(Mix_GetMusicHookData(), nullptr);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);

  // Why, naming the whole path of a file whose path is longer than SDL keeps (127 characters).
  std::string far = dir_ + "/";
  far += std::string(200 - far.size() - std::string("/none.wav").size(), 'd');
  ASSERT_TRUE(std::filesystem::create_directory(far));
  far += "/none.wav";
  ASSERT_TRUE(test_audio::WriteBytes(far, test_audio::RiffWave(test_audio::WavChunks(test_audio::Wav(0, 44100)))));
  BasicString longName(far.c_str());
  testing::internal::CaptureStdout();
  PLAYMUSIC(longName);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.rfind("PLAYMUSIC:\n" + far + ": ", 0), 0u) << said;
}

// A silent four-channel tracker module of one empty pattern, in the form the mixer's module
// player reads.
std::vector<uint8_t> SilentModule() {
  std::vector<uint8_t> mod(1084 + 1024);
  mod[950] = 1;    // one position
  mod[951] = 127;  // the usual restart byte
  const char tag[] = "M.K.";
  std::copy(tag, tag + 4, mod.begin() + 1080);
  return mod;
}

// Every fixture as music: the good ones play without a word, the rest say "PLAYMUSIC:" and why,
// and nothing plays after them. Files the decoder does not read go to the mixer's own players.
TEST(MusicFilesTest, EveryFileAsMusicPlaysOrSaysWhy) {
  TempDir temp("meadow-music-fixtures");
  const std::vector<test_audio::WrittenFixture> fixtures = test_audio::WriteSoundFixtures(temp.path());
  gSoundDevice = new SoundDevice();
  {
    Watchdog dog(120, "every sound fixture as music");
    for (const test_audio::WrittenFixture& f : fixtures) {
      ASSERT_TRUE(f.written) << f.row.what;
      BasicString name(f.path.c_str());
      testing::internal::CaptureStdout();
      PLAYMUSIC(name);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.find("PLAYMUSIC:\n") != std::string::npos, !f.row.plays()) << f.row.what << ": " << out;
      EXPECT_EQ(Mix_GetMusicHookData() != nullptr, f.row.plays()) << f.row.what;
      EXPECT_EQ(Mix_PlayingMusic(), 0) << f.row.what;
    }
  }
  StopMusic();
  delete gSoundDevice;
  gSoundDevice = nullptr;
}

// Tracker modules are no sound files: the mixer's own player takes them.
TEST_F(SoundCommandsTest, ModulesGoToTheMixersPlayer) {
  const std::string module = dir_ + "/tune.mod";
  ASSERT_TRUE(test_audio::WriteBytes(module, SilentModule()));
  BasicString name(module.c_str());
  PLAYMUSIC(name);
  EXPECT_EQ(Mix_PlayingMusic(), 1) << Mix_GetError();
  EXPECT_EQ(Mix_GetMusicHookData(), nullptr);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  StopMusic();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// Nor are MIDI files, which go to the mixer's MIDI player. That player keeps a little memory per
// load for good: tried in a child, which ends before the leak check of a sanitizer build.
TEST(MidiMusicTest, MidiGoesToTheMixersMidiPlayer) {
  TempDir temp("meadow-midi-test");
  const std::string midi = temp / "tune.mid";
  ASSERT_TRUE(test_audio::WriteBytes(midi, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                            'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100,
                                            0x60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}));
  // Bounded in the child itself: a watchdog thread here would be copied into the fork mid-way.
  const ChildResult child = RunInChild([&] {
    alarm(120);
    gSoundDevice = new SoundDevice();
    BasicString tune(midi.c_str());
    PLAYMUSIC(tune);
    std::fflush(stdout);
    _exit(Mix_PlayingMusic() == 1 ? 0 : 1);
  });
  EXPECT_TRUE(child.exited) << "the child did not end within its bound";
  EXPECT_EQ(child.status, 0) << child.out;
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

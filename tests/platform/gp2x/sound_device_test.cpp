// Sound slots and decoded music under SDL's dummy audio driver: loading, playing, volumes,
// halting, and the decoding of outside sound files.
#include "platform/gp2x/sound_device.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/sound_error.h"
#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"
#include "tests/platform/gp2x/sound_writer.h"

namespace {

// How SDL's audio output comes up, standing in for a device: as asked (SDL's dummy driver), at
// unsigned 16-bit to the mixer's own opens alone (an open of the bare device comes up as asked),
// or at unsigned 16-bit whatever opens it.
enum class Device { kAsAsked, kU16ToTheMixer, kU16 };
Device gDevice = Device::kAsAsked;

bool OpenedByTheMixer(const void* caller) {
  Dl_info library{};
  return dladdr(caller, &library) != 0 && library.dli_fname != nullptr &&
         std::strstr(library.dli_fname, "libSDL_mixer") != nullptr;
}

}  // namespace

// SDL's own, standing in for it in this executable (the mixer's calls reach it too).
extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
  static const auto next = reinterpret_cast<int (*)(SDL_AudioSpec*, SDL_AudioSpec*)>(dlsym(RTLD_NEXT, "SDL_OpenAudio"));
  SDL_AudioSpec asked = *desired;
  if (gDevice == Device::kU16 || (gDevice == Device::kU16ToTheMixer && OpenedByTheMixer(__builtin_return_address(0))))
    asked.format = AUDIO_U16SYS;
  return next(&asked, obtained);
}

namespace {

using test_audio::Decoded;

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

// Whether the mixer has put out anything but silence (as signed 16-bit) since it was watched.
struct Hearing {
  Hearing() { Mix_SetPostMix(Listen, this); }
  ~Hearing() { Mix_SetPostMix(nullptr, nullptr); }  // no call after it returns: it locks the audio
  Hearing(const Hearing&) = delete;
  Hearing& operator=(const Hearing&) = delete;

  static void Listen(void* self, Uint8* stream, int bytes) {
    auto* hearing = static_cast<Hearing*>(self);
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    bool sounds = false;
    for (int i = 0; i < bytes / 2; ++i) sounds = sounds || samples[i] != 0;
    std::lock_guard<std::mutex> lock(hearing->mutex);
    hearing->bytes += bytes;
    hearing->heard = hearing->heard || sounds;
    hearing->changed.notify_all();
  }
  // Waits until something sounds or the mixer has put out `bytes` more in silence.
  bool HeardWithin(long most) {
    Watchdog dog(120, "the mixer putting out a sample");
    std::unique_lock<std::mutex> lock(mutex);
    const long start = bytes;
    changed.wait(lock, [&] { return heard || bytes >= start + most; });
    return heard;
  }

  std::mutex mutex;
  std::condition_variable changed;
  long bytes = 0;
  bool heard = false;
};

// The mixer opens the device once, and plays what it opens at. One that opens at a format SDL
// cannot mix (unsigned 16-bit) cannot be closed: its module player did not start, and the player's
// exit would crash (status 139) in a process where none has started before. So each such device
// runs in a child where none has: one line says the game runs without sound, loads and plays fail
// saying why, and the program ends with status 0. A driver that does not open leaves sound closed
// without a word here (the host says it). SDL's disk driver warns at each open of the device: once.
TEST(SoundDeviceFormatTest, TheMixerOpensTheDeviceOnceAndPlaysOrSaysWhyNot) {
  TempDir temp("meadow-sound-format");
  const std::string wav = temp / "beep.wav", raw = temp / "disk.raw";
  ASSERT_TRUE(test_audio::WriteWav(wav, 400));
  const std::string unmixable =
      "the sound device opens only at sample format 0x0010, which SDL cannot mix (it mixes 8-bit and signed "
      "16-bit): the game runs without sound (set AUDIODEV or SDL_AUDIODRIVER to a device that plays signed "
      "16-bit)\n"
      "the sound device plays sample format 0x0010, which SDL cannot mix\n";
  const struct {
    const char* what;
    Device device;
    const char* driver;  // SDL_AUDIODRIVER
    std::string says;    // on the standard error, then the sound road's last message
  } children[] = {
      {"comes up at unsigned 16-bit to the mixer's own open", Device::kU16ToTheMixer, "dummy", unmixable},
      {"comes up at unsigned 16-bit whatever opens it", Device::kU16, "dummy", unmixable},
      {"a driver that does not open", Device::kAsAsked, "no-such-driver",
       "No available audio device\nAudio device hasn't been opened\n"},
      {"SDL's disk driver", Device::kAsAsked, "disk",
       "WARNING: You are using the SDL disk writer audio driver!\n Writing to file [" + raw + "].\n"},
  };
  for (const auto& c : children) {
    const ChildResult child = RunInChild([&] {
      dup2(STDOUT_FILENO, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", c.driver, 1);
      setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
      gDevice = c.device;
      auto* device = new SoundDevice();
      const bool open = Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
      if (!open) std::fprintf(stderr, "%s\n", SDL_GetError());
      SoundSlot slot;
      slot.Load(wav.c_str());
      MusicLoop music;
      const bool sounds = slot.Sample() != nullptr && slot.Play(0, 100) >= 0 &&
                          music.Play(wav.c_str()) == SoundFileResult::kDecoded;
      if (!sounds) std::fprintf(stderr, "%s\n", SoundError());
      music.Stop();
      slot.Free();
      delete device;
      std::fflush(nullptr);
      std::exit(0);
    });
    EXPECT_TRUE(child.exited) << c.what << ": ended by a signal";
    EXPECT_EQ(child.status, 0) << c.what;
    EXPECT_EQ(child.out, c.says) << c.what;
  }
  // In this process: a device that comes up as asked plays, and closes.
  auto* device = new SoundDevice();
  int rate = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
  EXPECT_EQ(format, AUDIO_S16LSB);
  SoundSlot slot;
  slot.Load(wav.c_str());
  ASSERT_NE(slot.Sample(), nullptr) << SoundError();
  {
    Hearing hearing;
    ASSERT_GE(slot.Play(0, 100), 0);
    EXPECT_TRUE(hearing.HeardWithin(4L * rate)) << "a second of silence";
  }
  slot.Free();
  delete device;
  EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0) << "closed";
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
    EXPECT_EQ(played == SoundFileResult::kDecoded, row.plays()) << row.what << ": " << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicHookData() == &music, row.plays()) << row.what;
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
    SoundFileResult result;
    const std::vector<int16_t> samples = Decoded(c.path, {44100, 2}, &result, c.bytes);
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
    uint16_t format = AUDIO_S16SYS;
  } cases[] = {
      {"a mixer format SDL does not define", [](const std::string& p) { return test_audio::WriteWav(p, 10); },
       "the mixer plays samples of an unknown format (0x1234)", 0x1234},
      {"1 Hz", [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 10); },
       "a sound of 1 Hz on 1 channel cannot be played at 44100 Hz"},
      {"past the bound", [](const std::string& p) { return test_audio::WriteSparseWav(p, 17000000); },
       "the sound makes more than 64 MB of samples"},
      {"no frames", [](const std::string& p) { return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0); },
       "the file holds no sound"},
      {"no sound file", [](const std::string& p) { return test_audio::WriteBytes(p, {'t', 'e', 'x', 't'}); },
       "Format not recognised."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    SoundFileResult result;
    EXPECT_TRUE(Decoded(path, {44100, 2, c.format}, &result).empty()) << c.what;
    EXPECT_NE(result, SoundFileResult::kDecoded) << c.what;
    EXPECT_NE(std::string(SoundError()).find(c.says), std::string::npos) << c.what << ": " << SoundError();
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
    SNDFILE* file = test_audio::OpenSoundWriter(path, SF_FORMAT_WAV | c.format, 44100, static_cast<int>(c.frame.size()));
    ASSERT_NE(file, nullptr) << c.what;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(sf_writef_float(file, c.frame.data(), 1), 1);
    sf_close(file);
    SoundFileResult result;
    const std::vector<int16_t> samples = Decoded(path, {44100, c.outChannels}, &result);
    ASSERT_EQ(result, SoundFileResult::kDecoded) << c.what;
    ASSERT_EQ(samples.size(), 100u * c.out.size()) << c.what;
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], c.out[i % c.out.size()]) << c.what << " " << i;
  }
}

// A tone keeps its pitch and its level through the rate conversion: a low one, and one at 0.85 of
// the source's Nyquist frequency, which the converter must not cut (within 1 dB).
TEST(SoundFileTest, ResampledTonesKeepPitchAndLevel) {
  TempDir temp("meadow-sound-tone");
  const std::string path = temp / "tone.wav";
  const struct {
    int rate;
    double hertz;
  } cases[] = {{8000, 1000}, {22050, 0.85 * 22050 / 2}};
  for (const auto& c : cases) {
    SNDFILE* file = test_audio::OpenSoundWriter(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.rate, 1);
    ASSERT_NE(file, nullptr);
    std::vector<float> tone(static_cast<size_t>(c.rate / 10));  // 0.1 s
    // A quarter-step phase keeps every sample of the 1 kHz tone off zero.
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * c.hertz * (i + 0.25) / c.rate));
    sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(file);
    SoundFileResult result;
    const std::vector<int16_t> samples = Decoded(path, {44100, 2}, &result);
    ASSERT_EQ(result, SoundFileResult::kDecoded) << c.hertz << ": " << SDL_GetError();
    ASSERT_NEAR(samples.size() / 2.0, 4410, 1.5) << c.hertz;
    int changes = 0;
    double power = 0;
    size_t counted = 0;
    for (size_t i = 2; i < samples.size(); i += 2) {
      ASSERT_EQ(samples[i], samples[i + 1]) << c.hertz << ": both sides";
      changes += (samples[i] < 0) != (samples[i - 2] < 0);
      // The middle 80%, away from the converter's start and end.
      if (i > samples.size() / 10 && i < samples.size() * 9 / 10) {
        power += static_cast<double>(samples[i]) * samples[i];
        ++counted;
      }
    }
    EXPECT_NEAR(changes, 2 * c.hertz / 10, 2) << c.hertz;
    const double level = std::sqrt(power / counted), expected = 0.5 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(20 * std::log10(level / expected), 0.0, 1.0) << c.hertz << " Hz, in dB";
  }
}

// With no mixer open nothing loads, and the error text says why.
TEST(SoundFileTest, NoSampleWithoutAMixer) {
  TempDir temp("meadow-sound-mixer");
  const std::string path = temp / "beep.wav";
  ASSERT_TRUE(test_audio::WriteWav(path, 100));
  SoundSlot slot;
  slot.Load(path.c_str());
  EXPECT_EQ(slot.Sample(), nullptr);
  EXPECT_STREQ(Mix_GetError(), "Audio device hasn't been opened");
  MusicLoop music;
  EXPECT_EQ(music.Play(path.c_str()), SoundFileResult::kRefused);
}

// Samples in an SDL format as fractions of full scale.
std::vector<double> Fractions(const uint8_t* bytes, size_t size, uint16_t format) {
  const bool sign = (format & 0x8000) != 0, big = (format & 0x1000) != 0;
  std::vector<double> out;
  if ((format & 0xFF) == 8) {
    for (size_t i = 0; i < size; ++i) out.push_back((sign ? static_cast<int8_t>(bytes[i]) : bytes[i] - 128) / 128.0);
    return out;
  }
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int u = big ? bytes[i] << 8 | bytes[i + 1] : bytes[i + 1] << 8 | bytes[i];
    out.push_back((sign ? static_cast<int16_t>(u) : u - 32768) / 32768.0);
  }
  return out;
}

std::string Hex(uint16_t format) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", format);
  return text;
}

double Decibels(const std::vector<double>& samples) {
  double power = 0;
  for (double v : samples) power += v * v;
  return 10 * std::log10(power / static_cast<double>(samples.size()));
}

// A piece that ends (its file cut to nothing under the player) goes on as the true silence of the
// mixer's format, never as zero bytes, which are a full-scale step on an unsigned one. Unsigned
// 16-bit is no mixer format (the device plays nothing on it): a stream may refuse it, but if it plays
// one, its silence is 0x8000.
TEST(SoundFileTest, AnEndedPieceIsTheSilenceOfTheMixersFormat) {
  TempDir temp("meadow-sound-silence");
  const std::string path = temp / "piece.wav";
  // Longer than a piece held in memory, which would play on without its file.
  constexpr int kFrames = 20000, kCallFrames = 3000;
  const struct {
    uint16_t format;
    std::vector<uint8_t> silence;  // one sample's bytes
    bool mayRefuse;
  } mixers[] = {{AUDIO_U8, {0x80}, false},          {AUDIO_S8, {0x00}, false},
                {AUDIO_S16LSB, {0x00, 0x00}, false}, {AUDIO_S16MSB, {0x00, 0x00}, false},
                {AUDIO_U16LSB, {0x00, 0x80}, true},  {AUDIO_U16MSB, {0x80, 0x00}, true}};
  for (const auto& m : mixers) {
    const SoundOutput output{44100, 2, m.format};
    ASSERT_TRUE(test_audio::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kFrames));
    std::unique_ptr<MusicStream> music;
    const SoundFileResult opened = MusicStream::Open(path.c_str(), output, &music);
    if (m.mayRefuse && opened == SoundFileResult::kRefused) continue;
    ASSERT_EQ(opened, SoundFileResult::kDecoded) << m.format << ": " << SDL_GetError();
    std::vector<uint8_t> whole(static_cast<size_t>(kFrames * output.FrameBytes()));
    music->Fill(whole.data(), static_cast<int>(whole.size()), MIX_MAX_VOLUME);
    const size_t pass = static_cast<size_t>(kCallFrames * output.FrameBytes());
    std::vector<uint8_t> played(pass);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    Watchdog dog(120, "a piece cut to nothing");
    for (int i = 0; i < 3; ++i) music->Fill(played.data(), static_cast<int>(pass), MIX_MAX_VOLUME);
    const size_t sample = m.silence.size();
    size_t wrong = 0;
    for (size_t i = 0; i < pass; i += sample) wrong += std::memcmp(&played[i], m.silence.data(), sample) != 0;
    EXPECT_EQ(wrong, 0u) << "format 0x" << std::hex << m.format << ": samples other than its silence";
  }
}

// The game's sounds, as samples and as music, on mixers SDL opened at other formats than the
// console's: each plays at its length converted to the mixer's rate and at its level (the file's
// sides folded to mono where the mixer is mono). A mixer at unsigned 16-bit, which SDL cannot mix
// (every sample would play as silence), takes no sample and says why.
TEST(SoundFileTest, TheGamesSoundsPlayOnAMixerOfAnyFormat) {
  const char* dir = std::getenv("MEADOW_GAME_DIR");
  ASSERT_NE(dir, nullptr);
  const struct {
    uint16_t format;
    int channels, rate;
  } mixers[] = {{AUDIO_U8, 1, 22050},     {AUDIO_S16MSB, 2, 48000}, {AUDIO_S8, 2, 44100},
                {AUDIO_U16LSB, 1, 44100}, {AUDIO_U16MSB, 2, 11025}, {AUDIO_S16LSB, 1, 32000}};
  for (const auto& m : mixers) {
    ASSERT_EQ(Mix_OpenAudio(m.rate, m.format, m.channels, 256), 0) << Mix_GetError();
    SoundOutput output;
    ASSERT_EQ(Mix_QuerySpec(&output.rate, &output.format, &output.channels), 1);
    ASSERT_EQ(output.format, m.format) << "the dummy driver opened another format";
    ASSERT_EQ(output.channels, m.channels);
    ASSERT_EQ(output.rate, m.rate);
    const std::string mixer = std::to_string(m.rate) + " Hz, format 0x" + std::to_string(m.format) + ", " +
                              std::to_string(m.channels) + "ch: ";
    for (const char* name : {"pim_jump.wav", "pim_treasure3.wav"}) {
      const std::string path = std::string(dir) + "/" + name, what = mixer + name;
      SF_INFO info{};
      SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_NE(file, nullptr) << path;
      ASSERT_EQ(info.channels, 2);
      std::vector<float> source(static_cast<size_t>(info.frames * 2));
      ASSERT_EQ(sf_readf_float(file, source.data(), info.frames), info.frames);
      sf_close(file);
      std::vector<double> folded;
      for (size_t i = 0; i < source.size(); i += 2) {
        if (m.channels == 1) folded.push_back((source[i] + source[i + 1]) / 2.0);
        else folded.insert(folded.end(), {source[i], source[i + 1]});
      }
      const double frames = static_cast<double>(info.frames) * m.rate / info.samplerate;
      const size_t frameBytes = static_cast<size_t>(output.FrameBytes());

      SoundSlot slot;
      slot.Load(path.c_str());
      if (m.format == AUDIO_U16LSB || m.format == AUDIO_U16MSB) {
        EXPECT_EQ(slot.Sample(), nullptr) << what;
        EXPECT_EQ(std::string(SoundError()), "the sound device plays sample format 0x" + Hex(m.format) +
                                                 ", which SDL cannot mix") << what;
      } else {
        ASSERT_NE(slot.Sample(), nullptr) << what << ": " << SoundError();
        const Mix_Chunk& chunk = *slot.Sample();
        ASSERT_EQ(chunk.alen % frameBytes, 0u) << what;
        EXPECT_NEAR(static_cast<double>(chunk.alen / frameBytes), frames, 1.5) << what;
        EXPECT_NEAR(Decibels(Fractions(chunk.abuf, chunk.alen, m.format)), Decibels(folded), 0.5) << what;
        EXPECT_GE(slot.Play(0, 100), 0) << what;
        slot.StopAllSounds();
      }

      // One pass of the music hook's output.
      std::unique_ptr<MusicStream> music;
      ASSERT_EQ(MusicStream::Open(path.c_str(), output, &music), SoundFileResult::kDecoded) << what;
      std::vector<uint8_t> played(static_cast<size_t>(frames) * frameBytes);
      music->Fill(played.data(), static_cast<int>(played.size()), MIX_MAX_VOLUME);
      EXPECT_NEAR(Decibels(Fractions(played.data(), played.size(), m.format)), Decibels(folded), 0.5) << what;
    }
    Mix_CloseAudio();
  }
}

}  // namespace

// Music decoded as it plays, the hook driven by hand: loops without a seam at every rate, and a
// file cut short under the player.
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <soxr.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/rate_converter.h"
#include "platform/gp2x/sound_error.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

// `frames` of the hook's output at full volume, asked for in calls of uneven sizes.
std::vector<int16_t> Play(MusicStream& music, size_t frames) {
  std::vector<int16_t> out(frames * 2);
  const size_t calls[] = {256, 1, 4096, 77, 1000};
  for (size_t at = 0, i = 0; at < frames; ++i) {
    const size_t n = std::min(calls[i % 5], frames - at);
    music.Fill(reinterpret_cast<uint8_t*>(out.data() + at * 2), static_cast<int>(n * 4), MIX_MAX_VOLUME);
    at += n;
  }
  return out;
}

// The piece played `times` over as one signal through one converter, as a listener would have it;
// mono spread to both sides.
std::vector<int16_t> Continuous(const std::string& path, int times) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr || info.channels > 2) return {};
  std::vector<float> piece(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, piece.data(), info.frames);
  sf_close(file);
  if (got != info.frames) return {};
  if (info.channels == 1) {
    std::vector<float> both;
    for (float v : piece) both.insert(both.end(), {v, v});
    piece.swap(both);
  }
  std::vector<float> in;
  for (int i = 0; i < times; ++i) in.insert(in.end(), piece.begin(), piece.end());
  std::vector<float> out = in;
  if (info.samplerate != kConsole.rate) {
    out.assign(static_cast<size_t>(in.size() * kConsole.rate / info.samplerate) + 4, 0.0f);
    const soxr_quality_spec_t quality = soxr_quality_spec(kConverterRecipe, 0);
    size_t made = 0;
    if (soxr_oneshot(info.samplerate, kConsole.rate, 2, in.data(), in.size() / 2, nullptr, out.data(), out.size() / 2,
                     &made, nullptr, &quality, nullptr) != nullptr)
      return {};
    out.resize(made * 2);
  }
  std::vector<int16_t> shorts(out.size());
  for (size_t i = 0; i < out.size(); ++i)
    shorts[i] = static_cast<int16_t>(std::lrint(std::min(std::max(out[i] * 32768.0, -32768.0), 32767.0)));
  return shorts;
}

// Three passes of a piece against the same piece three times over as one signal: each seam as
// clean as the middle, and no frame gained or lost (a frame more or less per pass would shift
// all that follows). A piece that held its last sample, started over from silence or flushed
// the resampler at its end would differ at the first seam.
TEST(MusicStreamTest, LoopsWithoutASeamAtEveryRate) {
  TempDir temp("meadow-music-seam");
  constexpr int kFrames = 20011;  // over two blocks, and no whole number of them
  const struct {
    const char* what;
    int format, rate, channels;
    int frames = kFrames;
  } cases[] = {
      {"WAV at 22050 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2},
      {"mono WAV at 22050 Hz, spread after the converter", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
      {"FLAC at 32000 Hz", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 2},
      {"WAV at 48000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2},
      {"mono WAV at 11025 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 1},
      {"WAV at the mixer's rate, read as it is", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
      {"Ogg Vorbis at the mixer's rate", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
      {"WAV of two whole blocks at 22050 Hz, a pass ending with its last block", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050,
       2, 2 * 8192},
      {"FLAC of two whole blocks", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2 * 8192},
      {"WAV of 1,001 frames at 22050 Hz, held", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 1001},
      {"mono FLAC of 777 frames at 48000 Hz, held", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 777},
      {"WAV of 1,001 frames at the mixer's rate, held as it is", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1001},
  };
  for (const auto& c : cases) {
    const std::string path = temp / "piece";
    ASSERT_TRUE(test_audio::WriteSoundApart(path, c.format, c.rate, c.channels, c.frames)) << c.what;
    const std::vector<int16_t> expected = Continuous(path, 4);
    ASSERT_FALSE(expected.empty()) << c.what;
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), kConsole, &music), SoundFileResult::kDecoded) << c.what;
    const auto frames = static_cast<size_t>(3.0 * c.frames * kConsole.rate / c.rate);
    ASSERT_GE(expected.size(), frames * 2) << c.what;
    const std::vector<int16_t> played = Play(*music, frames);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < played.size(); ++i)
      if (std::abs(played[i] - expected[i]) > worst) {
        worst = std::abs(played[i] - expected[i]);
        worstAt = i / 2;
      }
    EXPECT_LE(worst, 1) << c.what << ": at frame " << worstAt << " of " << frames;
  }
}

// A file cut short while it plays ends the piece in silence and the hook goes on putting it out;
// one cut to nothing gives passes of no frame, which must not start over for ever, also where the
// header gives no length to hold a pass to.
TEST(MusicStreamTest, APieceCutWhileItPlaysEndsInSilence) {
  TempDir temp("meadow-music-cut");
  const std::string wav = temp / "piece.wav", flac = temp / "piece.flac";
  const struct {
    const char* what;
    bool counted;        // a WAV, whose header gives its length; else a FLAC whose header does not
    double playedFirst;  // passes played before the cut
    double keep;         // the share of the file's bytes left
  } cases[] = {
      {"WAV cut in its middle", true, 0.5, 0.5},
      {"WAV cut to nothing", true, 0.5, 0},
      {"FLAC of unknown length cut in its middle, in its second pass", false, 1.5, 0.5},
      {"FLAC of unknown length cut to nothing", false, 1.5, 0},
  };
  constexpr int kFrames = 30000;  // some blocks
  const std::string path = temp / "piece";
  for (const auto& c : cases) {
    ASSERT_TRUE(c.counted ? test_audio::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kFrames)
                          : test_audio::WriteFlacClaiming(path, 0, kFrames));
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), kConsole, &music), SoundFileResult::kDecoded) << c.what;
    const std::vector<int16_t> before = Play(*music, static_cast<size_t>(c.playedFirst * kFrames));
    ASSERT_LT(std::count(before.begin(), before.end(), 0), static_cast<long>(before.size() / 100))
        << c.what << ": sounds until the cut";
    struct stat file {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(file.st_size * c.keep)), 0);
    Watchdog dog(120, c.what);
    const std::vector<int16_t> after = Play(*music, 5 * kFrames);
    // What was read before the cut may still sound; a pass later all is silence.
    EXPECT_TRUE(std::all_of(after.begin() + 2 * kFrames, after.end(), [](int16_t v) { return v == 0; })) << c.what;
  }
}

// A file short of what its header claims from the start, as a download cut short leaves it, is not
// one cut under the player: it loops what it holds.
TEST(MusicStreamTest, APieceShortOfItsHeaderFromTheStartLoopsWhatItHolds) {
  TempDir temp("meadow-music-short");
  const std::string path = temp / "piece.flac";
  constexpr int kFrames = 30000;
  ASSERT_TRUE(test_audio::WriteFlacClaiming(path, 2 * kFrames, kFrames));
  std::unique_ptr<MusicStream> music;
  ASSERT_EQ(MusicStream::Open(path.c_str(), kConsole, &music), SoundFileResult::kDecoded);
  const std::vector<int16_t> played = Play(*music, 4 * kFrames);
  const std::vector<int16_t> last(played.begin() + 3 * 2 * kFrames, played.end());
  EXPECT_LT(std::count(last.begin(), last.end(), 0), static_cast<long>(last.size() / 100)) << "the fourth pass sounds";
}

// `frames` of 16-bit samples at `level` of full scale, in `format`.
bool WriteLevel(const std::string& path, int format, int rate, int channels, int frames, float level) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, format, rate, channels);
  if (file == nullptr) return false;
  const std::vector<float> samples(static_cast<size_t>(frames * channels), level);
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// A piece that ends within its first block is decoded once, at the open, and played round from
// memory: no call of the hook reads the file again (a one-frame piece read it once a frame), and
// the file may go.
TEST(MusicStreamTest, AShortPieceIsHeldAndPlaysWithoutItsFile) {
  TempDir temp("meadow-music-held");
  const std::string path = temp / "piece";
  const struct {
    const char* what;
    int format, rate, channels, frames;
  } cases[] = {
      {"one frame of WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1},
      {"one frame of FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 1},
      {"one frame of Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1},
      {"one frame of mono float WAV at 22050 Hz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, 1},
      {"1,000 frames of 8-channel WAV at 384 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000, 8, 1000},
      {"FLAC a frame short of a block", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 8191},
  };
  for (const auto& c : cases) {
    const pid_t child = fork();
    if (child == 0) _exit(WriteLevel(path, c.format, c.rate, c.channels, c.frames, 0.25f) ? 0 : 1);
    int status = 0;
    ASSERT_TRUE(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.what;
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), kConsole, &music), SoundFileResult::kDecoded) << c.what;
    const uint64_t calls = music->DecoderCalls();
    EXPECT_GT(calls, 0u) << c.what;
    EXPECT_LE(music->FramesDecoded(), static_cast<uint64_t>(c.frames)) << c.what;
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    const std::vector<int16_t> played = Play(*music, kConsole.rate);
    EXPECT_EQ(music->DecoderCalls(), calls) << c.what;
    EXPECT_LT(std::count(played.begin(), played.end(), 0), static_cast<long>(played.size() / 100))
        << c.what << ": it sounds";
  }
}

// A piece longer than a block streams: each pass reads its blocks, then ends (an empty read where
// the header gives no length) and starts the file over, and nothing more.
TEST(MusicStreamTest, ALongerPieceMakesThePassesItsLengthImplies) {
  TempDir temp("meadow-music-passes");
  const std::string path = temp / "piece";
  constexpr int kFrames = 30000, kPasses = 10;  // 3.7 blocks of 8,192 stereo frames
  const struct {
    const char* what;
    bool counted;
    int callsAPass;
  } cases[] = {
      {"WAV: four reads and a seek", true, 5},
      {"FLAC of unknown length: four reads, an empty one and a seek", false, 6},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.counted ? test_audio::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, kFrames)
                          : test_audio::WriteFlacClaiming(path, 0, kFrames));
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), kConsole, &music), SoundFileResult::kDecoded) << c.what;
    Play(*music, static_cast<size_t>(kPasses) * kFrames);
    EXPECT_NEAR(static_cast<double>(music->DecoderCalls()), kPasses * c.callsAPass, c.callsAPass) << c.what;
    EXPECT_NEAR(static_cast<double>(music->FramesDecoded()), kPasses * kFrames, SoundBlockFrames(2, 2)) << c.what;
  }
}

// What a piece asks of the converter, counted: a held piece is given to it in blocks (copies of
// the piece filling one), not a read for each pass (a one-frame piece kept as one copy made a
// read a frame, and cost five times the work), and no piece that plays takes more samples a
// second than the largest real files, 384 kHz on 8 channels.
TEST(MusicStreamTest, TheConvertersWorkASecondIsBounded) {
  TempDir temp("meadow-music-work");
  const std::string path = temp / "piece";
  constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  constexpr int kSeconds = 2;
  const struct {
    const char* what;
    int rate, channels, frames;
  } cases[] = {
      {"one frame at the mixer's rate", 44100, 2, 1},
      {"one mono frame at 22050 Hz", 22050, 1, 1},
      {"three frames at 48 kHz", 48000, 2, 3},
      {"1,000 frames at 384 kHz on 8 channels, held", 384000, 8, 1000},
      {"5,000 frames at 384 kHz on 8 channels, streamed", 384000, 8, 5000},
      {"1,000 frames at 12 kHz on 256 channels", 12000, 256, 1000},
      {"1,000 frames at 11,289,600 Hz", 11289600, 1, 1000},
      {"1,000 frames at 1,536 kHz on 2 channels", 1536000, 2, 1000},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(test_audio::WriteSound(path, kWav, c.rate, c.channels, c.frames)) << c.what;
    std::unique_ptr<MusicStream> music;
    const int64_t samples = int64_t{c.rate} * c.channels;
    const SoundFileResult opened = MusicStream::Open(path.c_str(), kConsole, &music);
    ASSERT_EQ(opened == SoundFileResult::kDecoded, samples <= kMostSoundSamples && c.rate <= kMostSoundRate)
        << c.what << ": " << SoundError();
    if (music == nullptr) continue;
    // Counted from the second second on, past the converter's start (its filter's delay).
    Play(*music, kConsole.rate);
    const uint64_t samplesBefore = music->ConverterSamples(), readsBefore = music->ConverterReads();
    Play(*music, size_t{kSeconds} * kConsole.rate);
    // Within two blocks either way, what the converter and libsoxr hold taken but not yet
    // converted; a read gives half a block or more on average, however short the piece.
    const long blockFrames = SoundBlockFrames(c.channels, 2);
    EXPECT_NEAR(static_cast<double>(music->ConverterSamples() - samplesBefore), static_cast<double>(samples * kSeconds),
                static_cast<double>(2 * blockFrames * c.channels))
        << c.what;
    EXPECT_LE(music->ConverterReads() - readsBefore, static_cast<uint64_t>(kSeconds * 2 * c.rate / blockFrames + 1))
        << c.what;
  }
}

}  // namespace

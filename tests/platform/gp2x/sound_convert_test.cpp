// The one converter of samples and music: its band and images at the common rates, the tail of a
// sample, rounding to 16 and 8 bits, and the refusals both roads share.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/rate_converter.h"
#include "platform/gp2x/sample_load.h"
#include "platform/gp2x/sound_error.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/platform/gp2x/sound_writer.h"
#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A mono float WAV of `frames` of amplitude x sin(2 pi hertz t), at `rate`.
bool WriteTone(const std::string& path, int rate, double hertz, long frames, double amplitude = 0.5) {
  SNDFILE* file = test_audio::OpenSoundWriter(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1);
  if (file == nullptr) return false;
  std::vector<float> tone(static_cast<size_t>(frames));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * static_cast<double>(i) / rate));
  const bool ok = sf_writef_float(file, tone.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// `count` samples at kMixerRate from `from` through a squared Hann window (its side lobes fall fast
// enough to see 100 dB down a few hundred hertz away), for Amplitude to weigh many frequencies in.
struct Windowed {
  std::vector<double> values;
  double weights = 0;
};

Windowed Window(const std::vector<int16_t>& samples, size_t from, size_t count) {
  Windowed w;
  w.values.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1));
    w.values[i] = hann * hann * samples[from + i] / 32768.0;
    w.weights += hann * hann;
  }
  return w;
}

// The amplitude of `hertz` in the windowed samples. The phasor is turned a step a sample instead of
// taken anew from sine and cosine: over 16,384 steps it strays by less than 1e-11.
double Amplitude(const Windowed& w, double hertz) {
  const double angle = -2 * M_PI * hertz / kMixerRate, stepRe = std::cos(angle), stepIm = std::sin(angle);
  double re = 1, im = 0, sumRe = 0, sumIm = 0;
  for (const double v : w.values) {
    sumRe += v * re;
    sumIm += v * im;
    const double next = re * stepRe - im * stepIm;
    im = re * stepIm + im * stepRe;
    re = next;
  }
  return 2 * std::hypot(sumRe, sumIm) / w.weights;
}

double Decibels(double amplitude, double reference) { return 20 * std::log10(amplitude / reference + 1e-12); }

// A tone at 0.85 of the source's Nyquist frequency keeps its level within 1 dB, and nothing else
// rises above -90 dB: no image of it above the source's band, no alias of a tone past the mixer's
// Nyquist frequency folded back into it. A converter of a narrower band (libsoxr's low quality,
// 0.68) or of fewer taps (its quick one, images at -40 dB) fails.
TEST(SoundConvertTest, TonesKeepTheirLevelToTheBandsEdgeAndMakeNoImagesNorAliases) {
  TempDir temp("meadow-convert-band");
  const std::string path = temp / "tone.wav";
  const struct {
    int rate;
    double nyquists;  // the tone, in the source's Nyquist frequency
    bool passes;      // in the mixer's band: measured at its level; else only what it makes
  } cases[] = {{22050, 0.85, true}, {32000, 0.85, true}, {48000, 0.85, true}, {11025, 0.85, true},
               {48000, 0.96, false}};  // 23040 Hz: past 22050, where it would alias to 21060
  for (const auto& c : cases) {
    const double hertz = c.nyquists * c.rate / 2;
    const std::string what = std::to_string(c.rate) + " Hz, a tone at " + std::to_string(hertz) + " Hz";
    ASSERT_TRUE(WriteTone(path, c.rate, hertz, c.rate / 2)) << what;
    SoundFileResult result;
    const std::vector<int16_t> samples = test_audio::Decoded(path, {kMixerRate, 1}, &result);
    ASSERT_EQ(result, SoundFileResult::kDecoded) << what << ": " << SDL_GetError();
    constexpr size_t kWindow = 16384;
    ASSERT_GT(samples.size(), kWindow + 2000) << what;
    const Windowed window = Window(samples, (samples.size() - kWindow) / 2, kWindow);
    if (c.passes) {
      EXPECT_NEAR(Decibels(Amplitude(window, hertz), 0.5), 0.0, 1.0) << what;
    }
    double worst = -1000, worstAt = 0;
    for (double other = 50; other < kMixerRate / 2; other += 25) {
      if (c.passes && std::fabs(other - hertz) < 300) continue;
      const double level = Decibels(Amplitude(window, other), 0.5);
      if (level > worst) {
        worst = level;
        worstAt = other;
      }
    }
    EXPECT_LE(worst, -90) << what << ": at " << worstAt << " Hz";
  }
}

// A sample is a stream that ends: the converter's tail is flushed, so its length is the nearest
// whole number of frames to the source's (a half up), and its last frames are the tone's, not cut
// off where the filter's delay would leave them.
TEST(SoundConvertTest, ASampleEndsWithTheConvertersTail) {
  TempDir temp("meadow-convert-tail");
  const std::string path = temp / "tone.wav";
  const struct {
    int rate;
    long frames;
  } cases[] = {{22050, 4001}, {32000, 4001}, {48000, 4001}, {11025, 4001}, {8000, 4001},
               {32000, 7},    {88200, 1},    {88200, 3},    {48000, 1}};
  constexpr double kHertz = 441;
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.frames) + " frames at " + std::to_string(c.rate) + " Hz";
    ASSERT_TRUE(WriteTone(path, c.rate, kHertz, c.frames)) << what;
    SoundFileResult result;
    const std::vector<int16_t> samples = test_audio::Decoded(path, {kMixerRate, 1}, &result);
    ASSERT_EQ(result, SoundFileResult::kDecoded) << what << ": " << SDL_GetError();
    const auto expected = static_cast<size_t>(std::floor(static_cast<double>(c.frames) * kMixerRate / c.rate + 0.5));
    ASSERT_EQ(samples.size(), expected) << what;
    EXPECT_EQ(samples.size(), static_cast<size_t>(ConvertedFrames(c.frames, c.rate, kMixerRate))) << what;
    if (c.frames < 1000) continue;
    // Away from the very end, where the band-limited edge rings.
    for (size_t i = samples.size() - 400; i < samples.size() - 100; ++i)
      ASSERT_NEAR(samples[i] / 32768.0, 0.5 * std::sin(2 * M_PI * kHertz * static_cast<double>(i) / kMixerRate), 0.01)
          << what << ": frame " << i << " of " << samples.size();
  }
}

// Floats to 16 bits: to the nearest step (a half to even), clamped at full scale, a NaN to the
// lowest; the vector steps give the plain form's bits.
TEST(SoundConvertTest, FloatsRoundToTheNearestStep) {
  const float kNan = std::numeric_limits<float>::quiet_NaN(), kInfinity = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int16_t out;
  } cases[] = {{0.49f / 32768, 0},  {0.51f / 32768, 1},  {-0.51f / 32768, -1}, {0.5f / 32768, 0},
               {1.5f / 32768, 2},   {-1.5f / 32768, -2}, {0.25f, 8192},        {1.0f, 32767},
               {-1.0f, -32768},     {3.0f, 32767},       {-3.0f, -32768},      {kNan, -32768},
               {kInfinity, 32767},  {-kInfinity, -32768}};
  std::vector<float> in;
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const auto& c : cases) in.push_back(c.in);
  for (int i = -70000; i <= 70000; ++i) in.push_back(static_cast<float>(i) / 2 / 32768);  // every half step
  std::vector<int16_t> vector(in.size()), plain(in.size());
  FloatsToShorts(in.data(), in.size(), vector.data());
  PlainFloatsToShorts(in.data(), in.size(), plain.data());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(vector[i], plain[i]) << in[i] * 32768 << " steps";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    for (int repeat = 0; repeat < 3; ++repeat)
      EXPECT_EQ(vector[i + static_cast<size_t>(repeat) * std::size(cases)], c.out) << c.in * 32768 << " steps";
  }
}

// 8 bits are rounded to the nearest step, the top one clamped: no offset (a shift alone is half a
// step low) and a residual of a tone about 50 dB down, as samples and as music.
TEST(SoundConvertTest, EightBitOutputRoundsToTheNearestStep) {
  TempDir temp("meadow-convert-8bit");
  const std::string ramp = temp / "ramp.wav", tone = temp / "tone.wav";
  // Every 16-bit value once, at the mixer's rate: read as it is, then written in 8 bits.
  std::vector<int16_t> values;
  for (int v = -32768; v <= 32767; ++v) values.push_back(static_cast<int16_t>(v));
  SNDFILE* file = test_audio::OpenSoundWriter(ramp, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kMixerRate, 1);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(sf_writef_short(file, values.data(), static_cast<sf_count_t>(values.size())),
            static_cast<sf_count_t>(values.size()));
  sf_close(file);
  ASSERT_TRUE(WriteTone(tone, kMixerRate, 997, kMixerRate / 4, 0.9));
  for (const uint16_t format : {AUDIO_U8, AUDIO_S8}) {
    const SoundOutput output{kMixerRate, 1, format};
    const auto step = [format](uint8_t byte) { return format == AUDIO_U8 ? byte - 128 : static_cast<int8_t>(byte); };
    for (const bool music : {false, true}) {
      const std::string what = std::string(format == AUDIO_U8 ? "U8" : "S8") + (music ? ", music" : ", sample");
      std::vector<uint8_t> out(values.size());
      if (music) {
        std::unique_ptr<MusicStream> stream;
        ASSERT_EQ(MusicStream::Open(ramp.c_str(), output, &stream), SoundFileResult::kDecoded) << what;
        stream->Fill(out.data(), static_cast<int>(out.size()), MIX_MAX_VOLUME);
      } else {
        SoundBytes bytes;
        ASSERT_EQ(DecodeSoundFile(ramp.c_str(), output, &bytes), SoundFileResult::kDecoded) << what;
        ASSERT_EQ(bytes.size(), values.size()) << what;
        out.assign(bytes.data(), bytes.data() + bytes.size());
      }
      double offset = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        const int error = step(out[i]) * 256 - values[i];
        offset += error;
        if (values[i] < 127 * 256 + 128) {
          ASSERT_LE(std::abs(error), 128) << what << ": " << values[i];
        } else {
          ASSERT_EQ(step(out[i]), 127) << what << ": " << values[i];
        }
      }
      EXPECT_NEAR(offset / static_cast<double>(values.size()) / 256, 0.0, 0.01) << what << ": mean error in steps";
      if (music) continue;
      SoundBytes bytes;
      ASSERT_EQ(DecodeSoundFile(tone.c_str(), output, &bytes), SoundFileResult::kDecoded) << what;
      double signal = 0, residual = 0;
      for (size_t i = 0; i < bytes.size(); ++i) {
        const double exact = 0.9 * std::sin(2 * M_PI * 997 * static_cast<double>(i) / kMixerRate);
        signal += exact * exact;
        residual += std::pow(step(bytes.data()[i]) / 128.0 - exact, 2);
      }
      EXPECT_LT(10 * std::log10(residual / signal), -48) << what << ": the residual against the tone, in dB";
    }
  }
}

// What a refused file says, the whole text, the same on both roads (the music command prints it
// after "PLAYMUSIC:"); numbers are formatted before they reach SDL, whose own formatter would
// print a bare "ld" for a long one.
TEST(SoundConvertTest, BothRoadsRefuseAlikeInWholeMessages) {
  TempDir temp("meadow-convert-refusals");
  const std::string path = temp / "refused";
  const auto wav = [](int rate, int frames, int channels = 1) {
    return [=](const std::string& p) {
      return test_audio::WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, frames);
    };
  };
  const auto past = [](int channels, int rate) {
    return "a sound of " + std::to_string(rate) + " Hz on " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels") +
           " cannot be played at 44100 Hz (the converter takes 173 to 384000 Hz, at most 3072000 samples a second)";
  };
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
    std::string says;
    bool music;  // music refuses it too
    uint16_t format = AUDIO_S16SYS;
  } cases[] = {
      {"a mixer format SDL does not define", wav(kMixerRate, 10),
       "the mixer plays samples of an unknown format (0x1234)", true, 0x1234},
      {"1 Hz", wav(1, 10), past(1, 1), true},
      {"172 Hz, past 256 times up", wav(172, 10), past(1, 172), true},
      {"past the most rate", wav(384001, 1000), past(1, 384001), true},
      {"past the most samples a second", wav(192000, 1000, 17), past(17, 192000), true},
      {"1,000 frames at 11,289,600 Hz", wav(11289600, 1000), past(1, 11289600), true},
      {"8 channels at 11,289,600 Hz", wav(11289600, 1000, 8), past(8, 11289600), true},
      {"four frames at 384 kHz, which convert to none", wav(384000, 4), "the file holds no sound", true},
      {"no frames", wav(kMixerRate, 0), "the file holds no sound", true},
      {"past the bound", [](const std::string& p) { return test_audio::WriteSparseWav(p, 17000000); },
       "the sound makes more than 64 MB of samples", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.write(path)) << c.what;
    const SoundOutput output{kMixerRate, 2, c.format};
    SoundBytes bytes;
    EXPECT_NE(DecodeSoundFile(path.c_str(), output, &bytes), SoundFileResult::kDecoded) << c.what;
    EXPECT_EQ(SoundError(), c.says) << c.what << ", as a sample";
    SetSoundError("%s", "");
    std::unique_ptr<MusicStream> music;
    EXPECT_EQ(MusicStream::Open(path.c_str(), output, &music) != SoundFileResult::kDecoded, c.music) << c.what;
    if (c.music) {
      EXPECT_EQ(SoundError(), c.says) << c.what << ", as music";
    }
  }
  // At the edges of the range: 173 Hz, 5 frames at 384 kHz (making one), 384 kHz on 8 channels
  // and 12 kHz on 256.
  const struct {
    int rate, frames, channels;
  } edges[] = {{173, 128, 1}, {384000, 5, 1}, {384000, 1000, 8}, {12000, 100, 256}};
  for (const auto& e : edges) {
    const std::string what = std::to_string(e.channels) + " channels at " + std::to_string(e.rate) + " Hz";
    ASSERT_TRUE(wav(e.rate, e.frames, e.channels)(path)) << what;
    SoundBytes bytes;
    EXPECT_EQ(DecodeSoundFile(path.c_str(), {kMixerRate, 2}, &bytes), SoundFileResult::kDecoded)
        << what << ": " << SoundError();
    std::unique_ptr<MusicStream> music;
    EXPECT_EQ(MusicStream::Open(path.c_str(), {kMixerRate, 2}, &music), SoundFileResult::kDecoded)
        << what << ": " << SoundError();
  }
}

// A message that names a path keeps all of it, however long (SDL 1.2 keeps 127 characters of it).
TEST(SoundConvertTest, AMessageKeepsALongPathWhole) {
  TempDir temp("meadow-convert-long-path");
  std::string dir = temp.path() + "/";
  dir += std::string(200 - dir.size() - std::string("/text.wav").size(), 'd');
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string missing = dir + "/none.wav", text = dir + "/text.wav";
  ASSERT_EQ(text.size(), 200u);
  ASSERT_TRUE(test_audio::WriteBytes(text, {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'}));
  const struct {
    const std::string& path;
    std::string says;
  } cases[] = {{missing, "cannot open " + missing + ": No such file or directory"},
               {text, text + ": Format not recognised."}};
  for (const auto& c : cases) {
    SoundBytes bytes;
    EXPECT_NE(DecodeSoundFile(c.path.c_str(), {kMixerRate, 2}, &bytes), SoundFileResult::kDecoded);
    EXPECT_EQ(SoundError(), c.says) << "as a sample";
    SetSoundError("%s", "");
    std::unique_ptr<MusicStream> music;
    EXPECT_NE(MusicStream::Open(c.path.c_str(), {kMixerRate, 2}, &music), SoundFileResult::kDecoded);
    EXPECT_EQ(SoundError(), c.says) << "as music";
  }
}

}  // namespace

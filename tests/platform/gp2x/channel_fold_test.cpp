// Channel folding: files of every usual layout, with and without a channel map, decoded to stereo
// and mono with each channel's tone measured on each side; and the fold's rules for the rest.
#include "platform/gp2x/channel_fold.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/sound_file.h"
#include "tests/platform/gp2x/sound_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/platform/gp2x/sound_writer.h"

namespace {

constexpr int kRate = 44100;
// 0.1 s: every tone below makes whole cycles in it, so any two are orthogonal.
constexpr int kFrames = 4410;
constexpr float kAmplitude = 0.25f;

// Channel c's tone: (c + 2) x 100 Hz.
float Tone(int channel, int frame) {
  return kAmplitude * static_cast<float>(std::sin(2 * M_PI * (channel + 2) * 100.0 * frame / kRate));
}

enum class Container { kWav, kWaveEx, kCaf, kAiff };

// `channels` tones in `container`: a WAVE_FORMAT_EXTENSIBLE file gets `mask`, a CAF or AIFF file
// the channel map `map`.
bool WriteTones(const std::string& path, Container container, int channels, uint32_t mask, const std::vector<int>& map) {
  const int major = container == Container::kWav      ? SF_FORMAT_WAV
                    : container == Container::kWaveEx ? SF_FORMAT_WAVEX
                    : container == Container::kCaf    ? SF_FORMAT_CAF
                                                      : SF_FORMAT_AIFF;
  SNDFILE* file = test_audio::OpenSoundWriter(path, major | SF_FORMAT_PCM_16, kRate, channels);
  if (file == nullptr) return false;
  bool ok = map.empty() || sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                                      channels * static_cast<int>(sizeof(int))) == SF_TRUE;
  std::vector<float> samples(static_cast<size_t>(kFrames * channels));
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(f * channels + c)] = Tone(c, f);
  ok = sf_writef_float(file, samples.data(), kFrames) == kFrames && ok;
  ok = sf_close(file) == 0 && ok;
  if (container != Container::kWaveEx) return ok;
  // libsndfile writes a mask of its own choosing whatever map it is given, so the mask is set in
  // the written format chunk ("fmt " at byte 12): 20 bytes into the chunk's body.
  FILE* out = std::fopen(path.c_str(), "r+b");
  if (out == nullptr) return false;
  const uint8_t bytes[4] = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                            static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
  ok = std::fseek(out, 12 + 8 + 20, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, out) == 4 && ok;
  return std::fclose(out) == 0 && ok;
}

// The gain of channel `channel`'s tone on output `side` of `outputs`-channel samples.
double Gain(const std::vector<int16_t>& samples, int outputs, int side, int channel) {
  double dot = 0, power = 0;
  for (int f = 0; f < kFrames; ++f) {
    const double tone = Tone(channel, f);
    dot += samples[static_cast<size_t>(f * outputs + side)] / 32768.0 * tone;
    power += tone * tone;
  }
  return dot / power;
}

struct Sides {
  double left, right;
};

// The larger side's weights sum to 1 with a centre at 1/sqrt(2), the LFE left out, and the other
// side is scaled by the same factor: 3.0 per side 1 + 0.7071; 5.0 and 5.1 2 + 0.7071; 6.1
// 2 + 1.4142 (centre and back centre); 7.1 3 + 0.7071; L R C Cs 1 + 1.4142.
constexpr double kFront3 = 0.5858, kCentre3 = 0.4142;
constexpr double kFront5 = 0.3694, kCentre5 = 0.2612;
constexpr double kFront6 = 0.2929, kCentre6 = 0.2071;
constexpr double kFront7 = 0.2698, kCentre7 = 0.1907;
constexpr double kFrontLcrs = 0.4142, kCentreLcrs = 0.2929;

// Each usual layout as a plain WAV (no map: the usual order for its count), with a mask, and in
// another order from a CAF or AIFF map; every channel's tone measured on both sides of a stereo
// output and on a mono one, which takes the mean of both.
TEST(ChannelFoldTest, LayoutsFoldByWhereEachChannelPlays) {
  TempDir temp("meadow-fold");
  const Sides l3{kFront3, 0}, r3{0, kFront3}, c3{kCentre3, kCentre3};
  const Sides lq{0.5, 0}, rq{0, 0.5};
  const Sides l5{kFront5, 0}, r5{0, kFront5}, c5{kCentre5, kCentre5};
  const Sides l6{kFront6, 0}, r6{0, kFront6}, c6{kCentre6, kCentre6};
  const Sides l7{kFront7, 0}, r7{0, kFront7}, c7{kCentre7, kCentre7};
  // A mask that names the first channel alone (the LFE): the rest take the usual 5.1 places of
  // their indexes, R C LFE Ls Rs, two channels on the left side and three on the right.
  const Sides none{0, 0};
  const struct {
    const char* what;
    Container container;
    uint32_t mask;  // WAVE_FORMAT_EXTENSIBLE speaker bits: FL 1, FR 2, FC 4, LFE 8, BL 16, BR 32,
                    // BC 0x100, SL 0x200, SR 0x400
    std::vector<int> map;
    std::vector<Sides> gains;  // per file channel
  } cases[] = {
      {"3.0", Container::kWav, 0, {}, {l3, r3, c3}},
      {"3.0, masked", Container::kWaveEx, 0x7, {}, {l3, r3, c3}},
      // 16-bit at the mixer's rate and count, yet not a left and a right: folded, not read as it is.
      {"stereo as centre and LFE, masked", Container::kWaveEx, 0xC, {}, {{0.7071, 0.7071}, none}},
      {"2.1, masked: the LFE dropped", Container::kWaveEx, 0xB, {}, {{1, 0}, {0, 1}, none}},
      {"3.0 in C L R order, AIFF-C", Container::kAiff, 0,
       {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}, {c3, l3, r3}},
      {"quad", Container::kWav, 0, {}, {lq, rq, lq, rq}},
      {"quad, masked", Container::kWaveEx, 0x33, {}, {lq, rq, lq, rq}},
      {"L R C Cs, masked", Container::kWaveEx, 0x107, {},
       {{kFrontLcrs, 0}, {0, kFrontLcrs}, {kCentreLcrs, kCentreLcrs}, {kCentreLcrs, kCentreLcrs}}},
      {"5.0", Container::kWav, 0, {}, {l5, r5, c5, l5, r5}},
      {"5.1", Container::kWav, 0, {}, {l5, r5, c5, none, l5, r5}},
      {"5.1, masked", Container::kWaveEx, 0x3F, {}, {l5, r5, c5, none, l5, r5}},
      {"5.1 with side channels, masked", Container::kWaveEx, 0x60F, {}, {l5, r5, c5, none, l5, r5}},
      {"six channels, masked with the LFE alone: the centre in the middle", Container::kWaveEx, 0x8, {},
       {none, r5, c5, none, l5, r5}},
      {"5.1 in C L R Ls Rs LFE order, CAF", Container::kCaf, 0,
       {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
        SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE},
       {c5, l5, r5, l5, r5, none}},
      {"6.1", Container::kWav, 0, {}, {l6, r6, c6, none, c6, l6, r6}},
      {"7.1", Container::kWav, 0, {}, {l7, r7, c7, none, l7, r7, l7, r7}},
      {"7.1, masked", Container::kWaveEx, 0x63F, {}, {l7, r7, c7, none, l7, r7, l7, r7}},
      // Two cardioids facing left and right: W at 1/sqrt(2), Y at +-1/2, each side scaled to 1 (as 3.0's).
      {"ambisonic B-format, CAF", Container::kCaf, 0,
       {SF_CHANNEL_MAP_AMBISONIC_B_W, SF_CHANNEL_MAP_AMBISONIC_B_X, SF_CHANNEL_MAP_AMBISONIC_B_Y,
        SF_CHANNEL_MAP_AMBISONIC_B_Z},
       {{kFront3, kFront3}, none, {kCentre3, -kCentre3}, none}},
  };
  for (const auto& c : cases) {
    const std::string path = temp / "tones";
    const int channels = static_cast<int>(c.gains.size());
    ASSERT_TRUE(WriteTones(path, c.container, channels, c.mask, c.map)) << c.what;
    SoundFileResult stereoResult, monoResult;
    const std::vector<int16_t> stereo = test_audio::Decoded(path, {kRate, 2}, &stereoResult);
    const std::vector<int16_t> mono = test_audio::Decoded(path, {kRate, 1}, &monoResult);
    ASSERT_EQ(stereoResult, SoundFileResult::kDecoded) << c.what;
    ASSERT_EQ(monoResult, SoundFileResult::kDecoded) << c.what;
    // Music folds the same way, through the stream the mixer's hook reads.
    std::unique_ptr<MusicStream> music;
    ASSERT_EQ(MusicStream::Open(path.c_str(), {kRate, 2}, &music), SoundFileResult::kDecoded) << c.what;
    std::vector<int16_t> played(2u * kFrames);
    music->Fill(reinterpret_cast<uint8_t*>(played.data()), static_cast<int>(played.size() * sizeof(int16_t)), 128);
    ASSERT_EQ(stereo.size(), 2u * kFrames) << c.what;
    ASSERT_EQ(mono.size(), 1u * kFrames) << c.what;
    for (int ch = 0; ch < channels; ++ch) {
      const Sides& want = c.gains[static_cast<size_t>(ch)];
      EXPECT_NEAR(Gain(stereo, 2, 0, ch), want.left, 2e-3) << c.what << ": channel " << ch << " on the left";
      EXPECT_NEAR(Gain(stereo, 2, 1, ch), want.right, 2e-3) << c.what << ": channel " << ch << " on the right";
      EXPECT_NEAR(Gain(played, 2, 0, ch), want.left, 2e-3) << c.what << ": channel " << ch << " on the left, as music";
      EXPECT_NEAR(Gain(played, 2, 1, ch), want.right, 2e-3) << c.what << ": channel " << ch << " on the right, as music";
      EXPECT_NEAR(Gain(mono, 1, 0, ch), (want.left + want.right) / 2, 2e-3) << c.what << ": channel " << ch << " in mono";
    }
  }
}

// The rules the files above do not reach, read through Apply: frame i of the input is channel i
// alone at 1, so output frame i holds channel i's weight on each output.
TEST(ChannelFoldTest, TheRestOfTheRules) {
  const float k = 0.70710678f;
  const struct {
    const char* what;
    std::vector<int> layout;
    int in, out;
    std::vector<std::vector<float>> weights;  // per output, per input
  } cases[] = {
      {"mono to both sides at full, whatever its map", {SF_CHANNEL_MAP_CENTER}, 1, 2, {{1}, {1}}},
      {"mono to mono", {}, 1, 1, {{1}}},
      {"stereo to mono: the mean", {}, 2, 1, {{0.5f, 0.5f}}},
      {"a mono channel among others plays as a centre, not raised to full",
       {SF_CHANNEL_MAP_MONO, SF_CHANNEL_MAP_LFE}, 2, 2, {{k, 0}, {k, 0}}},
      {"top and left-of-centre channels by their side",
       {SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_TOP_REAR_CENTER},
       3, 2, {{0.5858f, 0, 0.4142f}, {0, 0.5858f, 0.4142f}}},
      {"entries naming no place play where the usual order puts them",
       {SF_CHANNEL_MAP_INVALID, SF_CHANNEL_MAP_MAX, -1}, 3, 2, {{0.5858f, 0, 0.4142f}, {0, 0.5858f, 0.4142f}}},
      // Five on the left, four on the right: both sides scaled by the left's 1/5.
      {"past eight channels, stereo pairs", {}, 9, 2,
       {{0.2f, 0, 0.2f, 0, 0.2f, 0, 0.2f, 0, 0.2f}, {0, 0.2f, 0, 0.2f, 0, 0.2f, 0, 0.2f, 0}}},
      {"as many outputs as channels: unchanged", {}, 6, 6,
       {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}}},
      {"more outputs: the stereo fold, left on even ones and right on odd", {}, 3, 4,
       {{0.5858f, 0, 0.4142f}, {0, 0.5858f, 0.4142f}, {0.5858f, 0, 0.4142f}, {0, 0.5858f, 0.4142f}}},
  };
  for (const auto& c : cases) {
    const ChannelFold fold(c.layout, c.in, c.out);
    std::vector<float> from(static_cast<size_t>(c.in * c.in)), to(static_cast<size_t>(c.in * c.out), -9.0f);
    for (int i = 0; i < c.in; ++i) from[static_cast<size_t>(i * c.in + i)] = 1.0f;
    fold.Apply(from.data(), to.data(), c.in);
    for (int o = 0; o < c.out; ++o)
      for (int i = 0; i < c.in; ++i)
        EXPECT_NEAR(to[static_cast<size_t>(i * c.out + o)], c.weights[static_cast<size_t>(o)][static_cast<size_t>(i)],
                    1e-4)
            << c.what << ": input " << i << " on output " << o;
  }
}

}  // namespace

// The one conversion loop of samples and music: a piece's frames folded to the mixer's channels
// and converted to its rate (libsoxr) and to 16 bits, from a source that ends or loops.
#pragma once

#include <soxr.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gp2x/channel_fold.h"
#include "platform/gp2x/sound_output.h"

// libsoxr's medium quality: 16-bit precision (images and aliases 110 dB down or more), its band
// flat to 0.91 of the lower Nyquist frequency, so that tones to 0.85 of the source's keep their
// level within 0.3 dB at 8 to 48 kHz. 22050 Hz mono costs 1.6 M instructions a second, 48000 Hz
// stereo 12 M. The low recipe's band ends at 0.68; the high one (20 bits) costs 4-8% more for
// images further down than 16-bit output keeps.
constexpr unsigned long kConverterRecipe = SOXR_MQ;

// Samples read from a piece at a time, whatever its channel count: what one decoding step holds.
constexpr long kSoundBlockSamples = 16384;

// Frames of a piece of `channels` in one block, for an output of `outChannels`.
long SoundBlockFrames(int channels, int outChannels);

// What a piece may ask of the converter, set by the largest real files, 384 kHz on 8 channels:
// at most their rate and their samples a second (rate x channels), so that no piece costs the
// audio thread more than they do (118 M instructions a second as 16-bit WAV; 1,536 kHz stereo,
// as many samples a second, would cost 165 M), and at least 1/256 of the output's rate (libsoxr
// makes nothing at a thousand times up).
constexpr int kMostSoundRate = 384000;
constexpr int64_t kMostSoundSamples = int64_t{kMostSoundRate} * 8;  // a second
constexpr int kMostUpRatio = 256;

// False, the sound road's error saying "a sound of R Hz on C channels cannot be played at O Hz"
// and what the converter takes, for a piece of `channels` at `rate` past those bounds.
bool CheckConverts(int rate, int channels, int outRate);

// The frames one conversion of `frames` at `rate` makes at `outRate`, its end flushed: the
// nearest whole number to frames x outRate / rate, a half up.
int64_t ConvertedFrames(int64_t frames, int rate, int outRate);

// False, SDL's error text saying "the file holds no sound", when a piece of `frames` converts
// to no frame: the one rule of samples and music.
bool CheckHoldsSound(int64_t frames, int rate, int outRate);

// Where the converter takes a piece's frames from, in the piece's own channels, as floats of full
// scale at +-1.0 or as 16-bit samples (SoundConverter::ReadsShorts says which).
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frames, at most `most`: `*frames` points at them until the next call. 0 when the
  // piece has ended (a source that loops never ends but for a fault).
  virtual long Next(long most, const float** frames) = 0;
  virtual long Next(long most, const int16_t** frames) = 0;
};

// A piece of memory played round and round: the frames given, repeated as a whole to fill
// about a block so that no call gives only a few.
class HeldSource final : public FrameSource {
 public:
  // `frames` of `channels` (at least one); a copy is kept.
  template <typename Sample>
  HeldSource(const Sample* frames, long count, int channels, long blockFrames);

  long Next(long most, const float** frames) override;
  long Next(long most, const int16_t** frames) override;

 private:
  template <typename Sample>
  long Cycle(long most, const Sample* held, const Sample** frames);

  int channels_;
  long frames_ = 0, at_ = 0;
  std::unique_ptr<float[]> floats_;
  std::unique_ptr<int16_t[]> shorts_;
};

// Folds, converts the rate where the piece's differs from the output's and rounds to 16 bits, in
// blocks: samples (a source that ends: the converter's tail is flushed at the end) and music (a
// source that loops: it goes on through one converter, neither flushed nor reset at a seam). A
// piece with fewer channels than the output is converted in its own channels, then spread; a fold
// that passes every channel through is skipped. Next may run on the audio thread: libsoxr grows its
// buffers a few times in the first seconds (16 reallocations at 48 kHz), then allocates nothing.
class SoundConverter {
 public:
  ~SoundConverter();
  SoundConverter(const SoundConverter&) = delete;
  SoundConverter& operator=(const SoundConverter&) = delete;

  // For a piece of `channels` at `rate`, folded by `fold`, stored in 16 bits or not; null, the
  // sound road's error set, when it asks more than the converter takes (see CheckConverts).
  static std::unique_ptr<SoundConverter> Create(int rate, int channels, bool sixteenBits, const ChannelFold& fold,
                                                SoundOutput output);

  // True when the piece wants no conversion but into the mixer's format (16 bits, the output's
  // rate, a fold that passes every channel through): the source gives 16-bit samples, taken as
  // they are. Else it gives floats.
  bool ReadsShorts() const { return readsShorts_; }
  // The most frames a source is asked for at a time.
  long BlockFrames() const { return blockFrames_; }

  // The next frames in the output's channels: `*frames` points at them until the next call.
  // Their count; 0 once the source has ended and the tail is out; -1 when the rate converter
  // failed (ConverterError says why).
  long Next(FrameSource& source, const int16_t** frames);
  const char* ConverterError() const { return error_; }

  // For any thread: the samples taken from sources so far (frames x the piece's channels), and
  // the reads they took.
  uint64_t SamplesTaken() const { return samplesTaken_.load(std::memory_order_relaxed); }
  uint64_t SourceReads() const { return sourceReads_.load(std::memory_order_relaxed); }

 private:
  SoundConverter() = default;
  const float* Fold(const float* frames, long count);
  long Resample(FrameSource& source, const int16_t** frames);
  template <typename Sample>
  long Take(FrameSource& source, const Sample** frames);

  bool readsShorts_ = false;
  bool foldFirst_ = false;    // folded before the rate converter, or without one
  bool spreadAfter_ = false;  // spread after it
  int channels_ = 0, outChannels_ = 0, convertedChannels_ = 0;
  long blockFrames_ = 0;
  std::unique_ptr<ChannelFold> fold_;
  soxr_t resampler_ = nullptr;
  const char* error_ = nullptr;
  std::unique_ptr<float[]> folded_, resampled_, spread_;
  std::unique_ptr<int16_t[]> shorts_;
  const float* pending_ = nullptr;  // frames the rate converter has still to take
  long pendingFrames_ = 0;
  bool ended_ = false;
  std::atomic<uint64_t> samplesTaken_{0}, sourceReads_{0};
};

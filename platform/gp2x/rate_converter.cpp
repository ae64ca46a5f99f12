// The conversion loop of samples and music over libsoxr.
#include "platform/gp2x/rate_converter.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/gp2x/sound_error.h"

namespace {

// The most frames the rate converter puts out per call.
constexpr long kResampledFrames = 4096;

}  // namespace

long SoundBlockFrames(int channels, int outChannels) {
  return std::max(1L, kSoundBlockSamples / std::max(channels, outChannels));
}

// Accepts a rate in 1..kMostSoundRate whose samples a second stay within kMostSoundSamples,
// provided the output rate is at most kMostUpRatio times the rate. The int64_t widening keeps rate
// x channels and 256 x rate from overflowing int.
bool CheckConverts(int rate, int channels, int outRate) {
  if (rate > 0 && rate <= kMostSoundRate && int64_t{rate} * channels <= kMostSoundSamples &&
      outRate <= int64_t{kMostUpRatio} * rate)
    return true;
  // The lowest rate in the message is outRate / 256 rounded up: for 44100 Hz output, (44100 + 255)
  // / 256 = 173 Hz.
  SetSoundError("a sound of %d Hz on %d channel%s cannot be played at %d Hz (the converter takes %d to %d Hz, at most "
                "%lld samples a second)",
                rate, channels, channels == 1 ? "" : "s", outRate, (outRate + kMostUpRatio - 1) / kMostUpRatio, kMostSoundRate,
                static_cast<long long>(kMostSoundSamples));
  return false;
}

// The 128-bit products keep frames x outRate exact for any int64_t count. Adding rate before
// dividing by 2 x rate rounds a half up: 3 frames from 44100 to 22050 Hz give (132300 + 44100) /
// 88200 = 2.
int64_t ConvertedFrames(int64_t frames, int rate, int outRate) {
  if (rate == outRate) return frames;
  // libsoxr flushes to the nearest frame of the exact length, a half up.
  return static_cast<int64_t>((2 * static_cast<__int128>(frames) * outRate + rate) / (2 * static_cast<__int128>(rate)));
}

// A short piece that is strongly downsampled can convert to nothing: 1 frame from 48000 to 22050
// Hz gives (44100 + 48000) / 96000 = 0, so it is refused.
bool CheckHoldsSound(int64_t frames, int rate, int outRate) {
  if (ConvertedFrames(frames, rate, outRate) > 0) return true;
  SetSoundError("the file holds no sound");
  return false;
}

template <typename Sample>
HeldSource::HeldSource(const Sample* frames, long count, int channels, long blockFrames) : channels_(channels) {
  // Repeats the piece whole as often as a block holds, at least once, so that Cycle gives about a
  // block even for a tiny piece: 100 frames with 4096-frame blocks make 40 copies. `count` must be
  // positive, because it divides.
  const long copies = std::max(1L, blockFrames / count);
  frames_ = count * copies;
  const size_t samples = static_cast<size_t>(count * channels);
  Sample* held = new Sample[samples * static_cast<size_t>(copies)];
  for (long c = 0; c < copies; ++c) std::memcpy(held + samples * static_cast<size_t>(c), frames, samples * sizeof(Sample));
  // Only the buffer of the matching sample type is filled; the other stays empty.
  if constexpr (std::is_same_v<Sample, float>) {
    floats_.reset(held);
  } else {
    shorts_.reset(held);
  }
}
// Explicit instantiations for the two sample types that Next serves, so the template body can stay
// in this file.
template HeldSource::HeldSource(const float*, long, int, long);
template HeldSource::HeldSource(const int16_t*, long, int, long);

template <typename Sample>
long HeldSource::Cycle(long most, const Sample* held, const Sample** frames) {
  const long n = std::min(most, frames_ - at_);
  *frames = held + at_ * channels_;
  // A call never runs past the held end. With 4000 frames held, at_ 3000 and most 4096, the call
  // gives 1000 frames and at_ wraps to 0, so the next call starts over at the first frame.
  at_ = (at_ + n) % frames_;
  return n;
}

long HeldSource::Next(long most, const float** frames) { return Cycle(most, floats_.get(), frames); }
long HeldSource::Next(long most, const int16_t** frames) { return Cycle(most, shorts_.get(), frames); }

SoundConverter::~SoundConverter() { soxr_delete(resampler_); }

std::unique_ptr<SoundConverter> SoundConverter::Create(int rate, int channels, bool sixteenBits, const ChannelFold& fold,
                                                       SoundOutput output) {
  if (!CheckConverts(rate, channels, output.rate)) return nullptr;
  std::unique_ptr<SoundConverter> c(new SoundConverter);
  const int out = output.channels;
  const bool resamples = rate != output.rate, passes = fold.PassesThrough();
  // 16-bit samples are passed on as read only when nothing else is done to them: no fold and no
  // rate change.
  c->readsShorts_ = sixteenBits && passes && !resamples;
  // When the output has more channels and the rate changes, libsoxr works on the piece's fewer
  // channels, and the fold spreads its output afterwards.
  c->spreadAfter_ = resamples && channels < out;
  c->foldFirst_ = !passes && !c->spreadAfter_;
  c->channels_ = channels;
  c->outChannels_ = out;
  // The channel count libsoxr is created with, and that resampled_ and pending_ are laid out in.
  c->convertedChannels_ = c->spreadAfter_ ? channels : out;
  c->blockFrames_ = SoundBlockFrames(channels, out);
  c->fold_ = std::make_unique<ChannelFold>(fold);
  const size_t block = static_cast<size_t>(c->blockFrames_);
  if (c->foldFirst_) c->folded_.reset(new float[block * static_cast<size_t>(out)]);
  // One buffer serves both the same-rate path (up to blockFrames_ frames) and the resampled path
  // (up to kResampledFrames), so it is sized by the larger, in output channels.
  c->shorts_.reset(new int16_t[static_cast<size_t>(std::max(c->blockFrames_, kResampledFrames) * out)]);
  if (resamples) {
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(kConverterRecipe, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // on the calling thread alone
    c->resampler_ = soxr_create(rate, output.rate, static_cast<unsigned>(c->convertedChannels_), &error, nullptr,
                                &quality, &runtime);
    if (c->resampler_ == nullptr) {
      SetSoundError("cannot convert the rate: %s", soxr_strerror(error));
      return nullptr;
    }
    c->resampled_.reset(new float[static_cast<size_t>(kResampledFrames * c->convertedChannels_)]);
    if (c->spreadAfter_) c->spread_.reset(new float[static_cast<size_t>(kResampledFrames * out)]);
  }
  return c;
}

const float* SoundConverter::Fold(const float* frames, long count) {
  // The returned pointer into folded_ is valid only until the next Fold, which overwrites it.
  if (!foldFirst_) return frames;
  fold_->Apply(frames, folded_.get(), count);
  return folded_.get();
}

template <typename Sample>
long SoundConverter::Take(FrameSource& source, const Sample** frames) {
  const long n = source.Next(blockFrames_, frames);
  // These counters only tally reads and samples, read from other threads, so their increments are
  // relaxed.
  sourceReads_.fetch_add(1, std::memory_order_relaxed);
  samplesTaken_.fetch_add(static_cast<uint64_t>(n) * static_cast<unsigned>(channels_), std::memory_order_relaxed);
  return n;
}

long SoundConverter::Next(FrameSource& source, const int16_t** frames) {
  if (readsShorts_) return Take(source, frames);
  if (resampler_ != nullptr) return Resample(source, frames);
  const float* read = nullptr;
  const long n = Take(source, &read);
  // At a count of 0 nothing is converted, but *frames still points at shorts_, so callers must go
  // by the count.
  if (n > 0) FloatsToShorts(Fold(read, n), static_cast<size_t>(n * outChannels_), shorts_.get());
  *frames = shorts_.get();
  return n;
}

long SoundConverter::Resample(FrameSource& source, const int16_t** frames) {
  for (;;) {
    if (pendingFrames_ == 0 && !ended_) {
      const float* read = nullptr;
      pendingFrames_ = Take(source, &read);
      // A zero read marks the end; after that the source is never asked again, and libsoxr gets
      // null input to flush.
      ended_ = pendingFrames_ == 0;
      if (!ended_) pending_ = Fold(read, pendingFrames_);
    }
    // At the source's end no input: the converter puts out its tail.
    size_t used = 0, made = 0;
    error_ = soxr_process(resampler_, ended_ ? nullptr : pending_, static_cast<size_t>(pendingFrames_), &used,
                          resampled_.get(), kResampledFrames, &made);
    if (error_ != nullptr) return -1;
    // libsoxr may consume only part of the block; the rest is offered again on the next round or
    // call.
    pending_ += used * static_cast<size_t>(convertedChannels_);
    pendingFrames_ -= static_cast<long>(used);
    if (made > 0) {
      const float* out = resampled_.get();
      if (spreadAfter_) {
        fold_->Apply(out, spread_.get(), static_cast<long>(made));
        out = spread_.get();
      }
      FloatsToShorts(out, made * static_cast<size_t>(outChannels_), shorts_.get());
      *frames = shorts_.get();
      return static_cast<long>(made);
    }
    // Before the end, a round that made no output loops to feed more input; at the end, no output
    // means the tail is out.
    if (ended_) return 0;
  }
}

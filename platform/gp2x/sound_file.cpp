// Decoding outside sound files with libsndfile and converting them with libsamplerate.
#include "platform/gp2x/sound_file.h"

#include <SDL.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/gp2x/sound_guard.h"
#include "runtime/core/read_door.h"

namespace {

// Samples read from the file at a time, whatever its channel count.
constexpr long kBlockSamples = 16384;
// Frames the resampler may put out per call; it keeps what does not fit for the next call.
constexpr long kResampledFrames = 4096;
// The cheapest of libsamplerate's band-limited converters, ample for effects and music.
constexpr int kResampler = SRC_SINC_FASTEST;

// Appends converted samples, refusing what would pass the bound.
class Sink {
 public:
  Sink(std::vector<int16_t>* samples, size_t mostSamples) : samples_(samples), most_(mostSamples) {}

  bool Put(const int16_t* data, size_t count) {
    if (count > most_ - samples_->size()) {
      SDL_SetError("the sound makes more than %d MB of samples", static_cast<int>(most_ * sizeof(int16_t) >> 20));
      return false;
    }
    samples_->insert(samples_->end(), data, data + count);
    return true;
  }
  bool Put(const float* data, size_t count) {
    shorts_.resize(count);
    src_float_to_short_array(data, shorts_.data(), static_cast<int>(count));
    return Put(shorts_.data(), count);
  }

 private:
  std::vector<int16_t>* samples_;
  size_t most_;
  std::vector<int16_t> shorts_;
};

// Folds or spreads the channels of float frames: output channel c is the mean of input channels
// c, c + out, c + 2 out, ... when the input has at least as many, else input channel c % in. Mono
// thus reaches every side, stereo folds to the mean of both, and wider layouts fold side by side.
class ChannelMap {
 public:
  ChannelMap(int in, int out) : in_(in), out_(out), sources_(static_cast<size_t>(out)), scale_(static_cast<size_t>(out)) {
    // From c % in by steps of out: c, c + out, ... below in; or c % in alone, when in < out.
    for (int c = 0; c < out; ++c) {
      for (int i = c % in; i < in; i += out) sources_[c].push_back(i);
      scale_[c] = 1.0f / static_cast<float>(sources_[c].size());
    }
  }

  void Apply(const float* from, float* to, long frames) const {
    for (long f = 0; f < frames; ++f, from += in_, to += out_)
      for (int c = 0; c < out_; ++c) {
        float sum = 0.0f;
        for (int i : sources_[c]) sum += from[i];
        to[c] = sum * scale_[c];
      }
  }

 private:
  int in_, out_;
  std::vector<std::vector<int>> sources_;
  std::vector<float> scale_;
};

// A file already in the output format: its samples as they are.
bool ReadUnchanged(SNDFILE* file, int channels, Sink& sink) {
  const long frames = std::max(1L, kBlockSamples / channels);
  std::vector<int16_t> block(static_cast<size_t>(frames * channels));
  sf_count_t got;
  while ((got = sf_readf_short(file, block.data(), frames)) > 0)
    if (!sink.Put(block.data(), static_cast<size_t>(got * channels))) return false;
  return true;
}

// Any other: decoded to float, channels mapped, the rate converted when it differs.
bool ReadConverted(SNDFILE* file, const SF_INFO& info, SoundOutput output, Sink& sink) {
  const ChannelMap map(info.channels, output.channels);
  const long frames = std::max(1L, kBlockSamples / std::max(info.channels, output.channels));
  std::vector<float> block(static_cast<size_t>(frames * info.channels));
  std::vector<float> mapped(static_cast<size_t>(frames * output.channels));
  std::vector<float> resampled(static_cast<size_t>(kResampledFrames * output.channels));
  SRC_STATE* resampler = nullptr;
  int error = 0;
  if (info.samplerate != output.rate && (resampler = src_new(kResampler, output.channels, &error)) == nullptr) {
    SDL_SetError("cannot convert the rate: %s", src_strerror(error));
    return false;
  }
  SRC_DATA step{};
  step.src_ratio = static_cast<double>(output.rate) / info.samplerate;
  bool ok = true;
  for (bool last = false; ok && !last;) {
    const sf_count_t got = sf_readf_float(file, block.data(), frames);
    last = got < frames;
    map.Apply(block.data(), mapped.data(), static_cast<long>(got));
    if (resampler == nullptr) {
      ok = sink.Put(mapped.data(), static_cast<size_t>(got * output.channels));
      continue;
    }
    // Until the block is used up, and at the end until the resampler has put out its tail.
    step.data_in = mapped.data();
    step.input_frames = static_cast<long>(got);
    step.end_of_input = last;
    do {
      step.data_out = resampled.data();
      step.output_frames = kResampledFrames;
      if ((error = src_process(resampler, &step)) != 0) {
        SDL_SetError("cannot convert the rate: %s", src_strerror(error));
        ok = false;
        break;
      }
      step.data_in += step.input_frames_used * output.channels;
      step.input_frames -= step.input_frames_used;
      ok = sink.Put(resampled.data(), static_cast<size_t>(step.output_frames_gen * output.channels));
    } while (ok && (step.input_frames > 0 || (last && step.output_frames_gen > 0)));
  }
  src_delete(resampler);
  return ok;
}

SoundFileResult Decode(SNDFILE* file, const SF_INFO& info, SoundOutput output, size_t mostBytes,
                       std::vector<int16_t>* samples) {
  // libsamplerate converts within a ratio of 256 either way: 172 Hz to 11 MHz for 44100 Hz.
  const double ratio = static_cast<double>(output.rate) / info.samplerate;
  if (!src_is_valid_ratio(ratio)) {
    SDL_SetError("a sound of %d Hz cannot be played at %d Hz", info.samplerate, output.rate);
    return SoundFileResult::kRefused;
  }
  const uint64_t mostFrames = mostBytes / sizeof(int16_t) / static_cast<unsigned>(output.channels);
  // libsndfile reads no more frames than it reports, so a counted file past the bound is refused
  // here, before decoding; some decoders report the largest count for an unknown length.
  const uint64_t mostInFrames = mostFrames * static_cast<unsigned>(info.samplerate) / static_cast<unsigned>(output.rate);
  if (info.frames != SF_COUNT_MAX && static_cast<uint64_t>(info.frames) > mostInFrames) {
    SDL_SetError("the sound makes more than %d MB of samples", static_cast<int>(mostBytes >> 20));
    return SoundFileResult::kRefused;
  }
  Sink sink(samples, static_cast<size_t>(mostFrames * static_cast<unsigned>(output.channels)));
  const bool unchanged = info.channels == output.channels && info.samplerate == output.rate &&
                         (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  if (!(unchanged ? ReadUnchanged(file, info.channels, sink) : ReadConverted(file, info, output, sink)))
    return SoundFileResult::kRefused;
  if (samples->empty()) {
    SDL_SetError("the file holds no sound");
    return SoundFileResult::kRefused;
  }
  return SoundFileResult::kDecoded;
}

}  // namespace

SoundFileResult DecodeSoundFile(const char* path, SoundOutput output, std::vector<int16_t>* samples, size_t mostBytes) {
  samples->clear();
  const int fd = OpenReadDescriptor(path);
  if (fd < 0) {
    SDL_SetError("cannot open %s: %s", path, std::strerror(errno));
    return SoundFileResult::kRefused;
  }
  SF_INFO info{};
  SNDFILE* file = nullptr;
  SoundFileResult result = SoundFileResult::kRefused;
  if (!CheckSoundChunks(fd)) {
    // Refused before the decoder reads it; the check said why.
  } else if ((file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE)) == nullptr) {
    const int error = sf_error(nullptr);
    SDL_SetError("%s: %s", path, sf_strerror(nullptr));
    result = error == SF_ERR_UNRECOGNISED_FORMAT ? SoundFileResult::kUnknownFormat : SoundFileResult::kRefused;
  } else {
    struct stat status {};
    fstat(fd, &status);
    if (CheckSoundLength(info, status.st_size)) result = Decode(file, info, output, mostBytes, samples);
    sf_close(file);
  }
  close(fd);
  if (result != SoundFileResult::kDecoded) std::vector<int16_t>().swap(*samples);
  return result;
}

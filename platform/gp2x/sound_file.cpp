// Decoding outside sound files with libsndfile and converting them with libsamplerate.
#include "platform/gp2x/sound_file.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gp2x/channel_fold.h"
#include "platform/gp2x/sound_guard.h"
#include "platform/gp2x/sound_view.h"
#include "runtime/core/read_door.h"

namespace {

// Frames the resampler may put out per call; it keeps what does not fit for the next call.
constexpr long kResampledFrames = 4096;
// Keeps tones up to 0.85 of the source's Nyquist frequency within 1 dB (the fastest converter
// loses 8.8 dB there), at about 1.5 times its cost.
constexpr int kResampler = SRC_SINC_MEDIUM_QUALITY;
constexpr int kFullVolume = MIX_MAX_VOLUME;

// Writes `count` samples scaled by volume / kFullVolume in one of the mixer's formats.
using PutSamples = void (*)(const int16_t* in, size_t count, int volume, uint8_t* out);

template <int kBits, bool kSigned, bool kBigEndian>
void Put(const int16_t* in, size_t count, int volume, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const int v = in[i] * volume / kFullVolume;
    if constexpr (kBits == 8) {
      out[i] = static_cast<uint8_t>((v >> 8) ^ (kSigned ? 0 : 0x80));
    } else {
      const auto u = static_cast<uint16_t>(static_cast<uint16_t>(v) ^ (kSigned ? 0 : 0x8000));
      out[2 * i + (kBigEndian ? 1 : 0)] = static_cast<uint8_t>(u);
      out[2 * i + (kBigEndian ? 0 : 1)] = static_cast<uint8_t>(u >> 8);
    }
  }
}

// Null, SDL's error text set, for a format SDL 1.2 does not define.
PutSamples PutterFor(uint16_t format) {
  switch (format) {
    case AUDIO_U8: return Put<8, false, false>;
    case AUDIO_S8: return Put<8, true, false>;
    case AUDIO_U16LSB: return Put<16, false, false>;
    case AUDIO_S16LSB: return Put<16, true, false>;
    case AUDIO_U16MSB: return Put<16, false, true>;
    case AUDIO_S16MSB: return Put<16, true, true>;
    default: break;
  }
  SDL_SetError("the mixer plays samples of an unknown format (0x%x)", format);
  return nullptr;
}

// Silence for a few frames at a time, written through the format's own routine.
constexpr size_t kSilenceSamples = 1024;
const int16_t kSilence[kSilenceSamples] = {};

// An outside sound file open for decoding: the door's descriptor and libsndfile's handle on it.
struct SoundFile {
  SoundFile() = default;
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;
  ~SoundFile() {
    if (file != nullptr) sf_close(file);
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  off_t bytes = 0;  // the file's size when it opened
  std::unique_ptr<SoundView> view;  // what libsndfile reads of a chunked file; outlives `file`
};

// The one road by which samples and music open a sound file: kDecoded when it is open.
SoundFileResult OpenSoundFile(const char* path, SoundFile* sound) {
  sound->fd = OpenReadDescriptor(path);
  if (sound->fd < 0) {
    SDL_SetError("cannot open %s: %s", path, std::strerror(errno));
    return SoundFileResult::kRefused;
  }
  struct stat status {};  // a size of 0 if it failed: nothing walked, any frame refused
  static_cast<void>(fstat(sound->fd, &status));
  sound->bytes = status.st_size;
  // A chunked file reaches the decoder only as a view of the chunks playback uses.
  switch (SoundView::Make(sound->fd, sound->bytes, &sound->view)) {
    case SoundView::Made::kRefused: return SoundFileResult::kRefused;
    case SoundView::Made::kView: sound->file = sound->view->Open(&sound->info); break;
    case SoundView::Made::kNotChunked: sound->file = sf_open_fd(sound->fd, SFM_READ, &sound->info, SF_FALSE); break;
  }
  if (sound->file == nullptr) {
    const int error = sf_error(nullptr);
    SDL_SetError("%s: %s", path, sf_strerror(nullptr));
    return error == SF_ERR_UNRECOGNISED_FORMAT ? SoundFileResult::kUnknownFormat : SoundFileResult::kRefused;
  }
  if (!CheckSoundLength(sound->info, sound->bytes)) return SoundFileResult::kRefused;
  return SoundFileResult::kDecoded;
}

// libsamplerate converts within a ratio of 256 either way: 172 Hz to 11 MHz for 44100 Hz.
bool RateConverts(const SF_INFO& info, SoundOutput output) {
  if (src_is_valid_ratio(static_cast<double>(output.rate) / info.samplerate)) return true;
  SDL_SetError("a sound of %d Hz cannot be played at %d Hz", info.samplerate, output.rate);
  return false;
}

// A 16-bit file whose fold passes every channel through, at the output's rate: its samples want
// no conversion but into the mixer's format.
bool NeedsNoConversion(const SF_INFO& info, const ChannelFold& fold, SoundOutput output) {
  return fold.PassesThrough() && info.samplerate == output.rate &&
         (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
}

void SayPastTheBound(size_t mostBytes) {
  SDL_SetError("the sound makes more than %d MB of samples", static_cast<int>(mostBytes >> 20));
}

// Converted frames appended to a sample's bytes, refusing what would pass the bound.
class SampleSink {
 public:
  SampleSink(SoundBytes* bytes, size_t mostBytes, SoundOutput output, PutSamples put)
      : bytes_(bytes), most_(mostBytes), channels_(output.channels), frameBytes_(output.FrameBytes()), put_(put),
        shorts_(new int16_t[static_cast<size_t>(kResampledFrames * output.channels)]) {}

  // At most kResampledFrames frames.
  bool Put(const float* data, long frames) {
    const size_t count = static_cast<size_t>(frames * channels_);
    uint8_t* room = bytes_->Room(static_cast<size_t>(frames * frameBytes_), most_);
    if (room == nullptr) {
      SayPastTheBound(most_);
      return false;
    }
    src_float_to_short_array(data, shorts_.get(), static_cast<int>(count));
    put_(shorts_.get(), count, kFullVolume, room);
    bytes_->Commit(static_cast<size_t>(frames * frameBytes_));
    return true;
  }

 private:
  SoundBytes* bytes_;
  size_t most_;
  int channels_, frameBytes_;
  PutSamples put_;
  std::unique_ptr<int16_t[]> shorts_;
};

// A counted 16-bit file already in the output's rate and channels onto a 16-bit mixer of this
// machine's byte order: its samples as they are, read in one go into room of their size.
bool ReadUnchanged(SNDFILE* file, const SF_INFO& info, int frameBytes, size_t mostBytes, SoundBytes* bytes) {
  uint8_t* room = bytes->Room(static_cast<size_t>(info.frames * frameBytes), mostBytes);
  if (room == nullptr) {
    SayPastTheBound(mostBytes);
    return false;
  }
  bytes->Commit(static_cast<size_t>(sf_readf_short(file, reinterpret_cast<short*>(room), info.frames) * frameBytes));
  return true;
}

// Any other: decoded to float, channels mapped, the rate converted when it differs.
bool ReadConverted(SNDFILE* file, const SF_INFO& info, SoundOutput output, const ChannelFold& map, SampleSink& sink) {
  const long frames = std::max(1L, kSoundBlockSamples / std::max(info.channels, output.channels));
  const std::unique_ptr<float[]> block(new float[static_cast<size_t>(frames * info.channels)]);
  const std::unique_ptr<float[]> mapped(new float[static_cast<size_t>(frames * output.channels)]);
  const std::unique_ptr<float[]> resampled(new float[static_cast<size_t>(kResampledFrames * output.channels)]);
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
    const sf_count_t got = sf_readf_float(file, block.get(), frames);
    last = got < frames;
    map.Apply(block.get(), mapped.get(), static_cast<long>(got));
    // Without a resampler, in pieces the sink takes.
    for (long at = 0; resampler == nullptr && ok && at < got; at += kResampledFrames)
      ok = sink.Put(mapped.get() + at * output.channels, std::min<long>(kResampledFrames, static_cast<long>(got) - at));
    if (resampler == nullptr) continue;
    // Until the block is used up, and at the end until the resampler has put out its tail.
    step.data_in = mapped.get();
    step.input_frames = static_cast<long>(got);
    step.end_of_input = last;
    do {
      step.data_out = resampled.get();
      step.output_frames = kResampledFrames;
      if ((error = src_process(resampler, &step)) != 0) {
        SDL_SetError("cannot convert the rate: %s", src_strerror(error));
        ok = false;
        break;
      }
      step.data_in += step.input_frames_used * output.channels;
      step.input_frames -= step.input_frames_used;
      ok = sink.Put(resampled.get(), step.output_frames_gen);
    } while (ok && (step.input_frames > 0 || (last && step.output_frames_gen > 0)));
  }
  src_delete(resampler);
  return ok;
}

SoundFileResult Decode(SNDFILE* file, const SF_INFO& info, SoundOutput output, PutSamples put, size_t mostBytes,
                       SoundBytes* bytes) {
  if (!RateConverts(info, output)) return SoundFileResult::kRefused;
  const double ratio = static_cast<double>(output.rate) / info.samplerate;
  const uint64_t frameBytes = static_cast<unsigned>(output.FrameBytes());
  const uint64_t mostFrames = mostBytes / frameBytes;
  // libsndfile reads no more frames than it reports, so a counted file past the bound is refused
  // here, before decoding; some decoders report the largest count for an unknown length.
  const uint64_t mostInFrames = mostFrames * static_cast<unsigned>(info.samplerate) / static_cast<unsigned>(output.rate);
  if (info.frames != SF_COUNT_MAX && static_cast<uint64_t>(info.frames) > mostInFrames) {
    SayPastTheBound(mostBytes);
    return SoundFileResult::kRefused;
  }
  const size_t most = static_cast<size_t>(mostFrames * frameBytes);
  const ChannelFold fold = ChannelFold::ForFile(file, info.channels, output.channels);
  const bool unchanged =
      NeedsNoConversion(info, fold, output) && output.format == AUDIO_S16SYS && info.frames != SF_COUNT_MAX;
  bool ok;
  if (unchanged) {
    ok = ReadUnchanged(file, info, static_cast<int>(frameBytes), most, bytes);
  } else {
    // Room for what a counted file makes, a frame over for the resampler's rounding.
    if (info.frames != SF_COUNT_MAX) {
      const double made = std::ceil(static_cast<double>(info.frames) * ratio) + 1;
      bytes->Room(static_cast<size_t>(std::min(made, static_cast<double>(mostFrames))) * frameBytes, most);
    }
    SampleSink sink(bytes, most, output, put);
    ok = ReadConverted(file, info, output, fold, sink);
  }
  if (!ok) return SoundFileResult::kRefused;
  if (bytes->empty()) {
    SDL_SetError("the file holds no sound");
    return SoundFileResult::kRefused;
  }
  return SoundFileResult::kDecoded;
}

}  // namespace

void SoundBytes::Free::operator()(uint8_t* p) const { std::free(p); }

void SoundBytes::clear() {
  data_.reset();
  size_ = capacity_ = 0;
}

uint8_t* SoundBytes::Room(size_t bytes, size_t most) {
  if (bytes > most || size_ > most - bytes) return nullptr;
  if (size_ + bytes > capacity_ || data_ == nullptr) {
    const size_t capacity = std::max(size_ + bytes, std::min(2 * capacity_, most));
    auto* grown = static_cast<uint8_t*>(std::realloc(data_.get(), std::max<size_t>(capacity, 1)));
    if (grown == nullptr) return nullptr;
    static_cast<void>(data_.release());
    data_.reset(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void SoundBytes::Trim() {
  if (size_ == capacity_ || size_ == 0) return;
  if (auto* trimmed = static_cast<uint8_t*>(std::realloc(data_.get(), size_))) {
    static_cast<void>(data_.release());
    data_.reset(trimmed);
    capacity_ = size_;
  }
}

SoundFileResult DecodeSoundFile(const char* path, SoundOutput output, SoundBytes* bytes, size_t mostBytes) {
  bytes->clear();
  const PutSamples put = PutterFor(output.format);
  if (put == nullptr) return SoundFileResult::kRefused;
  SoundFile sound;
  SoundFileResult result = OpenSoundFile(path, &sound);
  if (result == SoundFileResult::kDecoded) result = Decode(sound.file, sound.info, output, put, mostBytes, bytes);
  if (result == SoundFileResult::kDecoded) {
    bytes->Trim();
  } else {
    bytes->clear();
  }
  return result;
}

// What a playing piece keeps from call to call, all of it made when it opens.
struct MusicStream::State {
  explicit State(SoundOutput output) : output(output) {}
  ~State() {
    if (resampler != nullptr) src_delete(resampler);
  }

  SoundFile sound;
  SoundOutput output;
  PutSamples put = nullptr;
  std::unique_ptr<ChannelFold> fold;
  // A 16-bit file at the output's rate and channels, read as it is straight into `ready`.
  bool direct = false;
  long blockFrames = 0;
  std::unique_ptr<float[]> block;   // decoded, in the file's channels
  std::unique_ptr<float[]> folded;  // in the output's channels
  SRC_STATE* resampler = nullptr;
  // Fewer channels in the file than out: resampled in the file's, then spread (half the work for
  // mono).
  bool spreadAfter = false;
  std::unique_ptr<float[]> spread;
  double ratio = 1.0;
  const float* pending = nullptr;  // folded frames the resampler has still to take
  long pendingFrames = 0;
  std::unique_ptr<float[]> resampled;
  std::unique_ptr<int16_t[]> ready;  // frames to put out, in the output's channels
  long readyFrames = 0, readyAt = 0;
  sf_count_t passFrames = 0;  // read since the file last started over
  bool ended = false;
};

MusicStream::MusicStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

MusicStream::~MusicStream() = default;

SoundFileResult MusicStream::Open(const char* path, SoundOutput output, std::unique_ptr<MusicStream>* stream) {
  stream->reset();
  auto state = std::make_unique<State>(output);
  State& s = *state;
  if ((s.put = PutterFor(output.format)) == nullptr) return SoundFileResult::kRefused;
  const SoundFileResult result = OpenSoundFile(path, &s.sound);
  if (result != SoundFileResult::kDecoded) return result;
  const SF_INFO& info = s.sound.info;
  if (!RateConverts(info, output)) return SoundFileResult::kRefused;
  const int in = info.channels, out = output.channels;
  s.fold = std::make_unique<ChannelFold>(ChannelFold::ForFile(s.sound.file, in, out));
  s.direct = NeedsNoConversion(info, *s.fold, output);
  s.blockFrames = std::max(1L, kSoundBlockSamples / std::max(in, out));
  s.spreadAfter = info.samplerate != output.rate && in < out;
  if (!s.direct) s.block.reset(new float[static_cast<size_t>(s.blockFrames * in)]);
  if (!s.direct && !s.spreadAfter) s.folded.reset(new float[static_cast<size_t>(s.blockFrames * out)]);
  s.ready.reset(new int16_t[static_cast<size_t>(std::max(s.blockFrames, kResampledFrames) * out)]);
  if (info.samplerate != output.rate) {
    const int channels = std::min(in, out);
    int error = 0;
    if ((s.resampler = src_new(kResampler, channels, &error)) == nullptr) {
      SDL_SetError("cannot convert the rate: %s", src_strerror(error));
      return SoundFileResult::kRefused;
    }
    s.ratio = static_cast<double>(output.rate) / info.samplerate;
    s.resampled.reset(new float[static_cast<size_t>(kResampledFrames * channels)]);
    if (s.spreadAfter) s.spread.reset(new float[static_cast<size_t>(kResampledFrames * out)]);
  }
  std::unique_ptr<MusicStream> music(new MusicStream(std::move(state)));
  // The first block and no more: the rest is decoded as it plays.
  const long got = music->ReadBlock();
  if (got <= 0) {
    SDL_SetError("the file holds no sound");
    return SoundFileResult::kRefused;
  }
  music->Queue(got);
  *stream = std::move(music);
  return SoundFileResult::kDecoded;
}

void MusicStream::Fill(uint8_t* out, int bytes, int volume) {
  State& s = *state_;
  const int channels = s.output.channels;
  long frames = bytes / s.output.FrameBytes();
  while (frames > 0) {
    if (s.readyAt == s.readyFrames && (s.ended || !Refill())) {
      s.ended = true;
      for (size_t samples = static_cast<size_t>(frames * channels); samples > 0;) {
        const size_t n = std::min(samples, kSilenceSamples);
        s.put(kSilence, n, kFullVolume, out);
        out += n * static_cast<size_t>(s.output.SampleBytes());
        samples -= n;
      }
      return;
    }
    const long n = std::min(frames, s.readyFrames - s.readyAt);
    s.put(s.ready.get() + s.readyAt * channels, static_cast<size_t>(n * channels), volume, out);
    out += n * s.output.FrameBytes();
    frames -= n;
    s.readyAt += n;
  }
}

// The next frames ready to put out; false when the piece has ended.
bool MusicStream::Refill() {
  State& s = *state_;
  const int channels = s.output.channels;
  s.readyAt = s.readyFrames = 0;
  for (;;) {
    if (s.pendingFrames > 0) {
      SRC_DATA step{};
      step.data_in = s.pending;
      step.input_frames = s.pendingFrames;
      step.data_out = s.resampled.get();
      step.output_frames = kResampledFrames;
      step.src_ratio = s.ratio;
      if (src_process(s.resampler, &step) != 0) return false;
      s.pending += step.input_frames_used * (s.spreadAfter ? s.sound.info.channels : channels);
      s.pendingFrames -= step.input_frames_used;
      if (step.output_frames_gen > 0) {
        const float* made = s.resampled.get();
        if (s.spreadAfter) {
          s.fold->Apply(made, s.spread.get(), step.output_frames_gen);
          made = s.spread.get();
        }
        src_float_to_short_array(made, s.ready.get(), static_cast<int>(step.output_frames_gen * channels));
        s.readyFrames = step.output_frames_gen;
        return true;
      }
      continue;
    }
    const long got = ReadBlock();
    if (got <= 0) return false;
    Queue(got);
    if (s.resampler == nullptr) return true;
  }
}

// Hands a block just read on: to the resampler, or ready to put out.
void MusicStream::Queue(long got) {
  State& s = *state_;
  if (s.resampler != nullptr) {
    s.pending = s.spreadAfter ? s.block.get() : s.folded.get();
    s.pendingFrames = got;
    return;
  }
  if (!s.direct) src_float_to_short_array(s.folded.get(), s.ready.get(), static_cast<int>(got * s.output.channels));
  s.readyAt = 0;
  s.readyFrames = got;
}

bool MusicStream::FileShrank() const {
  struct stat status {};  // a size of 0 if it failed
  static_cast<void>(fstat(state_->sound.fd, &status));
  return status.st_size < state_->sound.bytes;
}

// Reads the next block, starting the file over at its end: its frames, or 0 when the piece ends.
long MusicStream::ReadBlock() {
  State& s = *state_;
  for (;;) {
    const sf_count_t got = s.direct ? sf_readf_short(s.sound.file, s.ready.get(), s.blockFrames)
                                    : sf_readf_float(s.sound.file, s.block.get(), s.blockFrames);
    if (got > 0) {
      s.passFrames += got;
      decoded_.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
      if (s.folded) s.fold->Apply(s.block.get(), s.folded.get(), static_cast<long>(got));
      return static_cast<long>(got);
    }
    // A pass that gave nothing would start over for ever (a lasting read error gives one too); a
    // file that shrank was cut under the player. One short of its header's count from the start,
    // as a download cut short leaves it, plays what it holds.
    if (s.passFrames == 0 || FileShrank()) return 0;
    // A failed seek leaves the file at its end: the next pass gives nothing.
    static_cast<void>(sf_seek(s.sound.file, 0, SEEK_SET));
    s.passFrames = 0;
  }
}

// Decoding outside sound files whole into samples.
#include "platform/gp2x/sample_load.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gp2x/rate_converter.h"
#include "platform/gp2x/sound_error.h"

namespace {

void SayPastTheBound(size_t mostBytes) {
  SetSoundError("the sound makes more than %zu MB of samples", mostBytes >> 20);
}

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

// Any other: through the converter to its end, appended in the mixer's format.
bool ReadConverted(SoundFile* sound, SoundConverter& converter, SoundOutput output, PutSamples put, size_t mostBytes,
                   SoundBytes* bytes, int64_t* framesRead) {
  FileSource source(sound, converter.ReadsShorts(), converter.BlockFrames(), false);
  const size_t frameBytes = static_cast<size_t>(output.FrameBytes());
  for (;;) {
    const int16_t* frames = nullptr;
    const long n = converter.Next(source, &frames);
    *framesRead = static_cast<int64_t>(source.FramesRead());
    if (n < 0) {
      SetSoundError("cannot convert the rate: %s", converter.ConverterError());
      return false;
    }
    if (n == 0) return true;
    uint8_t* room = bytes->Room(static_cast<size_t>(n) * frameBytes, mostBytes);
    if (room == nullptr) {
      SayPastTheBound(mostBytes);
      return false;
    }
    put(frames, static_cast<size_t>(n * output.channels), kFullSoundVolume, room);
    bytes->Commit(static_cast<size_t>(n) * frameBytes);
  }
}

SoundFileResult Decode(SoundFile* sound, SoundOutput output, PutSamples put, size_t mostBytes, SoundBytes* bytes) {
  const SF_INFO& info = sound->info;
  const std::unique_ptr<SoundConverter> converter = ConverterFor(*sound, output);
  if (converter == nullptr) return SoundFileResult::kRefused;
  const uint64_t frameBytes = static_cast<unsigned>(output.FrameBytes());
  const uint64_t mostFrames = mostBytes / frameBytes;
  // libsndfile reads no more frames than it reports, so a counted file past the bound is refused
  // here, before decoding; some decoders report the largest count for an unknown length.
  const uint64_t mostInFrames = mostFrames * static_cast<unsigned>(info.samplerate) / static_cast<unsigned>(output.rate);
  const bool counted = info.frames != SF_COUNT_MAX;
  if (counted && static_cast<uint64_t>(info.frames) > mostInFrames) {
    SayPastTheBound(mostBytes);
    return SoundFileResult::kRefused;
  }
  const size_t most = static_cast<size_t>(mostFrames * frameBytes);
  bool ok;
  int64_t framesRead = 0;
  if (converter->ReadsShorts() && output.format == AUDIO_S16SYS && counted) {
    ok = ReadUnchanged(sound->file, info, static_cast<int>(frameBytes), most, bytes);
    framesRead = static_cast<int64_t>(bytes->size() / frameBytes);
  } else {
    // Room for what a counted file makes.
    if (counted)
      bytes->Room(static_cast<size_t>(ConvertedFrames(info.frames, info.samplerate, output.rate)) * frameBytes, most);
    ok = ReadConverted(sound, *converter, output, put, most, bytes, &framesRead);
  }
  if (!ok) return SoundFileResult::kRefused;
  return CheckHoldsSound(framesRead, info.samplerate, output.rate) ? SoundFileResult::kDecoded : SoundFileResult::kRefused;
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
  if (result == SoundFileResult::kDecoded) result = Decode(&sound, output, put, mostBytes, bytes);
  if (result == SoundFileResult::kDecoded) {
    bytes->Trim();
  } else {
    bytes->clear();
  }
  return result;
}

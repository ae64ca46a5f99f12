// Opening outside sound files for libsndfile, and reading their frames.
#include "platform/gp2x/sound_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/gp2x/channel_fold.h"
#include "platform/gp2x/sound_error.h"
#include "platform/gp2x/sound_guard.h"
#include "runtime/core/read_door.h"

// The one road by which samples and music open a sound file: kDecoded when it is open.
SoundFileResult OpenSoundFile(const char* path, SoundFile* sound) {
  sound->fd = OpenReadDescriptor(path);
  if (sound->fd < 0) {
    SetSoundError("cannot open %s: %s", path, std::strerror(errno));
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
    SetSoundError("%s: %s", path, sf_strerror(nullptr));
    return error == SF_ERR_UNRECOGNISED_FORMAT ? SoundFileResult::kUnknownFormat : SoundFileResult::kRefused;
  }
  sound->info.frames = FramesTheBytesHold(sound->info, sound->bytes);
  return SoundFileResult::kDecoded;
}

std::unique_ptr<SoundConverter> ConverterFor(const SoundFile& sound, SoundOutput output) {
  const SF_INFO& info = sound.info;
  const bool sixteenBits = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  return SoundConverter::Create(info.samplerate, info.channels, sixteenBits,
                                ChannelFold::ForFile(sound.file, info.channels, output.channels), output);
}

FileSource::FileSource(SoundFile* sound, bool shorts, long blockFrames, bool loops)
    : sound_(sound), blockFrames_(blockFrames), loops_(loops) {
  const size_t samples = static_cast<size_t>(blockFrames * sound->info.channels);
  if (shorts) {
    shorts_.reset(new int16_t[samples]);
  } else {
    floats_.reset(new float[samples]);
  }
}

long FileSource::Next(long most, const float** frames) { return Serve(floats_.get(), most, frames); }
long FileSource::Next(long most, const int16_t** frames) { return Serve(shorts_.get(), most, frames); }

template <typename Sample>
long FileSource::Serve(Sample* block, long most, const Sample** frames) {
  *frames = block;
  if (again_ > 0) return std::exchange(again_, 0);
  return Fill(block, std::min(most, blockFrames_));
}

template <typename Sample>
long FileSource::First(const Sample** frames, bool* whole) {
  Sample* block = nullptr;
  if constexpr (std::is_same_v<Sample, float>) {
    block = floats_.get();
  } else {
    block = shorts_.get();
  }
  const long got = Fill(block, blockFrames_);
  *frames = block;
  *whole = passOver_ || ended_;
  if (!*whole) again_ = got;
  return got;
}
template long FileSource::First(const float**, bool*);
template long FileSource::First(const int16_t**, bool*);

// Reads until the block is full or the piece has ended; a block cut by a pass's end is given as it
// is, and the file starts over at the next call.
template <typename Sample>
long FileSource::Fill(Sample* block, long most) {
  long have = 0;
  while (have < most && !ended_) {
    if (passOver_) {
      if (!loops_ || passFrames_ == 0 || FileShrank()) {
        ended_ = true;
        break;
      }
      // A failed seek leaves the file at its end: the next pass gives nothing.
      static_cast<void>(sf_seek(sound_->file, 0, SEEK_SET));
      decoderCalls_.fetch_add(1, std::memory_order_relaxed);
      passFrames_ = 0;
      passOver_ = false;
    }
    const sf_count_t want = std::min<sf_count_t>(most - have, sound_->info.frames - passFrames_);
    sf_count_t got = 0;
    if (want > 0) {
      got = Read(block + have * sound_->info.channels, want);
      decoderCalls_.fetch_add(1, std::memory_order_relaxed);
    }
    if (got <= 0) {
      passOver_ = true;
      if (have > 0) break;
      continue;
    }
    have += static_cast<long>(got);
    passFrames_ += got;
    framesRead_.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
  }
  return have;
}

bool FileSource::FileShrank() const {
  struct stat status {};  // a size of 0 if it failed
  static_cast<void>(fstat(sound_->fd, &status));
  return status.st_size < sound_->bytes;
}

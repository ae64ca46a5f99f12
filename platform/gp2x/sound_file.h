// Outside sound files opened for decoding by libsndfile, and their frames read block by block.
#pragma once

#include <sndfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/gp2x/rate_converter.h"
#include "platform/gp2x/sound_view.h"

enum class SoundFileResult {
  kDecoded,
  kUnknownFormat,  // the decoder knows no format of that kind (a tracker module, MIDI, no sound)
  kRefused,        // unopenable, unreadable, an absurd rate, or past the bound
};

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

// The one road by which samples and music open a sound file through the read door: kDecoded when
// it is open, its length (info.frames) no more than its bytes hold (SF_COUNT_MAX: unknown);
// otherwise SDL's error text says why.
SoundFileResult OpenSoundFile(const char* path, SoundFile* sound);

// The converter of an open file to `output`, folding by the file's channel map; null, SDL's error
// text set, for a rate it does not convert.
std::unique_ptr<SoundConverter> ConverterFor(const SoundFile& sound, SoundOutput output);

// An open file's frames in blocks, read once (a sample) or pass after pass (music): a pass ends
// where the decoder gives no more or at the file's length, whichever comes first.
class FileSource final : public FrameSource {
 public:
  // In blocks of at most `blockFrames`, as 16-bit samples (`shorts`) or floats. `loops`: a pass's
  // end starts the file over, but a pass that gave nothing (a file cut to nothing, a lasting read
  // error) or a file that shrank since it opened (cut under the player) ends the piece.
  FileSource(SoundFile* sound, bool shorts, long blockFrames, bool loops);

  long Next(long most, const float** frames) override;
  long Next(long most, const int16_t** frames) override;

  // The first block, read before any Next, at `*frames`: its frames, `*whole` set when the first
  // pass ended within it (the whole piece is there). Otherwise the next Next gives it again.
  template <typename Sample>
  long First(const Sample** frames, bool* whole);

  // For any thread: frames the decoder gave, and its reads and seeks, since the file opened.
  uint64_t FramesRead() const { return framesRead_.load(std::memory_order_relaxed); }
  uint64_t DecoderCalls() const { return decoderCalls_.load(std::memory_order_relaxed); }

 private:
  template <typename Sample>
  long Fill(Sample* block, long most);
  sf_count_t Read(float* to, sf_count_t frames) { return sf_readf_float(sound_->file, to, frames); }
  sf_count_t Read(int16_t* to, sf_count_t frames) { return sf_readf_short(sound_->file, to, frames); }
  template <typename Sample>
  long Serve(Sample* block, long most, const Sample** frames);
  bool FileShrank() const;

  SoundFile* sound_;
  long blockFrames_;
  bool loops_;
  std::unique_ptr<float[]> floats_;
  std::unique_ptr<int16_t[]> shorts_;
  sf_count_t passFrames_ = 0;
  bool passOver_ = false, ended_ = false;
  long again_ = 0;  // frames of the block to give again
  std::atomic<uint64_t> framesRead_{0}, decoderCalls_{0};
};

// Samples: outside sound files decoded whole into the mixer's own format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gp2x/sound_file.h"
#include "platform/gp2x/sound_output.h"

// The most converted bytes one sample load may make: 64 MB, 6 min 20 s at 44100 Hz 16-bit stereo.
// Music streams and has no bound on its length.
constexpr size_t kMostSoundBytes = size_t{64} << 20;

// A sample's bytes in the mixer's format: held without being filled first, and trimmed to their
// size once the load is done.
class SoundBytes {
 public:
  SoundBytes() = default;
  SoundBytes(const SoundBytes&) = delete;
  SoundBytes& operator=(const SoundBytes&) = delete;

  uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear();

  // Room for `bytes` past the size (not filled), growing by doubling at most to `most` bytes in
  // all; null when `most` cannot hold them. Commit what was written.
  uint8_t* Room(size_t bytes, size_t most);
  void Commit(size_t bytes) { size_ += bytes; }
  // Gives back the room past the size.
  void Trim();

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Opens `path` through the read door, decodes it and converts it to `output` (channels folded or
// spread, the rate converted, samples written in its format) through the converter music uses, its
// tail flushed; a 16-bit file of known length already at its rate and channels is read unchanged,
// in one go, onto a 16-bit mixer of this machine's byte order.
// Anything but kDecoded leaves `bytes` empty and says why in SDL's error text. A file whose
// output would pass `mostBytes` is refused before it is decoded, from the length its header gives;
// one of unknown length is refused once its output passes it.
SoundFileResult DecodeSoundFile(const char* path, SoundOutput output, SoundBytes* bytes,
                                size_t mostBytes = kMostSoundBytes);

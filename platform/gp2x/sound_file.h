// Outside sound files decoded by libsndfile and converted to the mixer's own output format.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// What the mixer plays, as Mix_QuerySpec reports it: interleaved frames of `channels` samples of
// an SDL audio format (8 or 16 bits, signed or not, either byte order).
struct SoundOutput {
  int rate = 0;
  int channels = 0;
  uint16_t format = AUDIO_S16SYS;

  int SampleBytes() const { return (format & 0xFF) / 8; }
  int FrameBytes() const { return SampleBytes() * channels; }
};

enum class SoundFileResult {
  kDecoded,
  kUnknownFormat,  // the decoder knows no format of that kind (a tracker module, MIDI, no sound)
  kRefused,        // unopenable, unreadable, an absurd rate, or past the bound
};

// The most converted bytes one sample load may make: 64 MB, 6 min 20 s at 44100 Hz 16-bit stereo.
// Music streams and has no bound on its length.
constexpr size_t kMostSoundBytes = size_t{64} << 20;

// Samples read from a file at a time, whatever its channel count: what one decoding step holds.
constexpr long kSoundBlockSamples = 16384;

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
// spread, rate converted by libsamplerate, samples written in its format); a 16-bit file of known
// length already at its rate and channels is read unchanged, in one go, onto a 16-bit mixer of
// this machine's byte order.
// Anything but kDecoded leaves `bytes` empty and says why in SDL's error text. A file whose
// output would pass `mostBytes` is refused before it is decoded, from the length its header gives;
// one of unknown length is refused once its output passes it.
SoundFileResult DecodeSoundFile(const char* path, SoundOutput output, SoundBytes* bytes,
                                size_t mostBytes = kMostSoundBytes);

// A piece of music decoded and converted block by block as it is played, looping for ever without
// a seam: at its end the file starts over and goes on through the same resampler. It holds a few
// blocks, whatever the piece's length.
class MusicStream {
 public:
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Opens the file and decodes its first block at most, refusing what cannot play (SDL's error
  // text says why; kUnknownFormat: no sound file, perhaps music for the mixer's own players).
  static SoundFileResult Open(const char* path, SoundOutput output, std::unique_ptr<MusicStream>* stream);

  // Puts out `bytes` of the piece at `volume` (0 to 128, the mixer's music volume), decoding what
  // it needs. Meant for the audio thread: it waits on nothing but the file's own reads and does
  // not allocate. A file that turns bad (cut short, a read error) ends the piece: silence from
  // there on.
  void Fill(uint8_t* out, int bytes, int volume);

  // Frames decoded from the file so far, for any thread.
  uint64_t FramesDecoded() const { return decoded_.load(std::memory_order_relaxed); }

 private:
  struct State;
  explicit MusicStream(std::unique_ptr<State> state);
  bool Refill();
  void Queue(long got);
  long ReadBlock();
  bool FileShrank() const;

  std::unique_ptr<State> state_;
  std::atomic<uint64_t> decoded_{0};
};

// Music: an outside sound file decoded and converted as the mixer plays it, looping for ever.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gp2x/sound_file.h"
#include "platform/gp2x/sound_output.h"

// A piece of music decoded and converted block by block as it is played, looping for ever without
// a seam: at its end the file starts over and goes on through the same converter. It holds a few
// blocks, whatever the piece's length. A piece that ends within its first block is held: decoded
// once when it opens and played round from memory through the same converter, so no call of the
// hook reads the file again, however short the piece.
class MusicStream {
 public:
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Opens the file and decodes its first block at most, refusing what cannot play with the texts
  // of the sample road (a rate out of range, a piece that converts to no frame; SDL's error text
  // says why; kUnknownFormat: no sound file, perhaps music for the mixer's own players).
  static SoundFileResult Open(const char* path, SoundOutput output, std::unique_ptr<MusicStream>* stream);

  // Puts out `bytes` of the piece at `volume` (0 to 128, the mixer's music volume), decoding what
  // it needs. Meant for the audio thread: it waits on nothing but the file's own reads, and
  // allocates nothing but the rate converter's growth in its first seconds (see SoundConverter).
  // A file that turns bad (cut short, a read error) ends the piece: silence from there on.
  void Fill(uint8_t* out, int bytes, int volume);

  // For any thread: frames decoded from the file so far, and the decoder's reads and seeks; the
  // samples the converter took (from the file or, held, from memory), and the reads it took them in.
  uint64_t FramesDecoded() const;
  uint64_t DecoderCalls() const;
  uint64_t ConverterSamples() const;
  uint64_t ConverterReads() const;

 private:
  struct State;
  explicit MusicStream(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

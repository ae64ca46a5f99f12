// The sound backend over SDL_mixer: the open audio output and the sample slots.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gp2x/music_stream.h"
#include "platform/gp2x/sample_load.h"

struct Mix_Chunk;
struct _Mix_Music;

constexpr int kSoundSlotCount = 256;

// Stands for the open audio output: 44100 Hz, signed 16-bit, stereo, 256-sample buffer, the mixer
// opening the device once. A mixer that comes up at a format SDL cannot mix (unsigned 16-bit) is
// left open, for it can neither be closed (its module player's exit crashes) nor asked again: one
// line on the standard error says the game runs without sound, and loads and plays fail. Closing
// closes only a mixer this object opened at a format it plays.
class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

 private:
  bool open_ = false;
};

// One loaded sample, or none.
class SoundSlot {
 public:
  SoundSlot() = default;
  ~SoundSlot() { Free(); }
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;

  // Frees the sample, then decodes the file into the mixer's format; returns 1 whether or not it
  // loaded (a file that does not decode leaves the slot empty, SoundError() saying why).
  int Load(const char* fileName);
  // Plays the sample once at `volumePercent` (0 to 100) on a free channel: the channel,
  // or -1 when the slot is empty or no channel is free. The console does not pan.
  int Play(int pan, int volumePercent);
  int IsPlaying(int channel) const;
  // Halts every channel; returns 1.
  int StopAllSounds();
  void Free();

  Mix_Chunk* Sample() const { return sample_; }

 private:
  Mix_Chunk* sample_ = nullptr;
  SoundBytes bytes_;  // the sample's data in the mixer's format, which the mixer does not own
};

// A piece of music looped for ever through the mixer's music hook, at the mixer's music volume
// (Mix_VolumeMusic): decoded and converted in the audio thread as the mixer asks for it. One
// plays at a time.
class MusicLoop {
 public:
  MusicLoop() = default;
  ~MusicLoop() { Stop(); }
  MusicLoop(const MusicLoop&) = delete;
  MusicLoop& operator=(const MusicLoop&) = delete;

  // Stops the piece playing, then opens the file (decoding its first block at most) and plays it
  // on kDecoded; otherwise SoundError() says why (kUnknownFormat: no sound file, perhaps music
  // for the mixer's own players).
  SoundFileResult Play(const char* fileName);
  // Unhooks the piece and frees it; the mixer's own music player is back.
  void Stop();
  // Frames decoded from the playing piece's file so far; 0 when none plays.
  uint64_t FramesDecoded() const { return stream_ ? stream_->FramesDecoded() : 0; }

 private:
  static void Mix(void* self, uint8_t* stream, int bytes);

  std::unique_ptr<MusicStream> stream_;  // touched only by the audio thread while hooked
};

// Music the decoder does not read (tracker modules, MIDI) for the mixer's own players, opened
// through the read door; null, SoundError() saying why, when it does not load.
_Mix_Music* LoadMixerMusic(const char* fileName);

extern SoundDevice* gSoundDevice;
extern SoundSlot* gSoundSlots;  // kSoundSlotCount slots, one array

// The sound backend over SDL_mixer: the open audio output and the sample slots.
#pragma once

#include <cstdint>

struct Mix_Chunk;

constexpr int kSoundSlotCount = 256;

// Stands for the open audio output: 44100 Hz, signed 16-bit, stereo, 256-sample buffer.
class SoundDevice {
 public:
  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;
};

// One loaded sample, or none.
class SoundSlot {
 public:
  SoundSlot() = default;
  ~SoundSlot() { Free(); }
  SoundSlot(const SoundSlot&) = delete;
  SoundSlot& operator=(const SoundSlot&) = delete;

  // Frees the sample, then loads the file; returns 1 whether or not it loaded.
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
};

extern SoundDevice* gSoundDevice;
extern SoundSlot* gSoundSlots;  // kSoundSlotCount slots, one array

// Freeing a sample while a channel plays it: the mixer stops reading it before its samples go.
#include "platform/gp2x/sound_device.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/gp2x/wav_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

// What the audio thread shares with the test while it reads the sample.
struct Reader {
  const Mix_Chunk* chunk = nullptr;
  std::atomic<bool> reading{false};  // the audio thread is inside a mix pass, reading
  std::atomic<bool> freeing{false};  // the test is about to free the slot
  std::atomic<bool> done{false};
  std::atomic<uint32_t> sum{0};
};

// A channel effect runs on the audio thread in the mix pass, under the lock that freeing the chunk
// takes. Once the test is about to free the slot, it reads the chunk's samples for a while more:
// samples freed before the chunk are freed under it, which the sanitizer build reports (and a build
// without it may crash on, the samples being a mapping of their own).
void ReadSamples(int, void*, int, void* data) {
  auto* reader = static_cast<Reader*>(data);
  if (reader->done.load()) return;
  reader->reading.store(true);
  // Bounded, so that a test that never frees still ends; far longer than the free takes to start.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!reader->freeing.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  const auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  const volatile uint8_t* bytes = reader->chunk->abuf;
  uint32_t sum = 0;
  do {
    for (uint32_t i = 0; i < reader->chunk->alen; i += 64) sum += bytes[i];
  } while (std::chrono::steady_clock::now() < after);
  reader->sum.store(sum);
  reader->done.store(true);
}

TEST(SampleFree, TheSamplesOutliveTheChunkAChannelPlays) {
  Watchdog dog(60, "a sample freed while it plays");
  SoundDevice device;
  TempDir dir("meadow-sample-free");
  // Ten seconds: still playing when it is freed however slow the start, and far larger than a
  // small block of the heap.
  ASSERT_TRUE(test_audio::WriteWav(dir / "long.wav", 10000));
  SoundSlot slot;
  slot.Load((dir / "long.wav").c_str());
  ASSERT_NE(slot.Sample(), nullptr) << Mix_GetError();
  Reader reader;
  reader.chunk = slot.Sample();
  const int channel = slot.Play(0, 100);
  ASSERT_GE(channel, 0);
  ASSERT_NE(Mix_RegisterEffect(channel, ReadSamples, nullptr, &reader), 0) << Mix_GetError();
  while (!reader.reading.load()) std::this_thread::yield();
  reader.freeing.store(true);
  slot.Free();
  EXPECT_TRUE(reader.done.load()) << "the chunk was freed while a mix pass read it";
  EXPECT_EQ(Mix_Playing(channel), 0);
  Mix_UnregisterAllEffects(channel);
}

}  // namespace

// Sound output: opens on this machine whether or not it has a sound device.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <cstdlib>
#include <string>

#include "platform/host/host_internal.h"
#include "tests/support/child_process.h"

namespace {

// Unset or empty, the driver is the stand-in's choice.
TEST(HostAudio, SoundOpensWithOrWithoutADevice) {
  for (const bool empty : {false, true}) {
    ChildResult r = RunInChild([empty] {
      if (empty) setenv("SDL_AUDIODRIVER", "", 1);
      else unsetenv("SDL_AUDIODRIVER");
      host::detail::ChooseAudioDriver();
      const int opened = Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 256);
      Mix_CloseAudio();
      std::exit(opened == 0 ? 0 : 1);
    });
    EXPECT_TRUE(r.exited) << empty;
    EXPECT_EQ(r.status, 0) << "SDL_AUDIODRIVER " << (empty ? "empty" : "unset");
  }
}

TEST(HostAudio, AChosenDriverIsKept) {
  ChildResult r = RunInChild([] {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    host::detail::ChooseAudioDriver();
    std::exit(std::string(std::getenv("SDL_AUDIODRIVER")) == "no-such-driver" ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

}  // namespace

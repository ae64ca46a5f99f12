// Sound output: opens on this machine whether or not it has a sound device.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

// A driver the caller named is kept; when it does not open, standard error says the game runs
// without sound, and only then.
TEST(HostAudio, AChosenDriverIsKept) {
  const struct {
    const char* driver;
    const char* says;  // the whole of standard error
  } cases[] = {
      {"no-such-driver",
       "SDL_AUDIODRIVER=no-such-driver: the sound device did not open (No available audio device): the game "
       "runs without sound (unset SDL_AUDIODRIVER to let the console choose)\n"},
      {"dummy", ""},
  };
  for (const auto& c : cases) {
    ChildResult r = RunInChild([&c] {
      dup2(STDOUT_FILENO, STDERR_FILENO);
      setenv("SDL_AUDIODRIVER", c.driver, 1);
      host::detail::ChooseAudioDriver();
      std::fflush(stderr);
      std::_Exit(std::string(std::getenv("SDL_AUDIODRIVER")) == c.driver ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << c.driver;
    EXPECT_EQ(r.out, c.says) << c.driver;
  }
}

}  // namespace

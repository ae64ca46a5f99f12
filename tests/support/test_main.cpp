// Test entry: the console stand-in's test settings, unless the caller set them already.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("MEADOW_VIDEO", "headless", 0);
  setenv("MEADOW_CLOCK", "virtual", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("MEADOW_ROOT", MEADOW_TEST_ROOT, 0);
  setenv("MEADOW_SOURCE_DIR", MEADOW_SOURCE_DIR_PATH, 0);
  setenv("MEADOW_GAME_DIR", MEADOW_GAME_DIR_PATH, 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

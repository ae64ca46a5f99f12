// A private console root for one test, with the host console's settings pointed at it.
#pragma once

#include <stdlib.h>

#include <string>

#include "tests/support/temp_dir.h"

class ConsoleRoot : public TempDir {
 public:
  using TempDir::TempDir;

  // Makes the host console use this root, headless and on the virtual clock, with no frame
  // dumps, input script or model left over from the surroundings. Call before host::Reset().
  void Use() const {
    setenv("MEADOW_ROOT", path().c_str(), 1);
    setenv("MEADOW_CLOCK", "virtual", 1);
    setenv("MEADOW_VIDEO", "headless", 1);
    for (const char* name : {"MEADOW_DUMP", "MEADOW_DUMP_FRAMES", "MEADOW_FRAMES", "MEADOW_INPUT", "MEADOW_MODEL"})
      unsetenv(name);
  }
};

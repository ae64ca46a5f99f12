// Start-up as a translated program makes it, for tests of what runs on top of the runtime:
// the project settings of a 320 x 240 game at 60 frames a second, then InitRuntime.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_console.h"
#include "runtime/spine/runtime.h"

// Resets the console stand-in and starts the runtime once; returns what start-up printed.
inline std::string StartRuntimeForTest(const char* title = "2") {
  host::Reset();
  gScreenWidth = 320;
  gScreenHeight = 240;
  gFramesPerSecond = 60;
  gPointerOption = 1;
  gFullScreenOption = 1;
  testing::internal::CaptureStdout();
  InitRuntime(0, 0, nullptr, 0, title);
  return testing::internal::GetCapturedStdout();
}

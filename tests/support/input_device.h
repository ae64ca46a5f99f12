// The runtime's input device for a test on the host console: opened as start-up opens it (its
// lines kept off the test's output) and closed again.
#pragma once

#include <gtest/gtest.h>

#include "platform/gp2x/input_device.h"

inline void OpenInputDeviceForTest() {
  gInputDevice = new InputDevice();
  testing::internal::CaptureStdout();
  gInputDevice->Open();
  testing::internal::GetCapturedStdout();
}

inline void CloseInputDeviceForTest() {
  gInputDevice->Close();
  delete gInputDevice;
  gInputDevice = nullptr;
}

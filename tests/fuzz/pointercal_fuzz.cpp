// Touch calibration file: any bytes as /etc/pointercal, read by the input device's open and
// used on touches at the corners of the raw range.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput("etc/pointercal", data, size);
  gTouchCalibration = kDefaultTouchCalibration;
  InputDevice device;
  device.Open();
  if (gTouchCalibration.s == 0) std::abort();  // a zero divisor is never taken
  std::vector<host::RawTouchEvent> events;
  for (uint16_t raw : {uint16_t{0}, uint16_t{1}, uint16_t{0x7FFF}, uint16_t{0xFFFF}})
    events.push_back({1, raw, static_cast<uint16_t>(~raw), false});
  host::QueueTouchEvents(events);
  TouchState state = {};
  device.ReadTouch(&state);
  device.Close();
  return 0;
}

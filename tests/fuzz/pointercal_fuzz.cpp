// Touch calibration file: any bytes as /etc/pointercal, read by the input device's open and
// used on touches at the corners of the raw range.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
// The reads of the touch screen add up on the virtual clock, and the stand-in ends a headless
// run that has only read its controls for a minute: the console is made fresh well before.
constexpr uint64_t kFreshConsoleNanos = 10'000'000'000ull;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (host::VirtualClockNanos() >= kFreshConsoleNanos) host::Reset();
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

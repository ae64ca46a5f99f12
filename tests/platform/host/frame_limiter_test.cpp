// The 2D device's frame limiter against the stand-in's real clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/host_console.h"
#include "tests/support/device_fixture.h"
#include "tests/support/watchdog.h"

namespace {

class RealClockLimiterTest : public DeviceTest {
 protected:
  void SetUp() override {
    setenv("MEADOW_CLOCK", "real", 1);
    DeviceTest::SetUp();
  }
  void TearDown() override {
    DeviceTest::TearDown();
    setenv("MEADOW_CLOCK", "virtual", 1);
    host::Reset();
  }
};

// With the machine's time of day stepped back an hour during play, the limiter goes on presenting
// a frame a slot: its schedule is not left an hour ahead of the console's time of day.
TEST_F(RealClockLimiterTest, FramesGoOnWhenTheMachinesTimeOfDayStepsBack) {
  device->ShowScreen();
  const uint64_t frames = host::PresentedFrames();
  host::StepMachineTimeOfDay(-3600 * 1000000000LL);
  Watchdog dog(30, "three frames after the time of day stepped back");
  for (int i = 0; i < 3; ++i) device->ShowScreen();
  EXPECT_EQ(host::PresentedFrames(), frames + 3);
}

}  // namespace

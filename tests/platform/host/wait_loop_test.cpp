// The runtime's waits for input on the stand-in's virtual clock, where a long wait's frames are cut
// short: each frame still leaves the wait loop room to look at every control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "runtime/spine/input_commands.h"
#include "tests/support/device_fixture.h"
#include "tests/support/input_device.h"

namespace {

class WaitLoopTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    OpenInputDeviceForTest();
  }
  void TearDown() override {
    CloseInputDeviceForTest();
    DeviceTest::TearDown();
  }
};

// The stand-in's step rule against the runtime's wait as it is: its longest round (a wait for any
// input that gives up, the touch held so that each look at it is several reads, and the caller's
// read after it) fits in the reads of one frame.
TEST_F(WaitLoopTest, AWaitFrameHoldsTheWaitsLongestRound) {
  host::SetTouch(30, 30);  // held all along: no change, so the wait gives up
  gInputDevice->touchX = 30;
  gInputDevice->touchY = 30;
  const uint64_t polls = host::InputPolls();
  WaitForAnyInput();
  const uint64_t round = host::InputPolls() - polls + 1;
  EXPECT_GT(round, 15u * 256) << "every pass reads every key code";
  EXPECT_GE(host::kReadsPerWaitFrame, round);
}

// Taps of one frame each, of the same key or on the screen, deep in a wait whose frames the clock
// steps through, at frames that fall at different reads of the wait: each is a press of its own,
// seen at its frame. (A round longer than a frame misses the release between two taps of a key and
// takes the next for the same press; a tap whose frame starts as a round begins is no change to it.)
TEST_F(WaitLoopTest, EveryOneFrameTapEndsTheWaitAtItsFrame) {
  const struct {
    const char* press;
    void (*wait)();
  } cases[] = {{"A", WaitForKeyPress}, {"touch 10 10", WaitForPointerPress}};
  for (const auto& c : cases) {
    std::string script;
    std::vector<uint64_t> taps;
    const uint64_t start = host::RunFrames() + 100;
    for (uint64_t frame = start; frame < start + 16 * 7; frame += 7) {
      script += std::to_string(frame - host::RunFrames()) + " " + c.press + "\n" +
                std::to_string(frame + 1 - host::RunFrames()) + "\n";
      taps.push_back(frame);
    }
    ASSERT_TRUE(host::PlayInput(script));
    std::vector<uint64_t> seen;
    for (size_t i = 0; i < taps.size(); ++i) {
      c.wait();
      seen.push_back(host::RunFrames());
    }
    EXPECT_EQ(seen, taps) << c.press;
  }
}

}  // namespace

// Input commands on the host console: keys, joystick view, pointer, waits, quit pair and line input.
#include "runtime/spine/input_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gp2x/input_device.h"
#include "platform/host/host_console.h"
#include "runtime/spine/program_end.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/graphics_device.h"
#include "tests/support/device_fixture.h"
#include "tests/support/child_process.h"

namespace {

// Held GPIO words from the second frame on: entry k holds after frame k + 1 is shown.
std::vector<uint32_t> gScript;
int gFrames = 0;

struct Drawn {
  std::string text;
  double x, y;
};
std::vector<Drawn> gDrawn;

}  // namespace

// Stand-ins for the frame flip and the font unit's text drawing while those are not
// linked in: the frame flip's input step, then the next scripted controls.
__attribute__((weak)) void ShowFrame() {
  PollFrameInput();
  if (gFrames < static_cast<int>(gScript.size())) host::SetButtons(gScript[gFrames]);
  ++gFrames;
}

__attribute__((weak)) void DrawTextAt(BasicString& text, double x, double y) { gDrawn.push_back({text.CStr(), x, y}); }

namespace {

using namespace host;

class InputCommandsTest : public DeviceTest {
 protected:
  void SetUp() override {
    setenv("MEADOW_MODEL", Model(), 1);
    DeviceTest::SetUp();
    gInputDevice = new InputDevice();
    testing::internal::CaptureStdout();
    gInputDevice->Open();
    testing::internal::GetCapturedStdout();
    gQuitOnButtonPair = 1;
    gScript.clear();
    gDrawn.clear();
    gFrames = 0;
    RegisterProgramEnd();  // as start-up does
  }
  void TearDown() override {
    gInputDevice->Close();
    delete gInputDevice;
    gInputDevice = nullptr;
    unsetenv("MEADOW_MODEL");
    DeviceTest::TearDown();
  }
  virtual const char* Model() const { return "F200"; }

  // Holds `word` and lets the joystick commands see it, as a frame flip would.
  static void Hold(uint32_t word) {
    SetButtons(word);
    gInputDevice->ReadButtons();
  }
};

class InputCommandsF100Test : public InputCommandsTest {
 protected:
  const char* Model() const override { return "F100"; }
};

TEST_F(InputCommandsTest, KeyStateReadsTheKeyMapFromAFreshPoll) {
  const struct {
    double code;
    uint32_t word;
    double down;
  } cases[] = {
      {44, kA, 1.0},  {300, kA, 1.0},  // 300 is code 44
      {1, kVolUp | kVolDown, 1.0}, {1, kVolUp, 0.0}, {200, kUp, 1.0},  {200, kUpLeft, 1.0},
      {-5, kA, 0.0},  {0, 0x7FFFF, 0.0}, {46, 0x7FFFF, 0.0},            {28.9, kStart, 1.0},
  };
  for (const auto& c : cases) {
    SetButtons(c.word);  // no frame flip in between: KeyState polls itself
    EXPECT_EQ(KeyState(c.code), c.down) << c.code << " " << std::hex << c.word;
  }
}

TEST_F(InputCommandsTest, NewKeyTextIsOneCharacterPerPress) {
  SetButtons(kA);
  EXPECT_STREQ(GetNewKeyText().CStr(), ",");
  EXPECT_STREQ(GetNewKeyText().CStr(), "");
  SetButtons(kStart);
  EXPECT_STREQ(GetNewKeyText().CStr(), "\n");
}

TEST_F(InputCommandsTest, JoystickCommandsSeeTheLastPoll) {
  Hold(kA | kRight | kR);
  SetButtons(0);  // not polled yet
  EXPECT_EQ(GetJoystickButton(0, 0), 1.0);
  EXPECT_EQ(GetJoystickButton(256, 0), 1.0);  // the low 8 bits of the number
  EXPECT_EQ(GetJoystickButton(0, 1), 0.0);
  EXPECT_EQ(GetJoystickButton(0, 32), 0.0);
  EXPECT_EQ(GetJoystickButton(0, -1), 0.0);
  EXPECT_EQ(GetJoystickAxisX(0), 1.0 / 32767);
  EXPECT_EQ(GetJoystickAxisY(0), 0.0);
  EXPECT_EQ(GetJoystickAxisZ(0), 0.0);
  EXPECT_EQ(GetJoystickAxisRX(0), 1.0 / 32767);
  EXPECT_EQ(GetJoystickAxisRY(0), 0.0);
  EXPECT_EQ(GetJoystickAxisRZ(0), 0.0);
  // No hat on the console: centred.
  EXPECT_EQ(GetJoystickHatX(0), 0.0);
  EXPECT_EQ(GetJoystickHatY(0), 0.0);
  double x = 9, y = 9, b0 = 9, b1 = 9;
  GetJoystickState(x, y, b0, b1);
  EXPECT_EQ(x, 0.0);  // the stick's 1 divided by 30000
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(b0, 1.0);
  EXPECT_EQ(b1, 0.0);
  EXPECT_EQ(GetJoystickCount(), 1.0);
  StartForceFeedback(0, 1, 1, 1);
}

TEST_F(InputCommandsTest, PointerIsClampedToTheScreenAndStoredBack) {
  SetPointerPosition(400.7, -3.2);
  double x, y, b1, b2;
  GetPointerState(x, y, b1, b2);
  EXPECT_EQ(x, 319.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(b1, 0.0);
  EXPECT_EQ(gInputDevice->touchX, 319);
  EXPECT_EQ(gInputDevice->touchY, 0);

  SetTouch(50, 60);
  GetPointerState(x, y, b1, b2);
  EXPECT_EQ(x, 50.0);
  EXPECT_EQ(y, 60.0);
  EXPECT_EQ(b1, 1.0);
  EXPECT_EQ(b2, 0.0);

  SetTouch(55, 58);
  const struct { double index, value; } values[] = {{0, 5}, {1, -2}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {-1, 0}};
  for (const auto& v : values) {
    gInputDevice->lastX = 50;
    gInputDevice->lastY = 60;
    EXPECT_EQ(GetPointerValue(v.index), v.value) << v.index;
  }
  SetPointerFlag(0.5);
  EXPECT_EQ(gInputDevice->pointerFlag, 1);
  SetPointerFlag(0.0);
  EXPECT_EQ(gInputDevice->pointerFlag, 0);
}

TEST_F(InputCommandsF100Test, PointerValuesNeedATouchScreen) {
  SetTouch(50, 60);
  EXPECT_EQ(GetPointerValue(3), 0.0);
  double x, y, b1, b2;
  GetPointerState(x, y, b1, b2);
  EXPECT_EQ(b1, 0.0);
  EXPECT_EQ(x, 100.0);
}

TEST_F(InputCommandsTest, QuitPairEndsTheProgramInTheFrameFlip) {
  const struct {
    uint32_t word;
    uint8_t enabled;
    bool ends;
  } cases[] = {{kVolUp | kVolDown, 1, true}, {kVolUp | kVolDown | kA, 1, true}, {kVolUp, 1, false},
               {kVolDown, 1, false},          {kVolUp | kVolDown, 0, false}};
  for (const auto& c : cases) {
    SetQuitOnButtonPair(c.enabled);
    SetButtons(c.word);
    const ChildResult r = RunInChild([] {
      gErrorLocation.errorCode = kErrorIndex;
      PollFrameInput();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.ends ? kErrorNone : 100) << std::hex << c.word << " " << int(c.enabled);
    EXPECT_EQ(r.out.find("shutdown") != std::string::npos, c.ends);
  }
  EXPECT_EQ(gQuitOnButtonPair, 0);
  EXPECT_EQ(gInputDevice->newFrameTouch, 1);
}

// Virtual time a wait took beyond its reads of the controls, each of which costs kInputPollNanos.
struct WaitClock {
  uint64_t nanos = VirtualClockNanos(), polls = InputPolls();
  uint64_t Slept() const { return VirtualClockNanos() - nanos - (InputPolls() - polls) * kInputPollNanos; }
};

TEST_F(InputCommandsTest, WaitForAnyInputGivesUpAfterFifteenPasses) {
  WaitClock wait;
  WaitForAnyInput();
  EXPECT_EQ(wait.Slept(), 15u * 5000);

  SetTouch(30, 30);  // a touch held all along is no change
  gInputDevice->touchX = 30;
  wait = WaitClock();
  WaitForAnyInput();
  EXPECT_EQ(wait.Slept(), 15u * 5000);

  for (uint32_t word : {kA, kUp, kL, kVolUp}) {
    SetButtons(word);
    wait = WaitClock();
    WaitForAnyInput();
    EXPECT_EQ(wait.Slept(), 0u) << std::hex << word;
  }
}

TEST_F(InputCommandsTest, WaitForAnyInputEndsOnTheQuitPairWithoutAnErrorCode) {
  SetButtons(kVolUp | kVolDown);
  const ChildResult r = RunInChild([] {
    gErrorLocation.errorCode = kErrorIndex;
    WaitForAnyInput();
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, kErrorIndex);
}

TEST_F(InputCommandsTest, WaitForKeyPressTakesOnePress) {
  SetButtons(kStart);
  WaitForKeyPress();
  EXPECT_EQ(gInputDevice->AnyKeyPressed(), 0);  // the press was used up
}

// The controls change while the main thread waits: the press comes at the first console frame of the
// wait, so never before it starts.
TEST_F(InputCommandsTest, WaitForPointerPressWaitsForATouch) {
  const uint64_t start = RunFrames();
  ASSERT_TRUE(PlayInput("1 A touch 20 20"));
  WaitForPointerPress();
  EXPECT_EQ(gInputDevice->touchX, 20);
  EXPECT_EQ(RunFrames(), start + 1);
}

TEST_F(InputCommandsF100Test, WaitForPointerPressEndsOnAButtonWithoutTouchScreen) {
  SetQuitOnButtonPair(0);  // as the game runs
  ASSERT_TRUE(PlayInput("1 B"));
  WaitForPointerPress();
  EXPECT_EQ(Buttons(), static_cast<uint32_t>(kB));
}

TEST_F(InputCommandsTest, InputTextEditsUntilEnter) {
  gScript = {kA, 0, kB, 0, kClick, kClick, 0, kStart};
  BasicString text("Hi");
  InputText(text, 10.7, 20.2);
  EXPECT_STREQ(text.CStr(), "Hi, 9");
  ASSERT_EQ(gDrawn.size(), 8u);
  EXPECT_EQ(gDrawn[0].text, "Hi");
  EXPECT_EQ(gDrawn[0].x, 10.7);
  const char* frames[] = {"Hi", "Hi,", "Hi,", "Hi, ", "Hi, ", "Hi, 9", "Hi, 9", "Hi, 9"};
  for (size_t i = 0; i < gDrawn.size(); ++i) {
    EXPECT_EQ(gDrawn[i].text, frames[i]) << i;
    if (i > 0) {
      EXPECT_EQ(gDrawn[i].x, 10.0);
      EXPECT_EQ(gDrawn[i].y, 20.0);
    }
  }
  EXPECT_EQ(gFrames, 8);  // Enter ends the loop without another frame
  EXPECT_EQ(gGraphicsDevice->backgrounds[3].height, 0);
}

TEST_F(InputCommandsTest, InputTextCursorBlinksEvery21IdleFrames) {
  gScript.assign(44, 0);
  gScript.push_back(kStart);
  BasicString text;
  InputText(text, 0, 0);
  EXPECT_STREQ(text.CStr(), "");
  ASSERT_EQ(gDrawn.size(), 45u);  // the first frame and 44 idle ones
  for (size_t i = 0; i < gDrawn.size(); ++i) {
    const bool on = i >= 21 && i < 42;
    EXPECT_EQ(gDrawn[i].text, on ? "_" : "") << i;
  }
}

TEST_F(InputCommandsTest, FileNameAndNumberInput) {
  gScript = {kStart};
  EXPECT_STREQ(InputFileName().CStr(), "File:");
  EXPECT_EQ(gDrawn[0].y, 100.0);

  gFrames = 0;
  gScript = {kClick, 0, kClick, 0, kA, kStart};
  EXPECT_EQ(InputNumber(5, 5), 99.0);
}

}  // namespace

// The input device on the host console: stick and buttons, the key map, key edges, touch and calibration.
#include "platform/gp2x/input_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "tests/platform/gp2x/host_console_fixture.h"

namespace {

using namespace host;

class InputDeviceTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    gTouchCalibration = kDefaultTouchCalibration;
  }
  void TearDown() override {
    device_.Close();
    gTouchCalibration = kDefaultTouchCalibration;
    ConsoleTest::TearDown();
  }

  JoystickState Decode(uint32_t word) {
    SetButtons(word);
    device_.ReadButtons();
    JoystickState state = {};
    EXPECT_EQ(device_.ReadJoystick(0, &state), 1);
    return state;
  }

  // Touch at (x, y) and read it; returns the pressed flag.
  int TouchAt(int x, int y, TouchState* out) {
    SetTouch(x, y);
    return device_.ReadTouch(out) ? out->pressed : -1;
  }

  InputDevice device_;
};

TEST_F(InputDeviceTest, StickWordDecodesWithStraightDirectionsWinningDiagonals) {
  device_.Open();
  const struct {
    uint32_t word;
    int x, y;
  } cases[] = {
      {0, 0, 0},
      {kUp, 0, -1},
      {kDown, 0, 1},
      {kLeft, -1, 0},
      {kRight, 1, 0},
      {kUpLeft, -1, -1},
      {kUpRight, 1, -1},
      {kDownLeft, -1, 1},
      {kDownRight, 1, 1},
      {kUp | kUpLeft, 0, -1},     // up wins over up-left
      {kLeft | kUpLeft, -1, 0},   // left wins over up-left
      {kDown | kDownRight, 0, 1},
      {kRight | kUpRight, 1, 0},
      {kUp | kLeft, 0, 0},        // both straight: nothing left
      {kUp | kDown, 0, 0},
  };
  for (const auto& c : cases) {
    const JoystickState s = Decode(c.word);
    EXPECT_EQ(s.x, c.x) << std::hex << c.word;
    EXPECT_EQ(s.y, c.y) << std::hex << c.word;
  }
}

TEST_F(InputDeviceTest, ButtonsAndSideAxesComeFromTheirBits) {
  device_.Open();
  // Input button i is the GPIO bit kBits[i].
  const uint32_t kBits[11] = {kA, kB, kX, kY, kClick, kStart, kSelect, kVolDown, kVolUp, kL, kR};
  for (int i = 0; i < 11; ++i) {
    const JoystickState s = Decode(kBits[i]);
    for (int b = 0; b < 11; ++b) EXPECT_EQ(s.buttons[b], b == i ? 1 : 0) << i << " " << b;
  }
  EXPECT_EQ(Decode(kL).rx, -1);
  EXPECT_EQ(Decode(kR).rx, 1);
  EXPECT_EQ(Decode(kL | kR).rx, 0);
  EXPECT_EQ(Decode(kVolUp).rz, -1);
  EXPECT_EQ(Decode(kVolDown).rz, 1);

  // Fields the console has no control for keep the caller's values.
  SetButtons(kA);
  device_.ReadButtons();
  JoystickState s = {};
  s.z = 77;
  s.hat[0] = 9000;
  s.buttons[20] = 5;
  device_.ReadJoystick(0, &s);
  EXPECT_EQ(s.z, 77);
  EXPECT_EQ(s.hat[0], 9000u);
  EXPECT_EQ(s.buttons[20], 5);
}

TEST_F(InputDeviceTest, KeyMapAnswersEveryEmulatedCode) {
  device_.Open();
  const struct {
    unsigned code;
    uint32_t word;
  } keys[] = {
      {1, kVolUp | kVolDown}, {15, kSelect}, {17, kY},    {28, kStart},   {29, kX},  {30, kA},
      {31, kX},               {32, kB},      {42, kL},    {44, kA},       {45, kB},  {54, kR},
      {57, kClick},           {58, kY},      {200, kUp},  {201, kVolUp},  {203, kLeft},
      {205, kRight},          {208, kDown},  {209, kVolDown},
  };
  for (const auto& k : keys) {
    EXPECT_TRUE(IsKeyDown(k.code, Decode(k.word))) << k.code;
    EXPECT_FALSE(IsKeyDown(k.code, Decode(0))) << k.code;
  }
  // Escape needs both volume buttons; the diagonals move the arrows only through the stick value.
  EXPECT_FALSE(IsKeyDown(1, Decode(kVolUp)));
  EXPECT_TRUE(IsKeyDown(200, Decode(kUpLeft)));
  EXPECT_TRUE(IsKeyDown(203, Decode(kUpLeft)));
  EXPECT_FALSE(IsKeyDown(203, Decode(kUp | kUpLeft)));
  // Nothing else ever reads as down.
  const JoystickState all = Decode(0x7FF00u | kUpLeft);
  int down = 0;
  for (unsigned code = 0; code < 256; ++code) down += IsKeyDown(code, all) ? 1 : 0;
  EXPECT_EQ(down, 18);  // every row but Up and Right (the stick points up-left)
}

// The key map by code against a search of the key map's rows, the rule it replaced: every code
// (and some beyond), for states of every button alone, the quit pair and each stick direction.
TEST_F(InputDeviceTest, KeyTableAnswersAsTheKeyMapRows) {
  const auto byRows = [](unsigned code, const JoystickState& state) {
    for (const gp2x::EmulatedKey& key : gp2x::kEmulatedKeys) {
      if (key.code != code) continue;
      switch (key.source) {
        case gp2x::KeySource::Button: return state.buttons[key.button] != 0;
        case gp2x::KeySource::QuitPair: return state.buttons[kQuitButtonA] != 0 && state.buttons[kQuitButtonB] != 0;
        case gp2x::KeySource::StickUp: return state.y < 0;
        case gp2x::KeySource::StickDown: return state.y > 0;
        case gp2x::KeySource::StickLeft: return state.x < 0;
        case gp2x::KeySource::StickRight: return state.x > 0;
      }
    }
    return false;
  };
  std::vector<JoystickState> states(1, JoystickState{});
  for (int b = 0; b < 32; ++b) {
    states.push_back(JoystickState{});
    states.back().buttons[b] = 1;
  }
  states.push_back(JoystickState{});
  states.back().buttons[kQuitButtonA] = states.back().buttons[kQuitButtonB] = 1;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y) {
      states.push_back(JoystickState{});
      states.back().x = x * 5;
      states.back().y = y * 5;
    }
  int down = 0;
  for (const JoystickState& state : states)
    for (unsigned code = 0; code < 300; ++code) {
      ASSERT_EQ(IsKeyDown(code, state), byRows(code, state)) << code;
      down += IsKeyDown(code, state) ? 1 : 0;
    }
  EXPECT_EQ(down, 15 + 3 + 12);  // each button row once, three rows with the quit pair, each stick row thrice
}

TEST_F(InputDeviceTest, KeyCodesReportEachPressOnce) {
  device_.Open();
  const struct {
    uint32_t word;
    int character;
  } presses[] = {
      {kStart, 10},   // Enter
      {kA, ','},      // A types nothing; Z is the first code with a character
      {kB, ' '},      // D
      {kClick, '9'},  // Space, as its scan code
      {kUp, 200},
      {kVolUp, 201},
      {kR, 0},        // Right Shift types nothing
      {kSelect, 0},   // Tab neither
  };
  for (const auto& p : presses) {
    SetButtons(p.word);
    EXPECT_EQ(device_.ReadKeyCode(), p.character) << std::hex << p.word;
    EXPECT_EQ(device_.ReadKeyCode(), 0) << "held " << std::hex << p.word;
    SetButtons(0);
    EXPECT_EQ(device_.ReadKeyCode(), 0);
  }
  // A second press after a release is new again; two keys held type the lower code.
  SetButtons(kStart);
  EXPECT_EQ(device_.AnyKeyPressed(), 1);
  EXPECT_EQ(device_.AnyKeyPressed(), 0);
  SetButtons(kStart | kA);
  EXPECT_EQ(device_.ReadKeyCode(), 0);  // Enter (28) is still the one held
  SetButtons(kA);
  EXPECT_EQ(device_.ReadKeyCode(), ',');
}

TEST_F(InputDeviceTest, ScanCodesTranslateToCharacters) {
  const struct {
    int code, character;
  } cases[] = {{14, 8}, {28, 10}, {156, 10}, {54, 0}, {29, 0}, {42, 0}, {56, 0}, {58, 0},
               {69, 0}, {221, 0}, {1, 0},   {31, 0}, {32, 32}, {44, 44}, {200, 200}};
  for (const auto& c : cases) EXPECT_EQ(InputDevice::ScanCodeToChar(c.code), c.character) << c.code;
}

TEST_F(InputDeviceTest, TouchReportsPositionAndMotion) {
  device_.Open();
  TouchState t = {};
  EXPECT_EQ(TouchAt(50, 60, &t), 1);
  EXPECT_EQ(t.x, 50);
  EXPECT_EQ(t.y, 60);
  EXPECT_EQ(t.pressure, 0);
  EXPECT_EQ(device_.touchX, 50);
  EXPECT_EQ(device_.touchY, 60);
  EXPECT_EQ(TouchAt(55, 58, &t), 1);
  EXPECT_EQ(t.x, 5);
  EXPECT_EQ(t.y, -2);
  EXPECT_EQ(TouchAt(319, 239, &t), 1);
  EXPECT_EQ(TouchAt(0, 0, &t), 1);
  EXPECT_EQ(device_.IsTouched(), 1);

  ReleaseTouch();
  t = TouchState{1, 1, 1, 33, 44, 1};
  EXPECT_EQ(device_.ReadTouch(&t), 1);
  EXPECT_EQ(t.pressed, 0);
  EXPECT_EQ(t.flag2, 0);
  EXPECT_EQ(t.pressure, 0);
  EXPECT_EQ(t.x, 33);  // motion keeps what the record held
  EXPECT_EQ(device_.IsTouched(), 0);
  EXPECT_EQ(device_.touchX, 0);
}

// One touch read averages the first sample and every good one of eight more reads;
// failed reads and pen-up events are skipped.
TEST_F(InputDeviceTest, TouchAveragesUpToNineSamples) {
  device_.Open();
  auto calX = [](int raw) { return (6203 * raw - 1501397) >> 16; };
  auto calY = [](int raw) { return (-4200 * raw + 16132680) >> 16; };
  const uint16_t rx[4] = {1300, 1500, 1700, 2400};
  const uint16_t ry[4] = {2000, 2300, 1900, 2600};
  host::QueueTouchEvents({{400, rx[0], ry[0], false},
                          {0, 0, 0, true},
                          {0, 900, 900, false},
                          {400, rx[1], ry[1], false},
                          {400, rx[2], ry[2], false},
                          {0, 0, 0, false},
                          {0, 0, 0, true},
                          {400, rx[3], ry[3], false},
                          {0, 0, 0, false},
                          {400, 9000, 9000, false}});  // a tenth read is never made
  int64_t sumX = 0, sumY = 0;
  for (int i = 0; i < 4; ++i) {
    sumX += calX(rx[i]);
    sumY += calY(ry[i]);
  }
  TouchState t = {};
  ASSERT_EQ(device_.ReadTouch(&t), 1);
  EXPECT_EQ(t.pressed, 1);
  EXPECT_EQ(device_.touchX, static_cast<int>(((sumX << 16) / 4) >> 16));
  EXPECT_EQ(device_.touchY, static_cast<int>(((sumY << 16) / 4) >> 16));

  // The next read starts with the event left in the queue: a sample far off screen.
  ASSERT_EQ(device_.ReadTouch(&t), 1);
  EXPECT_EQ(t.pressed, 0);
}

TEST_F(InputDeviceTest, PointerCalFileReplacesTheCalibration) {
  // The default calibration shifted 10 pixels right (c + 10 x 65536) and 5 down (f + 5 x 65536).
  const struct {
    const char* file;
    int dx, dy;
  } cases[] = {
      {"6203 0 -846037 0 -4200 16460360 65536\n", 10, 5},
      {"6203 0 -846037", 10, 0},                            // fewer than seven numbers
      {"6203 0 -846037 0 -4200 16460360 0\n", 0, 0},        // s = 0: the file is not used
      {"12406 0 -1692074 0 -8400 32920720 131072", 10, 5},  // a divisor other than 65536
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    gTouchCalibration = kDefaultTouchCalibration;
    WriteConsoleFile("/etc/pointercal", c.file);
    InputDevice device;
    device.Open();
    TouchState t = {};
    SetTouch(100, 120);
    ASSERT_EQ(device.ReadTouch(&t), 1) << c.file;
    EXPECT_EQ(t.pressed, 1) << c.file;
    EXPECT_EQ(device.touchX, 100 + c.dx) << c.file;
    EXPECT_EQ(device.touchY, 120 + c.dy) << c.file;
    device.Close();
  }
}

TEST_F(InputDeviceTest, LongPointerCalFileIsCutAt200Bytes) {
  std::string text = "6203 0 -846037 0 -4200 16460360 65536";
  text += std::string(300 - text.size(), ' ');
  WriteConsoleFile("/etc/pointercal", text);
  device_.Open();
  TouchState t = {};
  EXPECT_EQ(TouchAt(100, 120, &t), 1);
  EXPECT_EQ(device_.touchX, 110);
  EXPECT_EQ(device_.touchY, 125);
}

TEST_F(InputDeviceTest, TouchesOffTheScreenAreRejected) {
  // One pixel to the right and one down: the last column and row land off the screen.
  WriteConsoleFile("/etc/pointercal", "6203 0 -1435861 0 -4200 16198216 65536");
  device_.Open();
  TouchState t = {};
  EXPECT_EQ(TouchAt(318, 100, &t), 1);
  EXPECT_EQ(device_.touchX, 319);
  EXPECT_EQ(TouchAt(319, 100, &t), 0);  // averages to 320
  EXPECT_EQ(device_.touchX, 319);
  EXPECT_EQ(TouchAt(100, 238, &t), 1);
  EXPECT_EQ(device_.touchY, 239);
  EXPECT_EQ(TouchAt(100, 239, &t), 0);
}

TEST_F(InputDeviceTest, ModelWithoutTouchScreen) {
  PowerOn("F100");
  testing::internal::CaptureStdout();
  device_.Open();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "wm97xx device not present\n\n");
  EXPECT_LT(device_.touchFd, 0);
  EXPECT_GE(device_.gpioFd, 0);
  EXPECT_EQ(device_.GetDeviceCount(), 1);
  SetTouch(10, 10);
  TouchState t = {1, 1, 1, 9, 9, 9};
  EXPECT_EQ(device_.ReadTouch(&t), 0);
  EXPECT_EQ(t.pressed, 0);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(device_.IsTouched(), 0);
  // The buttons work as on the other model.
  EXPECT_EQ(Decode(kA).buttons[0], 1);
}

TEST_F(InputDeviceTest, MissingAndFailingDevices) {
  SetDeviceMissing("/dev/GPIO");
  testing::internal::CaptureStdout();
  device_.Open();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPIO device not present\n");
  EXPECT_LT(device_.gpioFd, 0);
  device_.Close();

  SetDeviceMissing("/dev/GPIO", false);
  device_.Open();
  SetTouch(10, 10);
  SetDeviceFailing("/dev/touchscreen/wm97xx");
  TouchState t = {};
  EXPECT_EQ(device_.ReadTouch(&t), 0);
  EXPECT_EQ(t.pressed, 0);
  EXPECT_EQ(device_.IsTouched(), 0);
  SetDeviceFailing("/dev/GPIO");
  SetButtons(kA);
  testing::internal::CaptureStdout();
  device_.ReadButtons();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPIO READ ERROR\n");
  EXPECT_EQ(device_.buttonWord, 0u);
}

TEST_F(InputDeviceTest, OpenCloseAndNames) {
  EXPECT_EQ(device_.touchX, 100);
  EXPECT_EQ(device_.touchY, 100);
  EXPECT_EQ(device_.GetDeviceCount(), 0);
  char name[8] = "x";
  device_.GetDeviceName(name, 0);
  EXPECT_STREQ(name, "");
  device_.Open();
  device_.GetDeviceName(name, 0);
  EXPECT_STREQ(name, "GP2X");
  device_.GetDeviceName(name, 1);
  EXPECT_STREQ(name, "");
  device_.Close();
  EXPECT_EQ(device_.pointerFlag, 1);
  EXPECT_EQ(device_.gpioFd, -1);
  EXPECT_EQ(device_.touchFd, -1);
  // A closed GPIO device reads nothing.
  testing::internal::CaptureStdout();
  SetButtons(kA);
  device_.ReadButtons();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPIO READ ERROR\n");
  EXPECT_EQ(device_.buttonWord, 0u);
}

}  // namespace

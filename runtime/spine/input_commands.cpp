// Input commands over the input device: key map, joystick view, pointer, waits and line input.
#include "runtime/spine/input_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/input_device.h"
#include "runtime/core/convert.h"
#include "runtime/core/error_location.h"
#include "runtime/spine/runtime.h"
#include "runtime/gfx2d/text_commands.h"
#include "runtime/gfx2d/graphics_device.h"

namespace {

// Gives the size of the button arrays that are scanned here, and the upper bound for
// GetJoystickButton's index.
constexpr int kJoystickButtons = 32;
// Only hat[0] is compared, and only against these four exact values, so any other value reads as 0
// on both hat axes.
constexpr uint32_t kHatUp = 0, kHatRight = 9000, kHatDown = 18000, kHatLeft = 27000;
// The console has no hat: a value no direction uses reads as centred.
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
// WaitForAnyInput runs at most 15 passes, each ending with a 5000 ns sleep, so its sleeping adds
// up to at most 75 microseconds on top of the polling.
constexpr int kWaitPasses = 15;
constexpr long kWaitPassNanos = 5000;
// InputText keeps the screen under the edited text in this background buffer and redraws it before
// every frame.
constexpr int kInputTextBuffer = 3;
// The cursor toggles on the 21st read in a row that brings no key, because the test is ++idle >
// 20.
constexpr int kCursorBlinkFrames = 20;
constexpr int kKeyEnter = 10;
constexpr int kKeyBackspace = 8;

// What the device leaves alone in a joystick view: nothing moved, nothing pressed, the hat centred.
constexpr JoystickState kUntouchedJoystick = {0, 0, 0, 0, 0, 0, {}, {kHatCentred, kHatCentred, kHatCentred, kHatCentred}, {}};

// The joystick view of the last polled GPIO word. Inline: a wait decodes after every read, and
// needs only some of the fields.
[[gnu::always_inline]] inline JoystickState Decode(int joystick) {
  // The joystick number is cut to its low byte. Any field that ReadJoystick leaves alone keeps its
  // untouched value, so the hat reads as centred.
  JoystickState state = kUntouchedJoystick;  // a copy: a wait decodes after every read
  gInputDevice->ReadJoystick(joystick & 0xFF, &state);
  return state;
}

// The buttons are read again first, so the decoded view reflects the current GPIO word and not the
// word from the last frame.
[[gnu::always_inline]] inline JoystickState PollAndDecode() {
  gInputDevice->ReadButtons();
  return Decode(0);
}

// Keeps only the low byte, so joystick 257 becomes joystick 1.
int JoystickNumber(double joystick) { return ToInt32Sat(joystick) & 0xFF; }

// 32767 maps to 1.0. -32768 gives about -1.00003 and is clamped to -1.0.
double Axis(int32_t value) { return std::clamp(static_cast<double>(value) / 32767.0, -1.0, 1.0); }

bool QuitPairHeld(const JoystickState& state) {
  return state.buttons[kQuitButtonA] != 0 && state.buttons[kQuitButtonB] != 0;
}

// Screen size of the 2D device, which the pointer is kept inside.
void ScreenSize(int* width, int* height) {
  *width = gGraphicsDevice->screenWidth;
  *height = gGraphicsDevice->screenHeight;
}

struct PointerSnapshot {
  int32_t x, y;
  int16_t flag1, flag2;
  bool operator!=(const PointerSnapshot& o) const { return x != o.x || y != o.y || flag1 != o.flag1 || flag2 != o.flag2; }
};

// Reads the touch screen and clamps the stored pointer; `read` tells whether the read worked.
PointerSnapshot ReadPointer(TouchState* touch, bool* read) {
  *touch = TouchState{};
  // The touch state is zeroed before the read, and the stored pointer is clamped even when the
  // read fails. On a screen 320 wide, a stored x of 400 is written back as 319.
  const int ok = gInputDevice->ReadTouch(touch);
  if (read != nullptr) *read = ok != 0;
  int width, height;
  ScreenSize(&width, &height);
  InputDevice& d = *gInputDevice;
  if (d.touchX >= width) {
    d.touchX = width - 1;
  } else if (d.touchX < 0) {
    d.touchX = 0;
  }
  if (d.touchY >= height) {
    d.touchY = height - 1;
  } else if (d.touchY < 0) {
    d.touchY = 0;
  }
  return PointerSnapshot{d.touchX, d.touchY, touch->pressed, touch->flag2};
}

void SleepOnePass() {
  const timespec pause = {0, kWaitPassNanos};
  hw::NanoSleep(&pause);
}

// Pressed for the pointer waits: the touch screen, or any button on a console without one.
bool PointerDown() {
  // A negative touchFd selects the fallback, which makes a fresh poll and then checks all 32
  // buttons of joystick 0.
  if (gInputDevice->touchFd >= 0) return gInputDevice->IsTouched() != 0;
  const JoystickState state = PollAndDecode();
  for (int i = 0; i < kJoystickButtons; ++i) {
    if (state.buttons[i] != 0) return true;
  }
  return false;
}

}  // namespace

double KeyState(double code) {
  const JoystickState state = PollAndDecode();
  // The code is cut to its low byte, so 300 tests key 44.
  const unsigned key = ToUint32Sat(code) & 0xFFu;
  return IsKeyDown(key, state) ? 1.0 : 0.0;
}

BasicString GetNewKeyText() {
  // A code of 0 means no key is waiting and gives an empty string; any other code becomes a
  // one-character string.
  const int c = gInputDevice->ReadKeyCode();
  if (c == 0) return BasicString();
  const char text[2] = {static_cast<char>(c), 0};
  return BasicString(text);
}

double GetJoystickButton(double joystick, double button) {
  const int b = ToInt32Sat(button);
  // An index outside 0..31 returns 0.0 before the buttons array is indexed.
  if (b < 0 || b >= kJoystickButtons) return 0.0;
  return static_cast<double>(Decode(JoystickNumber(joystick)).buttons[b]);
}

double GetJoystickHatX(double joystick) {
  const uint32_t hat = Decode(JoystickNumber(joystick)).hat[0];
  if (hat == kHatRight) return 1.0;
  if (hat == kHatLeft) return -1.0;
  return 0.0;
}

double GetJoystickHatY(double joystick) {
  const uint32_t hat = Decode(JoystickNumber(joystick)).hat[0];
  if (hat == kHatUp) return -1.0;
  if (hat == kHatDown) return 1.0;
  return 0.0;
}

double GetJoystickAxisX(double joystick) { return Axis(Decode(JoystickNumber(joystick)).x); }
double GetJoystickAxisY(double joystick) { return Axis(Decode(JoystickNumber(joystick)).y); }
double GetJoystickAxisZ(double joystick) { return Axis(Decode(JoystickNumber(joystick)).z); }
double GetJoystickAxisRX(double joystick) { return Axis(Decode(JoystickNumber(joystick)).rx); }
double GetJoystickAxisRY(double joystick) { return Axis(Decode(JoystickNumber(joystick)).ry); }
double GetJoystickAxisRZ(double joystick) { return Axis(Decode(JoystickNumber(joystick)).rz); }

void GetJoystickState(double& x, double& y, double& button0, double& button1) {
  const JoystickState state = Decode(0);
  // The division is done on integers before the conversion, so it truncates toward zero: 29999
  // gives 0, 30000 gives 1 and -45000 gives -1.
  x = static_cast<double>(state.x / 30000);
  y = static_cast<double>(state.y / 30000);
  button0 = static_cast<double>(state.buttons[0]);
  button1 = static_cast<double>(state.buttons[1]);
}

double GetJoystickCount() { return static_cast<double>(gInputDevice->GetDeviceCount()); }

void StartForceFeedback(double joystick, double strength1, double strength2, double strength3) {
  gInputDevice->Rumble(JoystickNumber(joystick), 1, static_cast<float>(strength1), static_cast<float>(strength2),
                       static_cast<float>(strength3));
}

void GetPointerState(double& x, double& y, double& button1, double& button2) {
  TouchState touch;
  // The read flag is not requested, so the position returned is the clamped stored pointer even
  // when the touch read fails.
  const PointerSnapshot p = ReadPointer(&touch, nullptr);
  x = static_cast<double>(p.x);
  y = static_cast<double>(p.y);
  button1 = p.flag1 != 0 ? 1.0 : 0.0;
  button2 = p.flag2 != 0 ? 1.0 : 0.0;
}

double GetPointerValue(double index) {
  TouchState touch = {};
  // Unlike GetPointerState, these are the raw touch values, and the stored pointer is neither
  // updated nor clamped.
  if (gInputDevice->ReadTouch(&touch) == 0) return 0.0;
  switch (ToInt32Sat(index)) {
    case 0: return static_cast<double>(touch.x);
    case 1: return static_cast<double>(touch.y);
    case 2: return static_cast<double>(touch.pressure);
    case 3: return touch.pressed != 0 ? 1.0 : 0.0;
    case 4: return touch.flag2 != 0 ? 1.0 : 0.0;
    case 5: return touch.flag3 != 0 ? 1.0 : 0.0;
    default: return 0.0;
  }
}

void SetPointerPosition(double x, double y) {
  // No clamping happens here; the next ReadPointer clamps these values to the screen.
  gInputDevice->touchX = ToInt32Sat(x);
  gInputDevice->touchY = ToInt32Sat(y);
}

void SetPointerFlag(double n) { gInputDevice->pointerFlag = n != 0.0 ? 1 : 0; }

void SetQuitOnButtonPair(double n) { gQuitOnButtonPair = n != 0.0 ? 1 : 0; }

void PollFrameInput() {
  gInputDevice->ReadButtons();
  gInputDevice->newFrameTouch = 1;
  if (gQuitOnButtonPair != 0 && QuitPairHeld(Decode(0))) {
    SetErrorCode(kErrorNone);
    EndProgram();
  }
}

// The pointer snapshot is taken once, before the passes, so each pass compares the pointer with
// where it was when the wait began. A pass tests keys, then the pointer, then the joysticks from
// the last to the first, and returns on the first hit without sleeping.
void WaitForAnyInput() {
  TouchState touch;
  const PointerSnapshot before = ReadPointer(&touch, nullptr);
  for (int pass = 0; pass < kWaitPasses; ++pass) {
    gInputDevice->ReadButtons();
    gInputDevice->newFrameTouch = 1;
    if (gQuitOnButtonPair != 0 && QuitPairHeld(Decode(0))) EndProgram();

    for (unsigned code = 0; code < 255; ++code) {
      // PollAndDecode polls the buttons again for every one of the 255 codes.
      if (IsKeyDown(code, PollAndDecode())) return;
    }

    if (ReadPointer(&touch, nullptr) != before) return;

    for (int joystick = gInputDevice->GetDeviceCount() - 1; joystick >= 0; --joystick) {
      const JoystickState state = Decode(joystick);
      for (int b = 0; b < kJoystickButtons; ++b) {
        if (state.buttons[b] != 0) return;
      }
      for (int32_t axis : {state.x, state.y, state.z}) {
        // The threshold of 0.1 is a raw axis value beyond about 3277 either way.
        if (std::abs(Axis(axis)) > 0.1) return;
      }
      const uint32_t hat = state.hat[0];
      if (hat == kHatRight || hat == kHatLeft || hat == kHatUp || hat == kHatDown) return;
    }
    SleepOnePass();
  }
}

void WaitForKeyPress() {
  while (gInputDevice->AnyKeyPressed() == 0) WaitForAnyInput();
  // This loop spins with no sleep and no frame until AnyKeyPressed reports 0.
  while (gInputDevice->AnyKeyPressed() != 0) {
  }
}

void WaitForPointerPress() {
  // Spins without a frame until the pointer is up, so a press still held from earlier cannot end
  // the wait at once.
  while (PointerDown()) {
  }
  while (!PointerDown()) WaitForAnyInput();
}

void WaitForPointerRelease() {
  while (PointerDown()) WaitForAnyInput();
}

// The existing text is drawn once before any key is read. Every key read then shows one frame, so
// the cursor's blink speed follows the frame rate. Enter leaves the loop before redrawing, and the
// background buffer is freed afterwards.
void InputText(BasicString& text, double x, double y) {
  OpenGLArcwell& device = *gGraphicsDevice;
  device.GrabBackground(kInputTextBuffer);
  device.DrawBackground(kInputTextBuffer);
  DrawTextAt(text, x, y);
  ShowFrame();

  bool cursor = false;
  int idle = 0;
  const double drawX = static_cast<double>(ToInt32Sat(x));
  const double drawY = static_cast<double>(ToInt32Sat(y));
  for (;;) {
    const int c = gInputDevice->ReadKeyCode();
    if (c == 0) {
      if (++idle > kCursorBlinkFrames) {
        idle = 0;
        cursor = !cursor;
      }
    } else if (c == kKeyEnter) {
      break;
    } else if (c == kKeyBackspace) {
      // Backspace on empty text leaves it empty; any other nonzero code is appended as a raw byte.
      if (text.Length() > 0) text.TruncateAt(text.Length() - 1);
    } else {
      const char byte[2] = {static_cast<char>(c), 0};
      text.AppendCString(byte);
    }
    device.DrawBackground(kInputTextBuffer);
    BasicString shown(text);
    if (cursor) shown.AppendCString("_");
    DrawTextAt(shown, drawX, drawY);
    ShowFrame();
  }
  device.FreeBackground(kInputTextBuffer);
}

// "File:" is the starting content of the edited text, so the result begins with it unless the user
// deletes it.
BasicString InputFileName() {
  BasicString text("File:");
  InputText(text, 0.0, 100.0);
  return text;
}

double InputNumber(double x, double y) {
  BasicString text;
  InputText(text, x, y);
  return text.ToNumber();
}

// The input device: GPIO word decoding, touch sampling with calibration, and the emulated key map.
#include "platform/gp2x/input_device.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/gp2x/hardware.h"
#include "platform/gp2x/key_map.h"
#include "runtime/core/read_door.h"

InputDevice* gInputDevice = nullptr;
TouchCalibration gTouchCalibration = kDefaultTouchCalibration;

namespace {

using namespace gp2x;

constexpr size_t kPointerCalMaxBytes = 200;

constexpr int kTouchExtraReads = 8;
constexpr int kTouchScreenWidth = 320;
constexpr int kTouchScreenLastRow = 239;

constexpr int kBitRxMinus = kGpioL, kBitRxPlus = kGpioR;
constexpr int kBitRzMinus = kGpioVolUp, kBitRzPlus = kGpioVolDown;
constexpr int kShiftButtonA = 9, kShiftButtonB = 10;

inline int Bit(uint32_t word, int bit) { return static_cast<int>((word >> bit) & 1u); }

// Screen position of one raw sample. A divisor of 65536 is a shift (rounding down),
// any other a truncating division, as the console's own code does it.
// Results are held to 32 bits, which anything on the screen fits.
int64_t Calibrate(int64_t scale, int64_t raw, int64_t offset, int64_t divisor) {
  const int64_t v = scale * raw + offset;
  const int64_t p = divisor == 65536 ? v >> 16 : v / divisor;
  return std::clamp<int64_t>(p, INT32_MIN, INT32_MAX);
}

void ReadPointerCalibration() {
  // A missing file keeps the defaults, and so does one that is no regular file.
  FILE* file = OpenForReading(hw::ConsolePath(kPointerCalPath).c_str());
  if (file == nullptr) return;
  char text[kPointerCalMaxBytes + 1] = {};  // room for the terminating NUL
  const size_t n = std::fread(text, 1, kPointerCalMaxBytes, file);
  std::fclose(file);
  text[n] = 0;

  TouchCalibration parsed = gTouchCalibration;
  int32_t* values[] = {&parsed.a, &parsed.b, &parsed.c, &parsed.d, &parsed.e, &parsed.f, &parsed.s};
  char* save = nullptr;
  char* token = strtok_r(text, " ", &save);
  for (int32_t* value : values) {
    if (token == nullptr) break;
    *value = static_cast<int32_t>(std::strtol(token, nullptr, 10));
    token = strtok_r(nullptr, " ", &save);
  }
  // A divisor of 0 would fault at the first touch: such a file is not used.
  if (parsed.s == 0) return;
  gTouchCalibration = parsed;
}

}  // namespace

InputDevice::InputDevice()
    : touchX(100),
      touchY(100),
      buttonWord(0),
      gpioFd(-1),
      touchFd(-1),
      pointerFlag(0),
      deviceCount(0),
      newFrameTouch(1),
      lastX(0),
      lastY(0),
      lastPressure(0),
      lastKeyChar(0),
      decoded_(DecodeWord(0)) {}

void InputDevice::Open(int platformHandle, int handle, int pointerOption) {
  deviceCount = 1;
  gpioFd = hw::OpenDevice(kGpioPath, O_RDWR | O_NONBLOCK);
  touchFd = hw::OpenDevice(kTouchPath, O_RDONLY | O_NOCTTY);
  if (gpioFd < 0) std::puts("GPIO device not present");
  if (touchFd < 0) {
    std::puts("wm97xx device not present\n");
  } else {
    ReadPointerCalibration();
  }
  buttonWord = 0;
}

void InputDevice::Close() {
  pointerFlag = 1;
  if (gpioFd >= 0) hw::CloseDevice(gpioFd);
  if (touchFd >= 0) hw::CloseDevice(touchFd);
  gpioFd = -1;
  touchFd = -1;
}

void InputDevice::ReportReadError() { std::puts("GPIO READ ERROR"); }

InputDevice::DecodedWord InputDevice::DecodeWord(uint32_t w) {
  DecodedWord d = {};
  d.word = w;
  const int left = Bit(w, kGpioUpLeft) | Bit(w, kGpioLeft) | Bit(w, kGpioDownLeft);
  const int right = Bit(w, kGpioDownRight) | Bit(w, kGpioRight) | Bit(w, kGpioUpRight);
  const int up = Bit(w, kGpioUp) | Bit(w, kGpioUpLeft) | Bit(w, kGpioUpRight);
  const int down = Bit(w, kGpioDownLeft) | Bit(w, kGpioDown) | Bit(w, kGpioDownRight);
  int x = right - left;
  int y = down - up;
  if (x != 0 && y != 0) {
    // Two neighbouring direction bits: the straight one wins.
    if (Bit(w, kGpioUp) | Bit(w, kGpioDown)) x = 0;
    if (Bit(w, kGpioLeft) | Bit(w, kGpioRight)) y = 0;
  }
  d.x = x;
  d.y = y;
  d.rx = Bit(w, kBitRxPlus) - Bit(w, kBitRxMinus);
  d.rz = Bit(w, kBitRzPlus) - Bit(w, kBitRzMinus);
  for (int i = 0; i < kInputButtonCount; ++i) d.buttons[i] = static_cast<uint8_t>(Bit(w, kInputButtonBits[i]));
  return d;
}

// One touch event: Failed (the read did not give a whole event), Up (no pressure) or
// Down with the calibrated position.
InputDevice::TouchEvent InputDevice::ReadTouchEvent(int64_t* x, int64_t* y) {
  uint8_t event[kTouchEventBytes];
  if (hw::ReadDevice(touchFd, event, sizeof event) != static_cast<ssize_t>(sizeof event)) return TouchEvent::Failed;
  uint16_t pressure, rawX, rawY;
  std::memcpy(&pressure, event + kTouchPressureAt, 2);
  std::memcpy(&rawX, event + kTouchRawXAt, 2);
  std::memcpy(&rawY, event + kTouchRawYAt, 2);
  if (pressure == 0) return TouchEvent::Up;
  const TouchCalibration& cal = gTouchCalibration;
  *x = Calibrate(cal.a, rawX, cal.c, cal.s);
  *y = Calibrate(cal.e, rawY, cal.f, cal.s);
  return TouchEvent::Down;
}

int InputDevice::ReadTouch(TouchState* out) {
  if (newFrameTouch == 0) {
    out->x = lastX;
    out->y = lastY;
    out->pressure = lastPressure;
  }
  out->pressed = 0;
  out->flag2 = 0;
  out->flag3 = 0;
  out->pressure = 0;
  if (touchFd < 0) {
    *out = TouchState{};
    return 0;
  }

  // Sums in 64 bits: a calibration far off the screen cannot wrap back onto it.
  int64_t sumX = 0, sumY = 0, x = 0, y = 0;
  const TouchEvent first = ReadTouchEvent(&x, &y);
  if (first == TouchEvent::Failed) return 0;
  if (first == TouchEvent::Up) return 1;
  sumX += x;
  sumY += y;
  int64_t samples = 1;
  for (int i = 0; i < kTouchExtraReads; ++i) {
    if (ReadTouchEvent(&x, &y) != TouchEvent::Down) continue;
    sumX += x;
    sumY += y;
    ++samples;
  }
  // The average in 16.16, then back to whole pixels (rounding down).
  const int64_t averageX = (sumX * 65536) / samples >> 16;
  const int64_t averageY = (sumY * 65536) / samples >> 16;
  if (averageX < 0 || averageX >= kTouchScreenWidth || averageY < 0 || averageY > kTouchScreenLastRow) return 1;

  out->pressed = 1;
  out->x = static_cast<int16_t>(averageX - lastX);
  out->y = static_cast<int16_t>(averageY - lastY);
  touchX = static_cast<int32_t>(averageX);
  touchY = static_cast<int32_t>(averageY);
  lastX = static_cast<int16_t>(averageX);
  lastY = static_cast<int16_t>(averageY);
  lastPressure = out->pressure;
  return 1;
}

int InputDevice::IsTouched() {
  newFrameTouch = 1;
  TouchState state = {};
  ReadTouch(&state);
  return (state.pressed != 0 || state.flag2 != 0 || state.flag3 != 0) ? 1 : 0;
}

int InputDevice::ScanCodeToChar(int code) {
  int c;
  switch (code) {
    case 54: return 0;
    case 14: c = 8; break;
    case 28:
    case 156: c = 10; break;
    case 29:
    case 42:
    case 56:
    case 58:
    case 69:
    case 221: c = 0; break;
    default: c = code; break;
  }
  if (c < 32 && c != 8 && c != 10) c = 0;
  return c;
}

int InputDevice::ReadKeyCode() {
  ReadButtons();
  JoystickState state = {};
  ReadJoystick(0, &state);
  int c = 0;
  for (unsigned code = 0; code < 255; ++code) {
    if (!IsKeyDown(code, state)) continue;
    c = ScanCodeToChar(static_cast<int>(code));
    if (c != 0) break;
  }
  if (c >= 'a' && c <= 'z' && (state.buttons[kShiftButtonA] != 0 || state.buttons[kShiftButtonB] != 0)) c -= 32;
  if (c == lastKeyChar) return 0;
  lastKeyChar = static_cast<uint8_t>(c);
  return c;
}

int InputDevice::AnyKeyPressed() { return ReadKeyCode() != 0 ? 1 : 0; }

void InputDevice::GetDeviceName(char* buffer, int index) const {
  if (index >= 0 && index < deviceCount) {
    std::memcpy(buffer, "GP2X", 5);
  } else {
    buffer[0] = 0;
  }
}

// Console controls: GPIO buttons and stick, the wm97xx touch screen with its calibration, emulated keys.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/gp2x/console_devices.h"
#include "platform/gp2x/hardware.h"
#include "platform/gp2x/key_map.h"

// Joystick view of the buttons and stick. This device fills x, y, rx, rz and buttons
// 0 to 10; every other field keeps what the caller's record held.
struct JoystickState {
  int32_t x, y, z, rx, ry, rz;
  int32_t unused[2];
  uint32_t hat[4];  // hundredths of a degree
  uint8_t buttons[32];
};

// One touch sample: three flags (only the first is ever set), motion since the last
// accepted touch, and a pressure that is always 0.
struct TouchState {
  int16_t pressed;
  int16_t flag2;
  int16_t flag3;
  int16_t x;
  int16_t y;
  int16_t pressure;
};

using gp2x::TouchCalibration;
using gp2x::kDefaultTouchCalibration;
extern TouchCalibration gTouchCalibration;

using gp2x::kQuitButtonA;
using gp2x::kQuitButtonB;

namespace input_keys {
// The key map by code: a wait tests every code, each after a read.
struct KeyRule {
  bool mapped;
  gp2x::KeySource source;
  uint8_t button;
};
constexpr std::array<KeyRule, 256> kRules = [] {
  std::array<KeyRule, 256> t{};
  for (const gp2x::EmulatedKey& key : gp2x::kEmulatedKeys)
    t[key.code] = KeyRule{true, key.source, key.button};
  return t;
}();
}  // namespace input_keys

// True when the emulated key `code` (a scan code, extended keys as 128 + code) reads as
// down for this joystick state. Codes outside the key map never do.
inline bool IsKeyDown(unsigned code, const JoystickState& state) {
  using gp2x::KeySource;
  if (code >= input_keys::kRules.size() || !input_keys::kRules[code].mapped) return false;
  const input_keys::KeyRule& key = input_keys::kRules[code];
  switch (key.source) {
    case KeySource::Button: return state.buttons[key.button] != 0;
    case KeySource::QuitPair: return state.buttons[kQuitButtonA] != 0 && state.buttons[kQuitButtonB] != 0;
    case KeySource::StickUp: return state.y < 0;
    case KeySource::StickDown: return state.y > 0;
    case KeySource::StickLeft: return state.x < 0;
    case KeySource::StickRight: return state.x > 0;
  }
  return false;
}

class InputDevice {
 public:
  InputDevice();

  // Opens "/dev/GPIO" and the touch device and reads "/etc/pointercal". The arguments
  // are the platform handles and pointer option of start-up; the console needs none.
  void Open(int platformHandle = 0, int handle = 0, int pointerOption = 0);
  void Close();

  // One read of the GPIO word; a short read prints "GPIO READ ERROR". Inline: a wait reads it
  // before every key test.
  void ReadButtons() {
    buttonWord = 0;
    if (hw::ReadDevice(gpioFd, &buttonWord, sizeof buttonWord) != static_cast<ssize_t>(sizeof buttonWord))
      ReportReadError();
  }
  // Decodes the last word read into `out`; returns 1. Every key test of a wait reads the word
  // afresh, and it seldom changes: the last decoding is kept.
  int ReadJoystick(int joystick, JoystickState* out) const {
    if (buttonWord != decoded_.word) decoded_ = DecodeWord(buttonWord);
    out->x = decoded_.x;
    out->y = decoded_.y;
    out->rx = decoded_.rx;
    out->rz = decoded_.rz;
    std::memcpy(out->buttons, decoded_.buttons, sizeof decoded_.buttons);
    return 1;
  }
  // Samples the touch screen into `out`. Returns 0 when there is no touch device or its
  // first read fails, else 1 (touched or not: see out->pressed).
  int ReadTouch(TouchState* out);
  int IsTouched();
  // Reads the buttons and returns the character of a newly pressed emulated key, or 0.
  int ReadKeyCode();
  int AnyKeyPressed();

  int GetDeviceCount() const { return deviceCount; }
  void GetDeviceName(char* buffer, int index) const;
  void Rumble(int device, int flag, float strength1, float strength2, float strength3) {}
  void SetKeyRepeat(int delay, int interval) {}
  // Character of an emulated key code, or 0 for keys that type nothing.
  static int ScanCodeToChar(int code);

  // Public state: the commands read and write the pointer position and the flags.
  int32_t touchX;
  int32_t touchY;
  uint32_t buttonWord;
  int32_t gpioFd;
  int32_t touchFd;
  int32_t pointerFlag;  // nothing on the console reads it
  int32_t deviceCount;
  uint8_t newFrameTouch;
  int16_t lastX;
  int16_t lastY;
  int16_t lastPressure;
  uint8_t lastKeyChar;  // edge detection of ReadKeyCode

 private:
  static void ReportReadError();
  enum class TouchEvent { Failed, Up, Down };
  TouchEvent ReadTouchEvent(int64_t* x, int64_t* y);

  // The joystick view of one GPIO word.
  struct DecodedWord {
    uint32_t word;
    int32_t x, y, rx, rz;
    uint8_t buttons[gp2x::kInputButtonCount];
  };
  static DecodedWord DecodeWord(uint32_t word);
  mutable DecodedWord decoded_;  // of the last word ReadJoystick saw
};

extern InputDevice* gInputDevice;

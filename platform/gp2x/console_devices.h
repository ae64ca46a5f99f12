// Facts of the console's device files shared by the code that reads them and the
// stand-in that answers them: paths, the GPIO word, the touch event and calibration,
// and the drive identity request.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gp2x {

constexpr char kGpioPath[] = "/dev/GPIO";
constexpr char kTouchPath[] = "/dev/touchscreen/wm97xx";
constexpr char kPointerCalPath[] = "/etc/pointercal";
constexpr char kDrivePath[] = "/dev/hda";

// Bit numbers of the GPIO button word: the stick's eight directions counter-clockwise
// from up, then the buttons.
enum GpioBit : int {
  kGpioUp, kGpioUpLeft, kGpioLeft, kGpioDownLeft, kGpioDown, kGpioDownRight, kGpioRight, kGpioUpRight,
  kGpioStart, kGpioSelect, kGpioL, kGpioR, kGpioA, kGpioB, kGpioX, kGpioY,
  kGpioVolUp, kGpioVolDown, kGpioClick,
  kGpioBitCount
};

// One event of the touch device: 16 bytes starting with three little-endian 16-bit
// words, pressure (0 when the pen is up), raw x and raw y.
constexpr size_t kTouchEventBytes = 16;
constexpr size_t kTouchPressureAt = 0;
constexpr size_t kTouchRawXAt = 2;
constexpr size_t kTouchRawYAt = 4;

// screen x = (a * raw x + c) / s, screen y = (e * raw y + f) / s; b and d are kept unused.
struct TouchCalibration {
  int32_t a, b, c, d, e, f, s;
};
// Used while "/etc/pointercal" is missing or unusable.
constexpr TouchCalibration kDefaultTouchCalibration = {6203, 0, -1501397, 0, -4200, 16132680, 65536};

// The drive identity request on "/dev/hda" and where its block holds the identity text.
constexpr unsigned long kDriveIdentityRequest = 0x307;
constexpr size_t kDriveIdentityOffset = 40;

}  // namespace gp2x

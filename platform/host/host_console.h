// Test hooks into the host stand-in of the console (platform/host only; never used by the system's code).
//
// The system reaches the console through platform/gp2x/hardware.h; tests drive and
// inspect that emulated console with these calls. Everything here is main-thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gp2x/console_devices.h"

namespace host {

// GPIO button word masks, one per control.
enum Control : uint32_t {
  kUp = 1u << gp2x::kGpioUp, kUpLeft = 1u << gp2x::kGpioUpLeft, kLeft = 1u << gp2x::kGpioLeft,
  kDownLeft = 1u << gp2x::kGpioDownLeft, kDown = 1u << gp2x::kGpioDown, kDownRight = 1u << gp2x::kGpioDownRight,
  kRight = 1u << gp2x::kGpioRight, kUpRight = 1u << gp2x::kGpioUpRight, kStart = 1u << gp2x::kGpioStart,
  kSelect = 1u << gp2x::kGpioSelect, kL = 1u << gp2x::kGpioL, kR = 1u << gp2x::kGpioR, kA = 1u << gp2x::kGpioA,
  kB = 1u << gp2x::kGpioB, kX = 1u << gp2x::kGpioX, kY = 1u << gp2x::kGpioY, kVolUp = 1u << gp2x::kGpioVolUp,
  kVolDown = 1u << gp2x::kGpioVolDown, kClick = 1u << gp2x::kGpioClick,
};

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

// Power-on state: upper window, registers and blitter registers zeroed, input
// released, frame counts, blitter count and virtual clock back to 0, and
// the MEADOW_* settings and the input script read again from the environment.
// Open device descriptors and earlier mappings stay valid: memory never moves.
void Reset();

// Held controls, as the GPIO device reports them (a Control mask).
void SetButtons(uint32_t word);
uint32_t Buttons();
// A touch at screen pixel (x, y): the touch device reports raw values that the
// default calibration (/etc/pointercal missing) maps back to (x, y).
void SetTouch(int x, int y);
void ReleaseTouch();
// Raw events the touch device answers, one per read, before it reports the held
// touch again; a failed read answers -1 (EAGAIN).
struct RawTouchEvent {
  uint16_t pressure;
  uint16_t rawX;
  uint16_t rawY;
  bool failedRead;
};
void QueueTouchEvents(const std::vector<RawTouchEvent>& events);
// An input script (MEADOW_INPUT's lines, with frame numbers counted from the current run frame)
// that takes the place of the held input and of MEADOW_INPUT's script until Reset: input that
// comes while the program waits, at a run frame rather than at a time of another thread.
// False, with the reason, when a line is wrong.
bool PlayInput(const std::string& script, std::string* error = nullptr);

// Presented frames: one per write of the display address high word (0x2914),
// except the screen set-up's, which writes the first address pair around it.
uint64_t PresentedFrames();
// The run's frames: the presented ones, and each 1/40 s of clock time the program spends
// polling the controls without presenting one (what the input script and MEADOW_FRAMES count).
uint64_t RunFrames();
// Reads of the buttons and of the touch screen since Reset; on the virtual clock each costs
// kInputPollNanos.
uint64_t InputPolls();
constexpr uint64_t kInputPollNanos = 1000;
// On the virtual clock, once the program has only read the controls (and slept) for a whole
// console frame, the clock steps to a frame's end at this many reads into it. On the console a
// wait's round (the runtime's wait for any input, which gives up after its passes, and the check
// its caller makes after it) takes a small part of a frame: a round longer than this would let a
// press or a release of one frame pass unseen between two checks.
constexpr uint64_t kReadsPerWaitFrame = 4096;
uint32_t LastPresentedAddress();
// The 320x240 RGB565 pixels of the last presented frame, rows of 320, copied
// when it was presented (all 0 before the first presentation).
std::vector<uint16_t> LastPresentedFrame();

// On the real clock: the program's sleeps shorter than a millisecond that the stand-in made a
// millisecond, because the program had been polling the controls for a whole console frame.
uint64_t WaitNaps();

// Virtual clock: nanoseconds since Reset (MEADOW_CLOCK=virtual); Advance moves it on.
uint64_t VirtualClockNanos();
void AdvanceVirtualClock(uint64_t nanos);
// Real clock: steps the time of day of this machine by `nanos` (back when negative), as its owner or
// a time service may during a run; undone by Reset. The console's time of day takes the machine's
// once, at its first read, and then only runs on.
void StepMachineTimeOfDay(int64_t nanos);

// Host pointer for `length` bytes at a physical address of the upper window, the
// register block or the blitter registers; nullptr when the range leaves them.
uint8_t* PhysicalMemory(uint32_t physical, size_t length = 1);

// Blitter operations executed since Reset (the neutral operation after each
// copy or fill counts too; operations skipped for leaving the window do not).
uint64_t BlitterOperations();

// Failure injection, undone by Reset:
// - a missing device: OpenDevice(path) fails with ENOENT ("/dev/mmuhack", "/dev/GPIO", ...);
// - a failing device: reads and ioctl requests on its open descriptors fail with EIO;
// - a silent identity chip: the I2C controller never raises its pending bit.
void SetDeviceMissing(const std::string& path, bool missing = true);
void SetDeviceFailing(const std::string& path, bool failing = true);
void SetIdentityChipPresent(bool present);

// The console root that ConsolePath maps /etc, /mnt and /usr/gp2x into.
std::string ConsoleRoot();

}  // namespace host

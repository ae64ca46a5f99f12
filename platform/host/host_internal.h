// Private wiring between the parts of the host console: settings, memory, clock, input, display.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_console.h"
#include "platform/host/input_script.h"

namespace host::detail {


constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr uint32_t kFramePitch = kScreenWidth * 2;
constexpr uint32_t kFrameBytes = kFramePitch * kScreenHeight;

// Settings read from the environment at first use and at every Reset.
struct Settings {
  enum class Video { Auto, Window, Headless };
  Video video = Video::Auto;
  bool virtualClock = false;
  int scale = 3;
  std::string dumpDir;                 // empty: no dump
  std::vector<uint64_t> dumpFrames;    // empty: every frame (when dumpDir is set)
  uint64_t exitAfterFrames = 0;        // 0: never
  std::vector<uint64_t> heapFrames;    // presented frames after which the heap in use is reported
  std::string inputScript;             // headless input script path
  std::vector<host::InputScriptLine> script;  // its lines
  bool touchModel = true;              // F200
  std::string root;                    // absolute console root
  std::string rootOrigin;              // "MEADOW_ROOT", or where the default root came from
};
// Inline: the clock and every read of the controls ask for them.
extern Settings gSettings;
extern std::atomic<bool> gSettingsLoaded;
const Settings& LoadSettingsOnce();
inline const Settings& GetSettings() {
  return gSettingsLoaded.load(std::memory_order_acquire) ? gSettings : LoadSettingsOnce();
}
void ReloadSettings();

// Memory: the upper window arena, the register block and the blitter registers.
uint8_t* Arena();
uint8_t* RegisterBlock();
uint8_t* BlitterBlock();
// Pointer into one of the three areas for a physical range, or nullptr.
uint8_t* PhysicalToHost(uint32_t physical, size_t length);
void ResetMemory();

// Blitter: runs the operation programmed in the blitter registers.
void RunBlitter(uint8_t* regs);
uint64_t BlitterOperationCount();
void ResetBlitter();

// Clock. The vertical sync status: a read advances the virtual clock by one quantum.
bool InVerticalSync();
void ResetClock();
// The virtual clock is the sum of two counts: what any thread adds (reads of the clock, sleeps), and
// the steps of the reads of the controls, which only the program's thread makes (run frames count
// them there) and so adds without a locked write, thousands of times a frame.
extern std::atomic<uint64_t> gVirtualNanos;
extern std::atomic<uint64_t> gPolledNanos;
inline uint64_t VirtualElapsedNanos() { return gVirtualNanos.load() + gPolledNanos.load(); }
inline void AdvanceVirtualClock(uint64_t nanos) { gVirtualNanos.fetch_add(nanos); }
inline void AdvancePolledClock(uint64_t nanos) {
  gPolledNanos.store(gPolledNanos.load(std::memory_order_relaxed) + nanos, std::memory_order_relaxed);
}
uint64_t RealNanos();   // the monotonic clock of this machine
// The clock the run lives on, without the cost of a read: virtual or real nanoseconds.
uint64_t RunClockNanos();
// What the program does with the console, as far as waiting goes. A program that polls the time
// or the sync status with nothing between has nothing else to do: on the real clock the stand-in
// sleeps instead of letting it spin. Between two reads of the controls, a program that only polled
// the controls or the clock or slept was waiting for input (run frames count that time); any other
// call of the console is work. (The program polls from its main thread; a call from another
// thread costs at most one nap too many or too few.)
enum class ClockPoll { Other, Timer, Sync };
extern std::atomic<ClockPoll> gClockPoll;
extern std::atomic<bool> gWorkSinceInputPoll;
// The program read the virtual clock (the time or the sync status) since the last read of the controls.
extern std::atomic<bool> gClockReadSincePoll;
inline void InputPolledOrSlept() { gClockPoll.store(ClockPoll::Other, std::memory_order_relaxed); }
inline void ConsoleCalled() {
  InputPolledOrSlept();
  gWorkSinceInputPoll.store(true, std::memory_order_relaxed);
}
void RealTimerPolled();    // on the real clock: sleeps a little when idle
// Short sleeps of the program lengthened to a nap because it was in a long input wait.
uint64_t WaitNapCount();

// Run frames: the frames a run counts (the input script's frame numbers, MEADOW_FRAMES, the dumps
// and the heap reports): every presented frame, and every console frame (1/40 s) of clock time
// that the program spends polling input without presenting a frame.
constexpr uint64_t kConsoleFrameNanos = 25000000;
uint64_t RunFrameCount();
uint64_t InputPollCount();
// A counted presentation: starts the run frame that the picture belongs to (returns its number),
// then ends it once the picture is out.
uint64_t StartPresentedFrame();
void EndPresentedFrame(uint64_t frame);
// Every read of the buttons or the touch screen.
void InputPolled();
// The program sleeps: it waits for something.
void ProgramSleeps();
// True once a whole console frame has passed in input polls since the last presented frame.
bool LongInputWait();
void ResetRunFrames();

// Input state shared by the devices, the keyboard and the input script.
struct InputState {
  uint32_t buttons = 0;
  bool touched = false;
  int x = 0;
  int y = 0;
};
// The held state, with the window's short presses kept until the program has seen them.
InputState CurrentInput();
uint32_t CurrentButtons();  // its buttons alone: the read of every wait
void SetButtonWord(uint32_t word);
void SetTouchPoint(bool touched, int x, int y);
// The left mouse button of the window went down or up, or moved while down.
void MouseChanged(bool down, int x, int y);
void MouseMoved(int x, int y);
// Ends the window's short presses whose time is up at run frame `frame`.
void ExpireShortPresses(uint64_t frame);
// True when the input script has nothing more to give (or there is none): then `frame` is the run
// frame of its last line and `nanos` the run clock when it took effect.
bool InputScriptRanOut(uint64_t* frame, uint64_t* nanos);
// Sets SDL_AUDIODRIVER=dummy when it is unset and no sound device opens; a driver the caller
// named is kept, with a line on standard error when it does not open.
void ChooseAudioDriver();
void QueueTouchEvents(const std::vector<RawTouchEvent>& events);
bool TouchEventsQueued();
void ResetInput();          // clears state and held keys, and (re)loads the input script
void ApplyInputScript(uint64_t frame);
// Script lines with frames counted from the current run frame, in place of MEADOW_INPUT's.
void PlayInput(std::vector<InputScriptLine> lines);
// A key of the window went down or up (an SDLKey); the held controls follow the keyboard map.
void KeyChanged(int key, bool down);
// Raw touch values that the default calibration maps back to pixel x / y.
int RawTouchX(int x);
int RawTouchY(int y);

// Device failures injected by tests.
void SetDeviceMissing(const std::string& path, bool missing);
void SetDeviceFailing(const std::string& path, bool failing);
void ResetDevices();

// The identity chip on the I2C bus answers (default) or stays silent.
void SetIdentityChipPresent(bool present);

// Display: presentation of a frame buffer, window events.
// Shows the frame buffer at `physical`; a counted presentation is a frame of the run
// (dumped, numbered for the input script and MEADOW_FRAMES).
void Present(uint32_t physical, bool counted = true);
// Opens the window at the console's power-on unless the run is headless. When none can
// open and headless was not asked for, says why and what to do on one line and exits 1.
void EnsureDisplay();
// A window is open on a screen someone can see: input may still come.
bool WindowSeen();
void PumpEvents();          // window mode only; rate-limited
void ResetDisplay();
uint64_t PresentedFrameCount();
uint32_t LastPresentedPhysical();
const std::vector<uint16_t>& LastPresentedPixels();

// Writes a 320x240 RGB565 picture as an 8-bit RGB PNG file.
bool WritePng565(const std::string& path, const uint16_t* pixels, int width, int height);

// Creates a directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
// Makes `dir` if missing and a file in it: why the run cannot write there ("cannot be made a
// folder (...)", "cannot be written (...)"), or empty when it can.
std::string WritableFolderProblem(const std::string& dir);

// The console's file system: the root's folders are made at power-on (the first device open) or at
// the first console path. Returns why the root cannot be used (said once, on one line, and the run
// goes on without it), or empty.
const std::string& PrepareConsoleRoot();

}  // namespace host::detail

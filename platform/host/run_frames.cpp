// The run's frames: each presented frame, and each console frame of clock time that the program
// spends polling input without presenting one or doing other work. The input script, MEADOW_FRAMES,
// the dumps and the heap reports count them, so a script reaches a wait that presents nothing, and
// a headless run waiting for input that nothing will give comes to an end.
#include "platform/host/host_internal.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace host::detail {
namespace {

constexpr uint64_t kSecond = 1000000000ull;
// A headless run whose input script is used up ends this long after its last line (with no script,
// after waiting this long for input).
constexpr uint64_t kStallNanos = 60 * kSecond;

uint64_t gRunFrames = 0;
uint64_t gInputPolls = 0;
// Clock time between input polls since the last presented frame: the program is waiting.
bool gPolledThisFrame = false;
uint64_t gLastPollNanos = 0;
uint64_t gWaitedNanos = 0;
uint64_t gWaitStepsThisFrame = 0;
// The program has waited (slept, or spent a console frame polling) in every frame since
// gWaitingSince; a frame without a wait ends the streak.
bool gFrameWaited = false;
bool gWaiting = false;
uint64_t gWaitingSince = 0;
bool gExiting = false;
// Start of the current run of reads of the controls with only sleeps between (virtual clock).
uint64_t gWaitingReadsSince = 0;
// Reads of the controls since the wait's last run frame began.
uint64_t gReadsThisWaitFrame = 0;

void ExitOnce(int status) {
  if (gExiting) return;
  gExiting = true;
  std::exit(status);
}

// Heap bytes in use: the sanitizer's count when it owns the heap, else the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// For soak runs: the heap at chosen frames, so that growth over a long run shows.
void ReportHeap(uint64_t frame) {
  for (uint64_t n : GetSettings().heapFrames)
    if (n == frame) std::fprintf(stderr, "MEADOW_HEAP frame %" PRIu64 ": %zu bytes in use\n", frame, HeapInUse());
}

void NoteWaiting() {
  gFrameWaited = true;
  if (!gWaiting) {
    gWaiting = true;
    gWaitingSince = RunClockNanos();
  }
}

// A headless run ends when its input script has run out a minute ago, whatever the program does
// (a button held at its end may keep the program busy for ever); with no script, when the
// program has waited a minute for input.
void EndStalledRun() {
  uint64_t ranOutFrame = 0, ranOutNanos = 0;
  if (WindowSeen() || !InputScriptRanOut(&ranOutFrame, &ranOutNanos)) return;
  const bool scripted = !GetSettings().inputScript.empty();
  if (!scripted && !gWaiting) return;
  const uint64_t since = scripted ? ranOutNanos : std::max(gWaitingSince, ranOutNanos);
  if (RunClockNanos() - since < kStallNanos) return;
  if (scripted)
    std::fprintf(stderr,
                 "host console: the input script ran out at frame %" PRIu64 " and 60 s have passed since (now frame %" PRIu64
                 "); ending with status 1: give MEADOW_INPUT more lines or set MEADOW_FRAMES\n",
                 ranOutFrame, gRunFrames);
  else
    std::fprintf(stderr,
                 "host console: waited 60 s for input that will not come (no input script, now frame %" PRIu64
                 "); ending with status 1: give MEADOW_INPUT a script or set MEADOW_FRAMES\n",
                 gRunFrames);
  ExitOnce(1);
}

void EndRunFrame(uint64_t frame) {
  ReportHeap(frame);
  ExpireShortPresses(frame);
  ApplyInputScript(frame);
  const uint64_t last = GetSettings().exitAfterFrames;
  if (last != 0 && frame >= last) ExitOnce(0);
  EndStalledRun();
}

}  // namespace

uint64_t RunFrameCount() { return gRunFrames; }
uint64_t InputPollCount() { return gInputPolls; }

uint64_t StartPresentedFrame() { return ++gRunFrames; }

void EndPresentedFrame(uint64_t frame) {
  if (!gFrameWaited) gWaiting = false;
  gFrameWaited = false;
  gPolledThisFrame = false;
  gWaitedNanos = 0;
  gWaitStepsThisFrame = 0;
  gReadsThisWaitFrame = 0;
  EndRunFrame(frame);
}

std::atomic<bool> gWorkSinceInputPoll{false};
std::atomic<bool> gClockReadSincePoll{false};

namespace {
// Takes a flag down. A load and, only when it was up, a store: a wait polls thousands of times a
// frame and finds it down, where an exchange would be a locked write each time. A flag raised by
// another thread in between goes to this poll rather than the next, as a raise just before it would.
bool Take(std::atomic<bool>& flag) {
  if (!flag.load(std::memory_order_relaxed)) return false;
  flag.store(false, std::memory_order_relaxed);
  return true;
}
}  // namespace

void InputPolled() {
  ++gInputPolls;
  const bool worked = Take(gWorkSinceInputPoll);
  const bool virtualClock = GetSettings().virtualClock;
  if (virtualClock) {
    // Reads of the controls with nothing between them but sleeps (no other call of the console, no
    // read of the clock) for a whole console frame are a wait that only input ends: once the
    // program has made kReadsPerWaitFrame reads in the current frame, enough for a pass of any wait
    // loop to look at every control and find the frame's input unchanged, the clock steps to the
    // frame's end. A shorter run of reads (a scan of every key, say) keeps its cost of a read each;
    // a wait that reads the clock too is timed, and sees the clock run on at that cost.
    const uint64_t before = VirtualElapsedNanos();
    const bool clockRead = Take(gClockReadSincePoll);
    const bool waiting = gPolledThisFrame && !worked && !clockRead;
    if (!waiting) gWaitingReadsSince = before;
    uint64_t step = kInputPollNanos;
    if (waiting && before - gWaitingReadsSince >= kConsoleFrameNanos && ++gReadsThisWaitFrame >= kReadsPerWaitFrame &&
        gWaitedNanos < kConsoleFrameNanos && !TouchEventsQueued())
      step = (kConsoleFrameNanos - gWaitedNanos + kInputPollNanos - 1) / kInputPollNanos * kInputPollNanos;
    AdvancePolledClock(step);
  }
  const uint64_t now = virtualClock ? VirtualElapsedNanos() : RealNanos();
  if (gPolledThisFrame && !worked) gWaitedNanos += now - gLastPollNanos;
  gPolledThisFrame = true;
  gLastPollNanos = now;
  while (gWaitedNanos >= kConsoleFrameNanos) {
    gWaitedNanos -= kConsoleFrameNanos;
    ++gWaitStepsThisFrame;
    gReadsThisWaitFrame = 0;
    NoteWaiting();
    EndRunFrame(++gRunFrames);
  }
}

void ProgramSleeps() { NoteWaiting(); }

bool LongInputWait() { return gWaitStepsThisFrame != 0; }

void ResetRunFrames() {
  gRunFrames = 0;
  gInputPolls = 0;
  gPolledThisFrame = false;
  gLastPollNanos = 0;
  gWaitedNanos = 0;
  gWaitStepsThisFrame = 0;
  gFrameWaited = false;
  gWaiting = false;
  gWaitingSince = 0;
  gExiting = false;
  gWaitingReadsSince = 0;
  gReadsThisWaitFrame = 0;
}

}  // namespace host::detail

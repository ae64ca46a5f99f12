// The console's clock and its vertical sync: real time, or a virtual clock that every read advances
// by a quantum; and the stand-in's own sleep while the program polls them with nothing else to do.
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace host::detail {
namespace {

// The virtual clock starts at 2026-01-01 00:00:00 UTC.
constexpr uint64_t kVirtualEpochSeconds = 1767225600;
// Each read of the time or of the sync status costs this much virtual time, so
// busy-wait loops end after a bounded, repeatable number of polls.
constexpr uint64_t kReadQuantumNanos = 10000;
constexpr uint64_t kSecond = 1000000000ull;
// Vertical sync: a blanking interval at the start of each 1/60 s period.
constexpr uint64_t kSyncRate = 60;
constexpr uint64_t kBlankingNanos = 1000000;  // 1 ms

// A program polling the timer with nothing between its reads sleeps this long from its third read
// on: far below a frame time, so a frame limiter still meets its slots.
constexpr uint64_t kTimerNapNanos = 1000000;
// A sleep shorter than this, asked for while the program has been waiting for input for a whole
// frame, lasts this long: the wait then costs next to nothing and still answers within a millisecond.
constexpr uint64_t kWaitNapNanos = 1000000;

std::atomic<uint64_t> gWaitNaps{0};
// What tests have stepped the machine's time of day by.
std::atomic<int64_t> gMachineStepNanos{0};

uint64_t Tick() {
  gClockReadSincePoll.store(true, std::memory_order_relaxed);
  return gVirtualNanos.fetch_add(kReadQuantumNanos) + kReadQuantumNanos + gPolledNanos.load();
}

bool Virtual() { return GetSettings().virtualClock; }

std::atomic<int> gRepeats{0};

// How often in a row the program has made this poll of the clock, with nothing between.
int Repeats(ClockPoll poll) {
  if (gClockPoll.exchange(poll, std::memory_order_relaxed) == poll) return gRepeats.fetch_add(1, std::memory_order_relaxed) + 1;
  gRepeats.store(1, std::memory_order_relaxed);
  return 1;
}

void SleepUntil(uint64_t realNanos) {
  const timespec until = {static_cast<time_t>(realNanos / kSecond), static_cast<long>(realNanos % kSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void SleepFor(uint64_t nanos) { SleepUntil(RealNanos() + nanos); }

bool InSyncAt(uint64_t t) { return (t * kSyncRate) % kSecond < kBlankingNanos * kSyncRate; }

// The first time after `t` at which the sync status changes: the end of the blanking or the next period.
uint64_t NextSyncEdge(uint64_t t) {
  const uint64_t scaled = t * kSyncRate;
  const uint64_t start = scaled / kSecond * kSecond;
  const uint64_t edge = scaled - start < kBlankingNanos * kSyncRate ? start + kBlankingNanos * kSyncRate : start + kSecond;
  return (edge + kSyncRate - 1) / kSyncRate;
}

// The machine's time of day, which its owner or a time service may step either way during a run.
int64_t MachineTimeOfDayNanos() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * static_cast<int64_t>(kSecond) + static_cast<int64_t>(now.tv_usec) * 1000 +
         gMachineStepNanos.load(std::memory_order_relaxed);
}

// The console's time of day on the real clock: the machine's at the first read, then as far on as
// the monotonic clock has gone. The frame limiter waits for a schedule on it, so a step back of the
// machine's time would hold every frame up for as long as the step.
int64_t RealTimeOfDayNanos() {
  struct Start {
    int64_t timeOfDay;
    uint64_t monotonic;
  };
  static const Start start{MachineTimeOfDayNanos(), RealNanos()};
  return start.timeOfDay + static_cast<int64_t>(RealNanos() - start.monotonic);
}

// Nanoseconds since the epoch; on the virtual clock a read costs a quantum.
uint64_t TimeOfDayNanos() {
  return Virtual() ? kVirtualEpochSeconds * kSecond + Tick() : static_cast<uint64_t>(RealTimeOfDayNanos());
}

uint64_t DurationNanos(const timespec* d) {
  if (d->tv_sec < 0 || d->tv_nsec < 0) return 0;
  return static_cast<uint64_t>(d->tv_sec) * kSecond + static_cast<uint64_t>(d->tv_nsec);
}

}  // namespace

std::atomic<ClockPoll> gClockPoll{ClockPoll::Other};
std::atomic<uint64_t> gVirtualNanos{0};
std::atomic<uint64_t> gPolledNanos{0};

uint64_t RealNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kSecond + static_cast<uint64_t>(ts.tv_nsec);
}

bool InVerticalSync() {
  if (Virtual()) return InSyncAt(Tick());
  if (Repeats(ClockPoll::Sync) >= 2) SleepUntil(NextSyncEdge(RealNanos()));
  return InSyncAt(RealNanos());
}

uint64_t RunClockNanos() { return Virtual() ? VirtualElapsedNanos() : RealNanos(); }
void ResetClock() {
  gVirtualNanos.store(0);
  gPolledNanos.store(0);
  gWaitNaps.store(0);
  gMachineStepNanos.store(0);
}
uint64_t WaitNapCount() { return gWaitNaps.load(std::memory_order_relaxed); }

void RealTimerPolled() {
  if (Repeats(ClockPoll::Timer) >= 3) SleepFor(kTimerNapNanos);
}

}  // namespace host::detail

namespace host {
void StepMachineTimeOfDay(int64_t nanos) { detail::gMachineStepNanos.fetch_add(nanos); }
}  // namespace host

namespace hw {

using namespace host::detail;

// The frame limiter and the program's busy waits poll it: window events are taken here too, so a
// close is not held up by a wait.
int GetTimeOfDay(struct timeval* now) {
  if (!Virtual()) RealTimerPolled();
  PumpEvents();
  const uint64_t t = TimeOfDayNanos();
  now->tv_sec = static_cast<time_t>(t / kSecond);
  now->tv_usec = static_cast<suseconds_t>((t % kSecond) / 1000);
  return 0;
}

time_t Time(time_t* out) {
  if (!Virtual()) RealTimerPolled();
  const auto now = static_cast<time_t>(TimeOfDayNanos() / kSecond);
  if (out) *out = now;
  return now;
}

int NanoSleep(const struct timespec* duration) {
  InputPolledOrSlept();
  if (!duration || duration->tv_nsec < 0 || duration->tv_nsec >= static_cast<long>(kSecond) || duration->tv_sec < 0) {
    errno = duration ? EINVAL : EFAULT;
    return -1;
  }
  ProgramSleeps();
  if (!Virtual()) {
    if (LongInputWait() && DurationNanos(duration) < kWaitNapNanos) {
      gWaitNaps.fetch_add(1, std::memory_order_relaxed);
      SleepFor(kWaitNapNanos);
      return 0;
    }
    return nanosleep(duration, nullptr);
  }
  AdvanceVirtualClock(DurationNanos(duration));
  return 0;
}

int USleep(unsigned microseconds) {
  InputPolledOrSlept();
  ProgramSleeps();
  if (!Virtual()) return usleep(microseconds);
  AdvanceVirtualClock(static_cast<uint64_t>(microseconds) * 1000);
  return 0;
}

}  // namespace hw

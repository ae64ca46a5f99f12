// The console's clock: real time, or a virtual clock that every read advances by a quantum; and
// the stand-in's own sleep while the program polls the clock with nothing else to do.
#include "platform/gp2x/hardware.h"
#include "platform/host/host_internal.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace host::detail {
namespace {

// The virtual clock starts at 2026-01-01 00:00:00 UTC.
constexpr int64_t kVirtualEpochSeconds = 1767225600;
// Each read of the time or of the sync status costs this much virtual time, so
// busy-wait loops end after a bounded, repeatable number of polls.
constexpr uint64_t kReadQuantumNanos = 10000;
constexpr uint64_t kSecond = 1000000000ull;

// A program polling the timer with nothing between its reads sleeps this long from its third read
// on: far below a frame time, so a frame limiter still meets its slots.
constexpr uint64_t kTimerNapNanos = 1000000;
// A sleep shorter than this, asked for while the program has been waiting for input for a whole
// frame, lasts this long: the wait then costs next to nothing and still answers within a millisecond.
constexpr uint64_t kWaitNapNanos = 1000000;

std::atomic<uint64_t> gVirtualNanos{0};

uint64_t Tick() { return gVirtualNanos.fetch_add(kReadQuantumNanos) + kReadQuantumNanos; }

bool Virtual() { return GetSettings().virtualClock; }

// What the calling thread last asked of the console, when it was a poll of the clock.
enum class Poll { Other, Timer, Sync };
thread_local Poll tLastPoll = Poll::Other;
thread_local int tRepeats = 0;

int Repeats(Poll poll) {
  if (tLastPoll == poll) return ++tRepeats;
  tLastPoll = poll;
  return tRepeats = 1;
}

void SleepFor(uint64_t nanos) { SleepUntil(RealNanos() + nanos); }

uint64_t DurationNanos(const timespec* d) {
  if (d->tv_sec < 0 || d->tv_nsec < 0) return 0;
  return static_cast<uint64_t>(d->tv_sec) * kSecond + static_cast<uint64_t>(d->tv_nsec);
}

}  // namespace

uint64_t RealNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kSecond + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t SyncClockNanos() { return Virtual() ? Tick() : RealNanos(); }
uint64_t RunClockNanos() { return Virtual() ? gVirtualNanos.load() : RealNanos(); }
void ResetClock() { gVirtualNanos.store(0); }
uint64_t VirtualElapsedNanos() { return gVirtualNanos.load(); }
void AdvanceVirtualClock(uint64_t nanos) { gVirtualNanos.fetch_add(nanos); }

void ConsoleCalled() { tLastPoll = Poll::Other; }

void TimerPolled() {
  if (!Virtual() && Repeats(Poll::Timer) >= 3) SleepFor(kTimerNapNanos);
}

bool SyncPollIdle() { return !Virtual() && Repeats(Poll::Sync) >= 2; }

void SleepUntil(uint64_t realNanos) {
  const timespec until = {static_cast<time_t>(realNanos / kSecond), static_cast<long>(realNanos % kSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace host::detail

namespace hw {

using namespace host::detail;

int GetTimeOfDay(struct timeval* now) {
  TimerPolled();
  if (!Virtual()) return gettimeofday(now, nullptr);
  uint64_t t = Tick();
  now->tv_sec = static_cast<time_t>(kVirtualEpochSeconds + static_cast<int64_t>(t / kSecond));
  now->tv_usec = static_cast<suseconds_t>((t % kSecond) / 1000);
  return 0;
}

time_t Time(time_t* out) {
  TimerPolled();
  time_t now = Virtual() ? static_cast<time_t>(kVirtualEpochSeconds + static_cast<int64_t>(Tick() / kSecond))
                         : time(nullptr);
  if (out) *out = now;
  return now;
}

int NanoSleep(const struct timespec* duration) {
  ConsoleCalled();
  if (!duration || duration->tv_nsec < 0 || duration->tv_nsec >= static_cast<long>(kSecond) || duration->tv_sec < 0) {
    errno = duration ? EINVAL : EFAULT;
    return -1;
  }
  ProgramSleeps();
  if (!Virtual()) {
    if (LongInputWait() && DurationNanos(duration) < kWaitNapNanos) {
      SleepFor(kWaitNapNanos);
      return 0;
    }
    return nanosleep(duration, nullptr);
  }
  AdvanceVirtualClock(DurationNanos(duration));
  return 0;
}

int USleep(unsigned microseconds) {
  ConsoleCalled();
  ProgramSleeps();
  if (!Virtual()) return usleep(microseconds);
  AdvanceVirtualClock(static_cast<uint64_t>(microseconds) * 1000);
  return 0;
}

}  // namespace hw

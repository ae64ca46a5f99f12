// The console's clock: real time, or a virtual clock that every read advances by a quantum.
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

std::atomic<uint64_t> gVirtualNanos{0};

uint64_t Tick() { return gVirtualNanos.fetch_add(kReadQuantumNanos) + kReadQuantumNanos; }

uint64_t MonotonicNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kSecond + static_cast<uint64_t>(ts.tv_nsec);
}

bool Virtual() { return GetSettings().virtualClock; }

uint64_t DurationNanos(const timespec* d) {
  if (d->tv_sec < 0 || d->tv_nsec < 0) return 0;
  return static_cast<uint64_t>(d->tv_sec) * kSecond + static_cast<uint64_t>(d->tv_nsec);
}

}  // namespace

uint64_t SyncClockNanos() { return Virtual() ? Tick() : MonotonicNanos(); }
void ResetClock() { gVirtualNanos.store(0); }
uint64_t VirtualElapsedNanos() { return gVirtualNanos.load(); }
void AdvanceVirtualClock(uint64_t nanos) { gVirtualNanos.fetch_add(nanos); }

}  // namespace host::detail

namespace hw {

using namespace host::detail;

int GetTimeOfDay(struct timeval* now) {
  if (!Virtual()) return gettimeofday(now, nullptr);
  uint64_t t = Tick();
  now->tv_sec = static_cast<time_t>(kVirtualEpochSeconds + static_cast<int64_t>(t / kSecond));
  now->tv_usec = static_cast<suseconds_t>((t % kSecond) / 1000);
  return 0;
}

time_t Time(time_t* out) {
  time_t now = Virtual() ? static_cast<time_t>(kVirtualEpochSeconds + static_cast<int64_t>(Tick() / kSecond))
                         : time(nullptr);
  if (out) *out = now;
  return now;
}

int NanoSleep(const struct timespec* duration) {
  if (!duration || duration->tv_nsec < 0 || duration->tv_nsec >= static_cast<long>(kSecond) || duration->tv_sec < 0) {
    errno = duration ? EINVAL : EFAULT;
    return -1;
  }
  if (!Virtual()) return nanosleep(duration, nullptr);
  AdvanceVirtualClock(DurationNanos(duration));
  return 0;
}

int USleep(unsigned microseconds) {
  if (!Virtual()) return usleep(microseconds);
  AdvanceVirtualClock(static_cast<uint64_t>(microseconds) * 1000);
  return 0;
}

}  // namespace hw

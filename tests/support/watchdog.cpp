// The watchdog thread of tests that must end within a bound.
#include "tests/support/watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

Watchdog::Watchdog(int seconds, std::string what) {
  // The predicate makes wait_for return true once done_ is set, even if the destructor set it
  // before this wait began or a wakeup was spurious.
  thread_ = std::thread([this, seconds, what = std::move(what)] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what.c_str(), seconds);
    // A negative pid signals the whole group. group_ is read under the same lock Watch writes it
    // with.
    if (group_ > 0) kill(-group_, SIGKILL);
    std::fflush(nullptr);
    // _exit ends the process without running destructors, so it ends even while the test thread is
    // still stuck.
    _exit(kExpiredStatus);
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  stop_.notify_one();
  thread_.join();
}

void Watchdog::Watch(pid_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  group_ = group;
}

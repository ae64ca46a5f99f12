// A short bound for a test that would run for ever if a mend were undone (an endless loop, a
// game run that never ends): past it the test process ends at once, saying what did not
// finish, instead of waiting for the test runner's timeout.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
 public:
  // The exit status of a test process the watchdog ended.
  static constexpr int kExpiredStatus = 124;

  // Starts counting `seconds` for `what`, named in the message.
  Watchdog(int seconds, std::string what);
  // Stops the count: what it watched finished in time.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A process group (such as a game run in its own group) that is killed with the test
  // when the bound passes, so that nothing keeps spinning after it.
  void Watch(pid_t group);

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  pid_t group_ = 0;
  std::thread thread_;
};

// Thread, mutex and condition helpers over POSIX threads.
#include <cerrno>
#include <ctime>
#include <sched.h>

#include "net/hawknl/nl.h"
#include "net/hawknl/nl_internal.h"

// Returns a zeroed id, whose valid is NL_FALSE, when func is null or pthread_create fails; a
// failed create also records NL_SYSTEM_ERROR with errno. A non-joinable thread is detached at
// once, so it cleans up by itself when it returns and cannot be joined.
NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable) {
  NLthreadID id{};
  if (func == nullptr) {
    nl::SetError(NL_NULL_POINTER);
    return id;
  }
  if (pthread_create(&id.thread, nullptr, func, data) != 0) {
    nl::SetError(NL_SYSTEM_ERROR, errno);
    return id;
  }
  if (!joinable) pthread_detach(id.thread);
  id.valid = NL_TRUE;
  return id;
}

// An id whose creation failed gives NL_FALSE and leaves the per-thread error alone; otherwise the
// result is whether pthread_join succeeded.
NLboolean nlThreadJoin(NLthreadID thread, void** status) {
  if (!thread.valid) return NL_FALSE;
  return pthread_join(thread.thread, status) == 0;
}

void nlThreadSleep(NLint milliseconds) {
  if (milliseconds < 0) return;
  // Splits the delay into seconds and nanoseconds: 2500 ms becomes 2 s and 500000000 ns.
  timespec pause = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal cuts the sleep short, nanosleep writes the time still left into pause, so each
  // retry sleeps only the rest; any other failure ends the sleep.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void nlThreadYield() { sched_yield(); }

NLboolean nlMutexInit(NLmutex* mutex) {
  if (mutex == nullptr) return NL_FALSE;
  auto* record = new NLmutexRecord;
  pthread_mutex_init(&record->mutex, nullptr);
  *mutex = record;
  return NL_TRUE;
}

NLboolean nlMutexLock(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return NL_FALSE;
  return pthread_mutex_lock(&(*mutex)->mutex) == 0;
}

NLboolean nlMutexUnlock(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return NL_FALSE;
  return pthread_mutex_unlock(&(*mutex)->mutex) == 0;
}

NLboolean nlMutexDestroy(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return NL_FALSE;
  pthread_mutex_destroy(&(*mutex)->mutex);
  // Nulling the caller's handle makes later lock, unlock or destroy calls on it return NL_FALSE
  // instead of touching freed memory.
  delete *mutex;
  *mutex = nullptr;
  return NL_TRUE;
}

NLboolean nlCondInit(NLcond* cond) {
  if (cond == nullptr) return NL_FALSE;
  auto* record = new NLcondRecord;
  pthread_mutex_init(&record->mutex, nullptr);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines run on the monotonic clock, the same one nlCondWait reads, so changes to the wall
  // clock neither shorten nor stretch a wait.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&record->cond, &attributes);
  pthread_condattr_destroy(&attributes);
  record->signalled = false;
  *cond = record;
  return NL_TRUE;
}

// The deadline is taken before the mutex, so time spent waiting for the lock counts against the
// timeout; a timeout of 0 or less waits without limit.
NLboolean nlCondWait(NLcond* cond, NLint timeout) {
  if (cond == nullptr || *cond == nullptr) return NL_FALSE;
  NLcondRecord* record = *cond;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (timeout > 0) {
    deadline.tv_sec += timeout / 1000;
    deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
    // Carries the nanosecond overflow: at 900000000 ns with a 1500 ms timeout the sum is
    // 1400000000 ns, so one second moves over and 400000000 ns remain.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&record->mutex);
  bool timedOut = false;
  while (!record->signalled && !timedOut) {
    if (timeout > 0) timedOut = pthread_cond_timedwait(&record->cond, &record->mutex, &deadline) == ETIMEDOUT;
    else pthread_cond_wait(&record->cond, &record->mutex);
  }
  // A signal that lands as the deadline passes still counts as a wake-up. Clearing the flag
  // consumes it, so of several waiters woken by one broadcast only the first to retake the mutex
  // returns, and the others wait again.
  const bool woken = record->signalled;
  record->signalled = false;
  pthread_mutex_unlock(&record->mutex);
  if (!woken) nl::SetError(NL_TIMED_OUT);
  return woken;
}

NLboolean nlCondSignal(NLcond* cond) { return nlCondBroadcast(cond); }

NLboolean nlCondBroadcast(NLcond* cond) {
  if (cond == nullptr || *cond == nullptr) return NL_FALSE;
  NLcondRecord* record = *cond;
  pthread_mutex_lock(&record->mutex);
  // The flag is set under the mutex, so a waiter between its flag check and its wait cannot miss
  // it.
  record->signalled = true;
  pthread_cond_broadcast(&record->cond);
  pthread_mutex_unlock(&record->mutex);
  return NL_TRUE;
}

NLboolean nlCondDestroy(NLcond* cond) {
  if (cond == nullptr || *cond == nullptr) return NL_FALSE;
  pthread_cond_destroy(&(*cond)->cond);
  pthread_mutex_destroy(&(*cond)->mutex);
  delete *cond;
  *cond = nullptr;
  return NL_TRUE;
}

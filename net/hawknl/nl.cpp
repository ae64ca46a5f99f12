// Socket, thread and mutex layer over POSIX.
#include "net/hawknl/nl.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

NLboolean nlMutexInit(NLmutex* mutex) {
  if (mutex == nullptr) return 0;
  auto* record = new NLmutexRecord;
  pthread_mutex_init(&record->mutex, nullptr);
  *mutex = record;
  return 1;
}

NLboolean nlMutexLock(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return 0;
  return pthread_mutex_lock(&(*mutex)->mutex) == 0;
}

NLboolean nlMutexUnlock(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return 0;
  return pthread_mutex_unlock(&(*mutex)->mutex) == 0;
}

NLboolean nlMutexDestroy(NLmutex* mutex) {
  if (mutex == nullptr || *mutex == nullptr) return 0;
  pthread_mutex_destroy(&(*mutex)->mutex);
  delete *mutex;
  *mutex = nullptr;
  return 1;
}

NLint nlWrite(NLsocket socket, const void* buffer, NLint count) {
  if (socket < 0 || count < 0) return NL_INVALID;
  const ssize_t n = ::send(socket, buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : NL_INVALID;
  return static_cast<NLint>(n);
}

NLboolean nlClose(NLsocket socket) {
  if (socket < 0) return 0;
  return ::close(socket) == 0;
}

void nlShutdown() {}

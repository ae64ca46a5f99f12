// Our own small socket, thread and mutex layer with the calls the networking code uses.
#pragma once

#include <cstdint>
#include <pthread.h>

using NLint = int32_t;
using NLsocket = int32_t;
using NLboolean = uint8_t;

constexpr NLsocket NL_INVALID = -1;
constexpr NLint NL_IP = 3;
constexpr NLint NL_RELIABLE_PACKETS = 17;

struct NLmutexRecord {
  pthread_mutex_t mutex;
};
using NLmutex = NLmutexRecord*;

NLboolean nlMutexInit(NLmutex* mutex);
NLboolean nlMutexLock(NLmutex* mutex);
NLboolean nlMutexUnlock(NLmutex* mutex);
NLboolean nlMutexDestroy(NLmutex* mutex);

// Writes up to `count` bytes; the number written, or NL_INVALID on error.
NLint nlWrite(NLsocket socket, const void* buffer, NLint count);
NLboolean nlClose(NLsocket socket);
void nlShutdown();

// Our own small socket, thread and mutex layer with the calls the networking code uses.
//
// Sockets are handles into a table, not descriptors, so a stale handle fails cleanly.
// An NL_RELIABLE_PACKETS connection frames each packet as 'N' 'L', the payload length
// (16-bit big-endian, at most kNlMaxPacket) and the payload: a read gives one whole
// packet or nothing, so peers built on the original library can talk to ours. Unlike
// that library: no SIGPIPE, listening sockets reuse their address, group polls have no
// descriptor limit, a close never lingers on unsent data, and packet writers on one
// socket never interleave their frames.
#pragma once

#include <cstdint>
#include <pthread.h>

using NLint = int32_t;
using NLuint = uint32_t;
using NLushort = uint16_t;
using NLenum = uint32_t;
using NLsocket = int32_t;
using NLboolean = uint8_t;

constexpr NLboolean NL_TRUE = 1;
constexpr NLboolean NL_FALSE = 0;
constexpr NLint NL_INVALID = -1;

// Networks and connection types.
constexpr NLenum NL_IP = 3;
constexpr NLenum NL_RELIABLE = 16;
constexpr NLenum NL_RELIABLE_PACKETS = 17;

// Options for nlEnable / nlDisable / nlGetBoolean.
constexpr NLenum NL_BLOCKING_IO = 0x40;
constexpr NLenum NL_SOCKET_STATS = 0x41;

// Poll kinds.
constexpr NLenum NL_READ_STATUS = 0x50;
constexpr NLenum NL_WRITE_STATUS = 0x51;

// Errors (nlGetError, kept per thread).
constexpr NLenum NL_NO_ERROR = 0;
constexpr NLenum NL_NO_NETWORK = 0x100;
constexpr NLenum NL_OUT_OF_MEMORY = 0x101;
constexpr NLenum NL_INVALID_ENUM = 0x102;
constexpr NLenum NL_INVALID_SOCKET = 0x103;
constexpr NLenum NL_INVALID_PORT = 0x104;
constexpr NLenum NL_INVALID_TYPE = 0x105;
constexpr NLenum NL_SYSTEM_ERROR = 0x106;
constexpr NLenum NL_SOCK_DISCONNECT = 0x107;
constexpr NLenum NL_NOT_LISTEN = 0x108;
constexpr NLenum NL_CON_REFUSED = 0x109;
constexpr NLenum NL_NO_PENDING = 0x10a;
constexpr NLenum NL_BAD_ADDR = 0x10b;
constexpr NLenum NL_MESSAGE_END = 0x10c;
constexpr NLenum NL_NULL_POINTER = 0x10d;
constexpr NLenum NL_INVALID_GROUP = 0x10e;
constexpr NLenum NL_BUFFER_SIZE = 0x111;
constexpr NLenum NL_PACKET_SIZE = 0x112;
constexpr NLenum NL_WOULD_BLOCK = 0x113;
constexpr NLenum NL_PACKET_SYNC = 0x117;
constexpr NLenum NL_TIMED_OUT = 0x119;

// Largest payload of one packet on an NL_RELIABLE_PACKETS connection.
constexpr NLint kNlMaxPacket = 16384;
// Frame head of a packet: 'N', 'L', length high byte, length low byte.
constexpr NLint kNlPacketHead = 4;

// An IPv4 address with its port.
struct NLaddress {
  uint8_t addr[32];  // a sockaddr_in
  NLboolean valid;
  NLenum driver;
};

// Counted: each successful nlInit needs one nlShutdown; the last one closes every
// socket and group and resets the options. A shutdown without a matching init does
// nothing, so a failed init/shutdown pair never takes a running session's sockets.
NLboolean nlInit();
void nlShutdown();
NLboolean nlSelectNetwork(NLenum network);
NLboolean nlEnable(NLenum name);
NLboolean nlDisable(NLenum name);
NLboolean nlGetBoolean(NLenum name);

// The error of the last failed call on this thread.
NLenum nlGetError();
// nlGetError's value as the system's errno, for NL_SYSTEM_ERROR.
NLint nlGetSystemError();

// Opens a socket on `port` (0: any) for all local addresses. Sockets are non-blocking
// unless NL_BLOCKING_IO is enabled at open time.
NLsocket nlOpen(NLushort port, NLenum type);
NLboolean nlListen(NLsocket socket);
// A waiting connection, or NL_INVALID with NL_NO_PENDING; it inherits the listener's
// blocking mode.
NLsocket nlAcceptConnection(NLsocket socket);
// Waits at most a few seconds for the connection to stand.
NLboolean nlConnect(NLsocket socket, const NLaddress* address);
NLboolean nlClose(NLsocket socket);
// Closes at once with a connection reset: what is still queued for the peer, here and in
// the kernel, is dropped rather than held until the peer reads or lets go.
NLboolean nlCloseReset(NLsocket socket);

// Stream sockets: up to `count` bytes, 0 when none wait (non-blocking), NL_INVALID with
// NL_MESSAGE_END at an orderly close. Packet sockets: one whole packet or NL_INVALID
// (NL_WOULD_BLOCK when none is complete, NL_BUFFER_SIZE when it is larger than `count`
// and was dropped, NL_PACKET_SYNC on broken framing, NL_SOCK_DISCONNECT when the peer
// vanished mid-packet, NL_MESSAGE_END at an orderly close).
NLint nlRead(NLsocket socket, void* buffer, NLint count);
// Stream sockets: the bytes taken (0 when the socket takes none now). Packet sockets:
// `count` when the whole packet is taken (sent or queued for the background flush), 0
// when the socket's queue is full, NL_INVALID on error.
NLint nlWrite(NLsocket socket, const void* buffer, NLint count);

// Groups of sockets for polling.
NLint nlGroupCreate();
NLboolean nlGroupDestroy(NLint group);
NLboolean nlGroupAddSocket(NLint group, NLsocket socket);
NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket);
// Fills `sockets` with up to `number` sockets of the group ready for `name`
// (NL_READ_STATUS: a whole packet, bytes or a connection waits, or the peer closed;
// NL_WRITE_STATUS: nothing left queued), waiting at most `timeout` ms (0: not at all,
// -1: without limit). Returns the count, NL_INVALID on error.
NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout);

// Addresses.
NLboolean nlGetAddrFromName(const char* name, NLaddress* address);
NLboolean nlStringToAddr(const char* text, NLaddress* address);
// The socket's local address; a socket bound to all addresses gives the loopback address.
NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address);
NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address);
// Every IPv4 address of this machine's interfaces; valid until the next call.
NLaddress* nlGetAllLocalAddr(NLint* count);
// "a.b.c.d:port" into `text` (at least 32 bytes), which it returns.
char* nlAddrToString(const NLaddress* address, char* text);
NLboolean nlSetAddrPort(NLaddress* address, NLushort port);
NLushort nlGetPortFromAddr(const NLaddress* address);
NLboolean nlAddrCompare(const NLaddress* a, const NLaddress* b);

// Threads, mutexes and conditions.
struct NLthreadID {
  pthread_t thread;
  NLboolean valid;  // NL_FALSE when the thread could not be made
};
using NLThreadFunc = void* (*)(void*);
NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable);
NLboolean nlThreadJoin(NLthreadID thread, void** status);
void nlThreadSleep(NLint milliseconds);
void nlThreadYield();

struct NLmutexRecord {
  pthread_mutex_t mutex;
};
using NLmutex = NLmutexRecord*;

NLboolean nlMutexInit(NLmutex* mutex);
NLboolean nlMutexLock(NLmutex* mutex);
NLboolean nlMutexUnlock(NLmutex* mutex);
NLboolean nlMutexDestroy(NLmutex* mutex);

// A condition that keeps a signal given while nobody waits for the next wait, so a
// waiter that checks its state and then waits never misses a wake-up.
struct NLcondRecord {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool signalled;
};
using NLcond = NLcondRecord*;

NLboolean nlCondInit(NLcond* cond);
// Waits at most `timeout` ms (0: without limit); NL_FALSE with NL_TIMED_OUT when it ran out.
NLboolean nlCondWait(NLcond* cond, NLint timeout);
NLboolean nlCondSignal(NLcond* cond);
NLboolean nlCondBroadcast(NLcond* cond);
NLboolean nlCondDestroy(NLcond* cond);

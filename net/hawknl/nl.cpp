// Sockets, packet framing, groups, addresses and the background flush of queued packets.
#include "net/hawknl/nl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <string>
#include <system_error>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "net/hawknl/nl_internal.h"

namespace {

// Bytes a packet socket may hold queued for the background flush; past it a write
// takes nothing and the caller decides how long to retry.
constexpr size_t kQueueLimit = 256 * 1024;
// Received bytes a packet socket buffers: one whole frame and a bit of the next.
constexpr size_t kInLimit = 2 * (kNlPacketHead + kNlMaxPacket);
// The longest nlConnect waits for the connection to complete, even on a non-blocking socket.
constexpr int kConnectTimeoutMs = 10000;
// Caps each poll of the flusher, so queued sockets are retried at least this often.
constexpr int kFlushPollMs = 100;

// The error state is per thread. Calls set it on failure, and some clear it on entry so that
// success reads as NL_NO_ERROR.
thread_local NLenum tError = NL_NO_ERROR;
thread_local int tSystemError = 0;

// Held by shared pointer, so a socket removed from the table stays alive while a call that found
// it still uses it.
struct Socket {
  std::mutex mutex;  // guards everything below
  int fd = -1;
  NLenum type = NL_RELIABLE;
  bool blocking = false;
  bool listening = false;
  bool eof = false;        // the peer closed its side
  bool outOfSync = false;  // broken framing: nothing more is read
  // Received bytes not yet returned as frames; packet sockets only, and never more than kInLimit.
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;  // queued frames, sent from outPos on
  size_t outPos = 0;
  // Set once a queued send fails; every later packet write then fails with NL_SOCK_DISCONNECT.
  bool writeFailed = false;
};
using SocketPtr = std::shared_ptr<Socket>;

struct Library {
  std::mutex mutex;  // guards the tables below; taken before a socket's own mutex
  // nlInit and nlShutdown nest: only the first init starts the flusher, and only the last shutdown
  // stops it.
  int initCount = 0;
  bool networkSelected = false;
  bool blockingOption = false;
  bool statsOption = false;
  // Handles only increase, so a closed handle is never given to another socket.
  NLsocket nextSocket = 0;
  std::unordered_map<NLsocket, SocketPtr> sockets;
  NLint nextGroup = 0;
  std::unordered_map<NLint, std::vector<NLsocket>> groups;
  std::set<NLsocket> queued;  // sockets with frames waiting for the flush
  std::condition_variable flushWake;
  // A byte on this pipe ends the flusher's wait for writable sockets when another socket
  // gets something queued, so that no socket waits while a stuck one is being waited on.
  int wakeRead = -1;
  int wakeWrite = -1;
  std::thread flusher;
  bool flusherStop = false;
  std::vector<NLaddress> localAddresses;
};

Library& Lib() {
  // Created on first use and never deleted, so the mutex, tables and flusher state stay valid
  // until the process ends.
  static Library* library = new Library;
  return *library;
}

// Returns false so callers can write `return Fail(...)` for NLboolean, or use the comma form to
// return NL_INVALID.
bool Fail(NLenum error, int systemError = 0) {
  tError = error;
  tSystemError = systemError;
  return false;
}

SocketPtr Find(NLsocket handle) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto it = lib.sockets.find(handle);
  if (it == lib.sockets.end()) {
    Fail(NL_INVALID_SOCKET);
    return nullptr;
  }
  // The copy of the shared pointer keeps the socket alive after the table lock is released.
  return it->second;
}

// The addr bytes of an NLaddress hold a sockaddr_in.
sockaddr_in& Inet(NLaddress* address) { return *reinterpret_cast<sockaddr_in*>(address->addr); }
const sockaddr_in& Inet(const NLaddress* address) { return *reinterpret_cast<const sockaddr_in*>(address->addr); }

void FromInet(const sockaddr_in& in, NLaddress* address) {
  // The whole NLaddress is zeroed first, so bytes past the sockaddr_in are always zero.
  std::memset(address, 0, sizeof *address);
  std::memcpy(address->addr, &in, sizeof in);
  address->valid = NL_TRUE;
  address->driver = NL_IP;
}

// Waits for `events` on the descriptor; false when the time ran out.
bool WaitFd(int fd, short events, int timeoutMs) {
  pollfd p = {fd, events, 0};
  for (;;) {
    const int r = poll(&p, 1, timeoutMs);
    // An interrupted poll restarts with the full timeout; a poll error reads as a timeout.
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Sends what is queued without blocking; false when the connection failed.
bool FlushLocked(Socket& s) {
  // Sends from outPos on, advancing it by each partial send.
  while (s.outPos < s.out.size()) {
    const ssize_t n = send(s.fd, s.out.data() + s.outPos, s.out.size() - s.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      s.outPos += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The kernel buffer is full: the rest stays queued and the connection counts as alive.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Any other error, or a send of zero bytes, drops the whole queue and marks the socket failed.
    s.writeFailed = true;
    s.out.clear();
    s.outPos = 0;
    return false;
  }
  // Emptying the buffer once everything is sent keeps it from growing across writes.
  s.out.clear();
  s.outPos = 0;
  return true;
}

void FlusherMain() {
  Library& lib = Lib();
  std::unique_lock<std::mutex> lock(lib.mutex);
  while (!lib.flusherStop) {
    if (lib.queued.empty()) {
      // Sleeps until nlWrite queues a socket or nlShutdown sets flusherStop.
      lib.flushWake.wait(lock);
      continue;
    }
    // The list of descriptors is built under the library lock; the shared pointers keep the
    // sockets alive while the lock is released.
    std::vector<SocketPtr> sockets;
    std::vector<pollfd> fds;
    const int wake = lib.wakeRead;
    if (wake >= 0) fds.push_back({wake, POLLIN, 0});
    for (NLsocket handle : lib.queued) {
      auto it = lib.sockets.find(handle);
      if (it == lib.sockets.end()) continue;
      sockets.push_back(it->second);
      fds.push_back({it->second->fd, POLLOUT, 0});
    }
    lock.unlock();
    // The poll result is not examined. Every queued socket is tried afterwards, and the timeout
    // only bounds the wait.
    if (!fds.empty()) poll(fds.data(), fds.size(), kFlushPollMs);
    char drained[64];
    // The pipe is non-blocking, so this read loop ends once the pipe is empty; otherwise the next
    // poll would return at once.
    while (wake >= 0 && read(wake, drained, sizeof drained) > 0) {
    }
    lock.lock();
    std::set<NLsocket> still;
    // Walks the current set rather than the snapshot, so sockets queued during the poll are also
    // tried, and closed ones are skipped.
    for (NLsocket handle : lib.queued) {
      auto it = lib.sockets.find(handle);
      if (it == lib.sockets.end()) continue;
      Socket& s = *it->second;
      // Library lock first, then socket lock, as everywhere else.
      std::lock_guard<std::mutex> socketLock(s.mutex);
      FlushLocked(s);
      // Only sockets with bytes still unsent stay in the set.
      if (s.outPos < s.out.size()) still.insert(handle);
    }
    lib.queued.swap(still);
  }
}

// With `reset` nothing more is sent: the connection ends with a reset, so that the kernel
// frees what it still holds for the peer at once instead of when the peer lets go.
void CloseLocked(Socket& s, bool reset = false) {
  // A closed socket has fd −1, so a second close does nothing.
  if (s.fd < 0) return;
  if (reset) {
    // Linger on with a time of zero.
    const linger abort = {1, 0};
    setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    s.out.clear();
    s.outPos = 0;
  } else {
    FlushLocked(s);  // one last try; a close never waits for the peer
  }
  close(s.fd);
  s.fd = -1;
}

// Packet sockets: a whole frame waits in the buffer, or the peer is gone.
bool PacketReadyLocked(const Socket& s) {
  size_t length;
  // True also at end of stream or after broken framing, so a poll reports the socket and the next
  // nlRead returns the error.
  return s.eof || s.outOfSync || nl::NextFrame(s.in.data(), s.in.size(), &length) != nl::Frame::kNeedMore;
}

NLint ReadPacketLocked(Socket& s, uint8_t* buffer, NLint count) {
  for (;;) {
    if (s.outOfSync) return Fail(NL_PACKET_SYNC), NL_INVALID;
    size_t length = 0;
    const nl::Frame frame = nl::NextFrame(s.in.data(), s.in.size(), &length);
    if (frame == nl::Frame::kBroken) {
      // The buffered bytes are discarded and the flag set, so this and every later read returns
      // NL_PACKET_SYNC.
      s.outOfSync = true;
      s.in.clear();
      continue;
    }
    if (frame == nl::Frame::kWhole) {
      // A frame larger than `count` is still removed from the buffer, so the next read starts at
      // the following frame.
      const bool fits = length <= static_cast<size_t>(count);
      if (fits && length > 0) std::memcpy(buffer, s.in.data() + kNlPacketHead, length);
      s.in.erase(s.in.begin(), s.in.begin() + static_cast<long>(kNlPacketHead + length));
      if (!fits) return Fail(NL_BUFFER_SIZE), NL_INVALID;
      return static_cast<NLint>(length);
    }
    // At end of stream an empty buffer is a clean end; leftover bytes of a frame mean the peer
    // left mid-packet.
    if (s.eof) return Fail(s.in.empty() ? NL_MESSAGE_END : NL_SOCK_DISCONNECT), NL_INVALID;
    uint8_t chunk[8192];
    // Room is never 0 here. A frame is incomplete, so the buffer holds less than kNlPacketHead +
    // kNlMaxPacket, half of kInLimit.
    const size_t room = kInLimit - s.in.size();
    const ssize_t n = recv(s.fd, chunk, room < sizeof chunk ? room : sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      s.in.insert(s.in.end(), chunk, chunk + n);
    } else if (n == 0) {
      s.eof = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!s.blocking) return Fail(NL_WOULD_BLOCK), NL_INVALID;
      // A blocking socket waits without limit for data, then tries again.
      WaitFd(s.fd, POLLIN, -1);
    } else {
      s.eof = true;
      s.in.push_back(0);  // a reset reads as a peer gone mid-packet
    }
  }
}

NLint ReadStreamLocked(Socket& s, uint8_t* buffer, NLint count) {
  for (;;) {
    if (s.eof) return Fail(NL_MESSAGE_END), NL_INVALID;
    // A zero count returns 0 without touching the socket, but only after a known end of stream has
    // been reported.
    if (count == 0) return 0;
    const ssize_t n = recv(s.fd, buffer, static_cast<size_t>(count), MSG_DONTWAIT);
    if (n > 0) return static_cast<NLint>(n);
    if (n == 0) {
      // Recorded so this call and every later one report NL_MESSAGE_END.
      s.eof = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking stream read with no data returns 0, not an error, unlike a packet read.
      if (!s.blocking) return 0;
      WaitFd(s.fd, POLLIN, -1);
      continue;
    }
    return Fail(errno == ECONNRESET ? NL_SOCK_DISCONNECT : NL_SYSTEM_ERROR, errno), NL_INVALID;
  }
}

NLint WriteStreamLocked(Socket& s, const uint8_t* buffer, NLint count) {
  NLint sent = 0;
  while (sent < count) {
    const ssize_t n = send(s.fd, buffer + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<NLint>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Without blocking, a full kernel buffer ends the write, and the bytes sent so far (possibly
      // 0) are returned.
      if (!s.blocking) break;
      WaitFd(s.fd, POLLOUT, -1);
      continue;
    }
    const int error = errno;
    // When some bytes already went out, their count is returned and the error is not recorded.
    if (sent > 0) break;
    return Fail(error == EPIPE || error == ECONNRESET ? NL_SOCK_DISCONNECT : NL_SYSTEM_ERROR, error), NL_INVALID;
  }
  return sent;
}

// Takes the whole frame or nothing; true in `queued` when part of it waits for the flush.
NLint WritePacketLocked(Socket& s, const uint8_t* buffer, NLint count, bool* queued) {
  // A larger packet is refused before anything is queued.
  if (count > kNlMaxPacket) return Fail(NL_PACKET_SIZE), NL_INVALID;
  for (;;) {
    // Flushing first makes `pending` count only what the kernel has not taken yet.
    if (s.writeFailed || !FlushLocked(s)) return Fail(NL_SOCK_DISCONNECT), NL_INVALID;
    const size_t pending = s.out.size() - s.outPos;
    // With 250 KiB pending, a 10 KiB packet would pass the 256 KiB limit. A non-blocking socket
    // then returns 0; a blocking one waits for room and tries again.
    if (pending + kNlPacketHead + static_cast<size_t>(count) <= kQueueLimit) break;
    if (!s.blocking) return 0;
    WaitFd(s.fd, POLLOUT, -1);
  }
  // 'N', 'L', then the length high byte and low byte, which is the layout NextFrame parses.
  const uint8_t head[kNlPacketHead] = {'N', 'L', static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  // The bytes already sent are dropped before appending, so the buffer holds only unsent data.
  if (s.outPos > 0) {
    s.out.erase(s.out.begin(), s.out.begin() + static_cast<long>(s.outPos));
    s.outPos = 0;
  }
  s.out.insert(s.out.end(), head, head + kNlPacketHead);
  s.out.insert(s.out.end(), buffer, buffer + count);
  if (!FlushLocked(s)) return Fail(NL_SOCK_DISCONNECT), NL_INVALID;
  *queued = s.outPos < s.out.size();
  return count;
}

void CloseEverything(Library& lib) {
  // Runs under the library lock and takes each socket lock in turn, in the usual order.
  for (auto& entry : lib.sockets) {
    std::lock_guard<std::mutex> socketLock(entry.second->mutex);
    CloseLocked(*entry.second);
  }
  lib.sockets.clear();
  lib.groups.clear();
  lib.queued.clear();
}

}  // namespace

namespace nl {

void SetError(NLenum error, int systemError) { Fail(error, systemError); }

Frame NextFrame(const uint8_t* data, size_t size, size_t* length) {
  // Each head byte is checked as soon as it arrives, so a wrong first byte is broken at once.
  // "NL\0\x05" followed by 5 bytes is whole with length 5; with only 3 of those bytes it needs
  // more.
  if (size >= 1 && data[0] != 'N') return Frame::kBroken;
  if (size >= 2 && data[1] != 'L') return Frame::kBroken;
  if (size < static_cast<size_t>(kNlPacketHead)) return Frame::kNeedMore;
  *length = static_cast<size_t>(data[2]) << 8 | data[3];
  if (*length > static_cast<size_t>(kNlMaxPacket)) return Frame::kBroken;
  return size >= kNlPacketHead + *length ? Frame::kWhole : Frame::kNeedMore;
}

}  // namespace nl

NLenum nlGetError() { return tError; }
NLint nlGetSystemError() { return tSystemError; }

NLboolean nlInit() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (lib.initCount == 0) {
    int wake[2];
    // A pipe left open by an earlier shutdown is reused. Without a pipe the flusher still runs,
    // and its poll timeout bounds the wait.
    if (lib.wakeRead < 0 && pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
      lib.wakeRead = wake[0];
      lib.wakeWrite = wake[1];
    }
    lib.flusherStop = false;
    try {
      // Started with the library lock held, so FlusherMain waits on that lock until nlInit
      // returns.
      lib.flusher = std::thread(FlusherMain);
    } catch (const std::system_error&) {
      // initCount stays 0, so the next nlInit tries again.
      return Fail(NL_SYSTEM_ERROR);
    }
  }
  ++lib.initCount;
  return NL_TRUE;
}

void nlShutdown() {
  Library& lib = Lib();
  // The thread is moved out so it can be joined after the library lock is released; the flusher
  // needs that lock to leave its loop.
  std::thread flusher;
  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    // A shutdown without a matching init is ignored.
    if (lib.initCount == 0) return;
    if (--lib.initCount > 0) return;
    CloseEverything(lib);
    lib.networkSelected = false;
    lib.blockingOption = false;
    lib.statsOption = false;
    lib.flusherStop = true;
    // A flusher waiting on the condition wakes now; one inside poll returns within kFlushPollMs.
    lib.flushWake.notify_all();
    flusher = std::move(lib.flusher);
  }
  if (flusher.joinable()) flusher.join();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (lib.initCount > 0) return;  // initialised again meanwhile: that init owns the pipe
  for (int* fd : {&lib.wakeRead, &lib.wakeWrite}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

NLboolean nlSelectNetwork(NLenum network) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  // Needs a prior nlInit.
  if (lib.initCount == 0) return Fail(NL_NO_NETWORK);
  if (network != NL_IP) return Fail(NL_INVALID_ENUM);
  lib.networkSelected = true;
  return NL_TRUE;
}

static NLboolean SetOption(NLenum name, bool value) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  // The blocking option is copied into each socket when it is opened, so it affects only sockets
  // opened later.
  if (name == NL_BLOCKING_IO) lib.blockingOption = value;
  else if (name == NL_SOCKET_STATS) lib.statsOption = value;
  else return Fail(NL_INVALID_ENUM);
  return NL_TRUE;
}

NLboolean nlEnable(NLenum name) { return SetOption(name, true); }
NLboolean nlDisable(NLenum name) { return SetOption(name, false); }

NLboolean nlGetBoolean(NLenum name) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (name == NL_BLOCKING_IO) return lib.blockingOption;
  if (name == NL_SOCKET_STATS) return lib.statsOption;
  return Fail(NL_INVALID_ENUM);
}

NLsocket nlOpen(NLushort port, NLenum type) {
  tError = NL_NO_ERROR;
  Library& lib = Lib();
  bool blocking;
  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    // The library lock is held only to read the state; the socket is created without it.
    if (lib.initCount == 0 || !lib.networkSelected) return Fail(NL_NO_NETWORK), NL_INVALID;
    blocking = lib.blockingOption;
  }
  if (type != NL_RELIABLE && type != NL_RELIABLE_PACKETS) return Fail(NL_INVALID_TYPE), NL_INVALID;
  // The descriptor is always non-blocking. Blocking behaviour is produced by the read and write
  // paths waiting in poll.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(NL_SYSTEM_ERROR, errno), NL_INVALID;
  const int on = 1;
  // Lets the port be bound again while earlier connections on it are still closing.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Packet sockets send small frames at once instead of batching them.
  if (type == NL_RELIABLE_PACKETS) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    close(fd);
    // A port already in use is reported as NL_INVALID_PORT; other bind errors as NL_SYSTEM_ERROR.
    return Fail(error == EADDRINUSE ? NL_INVALID_PORT : NL_SYSTEM_ERROR, error), NL_INVALID;
  }
  auto s = std::make_shared<Socket>();
  s->fd = fd;
  s->type = type;
  s->blocking = blocking;
  std::lock_guard<std::mutex> lock(lib.mutex);
  // The handle is assigned only after setup succeeded, so failed opens use no handle.
  const NLsocket handle = lib.nextSocket++;
  lib.sockets[handle] = s;
  return handle;
}

NLboolean nlListen(NLsocket socket) {
  SocketPtr s = Find(socket);
  if (!s) return NL_FALSE;
  std::lock_guard<std::mutex> lock(s->mutex);
  if (listen(s->fd, SOMAXCONN) != 0) return Fail(NL_SYSTEM_ERROR, errno);
  s->listening = true;
  return NL_TRUE;
}

NLsocket nlAcceptConnection(NLsocket socket) {
  SocketPtr s = Find(socket);
  if (!s) return NL_INVALID;
  int fd;
  bool blocking;
  NLenum type;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->listening) return Fail(NL_NOT_LISTEN), NL_INVALID;
    // The new socket takes its type and blocking mode from the listener.
    fd = accept4(s->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    blocking = s->blocking;
    type = s->type;
  }
  if (fd < 0) {
    const int error = errno;
    switch (error) {
      case EMFILE:
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        return Fail(NL_OUT_OF_MEMORY, error), NL_INVALID;
      case EBADF:
      case EINVAL:
      case ENOTSOCK:
      case EOPNOTSUPP:
        return Fail(NL_SYSTEM_ERROR, error), NL_INVALID;
      default:  // nothing waiting, or a connection that went away before it was taken
        return Fail(NL_NO_PENDING, error), NL_INVALID;
    }
  }
  const int on = 1;
  // Accepted packet sockets get the same no-delay setting as opened ones.
  if (type == NL_RELIABLE_PACKETS) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto accepted = std::make_shared<Socket>();
  accepted->fd = fd;
  accepted->type = type;
  accepted->blocking = blocking;
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  const NLsocket handle = lib.nextSocket++;
  lib.sockets[handle] = accepted;
  return handle;
}

NLboolean nlConnect(NLsocket socket, const NLaddress* address) {
  if (address == nullptr) return Fail(NL_NULL_POINTER);
  if (!address->valid) return Fail(NL_BAD_ADDR);
  SocketPtr s = Find(socket);
  if (!s) return NL_FALSE;
  std::lock_guard<std::mutex> lock(s->mutex);
  const sockaddr_in& remote = Inet(address);
  if (connect(s->fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // EINPROGRESS is the usual result on the non-blocking descriptor; it and EINTR go on to wait
    // for completion.
    if (errno != EINPROGRESS && errno != EINTR) return Fail(errno == ECONNREFUSED ? NL_CON_REFUSED : NL_SYSTEM_ERROR, errno);
    // The wait is made with the socket lock held, for at most kConnectTimeoutMs.
    if (!WaitFd(s->fd, POLLOUT, kConnectTimeoutMs)) return Fail(NL_TIMED_OUT);
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR gives the outcome of the connection that finished in the background.
    getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return Fail(error == ECONNREFUSED ? NL_CON_REFUSED : NL_SYSTEM_ERROR, error);
  }
  return NL_TRUE;
}

namespace {

NLboolean CloseSocket(NLsocket socket, bool reset) {
  Library& lib = Lib();
  SocketPtr s;
  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.sockets.find(socket);
    if (it == lib.sockets.end()) return Fail(NL_INVALID_SOCKET);
    s = it->second;
    // Removed from every table under the library lock, so no later call finds the handle.
    lib.sockets.erase(it);
    lib.queued.erase(socket);
    for (auto& group : lib.groups) {
      std::vector<NLsocket>& members = group.second;
      for (size_t i = 0; i < members.size(); ++i) {
        if (members[i] == socket) {
          // nlGroupAddSocket refuses duplicates, so each group holds the socket at most once.
          members.erase(members.begin() + static_cast<long>(i));
          break;
        }
      }
    }
  }
  // The socket lock is taken only after the library lock is released. Calls that found the socket
  // earlier then see fd −1.
  std::lock_guard<std::mutex> lock(s->mutex);
  CloseLocked(*s, reset);
  return NL_TRUE;
}

}  // namespace

NLboolean nlClose(NLsocket socket) { return CloseSocket(socket, false); }

NLboolean nlCloseReset(NLsocket socket) { return CloseSocket(socket, true); }

NLint nlRead(NLsocket socket, void* buffer, NLint count) {
  tError = NL_NO_ERROR;
  if (buffer == nullptr) return Fail(NL_NULL_POINTER), NL_INVALID;
  // A zero count is allowed; a negative one is a size error.
  if (count < 0) return Fail(NL_BUFFER_SIZE), NL_INVALID;
  SocketPtr s = Find(socket);
  if (!s) return NL_INVALID;
  std::lock_guard<std::mutex> lock(s->mutex);
  // The socket was closed between Find and taking its lock.
  if (s->fd < 0) return Fail(NL_INVALID_SOCKET), NL_INVALID;
  if (s->listening) return Fail(NL_INVALID_TYPE), NL_INVALID;
  auto* bytes = static_cast<uint8_t*>(buffer);
  return s->type == NL_RELIABLE_PACKETS ? ReadPacketLocked(*s, bytes, count) : ReadStreamLocked(*s, bytes, count);
}

NLint nlWrite(NLsocket socket, const void* buffer, NLint count) {
  tError = NL_NO_ERROR;
  if (buffer == nullptr) return Fail(NL_NULL_POINTER), NL_INVALID;
  if (count < 0) return Fail(NL_BUFFER_SIZE), NL_INVALID;
  SocketPtr s = Find(socket);
  if (!s) return NL_INVALID;
  bool queued = false;
  NLint result;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->fd < 0 || s->listening) return Fail(NL_INVALID_SOCKET), NL_INVALID;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    result = s->type == NL_RELIABLE_PACKETS ? WritePacketLocked(*s, bytes, count, &queued)
                                            : WriteStreamLocked(*s, bytes, count);
  }
  // Registration happens after the socket lock is released, keeping the library-before-socket
  // order.
  if (queued) {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    // The socket may have been closed while it was unlocked.
    if (lib.sockets.count(socket)) {
      // A byte is written only when the socket is newly queued; the flusher drains the pipe after
      // each poll.
      if (lib.queued.insert(socket).second && lib.wakeWrite >= 0) {
        const char wake = 1;
        if (write(lib.wakeWrite, &wake, 1) < 0) {
          // The pipe is full: the flusher is woken already.
        }
      }
      // Wakes a flusher that is waiting on the condition rather than in poll.
      lib.flushWake.notify_all();
    }
  }
  return result;
}

NLint nlGroupCreate() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  if (lib.initCount == 0) return Fail(NL_NO_NETWORK), NL_INVALID;
  const NLint group = lib.nextGroup++;
  // operator[] creates the empty member list.
  lib.groups[group];
  return group;
}

NLboolean nlGroupDestroy(NLint group) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  return lib.groups.erase(group) ? NL_TRUE : Fail(NL_INVALID_GROUP);
}

NLboolean nlGroupAddSocket(NLint group, NLsocket socket) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto it = lib.groups.find(group);
  if (it == lib.groups.end()) return Fail(NL_INVALID_GROUP);
  if (!lib.sockets.count(socket)) return Fail(NL_INVALID_SOCKET);
  for (NLsocket member : it->second) {
    // Adding a member twice succeeds without a second entry.
    if (member == socket) return NL_TRUE;
  }
  it->second.push_back(socket);
  return NL_TRUE;
}

NLboolean nlGroupDeleteSocket(NLint group, NLsocket socket) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto it = lib.groups.find(group);
  if (it == lib.groups.end()) return Fail(NL_INVALID_GROUP);
  std::vector<NLsocket>& members = it->second;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i] == socket) {
      members.erase(members.begin() + static_cast<long>(i));
      return NL_TRUE;
    }
  }
  // A socket that is not a member is reported as an invalid socket.
  return Fail(NL_INVALID_SOCKET);
}

NLint nlPollGroup(NLint group, NLenum name, NLsocket* sockets, NLint number, NLint timeout) {
  tError = NL_NO_ERROR;
  if (sockets == nullptr) return Fail(NL_NULL_POINTER), NL_INVALID;
  if (name != NL_READ_STATUS && name != NL_WRITE_STATUS) return Fail(NL_INVALID_ENUM), NL_INVALID;
  std::vector<NLsocket> handles;
  std::vector<SocketPtr> members;
  {
    Library& lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    auto it = lib.groups.find(group);
    if (it == lib.groups.end()) return Fail(NL_INVALID_GROUP), NL_INVALID;
    for (NLsocket handle : it->second) {
      auto found = lib.sockets.find(handle);
      // Handles of closed sockets are skipped, so they are never reported.
      if (found == lib.sockets.end()) continue;
      handles.push_back(handle);
      members.push_back(found->second);
    }
  }
  std::vector<pollfd> fds(members.size());
  std::vector<bool> ready(members.size(), false);
  bool any = false;
  for (size_t i = 0; i < members.size(); ++i) {
    Socket& s = *members[i];
    std::lock_guard<std::mutex> lock(s.mutex);
    fds[i] = {s.fd, static_cast<short>(name == NL_READ_STATUS ? POLLIN : POLLOUT), 0};
    if (s.fd < 0) continue;
    // Whole frames already buffered are invisible to poll, so they count as ready, and the poll
    // below then does not wait.
    if (name == NL_READ_STATUS && s.type == NL_RELIABLE_PACKETS && !s.listening && PacketReadyLocked(s)) ready[i] = any = true;
    // poll ignores a negative descriptor, so a socket with bytes still waiting for the flush is
    // not reported writable.
    if (name == NL_WRITE_STATUS && s.outPos < s.out.size()) fds[i].fd = -1;  // busy until flushed
  }
  int r;
  do {
    // The timeout is in milliseconds; a negative value waits without limit.
    r = poll(fds.data(), fds.size(), any ? 0 : timeout);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail(NL_SYSTEM_ERROR, errno), NL_INVALID;
  NLint count = 0;
  // At most `number` handles are stored, in group order; further ready sockets are not reported.
  for (size_t i = 0; i < members.size() && count < number; ++i) {
    // Hang-up and error count as ready, so the caller's next read or write meets the condition.
    if (ready[i] || (fds[i].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) sockets[count++] = handles[i];
  }
  return count;
}

NLboolean nlGetAddrFromName(const char* name, NLaddress* address) {
  if (name == nullptr || address == nullptr) return Fail(NL_NULL_POINTER);
  std::memset(address, 0, sizeof *address);
  std::string host = name;
  unsigned long port = 0;
  // The last colon splits off the port. In "localhost:80" the port is 80; in "localhost:" it is 0
  // because the empty number parses to 0.
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    char* end = nullptr;
    port = std::strtoul(host.c_str() + colon + 1, &end, 10);
    // Text after the digits, or a port above 65535, makes the address bad.
    if (*end != 0 || port > 65535) return Fail(NL_BAD_ADDR);
    host.resize(colon);
  }
  if (host.empty()) return Fail(NL_BAD_ADDR);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first IPv4 result is used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return Fail(NL_BAD_ADDR);
  sockaddr_in in = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  // The lookup was made without a service, so the port is set afterwards.
  in.sin_port = htons(static_cast<uint16_t>(port));
  FromInet(in, address);
  return NL_TRUE;
}

NLboolean nlStringToAddr(const char* text, NLaddress* address) {
  if (text == nullptr || address == nullptr) return Fail(NL_NULL_POINTER);
  char host[64];
  unsigned port = 0;
  std::memset(address, 0, sizeof *address);
  // Here the first colon splits, unlike nlGetAddrFromName.
  const char* colon = std::strchr(text, ':');
  const size_t hostLength = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (hostLength >= sizeof host) return Fail(NL_BAD_ADDR);
  std::memcpy(host, text, hostLength);
  host[hostLength] = 0;
  if (colon && std::sscanf(colon + 1, "%u", &port) != 1) return Fail(NL_BAD_ADDR);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  // Only dotted numeric IPv4 is accepted; no name lookup is made.
  if (inet_pton(AF_INET, host, &in.sin_addr) != 1 || port > 65535) return Fail(NL_BAD_ADDR);
  in.sin_port = htons(static_cast<uint16_t>(port));
  FromInet(in, address);
  return NL_TRUE;
}

namespace {

// One end of a socket's connection, as getsockname or getpeername gives it.
using EndQuery = int (*)(int, sockaddr*, socklen_t*);
NLboolean SocketEnd(NLsocket socket, NLaddress* address, EndQuery query, bool anyIsLoopback) {
  if (address == nullptr) return Fail(NL_NULL_POINTER);
  SocketPtr s = Find(socket);
  if (!s) return NL_FALSE;
  sockaddr_in in{};
  socklen_t size = sizeof in;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (query(s->fd, reinterpret_cast<sockaddr*>(&in), &size) != 0) return Fail(NL_SYSTEM_ERROR, errno);
  }
  // A socket bound to every interface reports its local address as 127.0.0.1.
  if (anyIsLoopback && in.sin_addr.s_addr == htonl(INADDR_ANY)) in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FromInet(in, address);
  return NL_TRUE;
}

}  // namespace

NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address) {
  return SocketEnd(socket, address, getsockname, true);
}

NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address) {
  return SocketEnd(socket, address, getpeername, false);
}

NLaddress* nlGetAllLocalAddr(NLint* count) {
  if (count == nullptr) return Fail(NL_NULL_POINTER), nullptr;
  Library& lib = Lib();
  std::vector<NLaddress> found;
  ifaddrs* list = nullptr;
  // If getifaddrs fails, the list is empty, the count is 0 and the result is null.
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      NLaddress address;
      FromInet(*reinterpret_cast<sockaddr_in*>(entry->ifa_addr), &address);
      found.push_back(address);
    }
    freeifaddrs(list);
  }
  std::lock_guard<std::mutex> lock(lib.mutex);
  // The list is kept in the library, and the returned pointer is valid until the next call
  // replaces it.
  lib.localAddresses.swap(found);
  *count = static_cast<NLint>(lib.localAddresses.size());
  return lib.localAddresses.empty() ? nullptr : lib.localAddresses.data();
}

char* nlAddrToString(const NLaddress* address, char* text) {
  if (text == nullptr) return nullptr;
  if (address == nullptr || !address->valid) {
    // The caller's buffer is assumed to hold 32 bytes.
    std::snprintf(text, 32, "0.0.0.0:0");
    return text;
  }
  const sockaddr_in& in = Inet(address);
  char host[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
  // The longest result, 15 address characters, a colon and 5 digits, fits in 32 bytes.
  std::snprintf(text, 32, "%s:%u", host, static_cast<unsigned>(ntohs(in.sin_port)));
  return text;
}

NLboolean nlSetAddrPort(NLaddress* address, NLushort port) {
  if (address == nullptr) return Fail(NL_NULL_POINTER);
  if (!address->valid) return Fail(NL_BAD_ADDR);
  Inet(address).sin_port = htons(port);
  return NL_TRUE;
}

NLushort nlGetPortFromAddr(const NLaddress* address) {
  if (address == nullptr || !address->valid) return 0;
  return ntohs(Inet(address).sin_port);
}

NLboolean nlAddrCompare(const NLaddress* a, const NLaddress* b) {
  if (a == nullptr || b == nullptr || !a->valid || !b->valid) return NL_FALSE;
  // Only the IPv4 address and port are compared.
  return Inet(a).sin_addr.s_addr == Inet(b).sin_addr.s_addr && Inet(a).sin_port == Inet(b).sin_port;
}

// Helpers of the network tests: peers in one process, raw sockets speaking the packet
// framing by hand, bounded waits, and a free loopback port.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/net_commands.h"
#include "net/network_state.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace nettest {

using Bytes = std::vector<uint8_t>;

// Heap bytes in use: the sanitizer's count when it owns the heap, else the C library's.
inline size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes != nullptr) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Waits, up to `timeoutMs`, for `done` to hold.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// 127.0.0.1 (or any address) at `port`.
inline sockaddr_in InetAddress(int port, uint32_t host = INADDR_LOOPBACK) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(host);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// A plain listening socket on loopback at a port of the system's choosing.
struct LoopbackListener {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  LoopbackListener() {
    sockaddr_in a = InetAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 8);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  ~LoopbackListener() { close(fd); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  // The next connection, -1 when none came within the time.
  int Accept(int timeoutMs = 3000) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept(fd, nullptr, nullptr);
  }
};

// Whether a listener could take `port` now.
inline bool PortIsFree(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = InetAddress(port, INADDR_ANY);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return free;
}

// A port nobody listens on right now.
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = InetAddress(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Restores the network bounds a test changed.
struct ScopedLimits {
  NetworkLimits saved = gNetworkLimits;
  ~ScopedLimits() { gNetworkLimits = saved; }
};

// One peer's network state in a process that holds several; the commands act on the
// peer made current with Use().
class Peer {
 public:
  Peer() {
    NetworkState* previous = gNetwork;
    CreateNetworkState();
    state_ = gNetwork;
    gNetwork = previous;
  }
  ~Peer() { Destroy(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  NetworkState* state() const { return state_; }
  Peer& Use() {
    gNetwork = state_;
    return *this;
  }
  void Destroy() {
    if (state_ == nullptr) return;
    gNetwork = state_;
    DestroyNetworkState();
    state_ = nullptr;
  }

  bool Host(int port) { return Use(), HostSession(BasicString(std::to_string(port).c_str())) == 1; }
  // Hosts on a free port (trying another when one was taken in between); 0 when none worked.
  int HostOnFreePort() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int port = FreePort();
      if (Host(port)) return port;
    }
    return 0;
  }
  bool Join(int port) { return Use(), JoinSession(BasicString(""), BasicString(std::to_string(port).c_str())) == 1; }
  int Create(const char* name) { return Use(), static_cast<int>(CreatePlayer(BasicString(name)).ToNumber()); }
  bool Send(int from, int to, const std::string& text) {
    Use();
    return SendTextMessage(BasicString(std::to_string(from).c_str()), BasicString(std::to_string(to).c_str()),
                           BasicString(text.c_str())) == 1;
  }
  std::string Fetch(int id) {
    Use();
    BasicString text = FetchNetMessage(BasicString(std::to_string(id).c_str()));
    return std::string(text.CStr(), static_cast<size_t>(text.Length()));
  }
  // Fetches, waiting up to `timeoutMs` for a message to come.
  std::string FetchWait(int id, int timeoutMs = 5000) {
    std::string text;
    Eventually([&] { return !(text = Fetch(id)).empty(); }, timeoutMs);
    return text;
  }
  int Count() { return Use(), static_cast<int>(QueryPlayerCount()); }
  std::string Name(int id) {
    Use();
    BasicString text = QueryPlayerName(BasicString(std::to_string(id).c_str()));
    return text.CStr();
  }
  int IdAt(int n) { return Use(), static_cast<int>(QueryPlayerId(n).ToNumber()); }
  void Remove(int id) { Use(), RemovePlayer(BasicString(std::to_string(id).c_str())); }

 private:
  NetworkState* state_ = nullptr;
};

// A record as a peer would build it.
inline NetMessage Record(uint8_t type, int32_t target, int32_t sender, const std::string& text = "") {
  NetMessage m;
  ClearNetMessage(m);
  m.SetType(type);
  m.SetTargetId(target);
  m.SetSenderId(sender);
  m.SetLength(static_cast<uint32_t>(text.size()));
  std::memcpy(m.Payload(), text.data(), text.size());
  return m;
}

inline NetMessage Registration(const char* name, uint8_t anonymous = 0) {
  NetMessage m = Record(MsgRegister, 0, 0);
  PlayerInfo info{};
  info.socket = -1;
  info.id = -1;
  info.anonymous = anonymous;
  SetPlayerName(info, name);
  EncodePlayerInfo(info, m.Payload());
  m.SetLength(kPlayerInfoSize);
  return m;
}

// A plain socket on loopback that speaks the packet framing by hand.
class RawPeer {
 public:
  explicit RawPeer(int port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a = InetAddress(port);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawPeer() { Close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool SendBytes(const void* data, size_t size) {
    return send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  bool SendFrame(const void* payload, size_t size) {
    std::vector<uint8_t> frame = {'N', 'L', static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    frame.insert(frame.end(), static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
    return SendBytes(frame.data(), frame.size());
  }
  // Sends the bytes, waiting for room no later than `deadline`; false when the time ran
  // out first (a part may then have gone).
  bool SendBefore(const Bytes& bytes, std::chrono::steady_clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p = {fd_, POLLOUT, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) < 0) return false;
    }
    return true;
  }
  // Sends the record's `length` + 20 bytes, or `bytes` of it when given.
  bool SendRecord(const NetMessage& m, size_t bytes = 0) {
    return SendFrame(m.bytes, bytes ? bytes : m.Length() + kNetWireExtra);
  }
  // The next frame's payload; empty when none came in time or the connection ended.
  std::vector<uint8_t> ReadFrame(int timeoutMs = 3000) {
    uint8_t head[4];
    if (!ReadExactly(head, 4, timeoutMs) || head[0] != 'N' || head[1] != 'L') return {};
    std::vector<uint8_t> payload(static_cast<size_t>(head[2] << 8 | head[3]));
    if (!ReadExactly(payload.data(), payload.size(), timeoutMs)) return {};
    return payload;
  }
  // Registers a named player and returns its id, -1 when no answer came.
  int Register(const char* name) {
    SendRecord(Registration(name));
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> frame = ReadFrame();
      if (frame.size() < 20) return -1;
      NetMessage m;
      std::memcpy(m.bytes, frame.data(), frame.size());
      if (m.Type() == MsgRegisterAnswer) return m.TargetId();
    }
    return -1;
  }
  // True when the host ended this connection with a reset within the time (what was sent
  // before it may be read first).
  bool ResetByHost(int timeoutMs = 3000) { return ReadToTheEnd(timeoutMs) == ECONNRESET; }
  // True when the host closed this connection within the time.
  bool ClosedByHost(int timeoutMs = 3000) { return ReadToTheEnd(timeoutMs) != kStillOpen; }

 private:
  static constexpr int kStillOpen = -1;
  // Reads and drops everything until the connection ends: 0 at an orderly close, the error
  // when it failed, kStillOpen when the time ran out first.
  int ReadToTheEnd(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t sink[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p = {fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return kStillOpen;
      const ssize_t n = recv(fd_, sink, sizeof sink, 0);
      if (n == 0) return 0;
      if (n < 0) return errno;
    }
  }

  bool ReadExactly(uint8_t* out, size_t size, int timeoutMs) {
    size_t got = 0;
    while (got < size) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      const ssize_t n = recv(fd_, out + got, size - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
};

// A record in its packet frame, as a peer puts it on the wire.
inline void AppendFrame(Bytes& out, const NetMessage& m) {
  const size_t size = m.Length() + kNetWireExtra;
  out.insert(out.end(), {'N', 'L', static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  out.insert(out.end(), m.bytes, m.bytes + size);
}

// What a scripted host sends for one received record: records in one write, after a delay.
struct ScriptedReply {
  std::vector<NetMessage> records;
  int delayMs = 0;
  // Held until the client sends its next record: an answer that comes only after the
  // client gave up waiting for it, right before the answer to what it asks next.
  bool late = false;
  const Bytes* after = nullptr;  // raw bytes sent right behind the records (kept by the caller)
  bool release = false;          // ends the host's holding (see ScriptedHost::SetHolding)
};

// A host on a plain socket for one client: it records every packet and answers as a host
// would, registrations with ids from 101 and requests with the i32 1, each in the order
// asked (a delayed reply holds up those behind it, as a stalled host would). `shape` may
// change a reply before it goes.
class ScriptedHost {
 public:
  using Shape = std::function<void(const NetMessage& received, ScriptedReply& reply)>;
  explicit ScriptedHost(Shape shape = nullptr) : shape_(std::move(shape)), thread_([this] { Run(); }) {}
  ~ScriptedHost() {
    stop_ = true;
    thread_.join();
  }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  int port() const { return listener_.port; }
  // A host that stops reading lets its client's queue to it fill up.
  void SetReading(bool reading) { reading_ = reading; }
  // A holding host sends nothing; what it held then goes out in order.
  void SetHolding(bool holding) { holding_ = holding; }
  Bytes Packet(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < packets_.size() ? packets_[i] : Bytes{};
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
  }
  // The records received so far, whole (shorter packets are left out).
  std::vector<NetMessage> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<NetMessage> records;
    for (const Bytes& packet : packets_) {
      if (packet.size() < static_cast<size_t>(kNetWireExtra) || packet.size() > sizeof(NetMessage)) continue;
      NetMessage m;
      ClearNetMessage(m);
      std::memcpy(m.bytes, packet.data(), packet.size());
      records.push_back(m);
    }
    return records;
  }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    Bytes bytes;
    const Bytes* after;
  };

  void Run() {
    const int fd = listener_.Accept();
    if (fd < 0) return;
    int nextId = 101;
    Bytes in;
    std::deque<Pending> pending;
    while (!stop_) {
      const auto now = std::chrono::steady_clock::now();
      while (!holding_ && !pending.empty() && pending.front().due <= now) {
        SendAll(fd, pending.front().bytes);
        if (pending.front().after) SendAll(fd, *pending.front().after);
        pending.pop_front();
      }
      int timeout = 20;
      if (!pending.empty()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - now).count();
        timeout = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(timeout, wait)));
      }
      if (!reading_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
        continue;
      }
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, timeout) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      in.insert(in.end(), chunk, chunk + n);
      while (in.size() >= 4 && in.size() >= 4u + (in[2] << 8 | in[3])) {
        const size_t length = static_cast<size_t>(in[2] << 8 | in[3]);
        Bytes packet(in.begin() + 4, in.begin() + 4 + static_cast<long>(length));
        in.erase(in.begin(), in.begin() + 4 + static_cast<long>(length));
        {
          std::lock_guard<std::mutex> lock(mutex_);
          packets_.push_back(packet);
        }
        for (Pending& held : pending) {
          if (held.due == std::chrono::steady_clock::time_point::max()) held.due = std::chrono::steady_clock::now();
        }
        NetMessage m;
        ClearNetMessage(m);
        std::memcpy(m.bytes, packet.data(), std::min(packet.size(), sizeof m.bytes));
        ScriptedReply reply;
        if (m.Type() == MsgRegister) {
          reply.records.push_back(Record(MsgRegisterAnswer, nextId++, 0));
        } else if (m.Type() > 100) {
          NetMessage answer = Record(m.Type(), m.SenderId(), 0);
          answer.SetLength(4);
          answer.Set32(kNetMessageHead, 1);
          reply.records.push_back(answer);
        }
        if (shape_) shape_(m, reply);
        if (reply.release) holding_ = false;
        Pending next{reply.late ? std::chrono::steady_clock::time_point::max()
                                : std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs),
                     {}, reply.after};
        if (!pending.empty()) next.due = std::max(next.due, pending.back().due);
        for (const NetMessage& record : reply.records) AppendFrame(next.bytes, record);
        pending.push_back(std::move(next));
      }
    }
    close(fd);
  }

  static void SendAll(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  Shape shape_;
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{true};
  std::atomic<bool> holding_{false};
  std::mutex mutex_;
  std::vector<Bytes> packets_;
  std::thread thread_;
};

}  // namespace nettest

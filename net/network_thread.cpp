// The network thread: registrations, receiving, routing, and on the host the serving of
// every connection.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "net/network_state.h"
#include "runtime/core/error_location.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollSlots = 100;
constexpr int kAcceptsPerCycle = 16;
constexpr int kClientReadsPerCycle = 1024;

// What the host knows of one accepted connection.
struct Connection {
  Clock::time_point accepted;
  bool registered = false;  // ever registered a player
  bool self = false;        // the host's own client connection
  int players = 0;
};

class NetworkThread {
 public:
  explicit NetworkThread(NetworkState* state) : state_(state) {}

  void Run() {
    ClearNetMessage(scratch_);
    group_ = nlGroupCreate();
    waitGroup_ = nlGroupCreate();
    listenSocket_ = state_->listenSocket;
    clientSocket_ = state_->clientSocket;
    if (listenSocket_ != NL_INVALID) nlGroupAddSocket(waitGroup_, listenSocket_);
    if (clientSocket_ != NL_INVALID) nlGroupAddSocket(waitGroup_, clientSocket_);
    nlGetLocalAddr(clientSocket_, &selfAddress_);
    while (Cycle()) {
    }
    for (auto& entry : connections_) nlClose(entry.first);
    connections_.clear();
    nlGroupDestroy(group_);
    nlGroupDestroy(waitGroup_);
    Lock();
    state_->stopRequested = 1;
    state_->threadRunning = 0;
    // Signalled under the lock: once the stopper reads the flag, the state is never touched again.
    nlCondBroadcast(&state_->progress);
    Unlock();
  }

 private:
  void Lock() { nlMutexLock(&state_->mutex); }
  void Unlock() { nlMutexUnlock(&state_->mutex); }
  bool IsHost() const { return listenSocket_ != NL_INVALID; }

  bool Cycle() {
    Lock();
    const bool stop = state_->stopRequested != 0;
    Unlock();
    if (stop) return false;
    progress_ = false;
    SendRegistrations();
    ReceiveFromHost();
    if (IsHost()) {
      if (!Accept()) return false;
      ReadConnections();
    }
    RouteToInboxes();
    if (IsHost()) ServeRequests();
    TakeAnswers();
    Lock();
    state_->receiveQueue.Clear();
    Unlock();
    if (progress_) nlCondBroadcast(&state_->progress);
    SendRemovals();
    if (IsHost()) DropIdleConnections();
    Wait();
    return true;
  }

  void SendRegistrations() {
    Lock();
    PendingPlayer* node = state_->pendingPlayers.head;
    while (node) {
      PendingPlayer* next = node->next;
      if (node->player.id == -2) {
        state_->pendingPlayers.Unlink(node);
      } else if (node->player.id == -1) {
        ClearNetMessage(scratch_);
        scratch_.SetType(MsgRegister);
        scratch_.SetLength(kPlayerInfoSize);
        scratch_.SetTargetId(0);
        EncodePlayerInfo(node->player, scratch_.Payload());
        // Marked before the send: a command that gives up meanwhile knows it went out.
        node->player.id = -3;
        state_->registrationWriting = true;
        Unlock();
        const bool sent = WriteNetMessage(clientSocket_, scratch_);
        Lock();
        state_->registrationWriting = false;
        // Only this thread unlinks records, so the node is still there; its command may have
        // given up during the send, and then nobody here waits for the answer.
        if (sent) {
          state_->sentRegistrations.push_back(
              {node->player.id == -2 ? nullptr : node, ++state_->registrationsWritten});
        }
        next = node->next;
      }
      node = next;
    }
    Unlock();
  }

  void ReceiveFromHost() {
    if (!clientOpen_) return;
    for (int reads = 0; reads < kClientReadsPerCycle; ++reads) {
      const NLint n = nlRead(clientSocket_, scratch_.bytes, kNetMessageSize);
      if (n == NL_INVALID) {
        const NLenum error = nlGetError();
        if (error != NL_WOULD_BLOCK && error != NL_BUFFER_SIZE) {
          // The host is gone: stop waiting on a socket that stays readable.
          nlGroupDeleteSocket(waitGroup_, clientSocket_);
          clientOpen_ = false;
        }
        if (error != NL_BUFFER_SIZE) return;
        continue;
      }
      if (!AcceptReceivedRecord(scratch_, n)) continue;
      Lock();
      state_->receiveQueue.Push(scratch_, clientSocket_);
      Unlock();
      // Routing comes before the ids of registration answers are set: what follows an
      // answer waits for the next cycle, so a text for the new player is not dropped.
      if (scratch_.Type() == MsgRegisterAnswer && scratch_.SenderId() == 0) return;
    }
  }

  // False when the listen socket failed for good; the session then ends.
  bool Accept() {
    for (int i = 0; i < kAcceptsPerCycle; ++i) {
      const NLsocket socket = nlAcceptConnection(listenSocket_);
      if (socket == NL_INVALID) {
        const NLenum error = nlGetError();
        if (error == NL_NOT_LISTEN || error == NL_SYSTEM_ERROR) {
          nlClose(listenSocket_);
          nlClose(clientSocket_);
          Lock();
          state_->listenSocket = NL_INVALID;
          state_->clientSocket = NL_INVALID;
          Unlock();
          return false;
        }
        return true;
      }
      if (static_cast<int>(connections_.size()) >= gNetworkLimits.maxConnections && !EvictIdle()) {
        nlClose(socket);
        continue;
      }
      Connection connection;
      connection.accepted = Clock::now();
      NLaddress remote;
      connection.self = nlGetRemoteAddr(socket, &remote) && nlAddrCompare(&remote, &selfAddress_);
      connections_[socket] = connection;
      nlGroupAddSocket(group_, socket);
      nlGroupAddSocket(waitGroup_, socket);
    }
    return true;
  }

  // Makes room by closing the oldest connection that never registered a player.
  bool EvictIdle() {
    NLsocket oldest = NL_INVALID;
    Clock::time_point when{};
    for (const auto& entry : connections_) {
      const Connection& c = entry.second;
      if (c.registered || c.self) continue;
      if (oldest == NL_INVALID || c.accepted < when) {
        oldest = entry.first;
        when = c.accepted;
      }
    }
    if (oldest == NL_INVALID) return false;
    DropConnection(oldest);
    return true;
  }

  void ReadConnections() {
    ready_.resize(connections_.size() + 1);
    const NLint count = nlPollGroup(group_, NL_READ_STATUS, ready_.data(), static_cast<NLint>(ready_.size()), 0);
    if (count <= 0) return;
    // At most kPollSlots reads a cycle, starting where the last cycle stopped, so that busy
    // connections early in the group cannot starve the later ones.
    const NLint first = static_cast<NLint>(rotation_ % static_cast<uint32_t>(count));
    rotation_ += kPollSlots;
    for (NLint i = 0; i < count && i < kPollSlots; ++i) {
      const NLsocket socket = ready_[static_cast<size_t>((first + i) % count)];
      ClearNetMessage(record_);
      const NLint n = nlRead(socket, record_.bytes, kNetMessageSize);
      if (n == NL_INVALID) {
        const NLenum error = nlGetError();
        if (error == NL_SOCK_DISCONNECT || error == NL_MESSAGE_END || error == NL_PACKET_SYNC ||
            error == NL_SYSTEM_ERROR || error == NL_INVALID_SOCKET) {
          DropConnection(socket);
        }
        continue;
      }
      if (!AcceptReceivedRecord(record_, n) || !Admit(socket)) continue;
      Lock();
      state_->receiveQueue.Push(record_, socket);
      Unlock();
    }
  }

  // Whether a record from an accepted connection may be served: a connection speaks only
  // for the players it registered, and never gives answers.
  bool Admit(NLsocket socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return false;
    switch (record_.Type()) {
      case MsgRegister:  // one past the connection's players is refused when served
        return record_.Length() == static_cast<uint32_t>(kPlayerInfoSize);
      case MsgText:
      case MsgRemovePlayer:
      case MsgPlayerCount:
      case MsgPlayerId:
      case MsgPlayerName:
      case MsgJoin: {
        Lock();
        bool owned = false;
        for (PendingPlayer* node = state_->remotePlayers.head; node && !owned; node = node->next) {
          owned = node->player.id == record_.SenderId() && node->player.socket == socket;
        }
        Unlock();
        return owned;
      }
      default:
        return false;
    }
  }

  void RouteToInboxes() {
    Lock();
    QueuedMessage* queued = state_->receiveQueue.head;
    while (queued) {
      QueuedMessage* next = queued->next;
      const NetMessage& message = queued->message;
      if (queued->origin == clientSocket_ && message.Type() == MsgText) {
        bool delivered = false;
        for (PendingPlayer* node = state_->pendingPlayers.head; node; node = node->next) {
          if (node->player.id != message.TargetId()) continue;
          Deliver(node->player, message);
          if (message.TargetId() != -1) {
            delivered = true;
            break;
          }
        }
        if (delivered) {
          state_->receiveQueue.Detach(queued);
          delete queued;
        }
      }
      queued = next;
    }
    Unlock();
  }

  // Under the lock: a text into a local player's inbox, unless the inbox is full.
  void Deliver(PlayerInfo& player, const NetMessage& message) {
    Inbox& inbox = player.inbox;
    const bool wasDropping = inbox.dropping;
    if (inbox.Push(message.SenderId(), reinterpret_cast<const char*>(message.Payload()), message.Length())) {
      progress_ = true;
      if (wasDropping && gDebugMode != 0) {
        std::printf("NET: inbox of player %d takes texts again (%llu dropped while full)\n", player.id,
                    static_cast<unsigned long long>(inbox.dropped));
      }
    } else if (!wasDropping && gDebugMode != 0) {
      std::printf("NET: inbox of player %d is full (%d texts, %zu bytes): new texts are dropped\n", player.id,
                  inbox.count, inbox.bytes);
    }
  }

  // Sends on an accepted connection. One that cannot take the record now, because its
  // queue is full or it failed, is dropped at once with its players: nothing waits on a
  // peer that does not read, and nothing more is written to it; its reset frees at once
  // what the kernel still holds for it. The host's own connection stays (this thread is
  // its reader); a record that does not fit there is lost.
  void SendTo(NLsocket socket, NetMessage& message) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    if (WriteNetMessage(socket, message) || it->second.self) return;
    DropConnection(socket, true);
  }

  void Answer(const NetMessage& request, NLsocket socket) {
    scratch_.SetType(request.Type());
    scratch_.SetTargetId(request.SenderId());
    scratch_.SetSenderId(0);
    SendTo(socket, scratch_);
  }

  void ServeRequests() {
    Lock();
    QueuedMessage* queued = state_->receiveQueue.head;
    while (queued) {
      QueuedMessage* next = queued->next;
      if (queued->origin == clientSocket_ || queued->origin == NL_INVALID) {
        queued = next;
        continue;
      }
      const NLsocket origin = queued->origin;
      NetMessage& message = queued->message;
      ClearNetMessage(scratch_);
      // What a connection dropped earlier in this cycle sent is served no more.
      const uint8_t type = connections_.count(origin) != 0 ? message.Type() : 0;
      switch (type) {
        case MsgText: {
          scratch_ = message;
          std::vector<std::pair<NLsocket, int32_t>> targets;
          for (PendingPlayer* node = state_->remotePlayers.head; node; node = node->next) {
            const PlayerInfo& p = node->player;
            if (message.TargetId() == -1) {
              if (p.anonymous == 0 && p.hostFlag == 0 && p.id != message.SenderId()) targets.push_back({p.socket, p.id});
            } else if (p.id == message.TargetId()) {
              targets.push_back({p.socket, p.id});
              break;
            }
          }
          Unlock();
          for (const auto& target : targets) {
            scratch_.SetTargetId(target.second);
            SendTo(target.first, scratch_);
          }
          Lock();
          break;
        }
        case MsgRegister: {
          // A refused registration is answered too: its peer's next registration must not
          // take an answer that never comes as its own.
          auto it = connections_.find(origin);
          int32_t id = kNetRefusedId;
          if (it->second.players < gNetworkLimits.maxPlayersPerConnection) {
            PlayerInfo info{};
            DecodePlayerInfo(message.Payload(), &info);
            info.socket = origin;
            PendingPlayer* node = state_->remotePlayers.Push(info);
            id = node->player.id = state_->nextPlayerId++;
            it->second.registered = true;
            ++it->second.players;
          }
          scratch_.SetType(MsgRegisterAnswer);
          scratch_.SetLength(0);
          scratch_.SetTargetId(id);
          scratch_.SetSenderId(0);
          Unlock();
          SendTo(origin, scratch_);
          Lock();
          break;
        }
        case MsgRemovePlayer:
          RemovePlayers(origin, message.SenderId());
          break;
        case MsgPlayerCount: {
          int32_t count = 0;
          for (PendingPlayer* node = state_->remotePlayers.head; node; node = node->next) count += node->player.anonymous == 0;
          scratch_.SetLength(4);
          scratch_.Set32(kNetMessageHead, static_cast<uint32_t>(count));
          Unlock();
          Answer(message, origin);
          Lock();
          break;
        }
        case MsgPlayerId: {
          const int32_t n = static_cast<int32_t>(message.Get32(kNetMessageHead));
          int32_t seen = 0, id = 0;
          for (PendingPlayer* node = state_->remotePlayers.head; node; node = node->next) {
            if (node->player.anonymous != 0) continue;
            if (seen++ >= n) {
              id = node->player.id;
              break;
            }
          }
          scratch_.SetLength(4);
          scratch_.Set32(kNetMessageHead, static_cast<uint32_t>(id));
          Unlock();
          Answer(message, origin);
          Lock();
          break;
        }
        case MsgPlayerName: {
          PendingPlayer* node = state_->remotePlayers.Find(static_cast<int32_t>(message.Get32(kNetMessageHead)));
          if (node == nullptr || node->player.name[0] == 0) break;
          const size_t length = std::strlen(node->player.name);
          std::memcpy(scratch_.Payload(), node->player.name, length + 1);
          scratch_.SetLength(static_cast<uint32_t>(length));
          Unlock();
          Answer(message, origin);
          Lock();
          break;
        }
        case MsgJoin:
          scratch_.SetLength(4);
          scratch_.Set32(kNetMessageHead, 1);
          Unlock();
          Answer(message, origin);
          Lock();
          break;
        default:
          break;
      }
      // Admitted records are all served; nothing from a connection stays queued.
      state_->receiveQueue.Detach(queued);
      delete queued;
      queued = next;
    }
    Unlock();
  }

  // Under the lock: removes that connection's records with that id; other connections' stay.
  void RemovePlayers(NLsocket socket, int32_t id) {
    PendingPlayer* node = state_->remotePlayers.head;
    while (node) {
      PendingPlayer* next = node->next;
      if (node->player.socket == socket && node->player.id == id) {
        state_->remotePlayers.Unlink(node);
        auto it = connections_.find(socket);
        if (it != connections_.end()) --it->second.players;
      }
      node = next;
    }
  }

  void DropConnection(NLsocket socket, bool reset = false) {
    nlGroupDeleteSocket(group_, socket);
    nlGroupDeleteSocket(waitGroup_, socket);
    if (reset) nlCloseReset(socket);
    else nlClose(socket);
    connections_.erase(socket);
    Lock();
    PendingPlayer* node = state_->remotePlayers.head;
    while (node) {
      PendingPlayer* next = node->next;
      if (node->player.socket == socket) state_->remotePlayers.Unlink(node);
      node = next;
    }
    Unlock();
  }

  void DropIdleConnections() {
    const auto now = Clock::now();
    const auto idleLimit = std::chrono::milliseconds(gNetworkLimits.idleConnectionMs);
    std::vector<NLsocket> dropped;
    for (const auto& entry : connections_) {
      const Connection& c = entry.second;
      if (!c.registered && !c.self && now - c.accepted > idleLimit) dropped.push_back(entry.first);
    }
    for (NLsocket socket : dropped) DropConnection(socket);
  }

  void TakeAnswers() {
    Lock();
    QueuedMessage* queued = state_->receiveQueue.head;
    while (queued) {
      QueuedMessage* next = queued->next;
      const NetMessage& message = queued->message;
      // On a host only its own client connection carries answers.
      if (queued->origin == clientSocket_ && message.SenderId() == 0) {
        if (message.Type() > 99) {
          TakeRequestAnswer(message);
          state_->receiveQueue.Detach(queued);
          delete queued;
        } else if (message.Type() == MsgRegisterAnswer) {
          TakeRegistrationAnswer(message.TargetId());
          state_->receiveQueue.Detach(queued);
          delete queued;
        }
      }
      queued = next;
    }
    Unlock();
  }

  // Under the lock. The host answers in the order it was asked, so an answer belongs to the
  // oldest request of its type still out; those sent before that one will not be answered,
  // nor will the registrations given up before a marker among them. Each entry is looked at
  // once, when it goes.
  void TakeRequestAnswer(const NetMessage& message) {
    auto& sent = state_->sentRequests;
    if (sent.Outstanding(message.Type()) == 0) return;  // asked by nobody
    NetworkState::SentRequest taken{};
    uint64_t settles = 0;  // the largest bound passed covers the smaller ones
    do {
      taken = sent.PopFront();
      ++state_->sentEntriesVisited;
      settles = std::max(settles, taken.settlesRegistrations);
    } while (taken.type != message.Type());
    if (settles != 0) state_->ForgetRegistrationsBefore(settles);
    if (taken.state != NetworkState::RequestState::kWaiting) return;  // late, or a marker's
    state_->answerQueue.Push(message);
    progress_ = true;
  }

  // Under the lock. The answer belongs to the oldest registration still out. A player id
  // below 0 is a refusal: its command gives up at once. An id that no record here waits
  // for is a player nobody plays; the host is asked to remove it again.
  void TakeRegistrationAnswer(int32_t id) {
    auto& sent = state_->sentRegistrations;
    PendingPlayer* waiting = nullptr;
    if (!sent.empty()) {
      ++state_->sentEntriesVisited;
      waiting = sent.front().node;
      sent.pop_front();
    }
    if (id < 0) {
      if (waiting != nullptr) {
        waiting->player.id = kPlayerRefused;
        progress_ = true;
      }
      return;
    }
    if (waiting == nullptr) {
      removals_.push_back(id);
      return;
    }
    waiting->player.id = id;
    progress_ = true;
  }

  // Remove requests for players registered by answers that came too late.
  void SendRemovals() {
    for (int32_t id : removals_) SendRemovePlayer(clientSocket_, id);
    removals_.clear();
  }

  // Sleeps until a socket of the session has something to read, at most a short while.
  void Wait() {
    NLsocket ready[kPollSlots];
    Lock();
    bool waiting = false;
    for (PendingPlayer* node = state_->pendingPlayers.head; node && !waiting; node = node->next) {
      waiting = node->player.id == -1 || node->player.id == -2;
    }
    Unlock();
    if (waiting) return;
    if (nlPollGroup(waitGroup_, NL_READ_STATUS, ready, kPollSlots, gNetworkLimits.threadWaitMs) == NL_INVALID) {
      nlThreadSleep(1);
    }
  }

  NetworkState* state_;
  NetMessage scratch_;
  NetMessage record_;
  NLint group_ = NL_INVALID;
  NLint waitGroup_ = NL_INVALID;
  NLsocket listenSocket_ = NL_INVALID;
  NLsocket clientSocket_ = NL_INVALID;
  bool clientOpen_ = true;
  NLaddress selfAddress_{};
  std::unordered_map<NLsocket, Connection> connections_;
  std::vector<NLsocket> ready_;
  std::vector<int32_t> removals_;
  uint32_t rotation_ = 0;
  bool progress_ = false;
};

}  // namespace

void* NetworkThreadMain(void* data) {
  auto* thread = new NetworkThread(static_cast<NetworkState*>(data));
  thread->Run();
  delete thread;
  return nullptr;
}

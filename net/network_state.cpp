// Network state creation, record queues and player lists, message writes, teardown.
#include "net/network_state.h"

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

NetworkState* gNetwork = nullptr;
int32_t gLastSenderId = 0;
NetworkLimits gNetworkLimits;

void MessageQueue::Push(const NetMessage& message, NLsocket origin) {
  auto* node = new QueuedMessage;
  node->message = message;
  node->origin = origin;
  Append(node);
}

bool MessageQueue::Pop(NetMessage* out) {
  QueuedMessage* node = head;
  if (node == nullptr) return false;
  if (out) *out = node->message;
  Detach(node);
  delete node;
  return true;
}

void MessageQueue::Clear() {
  while (Pop(nullptr)) {
  }
}

bool Inbox::Push(int32_t sender, const char* text, uint32_t length) {
  if (count >= gNetworkLimits.inboxTexts || bytes + length > static_cast<size_t>(gNetworkLimits.inboxBytes)) {
    ++dropped;
    dropping = true;
    return false;
  }
  void* storage = ::operator new(sizeof(InboxText) + length + 1);
  auto* node = new (storage) InboxText{nullptr, sender, length};
  char* characters = reinterpret_cast<char*>(node + 1);
  std::memcpy(characters, text, length);
  characters[length] = 0;
  if (tail) tail->next = node;
  else head = node;
  tail = node;
  ++count;
  bytes += length;
  dropping = false;
  return true;
}

void Inbox::Unlink() {
  InboxText* node = head;
  head = node->next;
  if (head == nullptr) tail = nullptr;
  --count;
  bytes -= node->length;
  node->~InboxText();
  ::operator delete(node);
}

void Inbox::Clear() {
  while (head) Unlink();
}

PendingPlayer* PlayerList::Push(const PlayerInfo& info) {
  auto* node = new PendingPlayer;
  node->player.socket = info.socket;
  node->player.id = info.id;
  node->player.anonymous = info.anonymous;
  node->player.hostFlag = 0;
  std::memcpy(node->player.name, info.name, sizeof node->player.name);
  node->player.name[sizeof node->player.name - 1] = 0;
  Append(node);
  return node;
}

void PlayerList::Unlink(PendingPlayer* node) {
  Detach(node);
  node->player.inbox.Clear();
  delete node;
}

PendingPlayer* PlayerList::Find(int32_t id) const {
  for (PendingPlayer* node = head; node; node = node->next) {
    if (node->player.id == id) return node;
  }
  return nullptr;
}

void PlayerList::Clear() {
  while (head) Unlink(head);
}

void CreateNetworkState() {
  auto* state = new NetworkState;
  state->stopRequested = 1;
  state->threadRunning = 0;
  nlMutexInit(&state->mutex);
  nlCondInit(&state->progress);
  state->nextPlayerId = 101;
  gNetwork = state;
  state->listenSocket = NL_INVALID;
  state->clientSocket = NL_INVALID;
  state->ownPlayerId = -1;
}

void ClearNetMessage(NetMessage& message) {
  std::memset(message.bytes, 0, sizeof message.bytes);
  std::memcpy(message.bytes, "ZTKN", 4);
}

bool WriteNetMessage(NLsocket socket, NetMessage& message) {
  std::memcpy(message.bytes, "ZTKN", 4);
  const uint32_t length = message.Length();
  if (length > kNetMaxText) return false;  // would read past the record
  const NLint total = static_cast<NLint>(length) + kNetWireExtra;
  NLint sent = 0;
  while (sent < total) {
    const NLint left = total - sent;
    const NLint n = nlWrite(socket, message.bytes + sent, left);
    if (n == NL_INVALID) {
      nlWrite(socket, message.bytes + sent, left);
      return false;
    }
    // Nothing taken means the socket's queue is full: waiting for room here would hold up
    // everything else the writer serves, so the send fails and the caller decides.
    if (n <= 0 || n > left) return false;
    sent += n;
  }
  return true;
}

bool SendRemovePlayer(NLsocket socket, int32_t id) {
  NetMessage message;
  ClearNetMessage(message);
  message.SetType(MsgRemovePlayer);
  message.SetLength(0);
  message.SetTargetId(0);
  message.SetSenderId(id);
  return WriteNetMessage(socket, message);
}

bool AcceptReceivedRecord(NetMessage& message, NLint byteCount) {
  if (byteCount < kNetWireExtra || std::memcmp(message.bytes, "ZTKN", 4) != 0) return false;
  const uint32_t length = message.Length();
  if (length > kNetMaxText || static_cast<NLint>(length) + kNetWireExtra != byteCount) return false;
  message.Payload()[length] = 0;
  return true;
}

void EncodePlayerInfo(const PlayerInfo& info, uint8_t* out) {
  std::memset(out, 0, kPlayerInfoSize);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(static_cast<uint32_t>(info.socket) >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(info.id) >> (8 * i));
  }
  out[8] = info.anonymous;
  out[9] = info.hostFlag;
  std::memcpy(out + 10, info.name, sizeof info.name);
  out[10 + kNetMaxName] = 0;
}

void DecodePlayerInfo(const uint8_t* in, PlayerInfo* info) {
  uint32_t socket = 0, id = 0;
  for (int i = 0; i < 4; ++i) {
    socket |= static_cast<uint32_t>(in[i]) << (8 * i);
    id |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
  }
  info->socket = static_cast<int32_t>(socket);
  info->id = static_cast<int32_t>(id);
  info->anonymous = in[8];
  info->hostFlag = in[9];
  std::memcpy(info->name, in + 10, sizeof info->name);
  info->name[kNetMaxName] = 0;
}

void SetPlayerName(PlayerInfo& info, const char* name) {
  std::memset(info.name, 0, sizeof info.name);
  if (name) std::strncpy(info.name, name, kNetMaxName);
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `done` holds (checked under the mutex) or the commands' wait runs out.
template <typename Done>
bool WaitForThread(NetworkState* state, Done done) {
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(gNetworkLimits.waitChecks) * gNetworkLimits.waitTickMs);
  for (;;) {
    nlMutexLock(&state->mutex);
    const bool ok = done();
    nlMutexUnlock(&state->mutex);
    if (ok) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ++state->waitsRunOut;
      return false;
    }
    nlCondWait(&state->progress, static_cast<NLint>(left < gNetworkLimits.waitTickMs ? left : gNetworkLimits.waitTickMs));
  }
}

}  // namespace

bool NetworkState::StartThread() {
  nlMutexLock(&mutex);
  // Set here, not in the thread, so that a stop that comes before the thread runs
  // still waits for it.
  threadRunning = 1;
  stopRequested = 0;
  nlMutexUnlock(&mutex);
  if (nlThreadCreate(NetworkThreadMain, this, NL_FALSE).valid) return true;
  nlMutexLock(&mutex);
  threadRunning = 0;
  stopRequested = 1;
  nlMutexUnlock(&mutex);
  return false;
}

bool NetworkState::StopThread() {
  nlMutexLock(&mutex);
  stopRequested = 1;
  nlMutexUnlock(&mutex);
  const auto deadline = Clock::now() + std::chrono::milliseconds(gNetworkLimits.stopWaitMs);
  for (;;) {
    nlMutexLock(&mutex);
    const bool running = threadRunning != 0;
    nlMutexUnlock(&mutex);
    if (!running) return true;
    if (Clock::now() >= deadline) return false;
    nlCondWait(&progress, 1);
  }
}

void NetworkState::CloseSockets() {
  if (listenSocket != NL_INVALID) {
    nlClose(listenSocket);
    listenSocket = NL_INVALID;
  }
  if (clientSocket != NL_INVALID) {
    nlClose(clientSocket);
    clientSocket = NL_INVALID;
  }
}

void NetworkState::StopSession() {
  const bool stopped = StopThread();
  CloseSockets();
  if (!stopped) return;
  sentRegistrations.clear();
  sentRequests.clear();
  registrationWriting = false;
  pendingPlayers.Clear();
  remotePlayers.Clear();
}

void NetworkState::ResetForSession() {
  networkType = NL_IP;
  connectionType = NL_RELIABLE_PACKETS;
  nextPlayerId = 101;
  ownPlayerId = -1;
  listenSocket = NL_INVALID;
  clientSocket = NL_INVALID;
  // Only the init this state holds is given back: other users of the layer keep theirs.
  if (networkHeld) nlShutdown();
  networkHeld = nlInit();
  if (networkHeld) nlSelectNetwork(static_cast<NLenum>(networkType));
}

int32_t NetworkState::RegisterPlayer(const char* name) {
  MarkRegistrationsGivenUp();
  PlayerInfo info{};
  info.socket = -1;
  info.id = -1;
  info.anonymous = name == nullptr;
  info.hostFlag = 0;
  SetPlayerName(info, name);
  nlMutexLock(&mutex);
  PendingPlayer* node = pendingPlayers.Push(info);
  nlMutexUnlock(&mutex);
  int32_t id = -1;
  WaitForThread(this, [&] {
    id = node->player.id;
    return id >= 0 || id == kPlayerRefused;
  });
  nlMutexLock(&mutex);
  if (node->player.id >= 0) {
    id = node->player.id;  // came just after the last check
  } else if (node->player.id == kPlayerRefused) {
    node->player.id = -2;  // answered: nothing more comes for it
  } else {
    // Sent but unanswered: an answer that still comes is for nobody here. Only this
    // command's record waited to be written, so if it went out it was the last.
    if (!sentRegistrations.empty()) {
      ++sentEntriesVisited;
      if (sentRegistrations.back().node == node) sentRegistrations.back().node = nullptr;
    }
    node->player.id = -2;
  }
  nlMutexUnlock(&mutex);
  return id >= 0 ? id : -1;
}

void NetworkState::NoteSentRequest(uint8_t type, RequestState state, uint64_t settlesRegistrations) {
  sentRequests.push_back({type, state, settlesRegistrations});
}

void NetworkState::ForgetRegistrationsBefore(uint64_t bound) {
  // Numbers grow along the list, and a marker goes out only while no command waits, so
  // every registration below its bound had been given up: they are the head of the list.
  while (!sentRegistrations.empty()) {
    ++sentEntriesVisited;
    if (sentRegistrations.front().number >= bound) break;
    sentRegistrations.pop_front();
  }
}

bool NetworkState::WriteMarker(int32_t sender) {
  NetMessage marker;
  ClearNetMessage(marker);
  marker.SetType(MsgJoin);
  marker.SetSenderId(sender);
  return WriteNetMessage(clientSocket, marker);
}

void NetworkState::MarkRegistrationsGivenUp() {
  // A registration of a command that gave up may still be in the thread's write; the marker
  // must go out behind it.
  WaitForThread(this, [&] { return !registrationWriting; });
  nlMutexLock(&mutex);
  // No command waits now, so every registration still out was given up.
  const bool givenUp = !sentRegistrations.empty();
  // The host answers a request only for a player this peer has registered with it.
  int32_t sender = ownPlayerId;
  for (PendingPlayer* node = pendingPlayers.head; node && sender < 0; node = node->next) sender = node->player.id;
  const bool mark = givenUp && sender >= 0 && !registrationWriting;
  const uint64_t bound = registrationsWritten + 1;
  if (mark) NoteSentRequest(MsgJoin, RequestState::kMarker, bound);
  nlMutexUnlock(&mutex);
  if (!mark || WriteMarker(sender)) return;
  nlMutexLock(&mutex);
  for (size_t i = sentRequests.size(); i-- > 0;) {
    ++sentEntriesVisited;
    if (sentRequests[i].settlesRegistrations != bound) continue;
    sentRequests.Erase(i, i + 1);
    break;
  }
  nlMutexUnlock(&mutex);
}

bool NetworkState::SendRequest(NetMessage& message) {
  if (ownPlayerId < 0) {
    ownPlayerId = RegisterPlayer(nullptr);
    if (ownPlayerId == -1) return false;
  }
  message.SetTargetId(0);
  message.SetSenderId(ownPlayerId);
  const uint8_t type = message.Type();
  // A name request is left unanswered when the host has no such name, so a late answer to
  // one given up could not be told from the answer to the next. A join request, which is
  // always answered, goes first then: a name answer that comes before its answer is late.
  nlMutexLock(&mutex);
  answerQueue.Clear();
  const bool withMarker = type == MsgPlayerName && !sentRequests.empty() &&
                          sentRequests.back().type == MsgPlayerName && sentRequests.back().state == RequestState::kAbandoned;
  if (withMarker) NoteSentRequest(MsgJoin, RequestState::kMarker);
  NoteSentRequest(type, RequestState::kWaiting);
  nlMutexUnlock(&mutex);

  const bool markerSent = !withMarker || WriteMarker(ownPlayerId);
  const bool sent = markerSent && WriteNetMessage(clientSocket, message);
  if (sent && WaitForThread(this, [&] { return answerQueue.Pop(&message); })) return true;

  nlMutexLock(&mutex);
  const bool answered = sent && answerQueue.Pop(&message);  // came just after the last check
  if (!answered) GiveUpRequest(sent, !markerSent);
  nlMutexUnlock(&mutex);
  return answered;
}

void NetworkState::GiveUpRequest(bool sent, bool markerUnsent) {
  for (size_t i = sentRequests.size(); i-- > 0;) {
    ++sentEntriesVisited;
    if (sentRequests[i].state != RequestState::kWaiting) continue;
    if (sent) {
      sentRequests.SetState(i, RequestState::kAbandoned);
      return;
    }
    const bool withMarker = markerUnsent && i > 0 && sentRequests[i - 1].state == RequestState::kMarker;
    sentRequests.Erase(withMarker ? i - 1 : i, i + 1);
    return;
  }
}

void DestroyNetworkState() {
  NetworkState* state = gNetwork;
  if (state == nullptr) return;

  // The thread may still run and unlink records: take the ids under the lock, send without.
  std::vector<int32_t> ids;
  nlMutexLock(&state->mutex);
  for (PendingPlayer* node = state->pendingPlayers.head; node; node = node->next) {
    if (node->player.id >= 0) ids.push_back(node->player.id);
  }
  nlMutexUnlock(&state->mutex);
  for (int32_t id : ids) SendRemovePlayer(state->clientSocket, id);

  const bool stopped = state->StopThread();
  state->CloseSockets();
  if (state->networkHeld) nlShutdown();
  state->networkHeld = false;
  gNetwork = nullptr;
  // A thread that would not stop may still use the state: leave it to the process.
  if (!stopped) return;
  nlMutexDestroy(&state->mutex);
  nlCondDestroy(&state->progress);

  state->answerQueue.Clear();
  state->receiveQueue.Clear();
  state->remotePlayers.Clear();
  state->pendingPlayers.Clear();
  delete state;
}

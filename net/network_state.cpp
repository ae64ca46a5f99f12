// Network state creation, record queues and player lists, message writes, teardown.
#include "net/network_state.h"

#include <cstring>
#include <ctime>

#include "platform/gp2x/hardware.h"

NetworkState* gNetwork = nullptr;
int32_t gLastSenderId = 0;

void MessageQueue::Push(const NetMessage& message) {
  auto* node = new QueuedMessage;
  node->message = message;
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
  state->nextPlayerId = 101;
  gNetwork = state;
  state->listenSocket = NL_INVALID;
  state->clientSocket = NL_INVALID;
  state->ownPlayerId = -1;
}

bool WriteNetMessage(NLsocket socket, NetMessage& message) {
  std::memcpy(message.bytes, "ZTKN", 4);
  const uint32_t length = message.Length();
  // A length past the record is cut to what the record holds.
  const NLint total = static_cast<NLint>((length > kNetPayloadSize - 3 ? kNetPayloadSize - 3 : length) + 20);
  NLint sent = 0;
  while (sent < total) {
    NLint n = nlWrite(socket, message.bytes + sent, total - sent);
    if (n == NL_INVALID) {
      nlWrite(socket, message.bytes + sent, total - sent);
      return false;
    }
    sent += n;
  }
  return true;
}

void DestroyNetworkState() {
  NetworkState* state = gNetwork;
  if (state == nullptr) return;

  for (PendingPlayer* node = state->pendingPlayers.head; node; node = node->next) {
    if (node->player.id < 0) continue;
    NetMessage message;
    std::memset(message.bytes, 0, sizeof message.bytes);
    message.SetType(MsgRemovePlayer);
    message.SetLength(0);
    message.SetTargetId(0);
    message.SetSenderId(node->player.id);
    WriteNetMessage(state->clientSocket, message);
  }

  nlMutexLock(&state->mutex);
  state->stopRequested = 1;
  nlMutexUnlock(&state->mutex);
  for (;;) {
    nlMutexLock(&state->mutex);
    const bool running = state->threadRunning != 0;
    nlMutexUnlock(&state->mutex);
    if (!running) break;
    const timespec pause = {0, 50000};
    hw::NanoSleep(&pause);
  }

  if (state->listenSocket != NL_INVALID) {
    nlClose(state->listenSocket);
    state->listenSocket = NL_INVALID;
  }
  if (state->clientSocket != NL_INVALID) {
    nlClose(state->clientSocket);
    state->clientSocket = NL_INVALID;
  }
  nlShutdown();
  nlMutexDestroy(&state->mutex);

  state->answerQueue.Clear();
  state->receiveQueue.Clear();
  state->remotePlayers.Clear();
  state->pendingPlayers.Clear();
  delete state;
  gNetwork = nullptr;
}

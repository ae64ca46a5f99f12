// The network state: sockets, player lists, message queues and the thread flags.
#pragma once

#include <cstdint>

#include "net/hawknl/nl.h"
#include "net/linked_list.h"

constexpr int kNetMessageSize = 1044;
constexpr int kNetMessageHead = 17;
constexpr int kNetPayloadSize = 1027;
constexpr int kPlayerInfoSize = 152;

enum NetMessageType : uint8_t {
  MsgRegister = 1,
  MsgRegisterAnswer = 2,
  MsgText = 3,
  MsgRemovePlayer = 4,
  MsgPlayerCount = 101,
  MsgPlayerId = 102,
  MsgPlayerName = 103,
  MsgJoin = 104,
};

// A packed wire record: multi-byte fields lie at odd offsets, so they are read and
// written byte-exact through the accessors.
struct NetMessage {
  uint8_t bytes[kNetMessageSize];

  uint8_t Type() const { return bytes[4]; }
  void SetType(uint8_t type) { bytes[4] = type; }
  uint32_t Length() const { return Get32(5); }
  void SetLength(uint32_t length) { Set32(5, length); }
  int32_t TargetId() const { return static_cast<int32_t>(Get32(9)); }
  void SetTargetId(int32_t id) { Set32(9, static_cast<uint32_t>(id)); }
  int32_t SenderId() const { return static_cast<int32_t>(Get32(13)); }
  void SetSenderId(int32_t id) { Set32(13, static_cast<uint32_t>(id)); }
  uint8_t* Payload() { return bytes + kNetMessageHead; }
  const uint8_t* Payload() const { return bytes + kNetMessageHead; }

  uint32_t Get32(int offset) const {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
  }
  void Set32(int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

struct QueuedMessage {
  QueuedMessage* previous;
  QueuedMessage* next;
  NetMessage message;
};

struct MessageQueue : LinkedList<QueuedMessage> {
  void Push(const NetMessage& message);
  // Copies the head out and frees it; false when empty.
  bool Pop(NetMessage* out);
  void Clear();
};

struct PlayerInfo {
  int32_t socket;
  int32_t id;  // 0 or more once registered; -1 not sent, -3 sent, -2 failed
  uint8_t anonymous;
  uint8_t hostFlag;
  char name[128];
  MessageQueue inbox;
};

struct PendingPlayer {
  PendingPlayer* previous;
  PendingPlayer* next;
  PlayerInfo player;
};

struct PlayerList : LinkedList<PendingPlayer> {
  // Appends a copy of `info` (socket, id, name, anonymous; empty inbox, host flag 0).
  PendingPlayer* Push(const PlayerInfo& info);
  void Unlink(PendingPlayer* node);  // frees the node and its inbox
  PendingPlayer* Find(int32_t id) const;
  void Clear();
};

struct NetworkState {
  int32_t nextPlayerId = 101;
  int32_t ownPlayerId = -1;
  uint8_t isHost = 0;
  NLsocket listenSocket = NL_INVALID;
  NLsocket clientSocket = NL_INVALID;
  PlayerList pendingPlayers;
  PlayerList remotePlayers;
  int32_t networkType = 0;
  int32_t connectionType = 0;
  uint8_t stopRequested = 1;
  uint8_t threadRunning = 0;
  NLmutex mutex = nullptr;
  MessageQueue receiveQueue;
  MessageQueue answerQueue;
};

extern NetworkState* gNetwork;
// Sender id of the last message the message fetch returned; 0 before the first.
extern int32_t gLastSenderId;

// Creates the idle state (no socket, no thread) and stores it in gNetwork.
void CreateNetworkState();
// Farewell messages, thread stop, sockets closed, everything freed; gNetwork = null.
void DestroyNetworkState();
// Sends `length` + 20 bytes of the record; false when a write failed.
bool WriteNetMessage(NLsocket socket, NetMessage& message);

// The network state: sockets, player lists, message queues and the thread flags.
#pragma once

#include <cstdint>

#include "net/hawknl/nl.h"
#include "net/linked_list.h"

constexpr int kNetMessageSize = 1044;
constexpr int kNetMessageHead = 17;
constexpr int kNetPayloadSize = 1027;
constexpr int kPlayerInfoSize = 152;
// A record goes on the wire as its first `length` + kNetWireExtra bytes.
constexpr int kNetWireExtra = 20;
// Longest text a record carries; senders cut longer ones, receivers drop records claiming more.
constexpr uint32_t kNetMaxText = 1024;
// Longest player name; the name field keeps its last byte 0.
constexpr int kNetMaxName = 127;
constexpr int kNetDefaultPort = 26000;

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
  NLsocket origin;  // the connection it arrived on (NL_INVALID when made locally)
};

struct MessageQueue : LinkedList<QueuedMessage> {
  void Push(const NetMessage& message, NLsocket origin = NL_INVALID);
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
  // Signalled by the network thread when ids, answers or inboxes changed or it ended,
  // so that waiting commands look again at once.
  NLcond progress = nullptr;
  // This state holds one nlInit (given back by the next reset or the teardown).
  bool networkHeld = false;

  // Queues a local player and waits for the host's id; -1 when none came in time.
  // A null name registers the anonymous player.
  int32_t RegisterPlayer(const char* name);
  // Sends a request (types 101 to 104) and overwrites `message` with the answer.
  bool SendRequest(NetMessage& message);
  // Ends the running session: thread stopped, sockets closed, both player lists freed.
  void StopSession();
  void ResetForSession();
  // Sets the stop flag and waits, bounded, for the thread to leave its loop; false
  // when it did not, in which case nothing it may touch is freed.
  bool StopThread();
  // Marks the thread as running and starts it; false when it could not be started.
  bool StartThread();
  // Closes the listen and client sockets that are open and marks both as none.
  void CloseSockets();
};

// Bounds of the network code; tests shorten them.
struct NetworkLimits {
  int waitChecks = 250;          // checks of a command waiting for the network thread
  int waitTickMs = 10;           // time per check (the console's timer tick)
  int threadWaitMs = 10;         // longest idle wait of the network thread per cycle
  int stopWaitMs = 10000;        // longest wait for the thread to stop
  int writeRetries = 500;        // writes that take nothing, 1 ms apart, before a send fails
  int maxConnections = 256;      // accepted connections a host keeps
  int maxPlayersPerConnection = 64;
  int idleConnectionMs = 5000;   // a connection that registers nothing in this time is closed
};
extern NetworkLimits gNetworkLimits;

extern NetworkState* gNetwork;
// Sender id of the last message the message fetch returned; 0 before the first.
extern int32_t gLastSenderId;

// Creates the idle state (no socket, no thread) and stores it in gNetwork.
void CreateNetworkState();
// Farewell messages, thread stop, sockets closed, everything freed; gNetwork = null.
void DestroyNetworkState();
// Sends `length` + 20 bytes of the record; false when a write failed, when the socket
// took nothing for too long, or when `length` is above kNetMaxText.
bool WriteNetMessage(NLsocket socket, NetMessage& message);
// A received read is a message when it holds `length` + 20 bytes, starts with the magic
// and `length` is at most kNetMaxText; it then ends the payload text at `length`.
bool AcceptReceivedRecord(NetMessage& message, NLint byteCount);
// A cleared record with the magic.
void ClearNetMessage(NetMessage& message);
// The 152-byte wire form of a player record (the inbox is sent as zeros).
void EncodePlayerInfo(const PlayerInfo& info, uint8_t* out);
void DecodePlayerInfo(const uint8_t* in, PlayerInfo* info);
// Copies `name` into the record's name field, cut to kNetMaxName characters.
void SetPlayerName(PlayerInfo& info, const char* name);

// The body of the network thread (its argument is the NetworkState).
void* NetworkThreadMain(void* state);

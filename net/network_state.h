// The network state: sockets, player lists, message queues and the thread flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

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
// The id a host answers a registration it refuses with. Any id below 0 is a refusal to this
// client; -3 also leaves a real-library client's record waiting as sent (-1 would make it
// register again, -2 would free the record its command waits on).
constexpr int32_t kNetRefusedId = -3;
// A local record's id once the host refused its registration (local only, never sent).
constexpr int32_t kPlayerRefused = -4;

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

// One text waiting for a local player: its sender and its characters (and a NUL), which
// lie right behind this head in the same allocation.
struct InboxText {
  InboxText* next;
  int32_t sender;
  uint32_t length;
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
};

// The texts waiting for one local player, oldest first. It holds at most
// gNetworkLimits.inboxTexts texts and inboxBytes characters; texts past that are refused.
struct Inbox {
  InboxText* head = nullptr;
  InboxText* tail = nullptr;
  int32_t count = 0;
  size_t bytes = 0;       // characters held
  uint64_t dropped = 0;   // texts refused because the inbox was full
  bool dropping = false;  // the last text offered was refused

  Inbox() = default;
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;
  ~Inbox() { Clear(); }
  // False, and counted, when the inbox is full.
  bool Push(int32_t sender, const char* text, uint32_t length);
  // Hands the oldest text to `take` (its sender, characters and length), then frees it;
  // false when empty.
  template <typename Take>
  bool Pop(Take&& take) {
    InboxText* node = head;
    if (node == nullptr) return false;
    take(node->sender, node->Text(), node->length);
    Unlink();
    return true;
  }
  void Clear();

 private:
  void Unlink();
};

struct PlayerInfo {
  int32_t socket;
  int32_t id;  // 0 or more once registered; -1 not sent, -3 sent, -2 failed, -4 refused
  uint8_t anonymous;
  uint8_t hostFlag;
  char name[128];
  Inbox inbox;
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
  // Registrations sent by the thread, oldest first, each waiting for its answer: the
  // record that waits, or none when its command gave up (its late answer is then
  // removed again on the host). Answers come in the order the registrations went out, so
  // an entry goes only with its answer or with a marker's (below).
  struct SentRegistration {
    PendingPlayer* node;
    uint64_t number;  // counts the registrations written, from 1
  };
  std::deque<SentRegistration> sentRegistrations;
  uint64_t registrationsWritten = 0;
  // Set by the thread while it writes a registration, which is noted only once written.
  bool registrationWriting = false;
  // Requests sent, oldest first, for the answers still to come: the one a command waits
  // for, those whose commands gave up (their answers are dropped when they come), and
  // markers sent only to learn that everything before them has been answered. An entry
  // goes only when its answer or a later one comes, never to make room: each comes with a
  // command that waits out its whole wait unless answered, so the list grows no faster.
  enum class RequestState : uint8_t { kWaiting, kAbandoned, kMarker };
  struct SentRequest {
    uint8_t type;
    RequestState state;
    // A marker written behind registrations given up: once it is answered, or anything
    // after it, the registrations numbered below this get no answer any more (0: none).
    uint64_t settlesRegistrations = 0;
  };
  // The sent requests with a count of each type among them, so that an answer of a type
  // nobody asked for is dropped without a walk.
  class SentRequestList {
   public:
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }
    const SentRequest& operator[](size_t i) const { return list_[i]; }
    const SentRequest& back() const { return list_.back(); }
    void SetState(size_t i, RequestState state) { list_[i].state = state; }
    void push_back(const SentRequest& request) {
      list_.push_back(request);
      ++outstanding_[request.type];
    }
    SentRequest PopFront() {
      const SentRequest request = list_.front();
      list_.pop_front();
      --outstanding_[request.type];
      return request;
    }
    // Removes the entries [first, last).
    void Erase(size_t first, size_t last) {
      for (size_t i = first; i < last; ++i) --outstanding_[list_[i].type];
      list_.erase(list_.begin() + static_cast<long>(first), list_.begin() + static_cast<long>(last));
    }
    void clear() {
      list_.clear();
      outstanding_.fill(0);
    }
    uint32_t Outstanding(uint8_t type) const { return outstanding_[type]; }

   private:
    std::deque<SentRequest> list_;
    std::array<uint32_t, 256> outstanding_{};
  };
  SentRequestList sentRequests;
  // Signalled by the network thread when ids, answers or inboxes changed or it ended,
  // so that waiting commands look again at once.
  NLcond progress = nullptr;
  // This state holds one nlInit (given back by the next reset or the teardown).
  bool networkHeld = false;
  // Waits of the commands that ran out (main thread only).
  uint64_t waitsRunOut = 0;
  // Entries of the two sent lists looked at, under the mutex: what matching answers to
  // what was asked costs, which must not grow with what is still out.
  uint64_t sentEntriesVisited = 0;

  // Queues a local player and waits for the host's id; -1 when none came in time.
  // A null name registers the anonymous player.
  int32_t RegisterPlayer(const char* name);
  // Sends a request (types 101 to 104) and overwrites `message` with the answer.
  bool SendRequest(NetMessage& message);
  // Under the mutex: registrations numbered below `bound` will not be answered any more,
  // so they are forgotten.
  void ForgetRegistrationsBefore(uint64_t bound);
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

 private:
  // Under the mutex: a request that goes out now.
  void NoteSentRequest(uint8_t type, RequestState state, uint64_t settlesRegistrations = 0);
  // Before a new registration: when some given up may still be answered, a join request
  // goes out ahead of it, so that their answers can be told from the new one's.
  void MarkRegistrationsGivenUp();
  // A join request with `sender` as requester; false when it was not written.
  bool WriteMarker(int32_t sender);
  // Under the mutex, for the request a command stops waiting for: remembered as given up
  // when it went out (its late answer is then dropped), else forgotten, together with its
  // marker when that did not go out either.
  void GiveUpRequest(bool sent, bool markerUnsent);
};

// Bounds of the network code; tests shorten them.
struct NetworkLimits {
  int waitChecks = 250;          // checks of a command waiting for the network thread
  int waitTickMs = 10;           // time per check (the console's timer tick)
  int threadWaitMs = 10;         // longest idle wait of the network thread per cycle
  int stopWaitMs = 10000;        // longest wait for the thread to stop
  int maxConnections = 256;      // accepted connections a host keeps
  int maxPlayersPerConnection = 64;
  int idleConnectionMs = 5000;   // a connection that registers nothing in this time is closed
  int inboxTexts = 1024;         // texts one local player's inbox holds
  int inboxBytes = 256 * 1024;   // characters one local player's inbox holds
};
extern NetworkLimits gNetworkLimits;

extern NetworkState* gNetwork;
// Sender id of the last message the message fetch returned; 0 before the first.
extern int32_t gLastSenderId;

// Creates the idle state (no socket, no thread) and stores it in gNetwork.
void CreateNetworkState();
// Farewell messages, thread stop, sockets closed, everything freed; gNetwork = null.
void DestroyNetworkState();
// Sends `length` + 20 bytes of the record without waiting: false when the write failed,
// when the socket's outgoing queue has no room for the record, or when `length` is above
// kNetMaxText.
bool WriteNetMessage(NLsocket socket, NetMessage& message);
// Asks the host to remove player `id` (a MsgRemovePlayer record); false when not sent.
bool SendRemovePlayer(NLsocket socket, int32_t id);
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

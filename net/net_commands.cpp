// Session, player and message commands over the network state.
#include "net/net_commands.h"

#include <algorithm>
#include <cstring>

#include "net/http_get.h"
#include "net/network_state.h"
#include "runtime/core/convert.h"

namespace {

int32_t IdFromText(const BasicString& text) { return ToInt32Sat(text.ToNumber()); }

BasicString NumberText(double value) {
  BasicString text;
  text.AssignNumber(value);
  return text;
}

// Builds a cleared record carrying the magic, type and payload length; SendRequest fills in the
// target and sender ids later.
NetMessage Request(NetMessageType type, uint32_t length) {
  NetMessage message;
  ClearNetMessage(message);
  message.SetType(type);
  message.SetLength(length);
  return message;
}

// The list is read under the mutex because the network thread also changes it. Only ids of this
// peer's own queued players count.
bool IsLocalPlayer(NetworkState* state, int32_t id) {
  nlMutexLock(&state->mutex);
  const bool found = state->pendingPlayers.Find(id) != nullptr;
  nlMutexUnlock(&state->mutex);
  return found;
}

// Opens the client socket and connects it to `address` (port set); false when it failed.
bool ConnectClient(NetworkState* state, NLaddress& address, NLushort port) {
  nlSetAddrPort(&address, port);
  if (nlConnect(state->clientSocket, &address)) return true;
  nlClose(state->clientSocket);
  state->clientSocket = NL_INVALID;
  return false;
}

}  // namespace

// A port above 16 bits wraps: 65537 & 0xFFFF gives 1. Zero or a negative number falls back to
// kNetDefaultPort.
uint16_t SessionPortFromText(const BasicString& text) {
  const double number = text.ToNumber();
  if (number <= 0) return kNetDefaultPort;
  return static_cast<uint16_t>(static_cast<uint64_t>(ToInt64Sat(number)) & 0xFFFF);
}

double HostSession(const BasicString& portText) {
  NetworkState* state = gNetwork;
  if (state == nullptr) return 0;
  const NLushort port = SessionPortFromText(portText);
  // StopSession must close the old sockets first, because ResetForSession overwrites both socket
  // fields with NL_INVALID without closing them.
  state->StopSession();
  state->ResetForSession();
  state->listenSocket = nlOpen(port, NL_RELIABLE_PACKETS);
  if (state->listenSocket == NL_INVALID) return 0;
  if (!nlListen(state->listenSocket)) {
    nlClose(state->listenSocket);
    state->listenSocket = NL_INVALID;
    return 0;
  }
  // The host also runs a client socket connected to its own listen port, so its local players go
  // through the same client path as a joining peer.
  state->clientSocket = nlOpen(0, NL_RELIABLE_PACKETS);
  if (state->clientSocket == NL_INVALID) return 0;
  NLaddress address;
  // ConnectClient already closes the socket when it fails. The check closes the socket only when
  // nlGetLocalAddr failed and it is still open.
  if (!nlGetLocalAddr(state->clientSocket, &address) || !ConnectClient(state, address, port)) {
    if (state->clientSocket != NL_INVALID) {
      nlClose(state->clientSocket);
      state->clientSocket = NL_INVALID;
    }
    return 0;
  }
  // isHost is set before the thread starts so the thread sees its role from its first cycle.
  state->isHost = 1;
  if (!state->StartThread()) {
    state->CloseSockets();
    return 0;
  }
  return 1;
}

double JoinSession(const BasicString& host, const BasicString& portText) {
  NetworkState* state = gNetwork;
  if (state == nullptr) return 0;
  const NLushort port = SessionPortFromText(portText);
  state->StopSession();
  state->ResetForSession();
  state->clientSocket = nlOpen(0, NL_RELIABLE_PACKETS);
  if (state->clientSocket == NL_INVALID) return 0;
  NLaddress address{};
  if (host.Length() == 0) nlGetLocalAddr(state->clientSocket, &address);
  else nlGetAddrFromName(host.CStr(), &address);
  if (!ConnectClient(state, address, port)) return 0;
  state->isHost = 0;
  if (!state->StartThread()) {
    state->CloseSockets();
    return 0;
  }
  // The join request needs the running thread, which puts the answer in answerQueue. Since
  // ResetForSession set ownPlayerId to -1, SendRequest first registers the anonymous player.
  NetMessage join = Request(MsgJoin, 0);
  if (state->SendRequest(join)) return 1;
  // The thread is asked to stop before the sockets it uses are closed.
  state->StopThread();
  state->CloseSockets();
  return 0;
}

BasicString ListLocalAddresses() {
  constexpr size_t kLimit = 4096;
  constexpr size_t kRoom = 32;
  NetworkState* state = gNetwork;
  BasicString result;
  if (state == nullptr) return result;
  state->StopSession();
  state->ResetForSession();
  const NLsocket socket = nlOpen(kNetDefaultPort, NL_RELIABLE_PACKETS);
  if (socket == NL_INVALID) return result;
  NLint count = 0;
  NLaddress* addresses = nlGetAllLocalAddr(&count);
  nlClose(socket);
  size_t total = 0;
  for (NLint i = 0; i < count; ++i) {
    // Each address is built in a 64-byte buffer. The loop stops once total + 32 passes 4096, after
    // the address that crossed that bound has been appended. A list cut this way can end with "|".
    char text[kRoom + 32];
    nlAddrToString(&addresses[i], text);
    if (i + 1 < count) std::strcat(text, "|");
    result.AppendCString(text);
    total += std::strlen(text);
    if (total + kRoom > kLimit) break;
  }
  return result;
}

BasicString CreatePlayer(const BasicString& name) {
  NetworkState* state = gNetwork;
  // "-1" here matches what RegisterPlayer gives when no id came.
  if (state == nullptr) return NumberText(-1);
  return NumberText(state->RegisterPlayer(name.CStr()));
}

double QueryPlayerCount() {
  NetworkState* state = gNetwork;
  NetMessage message = Request(MsgPlayerCount, 0);
  if (state == nullptr || !state->SendRequest(message)) return 0;
  // The answer overwrote `message`, and its first payload word holds the count as a signed value.
  return static_cast<int32_t>(message.Get32(kNetMessageHead));
}

BasicString QueryPlayerId(double n) {
  NetworkState* state = gNetwork;
  NetMessage message = Request(MsgPlayerId, 4);
  message.Set32(kNetMessageHead, static_cast<uint32_t>(ToInt32Sat(n)));
  if (state == nullptr || !state->SendRequest(message)) return NumberText(0);
  return NumberText(static_cast<int32_t>(message.Get32(kNetMessageHead)));
}

BasicString QueryPlayerName(const BasicString& id) {
  NetworkState* state = gNetwork;
  NetMessage message = Request(MsgPlayerName, 4);
  message.Set32(kNetMessageHead, static_cast<uint32_t>(IdFromText(id)));
  // "NO_DATA" is also returned when there is no state or no answer came within the wait.
  if (state == nullptr || !state->SendRequest(message)) return BasicString("NO_DATA");
  // The answer's text ends at its length (set on receipt), within the payload.
  return BasicString(reinterpret_cast<const char*>(message.Payload()));
}

BasicString FetchNetMessage(const BasicString& idText) {
  NetworkState* state = gNetwork;
  BasicString result;
  if (state == nullptr) return result;
  const int32_t id = IdFromText(idText);
  nlMutexLock(&state->mutex);
  PendingPlayer* node = state->pendingPlayers.Find(id);
  if (node) {
    // The lambda copies the text into `result` before Pop frees the node. The mutex is held
    // because the network thread pushes into the same inbox.
    node->player.inbox.Pop([&](int32_t sender, const char* text, uint32_t) {
      gLastSenderId = sender;
      result.AssignCString(text);  // up to its first NUL
    });
  }
  nlMutexUnlock(&state->mutex);
  return result;
}

double SendTextMessage(const BasicString& senderText, const BasicString& addresseeText, const BasicString& text) {
  NetworkState* state = gNetwork;
  if (state == nullptr) return 0;
  const int32_t sender = IdFromText(senderText);
  int32_t addressee = IdFromText(addresseeText);
  // The header gives addressee "0" as every player. On the wire that is the target id -1.
  if (addressee == 0) addressee = -1;
  if (!IsLocalPlayer(state, sender)) return 0;
  NetMessage message;
  ClearNetMessage(message);
  // A 1500-character text gives length 1024. The NUL then lands at payload index 1024, inside the
  // 1027-byte payload.
  const uint32_t length = std::min(static_cast<uint32_t>(text.Length()), kNetMaxText);
  message.SetType(MsgText);
  message.SetLength(length);
  message.SetTargetId(addressee);
  message.SetSenderId(sender);
  std::memcpy(message.Payload(), text.CStr(), length);
  message.Payload()[length] = 0;
  // A text expects no answer, so it is written straight to the socket instead of through
  // SendRequest.
  return WriteNetMessage(state->clientSocket, message) ? 1 : 0;
}

double RemovePlayer(const BasicString& idText) {
  NetworkState* state = gNetwork;
  const int32_t id = IdFromText(idText);
  // The command returns 1 in every case. A removal is sent only for an id of zero or more that
  // belongs to a local player.
  if (state == nullptr || id < 0 || !IsLocalPlayer(state, id)) return 1;
  SendRemovePlayer(state->clientSocket, id);
  return 1;
}

double HttpGetCommand(const BasicString& server, const BasicString& path, double port, const BasicString& file) {
  // A NUL inside a text would cut what the server sees.
  for (const BasicString* text : {&server, &path, &file}) {
    if (std::strlen(text->CStr()) != static_cast<size_t>(text->Length())) return 0;
  }
  // The port double is converted through ToInt32Sat before the download.
  return HttpGetToFile(server.CStr(), path.CStr(), ToInt32Sat(port), file.CStr()) ? 1 : 0;
}

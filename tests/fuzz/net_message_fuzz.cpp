// What a host or client takes from a socket: packet frames, then ZTKN records in them,
// with the player records of registrations.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/hawknl/nl_internal.h"
#include "net/network_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PlayerList players;
  size_t offset = 0;
  while (offset < size) {
    size_t length = 0;
    if (nl::NextFrame(data + offset, size - offset, &length) != nl::Frame::kWhole) break;
    const uint8_t* payload = data + offset + kNlPacketHead;
    offset += kNlPacketHead + length;
    if (length > static_cast<size_t>(kNetMessageSize)) continue;  // larger than the read buffer
    NetMessage m;
    std::memset(m.bytes, 0xAA, sizeof m.bytes);
    std::memcpy(m.bytes, payload, length);
    if (!AcceptReceivedRecord(m, static_cast<NLint>(length))) continue;
    if (m.Type() == MsgRegister && m.Length() == static_cast<uint32_t>(kPlayerInfoSize)) {
      PlayerInfo info{};
      DecodePlayerInfo(m.Payload(), &info);
      if (std::strlen(players.Push(info)->player.name) > static_cast<size_t>(kNetMaxName)) std::abort();
    }
    // A fetched text ends within its length.
    if (std::strlen(reinterpret_cast<const char*>(m.Payload())) > m.Length()) std::abort();
  }
  players.Clear();
  return 0;
}

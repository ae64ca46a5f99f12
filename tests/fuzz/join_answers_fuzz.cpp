// The answers a joining client reads. A host on a plain socket answers each record the
// client sends with the next batch of the input (a length byte, then that many bytes as
// they go on the wire, packet framing included); the client joins, creates a player, asks
// the host, sends and fetches, and ends the session. The commands' waits are milliseconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/net_commands.h"
#include "net/network_state.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

int gListener = -1;
std::string gPort;

// Waits at most `timeoutMs` for the descriptor; false when nothing came.
bool Ready(int fd, int timeoutMs) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

// The host's side of one connection: a batch of the input per whole packet received,
// until the client goes.
void Serve(const uint8_t* data, size_t size) {
  if (!Ready(gListener, 2000)) return;
  const int fd = accept(gListener, nullptr, nullptr);
  if (fd < 0) return;
  std::vector<uint8_t> in;
  size_t next = 0;
  for (;;) {
    if (!Ready(fd, 2000)) break;
    uint8_t chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    in.insert(in.end(), chunk, chunk + n);
    while (in.size() >= 4 && in.size() >= 4u + (static_cast<size_t>(in[2]) << 8 | in[3])) {
      in.erase(in.begin(), in.begin() + 4 + (static_cast<long>(in[2]) << 8 | in[3]));
      if (next >= size) continue;
      const size_t length = std::min<size_t>(data[next], size - next - 1);
      if (length > 0 && send(fd, data + next + 1, length, MSG_NOSIGNAL) < 0) break;
      next += 1 + length;
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kAnywhere);
  gNetworkLimits.waitChecks = 4;
  gNetworkLimits.waitTickMs = 1;
  gNetworkLimits.threadWaitMs = 1;
  CreateNetworkState();
  gListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(gListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(gListener, 4) != 0 ||
      getsockname(gListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  gPort = std::to_string(ntohs(address.sin_port));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::thread host([&] { Serve(data, size); });
  if (JoinSession(BasicString("127.0.0.1"), BasicString(gPort.c_str())) == 1) {
    const BasicString id = CreatePlayer(BasicString("Fuzz"));
    if (id.ToNumber() < -1) std::abort();
    QueryPlayerCount();
    QueryPlayerName(BasicString("101"));
    QueryPlayerName(BasicString("102"));
    QueryPlayerId(0);
    SendTextMessage(id, BasicString("0"), BasicString("hi"));
    for (const BasicString& who : {id, BasicString("101"), BasicString("102")}) {
      for (int i = 0; i < 4; ++i) {
        if (FetchNetMessage(who).Length() > static_cast<int>(kNetMaxText)) std::abort();
      }
    }
  }
  // Ending the session frees every player; the host's side then sees the client go.
  gNetwork->StopSession();
  if (gNetwork->threadRunning != 0 || gNetwork->pendingPlayers.count != 0) std::abort();
  host.join();
  return 0;
}

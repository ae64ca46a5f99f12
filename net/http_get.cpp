// HTTP/1.0 GET into a local file over a plain TCP connection.
#include "net/http_get.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "net/hawknl/nl.h"
#include "runtime/files/safe_save.h"

// Milliseconds nlPollGroup waits for each next arrival, not for the whole download, so a server
// that keeps sending never reaches it.
int gHttpTimeoutMs = 30000;

namespace {

constexpr size_t kRequestBuffer = 4096;
constexpr NLint kReadChunk = 4095;

// Refusing CR and LF keeps a server or path from ending the request or Host line early and adding
// lines of its own.
bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Only the line's characters are lowered, so the prefix must be written in lowercase; a line
// shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& line, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Runs once, when Feed sees the header's second line feed, so header_ holds a '\n' and lineEnd is
// never npos; headerDone_ is set first, whatever the outcome.
bool HttpResponseReader::ParseHeader() {
  headerDone_ = true;
  // Status line: HTTP/<major>.<minor>, blanks, exactly three digits, then a blank or the
  // line's end ("2000" is no status).
  const size_t lineEnd = header_.find('\n');
  std::string status = header_.substr(0, lineEnd);
  if (!status.empty() && status.back() == '\r') status.pop_back();
  int major = 0, minor = 0, used = 0;
  // %n records where the version ends: for "HTTP/1.1 200 OK" major and minor are 1 and used is 8,
  // and the blank at 8 moves at to 9.
  if (std::sscanf(status.c_str(), "HTTP/%d.%d%n", &major, &minor, &used) != 2) return false;
  size_t at = static_cast<size_t>(used);
  const size_t blanks = status.find_first_not_of(" \t", at);
  if (blanks == at || blanks == std::string::npos) return false;
  at = blanks;
  int code = 0;
  for (size_t end = at + 3; at < end; ++at) {
    if (at >= status.size() || !std::isdigit(static_cast<unsigned char>(status[at]))) return false;
    code = code * 10 + (status[at] - '0');
  }
  // After the three digits of the example at is 12, a blank; in "HTTP/1.1 2000" it finds '2' and
  // refuses.
  if (at < status.size() && status[at] != ' ') return false;
  // Stored before the range check, so status() also reports a refused code such as 404.
  status_ = code;
  if (code < 200 || code > 299) return false;
  size_t start = lineEnd + 1;
  while (start < header_.size()) {
    size_t end = header_.find('\n', start);
    if (end == std::string::npos) end = header_.size();
    std::string line = header_.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWithNoCase(line, "content-length:")) {
      const char* p = line.c_str() + std::strlen("content-length:");
      while (*p == ' ' || *p == '\t') ++p;
      if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
      uint64_t value = 0;
      for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Stops before value * 10 + 9 could pass the 64-bit limit.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
      }
      while (*p == ' ' || *p == '\t') ++p;
      // Text after the digits is refused, and a repeated Content-Length must equal the first one.
      if (*p != 0 || (hasLength_ && value != contentLength_)) return false;
      hasLength_ = true;
      contentLength_ = value;
    } else if (StartsWithNoCase(line, "transfer-encoding:")) {
      // Only a plain body can be saved as the file.
      return false;
    }
  }
  return true;
}

bool HttpGetToFile(const char* server, const char* path, int port, const char* file) {
  if (server == nullptr || path == nullptr || file == nullptr) return false;
  if (HasLineBreak(server) || HasLineBreak(path)) return false;
  char request[kRequestBuffer];
  const int requestLength = std::snprintf(request, sizeof request,
                                          "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Zentrik game\r\n\r\n",
                                          path, server);
  // A negative result is a formatting failure; a result at or above the buffer size means snprintf
  // cut the request short.
  if (requestLength < 0 || static_cast<size_t>(requestLength) >= sizeof request) return false;

  // nlShutdown only after a successful nlInit, so that a running session keeps its network.
  if (!nlInit()) return false;
  nlSelectNetwork(NL_IP);
  nlEnable(NL_SOCKET_STATS);
  // Enabled before nlOpen because the blocking mode is fixed when the socket opens.
  nlEnable(NL_BLOCKING_IO);
  bool ok = false;
  NLaddress address;
  NLsocket socket = NL_INVALID;
  // Only the low 16 bits of port are used, so 65616 becomes 80.
  if (nlGetAddrFromName(server, &address) && nlSetAddrPort(&address, static_cast<NLushort>(port & 0xFFFF))) {
    socket = nlOpen(0, NL_RELIABLE);
  }
  if (socket != NL_INVALID && nlConnect(socket, &address)) {
    // Written beside the target; the old file is replaced only by a whole answer.
    SafeSave download(file);
    // On a stream socket nlWrite returns the bytes taken, so anything short of the whole request
    // ends the download.
    if (download.file() != nullptr && nlWrite(socket, request, requestLength) == requestLength) {
      const NLint group = nlGroupCreate();
      nlGroupAddSocket(group, socket);
      HttpResponseReader reader;
      uint8_t buffer[kRequestBuffer];
      auto write = [&](const uint8_t* data, size_t count) { return std::fwrite(data, 1, count, download.file()) == count; };
      bool reading = true;
      while (reading) {
        NLsocket ready;
        // A poll error or timeout ends the loop with ok still false, so the answer is not
        // committed.
        if (nlPollGroup(group, NL_READ_STATUS, &ready, 1, gHttpTimeoutMs) != 1) break;  // timed out
        const NLint n = nlRead(socket, buffer, kReadChunk);
        if (n < 0) {
          // Only an orderly close after a complete answer succeeds; without a Content-Length the
          // close itself marks the body's end.
          ok = nlGetError() == NL_MESSAGE_END && reader.Complete();
          reading = false;
        } else if (n > 0 && !reader.Feed(buffer, static_cast<size_t>(n), write)) {
          reading = false;
        }
      }
      nlGroupDestroy(group);
      // Commit puts the download in place of the old file; if it fails, ok becomes false.
      if (ok) ok = download.Commit();
    }
  }
  // The socket is closed before nlShutdown, which balances the successful nlInit above.
  if (socket != NL_INVALID) nlClose(socket);
  nlShutdown();
  return ok;
}

// HTTP/1.0 download into a local file, and the reader of the server's answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads an HTTP answer as it arrives: the header up to its empty line (a line feed, then
// another, with carriage returns between them ignored), then the body.
class HttpResponseReader {
 public:
  static constexpr size_t kMaxHeader = 16384;

  // Takes the next received bytes; body bytes are handed to `sink` (returning false stops
  // the download). False when the answer is refused: a header too long or malformed, a
  // status other than 2xx, a body past its Content-Length, or a failed sink.
  template <typename Sink>
  bool Feed(const uint8_t* data, size_t count, Sink&& sink) {
    size_t i = 0;
    if (failed_) return false;
    while (!headerDone_ && i < count) {
      const uint8_t c = data[i++];
      if (header_.size() >= kMaxHeader) return Fail();
      header_.push_back(static_cast<char>(c));
      if (c == '\n') ++lineFeeds_;
      else if (c != '\r') lineFeeds_ = 0;
      if (lineFeeds_ == 2 && !ParseHeader()) return Fail();
    }
    if (i == count) return true;
    const size_t body = count - i;
    if (hasLength_ && received_ + body > contentLength_) return Fail();
    received_ += body;
    if (!sink(data + i, body)) return Fail();
    return true;
  }

  // After an orderly close: a whole 2xx answer arrived.
  bool Complete() const { return !failed_ && headerDone_ && (!hasLength_ || received_ == contentLength_); }
  int status() const { return status_; }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  bool ParseHeader();

  std::string header_;
  int lineFeeds_ = 0;
  bool headerDone_ = false;
  bool failed_ = false;
  int status_ = 0;
  bool hasLength_ = false;
  uint64_t contentLength_ = 0;
  uint64_t received_ = 0;
};

// Longest wait for the server's next bytes; tests shorten it.
extern int gHttpTimeoutMs;

// GET `path` from `server`:`port` (low 16 bits) into `file`. The body goes into a
// temporary file beside it that replaces the old file only after a complete 2xx answer;
// anything else leaves the old file and gives false. A server or path holding CR or LF,
// or a request that does not fit its buffer, is refused.
bool HttpGetToFile(const char* server, const char* path, int port, const char* file);

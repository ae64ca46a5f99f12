// The HTTP download against a small server of the test's own on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net/http_get.h"
#include "net/net_commands.h"
#include "tests/net/net_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// What the server does with one connection: send the chunks (pausing between them), then
// close, or keep silent until the client goes.
struct Script {
  std::vector<std::string> chunks;
  bool silent = false;
};

class TestServer {
 public:
  // The server thread starts in the constructor body, after every member (the listener included)
  // has been built. The destructor sets stop_ and joins. Each wait in Run and Serve polls in 10 ms
  // steps and rechecks stop_, so the join returns within about one step even when a client never
  // closes.
  explicit TestServer(Script script) : script_(std::move(script)) { thread_ = std::thread([this] { Run(); }); }
  ~TestServer() {
    stop_ = true;
    thread_.join();
  }
  // The listener's port is fixed before the thread starts, so tests can read it at once without
  // locking.
  int port() const { return listener_.port; }
  int connections() const { return connections_; }
  // The serving thread writes request_ while the test may read it, so both sides take mutex_ and
  // the test gets a copy.
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  // Connections are accepted and served one at a time, each with the same script. A negative
  // Accept result only loops back to recheck stop_.
  void Run() {
    while (!stop_) {
      const int client = listener_.Accept(10);
      if (client < 0) continue;
      // Counted before serving, so a test sees every accepted connection.
      // AnythingElseKeepsTheOldFile expects exactly 1, and
      // UnsafeOrOversizedRequestsAreRefusedUnsent expects 0.
      ++connections_;
      Serve(client);
      close(client);
    }
  }

  void Serve(int client) {
    std::string request;
    char buffer[4096];
    // Reads until the empty line ends the request head. A poll timeout just retries. A closed or
    // failed connection returns before anything is sent.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p = {client, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = request;
    }
    for (size_t i = 0; i < script_.chunks.size(); ++i) {
      // The 20 ms pause before each later chunk makes the client get the chunks in separate reads,
      // as the case with the empty line split across reads needs.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::string& chunk = script_.chunks[i];
      size_t sent = 0;
      while (sent < chunk.size()) {
        // Partial sends are resumed from the offset. MSG_NOSIGNAL turns a write to a client that
        // already closed into an error return instead of SIGPIPE.
        const ssize_t n = send(client, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    }
    // For silent scripts the connection stays open without data. A recv result of 0 or less means
    // the client closed, which ends the wait.
    while (script_.silent && !stop_) {  // until the client gives up
      pollfd p = {client, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  Script script_;
  nettest::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Only regular files are counted. A count of 1 (the target) shows that no temporary file was left
// beside it.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file();
  return n;
}

class HttpGetTest : public testing::Test {
 protected:
  // The 3 s timeout keeps failing cases short and is restored to 30000 in TearDown. The target
  // starts as "OLD", so a failed download can be told from one that replaced the file.
  void SetUp() override {
    gHttpTimeoutMs = 3000;
    target_ = dir_ / "level.bin";
    WriteFile(target_, "OLD");
  }
  void TearDown() override { gHttpTimeoutMs = 30000; }

  TempDir dir_{"meadow-http"};
  std::string target_;
};

TEST_F(HttpGetTest, CompleteAnswersReplaceTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string body;
  };
  const Case cases[] = {
      {"status line and a header", {"HTTP/1.0 200 OK\r\nServer: test\r\n\r\nDATA"}, "DATA"},
      {"bare line feeds", {"HTTP/1.0 200 OK\nServer: test\n\nDATA"}, "DATA"},
      {"empty line split across reads", {"HTTP/1.1 200 OK\r\n", "\r\nDATA"}, "DATA"},
      {"Content-Length", {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nDA", "TA"}, "DATA"},
      {"empty body", {"HTTP/1.0 204 No Content\r\n\r\n"}, ""},
      {"status without a reason", {"HTTP/1.0 200\r\n\r\nDATA"}, "DATA"},
      {"status without a reason, bare line feeds", {"HTTP/1.0 200\n\nDATA"}, "DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from "OLD" with a fresh server, which is stopped and joined at the end of
    // the iteration.
    WriteFile(target_, "OLD");
    TestServer server({c.chunks});
    EXPECT_TRUE(HttpGetToFile("127.0.0.1", "/level.bin", server.port(), target_.c_str()));
    EXPECT_EQ(ReadFile(target_), c.body);
    EXPECT_EQ(FilesIn(dir_.path()), 1u);  // no temporary file left
  }
}

TEST_F(HttpGetTest, AnythingElseKeepsTheOldFile) {
  struct Case {
    const char* name;
    Script script;
    int timeoutMs;
  };
  const Case cases[] = {
      {"404", {{"HTTP/1.0 404 Not Found\r\n\r\nno such file"}}, 3000},
      {"500", {{"HTTP/1.0 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nerr"}}, 3000},
      {"redirect", {{"HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1:1/x\r\n\r\n"}}, 3000},
      {"closed mid-body", {{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nDATA"}}, 3000},
      {"body past its length", {{"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nDATA"}}, 3000},
      {"no empty line", {{"HTTP/1.0 200 OK\r\nServer: test\r\nDATA"}}, 3000},
      {"not HTTP", {{"DATA"}}, 3000},
      {"four-digit status", {{"HTTP/1.0 2000 OK\r\n\r\nDATA"}}, 3000},
      {"two-digit status", {{"HTTP/1.0 20 OK\r\n\r\nDATA"}}, 3000},
      {"status run into a letter", {{"HTTP/1.0 200x\r\n\r\nDATA"}}, 3000},
      {"status run into the version", {{"HTTP/1.0200 OK\r\n\r\nDATA"}}, 3000},
      {"signed status", {{"HTTP/1.0 +200 OK\r\n\r\nDATA"}}, 3000},
      {"chunked", {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nDATA\r\n0\r\n\r\n"}}, 3000},
      {"header never ends", {{"HTTP/1.0 200 OK\r\n" + std::string(20000, 'h')}}, 3000},
      {"never answers", {{}, true}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "never answers" case uses 200 ms, so the silent server trips the client's timeout
    // quickly.
    gHttpTimeoutMs = c.timeoutMs;
    TestServer server(c.script);
    EXPECT_FALSE(HttpGetToFile("127.0.0.1", "/level.bin", server.port(), target_.c_str()));
    EXPECT_EQ(ReadFile(target_), "OLD");
    EXPECT_EQ(FilesIn(dir_.path()), 1u);
    // Exactly one connection per case. For the redirect this shows that its Location, on port 1,
    // was never contacted.
    EXPECT_EQ(server.connections(), 1);  // a redirect is not followed
  }
}

TEST_F(HttpGetTest, SeveralMegabytesArriveByteForByte) {
  std::string body(3 * 1024 * 1024 + 17, '\0');
  uint32_t seed = 12345;
  // A linear congruential generator's top byte fills the body. With seed 12345 the first state is
  // 87628868, so the first byte is 5.
  for (char& c : body) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  // The first pass ends the body by Content-Length, the second by the server closing the
  // connection.
  for (bool withLength : {true, false}) {
    SCOPED_TRACE(withLength);
    const std::string head = withLength ? "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
                                        : "HTTP/1.0 200 OK\r\n\r\n";
    TestServer server({{head + body}});
    EXPECT_TRUE(HttpGetToFile("127.0.0.1", "/big", server.port(), target_.c_str()));
    // The comparison is made with == inside EXPECT_TRUE, so a failure does not print two 3 MB
    // strings.
    EXPECT_TRUE(ReadFile(target_) == body);
  }
}

TEST_F(HttpGetTest, TheRequestIsPlainHttp10) {
  TestServer server({{"HTTP/1.0 200 OK\r\n\r\nx"}});
  BasicString file(target_.c_str());
  // The port is passed as a double 65536 above the real one, yet the request reaches the server,
  // so the command brings it into range. The path's space is sent unescaped.
  EXPECT_EQ(HttpGetCommand(BasicString("127.0.0.1"), BasicString("/dir/a b.png"), server.port() + 65536.0, file), 1);
  EXPECT_EQ(server.request(), "GET /dir/a b.png HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Zentrik game\r\n\r\n");
}

TEST_F(HttpGetTest, UnsafeOrOversizedRequestsAreRefusedUnsent) {
  TestServer server({{"HTTP/1.0 200 OK\r\n\r\nDATA"}});
  const std::string longPath = "/" + std::string(4100, 'p');
  // A CR LF in the path, a line feed in the host, a path of 4101 characters and, below, a NUL
  // inside the path are all refused. The server's count of 0 shows that each refusal came before
  // any connection.
  EXPECT_FALSE(HttpGetToFile("127.0.0.1", "/a\r\nX-Evil: 1", server.port(), target_.c_str()));
  EXPECT_FALSE(HttpGetToFile("127.0.0.1\n", "/a", server.port(), target_.c_str()));
  EXPECT_FALSE(HttpGetToFile("127.0.0.1", longPath.c_str(), server.port(), target_.c_str()));
  BasicString withNul("/aXb");
  withNul.SetCharAt(2, 0);
  EXPECT_EQ(HttpGetCommand(BasicString("127.0.0.1"), withNul, server.port(), BasicString(target_.c_str())), 0);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(ReadFile(target_), "OLD");
}

TEST_F(HttpGetTest, ATargetThatCannotBeWrittenFailsTheDownload) {
  TestServer server({{"HTTP/1.0 200 OK\r\n\r\nDATA"}});
  // The failure message goes to stdout, so it is captured to check its text.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(HttpGetToFile("127.0.0.1", "/x", server.port(), (dir_ / "missing/level.bin").c_str()));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("can't write to file: "), std::string::npos);
}

TEST_F(HttpGetTest, AnUnreachableServerLeavesTheFileAlone) {
  EXPECT_FALSE(HttpGetToFile("127.0.0.1", "/x", nettest::FreePort(), target_.c_str()));
  EXPECT_EQ(ReadFile(target_), "OLD");
}

// A successful and a failed download between two Creates on a hosted session. Ids 101 and 102 and
// a count of 2 show that the session's state was left as it was.
TEST_F(HttpGetTest, ADownloadDuringASessionLeavesItsNetworkStanding) {
  nettest::Peer host;
  ASSERT_GT(host.HostOnFreePort(), 0);
  ASSERT_EQ(host.Create("Before"), 101);
  TestServer server({{"HTTP/1.0 200 OK\r\n\r\nDATA"}});
  EXPECT_TRUE(HttpGetToFile("127.0.0.1", "/x", server.port(), target_.c_str()));
  EXPECT_FALSE(HttpGetToFile("127.0.0.1", "/x", nettest::FreePort(), target_.c_str()));
  EXPECT_EQ(host.Create("After"), 102);
  EXPECT_EQ(host.Count(), 2);
}

}  // namespace

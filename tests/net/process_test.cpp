// A host and clients in separate processes over loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <set>

#include "tests/net/net_test_support.h"

namespace {

using nettest::Peer;

// Each child joins, creates its player, waits for the host's "go", answers "done" to its
// sender and leaves; its exit status tells which step failed.
int ChildMain(int readPipe, int index) {
  int port = 0;
  if (read(readPipe, &port, sizeof port) != sizeof port || port == 0) return 10;
  Peer me;
  if (!me.Join(port)) return 11;
  const int id = me.Create(("Child" + std::to_string(index)).c_str());
  if (id < 0) return 12;
  if (me.FetchWait(id, 10000) != "go") return 13;
  if (!me.Send(id, gLastSenderId, "done" + std::to_string(index))) return 14;
  me.Destroy();  // tells the host to drop this process's players
  return 0;
}

TEST(ProcessTest, ClientsInOtherProcessesJoinTalkAndLeave) {
  constexpr int kChildren = 3;
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  // Forked before this process starts any thread.
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipes[1]);
      _exit(ChildMain(pipes[0], i));
    }
    children.push_back(pid);
  }
  close(pipes[0]);
  Peer host;
  const int port = host.HostOnFreePort();  // 0 tells the children to give up
  for (int i = 0; i < kChildren; ++i) write(pipes[1], &port, sizeof port);
  close(pipes[1]);
  ASSERT_GT(port, 0);
  const int me = host.Create("Parent");
  EXPECT_GT(me, 100);
  EXPECT_TRUE(nettest::Eventually([&] { return host.Count() == kChildren + 1; }, 10000));
  // Ids are handed out in order: 101 up to the last, each once.
  std::set<int> ids;
  for (int n = 0; n <= kChildren; ++n) ids.insert(host.IdAt(n));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kChildren + 1));
  EXPECT_GE(*ids.begin(), 101);
  EXPECT_LE(*ids.rbegin(), 101 + 2 * kChildren + 1);
  ASSERT_TRUE(host.Send(me, 0, "go"));
  std::set<std::string> done;
  for (int i = 0; i < kChildren; ++i) done.insert(host.FetchWait(me, 10000));
  EXPECT_EQ(done, (std::set<std::string>{"done0", "done1", "done2"}));
  EXPECT_TRUE(nettest::Eventually([&] { return host.Count() == 1; }, 10000));
  for (pid_t pid : children) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace

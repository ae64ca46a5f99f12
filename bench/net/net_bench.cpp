// Messages through one host in its own process: 32 clients exchange 100,000 texts per round
// (checked first: none lost, none twice, each sender in order); printed are messages per
// second, the host process's CPU time per message, and the CPU an idle session uses
// (host process and one joined client, over two seconds).
//
//   net_bench [rounds] [messages]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/net/load_driver.h"

namespace {

double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The host process: hosts, then answers each byte on `commands` with its CPU seconds so far;
// 'q' ends it.
[[noreturn]] void HostProcess(int port, int commands, int results) {
  nettest::Peer host;
  const double ok = host.Host(port) ? 1.0 : -1.0;
  write(results, &ok, sizeof ok);
  char command;
  while (read(commands, &command, 1) == 1 && command != 'q') {
    const double cpu = CpuSeconds(RUSAGE_SELF);
    write(results, &cpu, sizeof cpu);
  }
  host.Destroy();
  _exit(0);
}

struct HostHandle {
  int commands = -1;
  int results = -1;
  pid_t pid = -1;
  double Cpu() {
    char c = 'm';
    double cpu = -1;
    write(commands, &c, 1);
    read(results, &cpu, sizeof cpu);
    return cpu;
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int64_t messages = argc > 2 ? std::atoll(argv[2]) : 100000;
  const int port = nettest::FreePort();
  int toHost[2], fromHost[2];
  if (pipe(toHost) != 0 || pipe(fromHost) != 0) return 1;
  HostHandle host;
  host.pid = fork();  // before this process starts any thread
  if (host.pid == 0) HostProcess(port, toHost[0], fromHost[1]);
  host.commands = toHost[1];
  host.results = fromHost[0];
  double ready = 0;
  read(host.results, &ready, sizeof ready);
  if (ready < 0) {
    std::fprintf(stderr, "host did not start\n");
    return 1;
  }

  {
    // Idle: the host and one joined client, nothing sent.
    nettest::Peer client;
    if (!client.Join(port) || client.Create("Idle") < 0) return 1;
    const double hostBefore = host.Cpu(), selfBefore = CpuSeconds(RUSAGE_SELF);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double hostIdle = (host.Cpu() - hostBefore) / 2.0, clientIdle = (CpuSeconds(RUSAGE_SELF) - selfBefore) / 2.0;
    std::printf("idle session: host %.2f%% of a core, client %.2f%% (goal: under 2%%)\n", hostIdle * 100, clientIdle * 100);
  }

  nettest::LoadSession session(32, port);
  std::vector<double> rates, hostMicros;
  for (int round = 0; round < rounds; ++round) {
    const double before = host.Cpu();
    const nettest::LoadResult r = session.Run(messages);
    const double hostCpu = host.Cpu() - before;
    if (!r.started || r.received != r.sent || r.duplicated || r.outOfOrder) {
      std::fprintf(stderr, "round %d wrong: sent %lld received %lld twice %lld out of order %lld\n", round,
                   static_cast<long long>(r.sent), static_cast<long long>(r.received),
                   static_cast<long long>(r.duplicated), static_cast<long long>(r.outOfOrder));
      return 1;
    }
    rates.push_back(static_cast<double>(r.sent) / r.seconds);
    hostMicros.push_back(hostCpu * 1e6 / static_cast<double>(r.sent));
    std::printf("round %d: %lld messages in %.2f s, %.0f messages/s, host %.2f us CPU per message\n", round,
                static_cast<long long>(r.sent), r.seconds, rates.back(), hostMicros.back());
  }
  std::printf("messages/s: min %.0f median %.0f\n", *std::min_element(rates.begin(), rates.end()), Median(rates));
  std::printf("host CPU per message (us): min %.2f median %.2f\n", *std::min_element(hostMicros.begin(), hostMicros.end()),
              Median(hostMicros));
  const char quit = 'q';
  write(host.commands, &quit, 1);
  waitpid(host.pid, nullptr, 0);
  return 0;
}

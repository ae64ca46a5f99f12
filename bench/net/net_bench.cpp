// Messages through one host in its own process.
//
// Throughput: 32 clients exchange 100,000 texts per round (checked first: none of those sent
// lost, none twice, each sender in order; a text whose sender's queue stayed full for 10 s is
// given up, never sent, and counted apart); printed are messages per second, the host process's
// CPU time per message, the texts given up, and the CPU an idle session uses (host process and
// one joined client, over two seconds).
//
// A peer that never reads: 100 senders send 1,000-character texts to one peer while two honest
// clients send each other numbered texts and ask the host for the player count. Rounds alternate
// between a target that never reads (a 4 KB receive buffer) and, as the anchor, one that reads
// everything (so the host forwards every text; after dropping the never-reading one it forwards
// none). Each round is checked first: no honest text lost, refused or out of order. Printed are
// the slowest and the median query and the host's peak heap during the round.
//
// A late answer: a client gives up N/2, then N creates against a scripted host fallen silent
// (it answers neither the registrations nor the join requests sent ahead of them), then asks
// for the player count, which the host answers. Checked first: the count is the host's and
// at most one registration is left out. Printed are the count's round trip and the entries
// of the client's sent lists its answer looked at, against the entries out before it.
//
//   net_bench [rounds] [messages] [senders] [texts per sender] [given-up creates]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/net/load_driver.h"
#include "tests/net/slow_reader_driver.h"

namespace {

double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the host process reports: its CPU seconds so far, and its largest heap between a
// 's' command and a 'p' command (sampled every millisecond).
struct HostReport {
  double cpu = -1;
  double peakHeap = 0;
};

// The host process: hosts, then answers each byte on `commands` with a report; 'q' ends it.
[[noreturn]] void HostProcess(int port, int commands, int results) {
  nettest::Peer host;
  const double ok = host.Host(port) ? 1.0 : -1.0;
  write(results, &ok, sizeof ok);
  std::atomic<size_t> peak{0};
  std::atomic<bool> sampling{false};
  std::thread sampler;
  const auto stopSampling = [&] {
    sampling = false;
    if (sampler.joinable()) sampler.join();
  };
  char command;
  while (read(commands, &command, 1) == 1 && command != 'q') {
    HostReport report;
    report.cpu = CpuSeconds(RUSAGE_SELF);
    stopSampling();
    if (command == 's') {
      peak = nettest::HeapInUse();
      sampling = true;
      sampler = std::thread([&] {
        while (sampling) {
          const size_t heap = nettest::HeapInUse();
          if (heap > peak) peak = heap;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    }
    report.peakHeap = static_cast<double>(peak);
    write(results, &report, sizeof report);
  }
  stopSampling();
  host.Destroy();
  _exit(0);
}

struct HostHandle {
  int commands = -1;
  int results = -1;
  pid_t pid = -1;
  HostReport Report(char command = 'm') {
    HostReport report;
    write(commands, &command, 1);
    read(results, &report, sizeof report);
    return report;
  }
  double Cpu() { return Report().cpu; }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Alternating rounds with a target that never reads and one that reads everything; false
// when an honest text was lost, refused or out of order.
bool SlowReaderRounds(HostHandle& host, int port, int rounds, int senders, int textsEach) {
  std::vector<double> slowest[2], medians[2], heaps[2];
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool neverReads = round % 2 == 0;
    host.Report('s');
    nettest::SlowReaderLoad load(port, senders, neverReads);
    const nettest::SlowReaderResult r = load.Run(textsEach, 120, 30);
    const double peakHeap = host.Report('p').peakHeap;
    if (!r.started || r.honestReceived != r.honestSent || r.honestRefused || r.honestOutOfOrder) {
      std::fprintf(stderr, "round %d wrong: honest sent %lld received %lld refused %lld out of order %lld\n", round,
                   static_cast<long long>(r.honestSent), static_cast<long long>(r.honestReceived),
                   static_cast<long long>(r.honestRefused), static_cast<long long>(r.honestOutOfOrder));
      return false;
    }
    const double worst = *std::max_element(r.querySeconds.begin(), r.querySeconds.end());
    const double median = Median(r.querySeconds);
    slowest[neverReads].push_back(worst);
    medians[neverReads].push_back(median);
    heaps[neverReads].push_back(peakHeap / 1e6);
    std::printf("round %d, target %s: %lld texts sent to it, %zu queries (%d unanswered), slowest %.4f s, "
                "median %.4f s; %lld honest texts; host peak heap %.1f MB\n",
                round, neverReads ? "never reads" : "reads     ", static_cast<long long>(r.floodSent),
                r.querySeconds.size(), r.unanswered, worst, median, static_cast<long long>(r.honestSent), peakHeap / 1e6);
  }
  for (int neverReads : {1, 0}) {
    std::printf("target %s: slowest query max %.4f s, median %.4f s; median query %.4f s; host peak heap max %.1f MB\n",
                neverReads ? "never reads" : "reads (anchor)", *std::max_element(slowest[neverReads].begin(), slowest[neverReads].end()),
                Median(slowest[neverReads]), Median(medians[neverReads]),
                *std::max_element(heaps[neverReads].begin(), heaps[neverReads].end()));
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < slowest[1].size(); ++i) ratios.push_back(slowest[1][i] / slowest[0][i]);
  std::printf("slowest query, never reads / reads: min %.2f median %.2f (goal: every query under 0.1 s)\n",
              *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
  return true;
}

// One count after `givenUp` creates given up; false when its answer was wrong.
bool LateAnswerRow(int givenUp) {
  const NetworkLimits saved = gNetworkLimits;
  std::atomic<bool> silent{false};
  nettest::ScriptedHost host([&silent](const NetMessage& m, nettest::ScriptedReply& reply) {
    if (m.Type() == MsgPlayerCount) reply.records[0].Set32(kNetMessageHead, 7);
    else if (silent) reply.records.clear();
  });
  nettest::Peer peer;
  if (!peer.Join(host.port())) return false;
  silent = true;
  // Each create gives up after 3-4 ms (the wait counts whole milliseconds); the thread
  // looks for registrations to send every millisecond.
  gNetworkLimits.waitChecks = 4;
  gNetworkLimits.waitTickMs = 1;
  gNetworkLimits.threadWaitMs = 1;
  for (int i = 0; i < givenUp; ++i) peer.Create("G");
  gNetworkLimits = saved;
  NetworkState* state = peer.state();
  const auto look = [state](size_t* out) {
    nlMutexLock(&state->mutex);
    const uint64_t visited = state->sentEntriesVisited;
    if (out) *out = state->sentRequests.size() + state->sentRegistrations.size();
    nlMutexUnlock(&state->mutex);
    return visited;
  };
  size_t out = 0, left = 0;
  const uint64_t before = look(&out);
  const auto timedCount = [&peer](int* count) {
    const auto start = std::chrono::steady_clock::now();
    *count = peer.Count();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  int count = 0;
  const double seconds = timedCount(&count);
  const uint64_t visited = look(&left) - before;
  if (count != 7 || left > 1) {
    std::fprintf(stderr, "late answer after %d creates given up wrong: count %d, %zu entries left\n", givenUp, count, left);
    return false;
  }
  // The anchor: counts with nothing out.
  std::vector<double> plain;
  for (int i = 0; i < 21; ++i) plain.push_back(timedCount(&count));
  std::printf("late answer after %d creates given up: %zu entries out, count answered in %.6f s (with nothing out: "
              "median %.6f s), %llu entries looked at\n",
              givenUp, out, seconds, Median(plain), static_cast<unsigned long long>(visited));
  return true;
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int64_t messages = argc > 2 ? std::atoll(argv[2]) : 100000;
  const int senders = argc > 3 ? std::atoi(argv[3]) : 100;
  const int textsEach = argc > 4 ? std::atoi(argv[4]) : 50;
  const int givenUp = argc > 5 ? std::atoi(argv[5]) : 4000;
  // Queries wait long enough to show how long a stalled host takes.
  gNetworkLimits.waitChecks = 12000;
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

  if (!SlowReaderRounds(host, port, rounds, senders, textsEach)) return 1;

  nettest::LoadSession session(32, port);
  std::vector<double> rates, hostMicros;
  for (int round = 0; round < rounds; ++round) {
    const double before = host.Cpu();
    const nettest::LoadResult r = session.Run(messages);
    const double hostCpu = host.Cpu() - before;
    if (!r.started || r.received != r.sent || r.duplicated || r.outOfOrder) {
      std::fprintf(stderr, "round %d wrong: sent %lld received %lld twice %lld out of order %lld (given up %lld)\n",
                   round, static_cast<long long>(r.sent), static_cast<long long>(r.received),
                   static_cast<long long>(r.duplicated), static_cast<long long>(r.outOfOrder),
                   static_cast<long long>(r.givenUp));
      return 1;
    }
    rates.push_back(static_cast<double>(r.sent) / r.seconds);
    hostMicros.push_back(hostCpu * 1e6 / static_cast<double>(r.sent));
    std::printf("round %d: %lld messages in %.2f s, %.0f messages/s, host %.2f us CPU per message, "
                "%lld given up on a full queue\n",
                round, static_cast<long long>(r.sent), r.seconds, rates.back(), hostMicros.back(),
                static_cast<long long>(r.givenUp));
  }
  std::printf("messages/s: min %.0f median %.0f\n", *std::min_element(rates.begin(), rates.end()), Median(rates));
  std::printf("host CPU per message (us): min %.2f median %.2f\n", *std::min_element(hostMicros.begin(), hostMicros.end()),
              Median(hostMicros));
  const char quit = 'q';
  write(host.commands, &quit, 1);
  waitpid(host.pid, nullptr, 0);
  for (int n : {givenUp / 2, givenUp}) {
    if (!LateAnswerRow(n)) return 1;
  }
  return 0;
}

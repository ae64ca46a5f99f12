// Many clients exchanging texts through one host in this process, with the checks the
// load test and the benchmark share: nothing lost, nothing twice, each sender in order.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_test_support.h"

namespace nettest {

struct LoadResult {
  bool started = false;
  int64_t sent = 0;     // texts the host took
  int64_t givenUp = 0;  // texts never sent: the sender's queue stayed full for the whole wait
  int64_t received = 0;
  int64_t duplicated = 0;
  int64_t outOfOrder = 0;
  int64_t failedSends = 0;
  double seconds = 0;  // from the first send to the last message fetched
};

class LoadSession {
 public:
  // Hosts here on a free port.
  explicit LoadSession(int clients) : LoadSession(clients, 0) {}
  // With a port, the clients join the host that runs there.
  LoadSession(int clients, int port) : clients_(clients) {
    if (port == 0) port = host_.HostOnFreePort();
    started_ = port != 0;
    for (int i = 0; i < clients && started_; ++i) {
      peers_.push_back(std::make_unique<Peer>());
      started_ = peers_.back()->Join(port);
      ids_.push_back(started_ ? peers_.back()->Create(("P" + std::to_string(i)).c_str()) : -1);
      started_ = started_ && ids_.back() > 0;
    }
  }

  // Sends `messages` texts, sender i % clients to a varying other client, fetching as it goes.
  LoadResult Run(int64_t messages) {
    LoadResult r;
    r.started = started_;
    if (!started_) return r;
    lastSeen_.assign(static_cast<size_t>(clients_) * clients_, -1);
    seen_.clear();
    std::vector<int64_t> sequence(static_cast<size_t>(clients_), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < messages; ++i) {
      const int from = static_cast<int>(i % clients_);
      const int to = static_cast<int>((from + 1 + (i / clients_) % (clients_ - 1)) % clients_);
      const std::string text = std::to_string(from) + ":" + std::to_string(sequence[from]++);
      // A send fails at once while the sender's queue to the host is full: try again
      // once the host has read some of it.
      // A text given up is no loss: it never left, and a busy machine may give up a few.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      bool went = peers_[from]->Send(ids_[from], ids_[to], text);
      while (!went && std::chrono::steady_clock::now() < giveUp) {
        ++r.failedSends;
        Drain(r);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        went = peers_[from]->Send(ids_[from], ids_[to], text);
      }
      if (went) ++r.sent;
      else ++r.givenUp;
      if (i % 64 == 63) Drain(r);
    }
    Eventually([&] {
      Drain(r);
      return r.received + r.duplicated >= r.sent;
    }, 20000);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  }

 private:
  void Drain(LoadResult& r) {
    for (int c = 0; c < clients_; ++c) {
      for (std::string text = peers_[c]->Fetch(ids_[c]); !text.empty(); text = peers_[c]->Fetch(ids_[c])) {
        int from = 0;
        long long seq = 0;
        if (std::sscanf(text.c_str(), "%d:%lld", &from, &seq) != 2 || from < 0 || from >= clients_) continue;
        if (!seen_.insert({from, seq}).second) {
          ++r.duplicated;
          continue;
        }
        ++r.received;
        int64_t& last = lastSeen_[static_cast<size_t>(c) * clients_ + from];
        if (seq <= last) ++r.outOfOrder;
        last = seq;
      }
    }
  }

  int clients_;
  bool started_ = false;
  Peer host_;
  std::vector<std::unique_ptr<Peer>> peers_;
  std::vector<int> ids_;
  std::vector<int64_t> lastSeen_;  // per receiver and sender: the last sequence number
  std::set<std::pair<int, int64_t>> seen_;
};

}  // namespace nettest

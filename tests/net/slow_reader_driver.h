// A host under many senders of long texts for one peer, while honest clients talk and ask
// the host meanwhile; the peer either never reads (a 4 KB receive buffer, never emptied)
// or reads everything. Shared by the slow-reader test and the benchmark.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/net_test_support.h"

namespace nettest {

struct SlowReaderResult {
  bool started = false;
  std::vector<double> querySeconds;  // each honest player-count query, answered or not
  int unanswered = 0;
  int64_t honestSent = 0;
  int64_t honestRefused = 0;  // sends the honest clients' own connections did not take
  int64_t honestReceived = 0;
  int64_t honestOutOfOrder = 0;
  int64_t floodSent = 0;      // long texts the senders got onto the wire in time
  bool targetDropped = false;  // a query counted the players without the target's
  size_t heapGrowth = 0;      // largest heap growth of this process seen during the run
};

class SlowReaderLoad {
 public:
  static constexpr int kTextLength = 1000;
  static constexpr int kReceiveBuffer = 4096;

  // Joins the host at `port`: two honest clients with a player each, `senders` raw
  // connections with a player each, and the target peer, which never reads when
  // `neverReads`, else reads everything in a thread of its own.
  SlowReaderLoad(int port, int senders, bool neverReads) : neverReads_(neverReads) {
    started_ = honest_[0].Join(port) && honest_[1].Join(port);
    for (int i = 0; i < 2 && started_; ++i) {
      ids_[i] = honest_[i].Create(("Honest" + std::to_string(i)).c_str());
      started_ = ids_[i] > 0;
    }
    target_ = std::make_unique<RawPeer>(port, neverReads ? kReceiveBuffer : 0);
    targetId_ = started_ ? target_->Register("Target") : -1;
    started_ = started_ && targetId_ > 0;
    for (int i = 0; i < senders && started_; ++i) {
      senders_.push_back(std::make_unique<RawPeer>(port));
      senderIds_.push_back(senders_.back()->Register(("Sender" + std::to_string(i)).c_str()));
      started_ = senderIds_.back() > 0;
    }
  }

  int targetId() const { return targetId_; }
  RawPeer& target() { return *target_; }
  Peer& honest(int i) { return honest_[i]; }

  // Each sender sends up to `textsEach` texts to the target, all within `floodSeconds`,
  // while the honest clients send each other numbered texts and query the player count;
  // the senders stop early once a query shows that the host dropped the target. Then waits,
  // at most `settleSeconds`, for the honest texts.
  SlowReaderResult Run(int textsEach, double floodSeconds = 10, double settleSeconds = 5) {
    SlowReaderResult r;
    r.started = started_;
    if (!started_) return r;
    const size_t heapBefore = HeapInUse();
    std::atomic<bool> reading{!neverReads_};
    std::thread reader([&] {
      while (reading && !target_->ClosedByHost(50)) {
      }
    });
    std::atomic<bool> flooding{true}, dropped{false};
    std::thread flood([&] {
      const auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(static_cast<int64_t>(floodSeconds * 1000));
      for (int round = 0; round < textsEach && !dropped; ++round) {
        for (size_t s = 0; s < senders_.size(); ++s) {
          Bytes frame;
          AppendFrame(frame, Record(MsgText, targetId_, senderIds_[s], std::string(kTextLength, static_cast<char>('a' + round % 26))));
          if (!senders_[s]->SendBefore(frame, deadline)) {
            flooding = false;
            return;
          }
          ++r.floodSent;
        }
      }
      flooding = false;
    });

    int64_t sent[2] = {0, 0};
    int64_t last[2] = {-1, -1};
    const auto settle = [&] {
      for (int i = 0; i < 2; ++i) {
        for (std::string text = honest_[i].Fetch(ids_[i]); !text.empty(); text = honest_[i].Fetch(ids_[i])) {
          const int64_t n = std::stoll(text.substr(2));
          ++r.honestReceived;
          if (n != last[i] + 1) ++r.honestOutOfOrder;
          last[i] = n;
        }
      }
    };
    for (int round = 0; flooding || round < 20; ++round) {
      for (int i = 0; i < 2; ++i) {
        const std::string text = std::to_string(i) + ":" + std::to_string(sent[i]);
        if (honest_[i].Send(ids_[i], ids_[1 - i], text)) {
          ++sent[i];
          ++r.honestSent;
        } else {
          ++r.honestRefused;
        }
      }
      const auto start = std::chrono::steady_clock::now();
      const int count = honest_[round % 2].Count();
      r.querySeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      r.unanswered += count == 0;
      // Two honest players and the senders': the target's player is gone.
      if (count == 2 + static_cast<int>(senders_.size())) dropped = r.targetDropped = true;
      settle();
      const size_t heap = HeapInUse();
      r.heapGrowth = std::max(r.heapGrowth, heap - std::min(heap, heapBefore));
    }
    flood.join();
    Eventually([&] {
      settle();
      return r.honestReceived >= r.honestSent;
    }, static_cast<int>(settleSeconds * 1000));
    reading = false;
    reader.join();
    return r;
  }

 private:
  bool neverReads_;
  bool started_ = false;
  Peer honest_[2];
  int ids_[2] = {-1, -1};
  std::unique_ptr<RawPeer> target_;
  int targetId_ = -1;
  std::vector<std::unique_ptr<RawPeer>> senders_;
  std::vector<int> senderIds_;
};

}  // namespace nettest

// Side-by-side timing for the benches: ours and an anchor, interleaved over rounds, as ratios.
//
// Each round times one batch of ours and one batch of the anchor (their order alternating), so
// that a slow moment of the machine hits both sides. A row prints the median time per operation
// of each side and the minimum and median of the per-round ratio ours / anchor. A bench checks
// that both sides give the same pixels, texts or paths before it asks for a row.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

class PairedBench {
 public:
  // Arguments: --rounds N (default 15), --filter TEXT (rows whose name holds TEXT).
  PairedBench(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--rounds") == 0) rounds_ = std::max(1, std::atoi(argv[i + 1]));
      if (std::strcmp(argv[i], "--filter") == 0) filter_ = argv[i + 1];
    }
  }

  bool Wanted(const std::string& name) const { return filter_.empty() || name.find(filter_) != std::string::npos; }

  // ours() and anchor() each do one operation's work (a frame, a search, a batch of texts), counted
  // as `opsPerCall` operations. `note` says what the anchor does when it is not the same operation.
  template <typename Ours, typename Anchor>
  void Row(const std::string& name, Ours&& ours, Anchor&& anchor, const std::string& note = "", double opsPerCall = 1) {
    if (!Wanted(name)) return;
    PrintHeaderOnce();
    // Calls per batch: enough for about 40 ms of the slower side.
    const double perCall = std::max(TimeCalls(ours, 1), TimeCalls(anchor, 1));
    const long calls = std::max(1L, static_cast<long>(kBatchSeconds / std::max(perCall, 1e-9)));
    std::vector<double> oursTimes, anchorTimes, ratios;
    for (int r = 0; r < rounds_; ++r) {
      double o, a;
      if (r % 2 == 0) {
        o = TimeCalls(ours, calls);
        a = TimeCalls(anchor, calls);
      } else {
        a = TimeCalls(anchor, calls);
        o = TimeCalls(ours, calls);
      }
      oursTimes.push_back(o);
      anchorTimes.push_back(a);
      ratios.push_back(o / a);
    }
    const double perOp = 1e9 / (static_cast<double>(calls) * opsPerCall);
    std::printf("%-34s %12.1f %12.1f %9.3f %9.3f  %s\n", name.c_str(), Median(oursTimes) * perOp,
                Median(anchorTimes) * perOp, *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                note.c_str());
    std::fflush(stdout);
  }

  // Stops the bench: the two sides did not produce the same result, so no time is worth printing.
  [[noreturn]] static void Mismatch(const std::string& what) {
    std::fprintf(stderr, "MISMATCH: %s\n", what.c_str());
    std::exit(1);
  }

 private:
  static constexpr double kBatchSeconds = 0.04;

  template <typename Fn>
  static double TimeCalls(Fn& fn, long calls) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  void PrintHeaderOnce() {
    if (headerDone_) return;
    headerDone_ = true;
    std::printf("%d rounds, interleaved; times are medians in ns per operation\n", rounds_);
    std::printf("%-34s %12s %12s %9s %9s  %s\n", "case", "ours", "anchor", "min o/a", "med o/a", "anchor note");
  }

  int rounds_ = 15;
  std::string filter_;
  bool headerDone_ = false;
};

// Keeps a value alive so that the compiler cannot drop the work that made it.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace bench

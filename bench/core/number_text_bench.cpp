// Number to text and text to number against the bare C library calls they wrap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/number_text.h"

namespace {

// A game's mix: small whole numbers, fractions, and values of every magnitude.
const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<int> whole(-1000, 100000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 1024; ++i) {
      switch (i % 3) {
        case 0: v.push_back(whole(rng)); break;
        case 1: v.push_back(whole(rng) + unit(rng)); break;
        default: v.push_back((unit(rng) - 0.5) * std::pow(10.0, exponent(rng))); break;
      }
    }
    return v;
  }();
  return values;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (double v : Values()) {
      BasicString s;
      s.AssignNumber(v);
      t.emplace_back(s.CStr());
    }
    return t;
  }();
  return texts;
}

void BM_AssignNumber(benchmark::State& state) {
  const std::vector<double>& values = Values();
  BasicString text;
  size_t i = 0;
  for (auto _ : state) {
    text.AssignNumber(values[i++ & 1023]);
    benchmark::DoNotOptimize(text.Data());
  }
}
BENCHMARK(BM_AssignNumber);

void BM_SnprintfG(benchmark::State& state) {
  const std::vector<double>& values = Values();
  char buffer[64];
  size_t i = 0;
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%-#.*g", 10, values[i++ & 1023]);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_SnprintfG);

void BM_TextToNumber(benchmark::State& state) {
  std::vector<BasicString> texts(1024);
  for (size_t k = 0; k < texts.size(); ++k) texts[k].AssignCString(Texts()[k].c_str());
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TextToNumber(texts[i++ & 1023]));
}
BENCHMARK(BM_TextToNumber);

void BM_Strtod(benchmark::State& state) {
  const std::vector<std::string>& texts = Texts();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(texts[i++ & 1023].c_str(), nullptr));
}
BENCHMARK(BM_Strtod);

}  // namespace

BENCHMARK_MAIN();

// Number to text and text to number against the C library calls a programmer would use instead.
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/paired_bench.h"
#include "runtime/core/number_text.h"
#include "tests/support/c_library_number_text.h"

namespace {

constexpr size_t kBatch = 1024;

// A game's mix: small whole numbers, fractions, and values of every magnitude.
std::vector<double> Values() {
  std::vector<double> v;
  std::mt19937_64 rng(1);
  std::uniform_int_distribution<int> whole(-1000, 100000);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (size_t i = 0; i < kBatch; ++i) {
    switch (i % 3) {
      case 0: v.push_back(whole(rng)); break;
      case 1: v.push_back(whole(rng) + unit(rng)); break;
      default: v.push_back((unit(rng) - 0.5) * std::pow(10.0, exponent(rng))); break;
    }
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  const std::vector<double> values = Values();
  std::vector<std::string> texts;
  std::vector<BasicString> basicTexts(kBatch);
  for (size_t i = 0; i < kBatch; ++i) {
    BasicString s;
    s.AssignNumber(values[i]);
    const std::string expected = CLibraryGeneralForm(values[i], 10);
    if (std::string(s.CStr()) != (expected == ".0" ? "0" : expected))
      bench::PairedBench::Mismatch("text of " + std::to_string(values[i]) + ": " + s.CStr());
    texts.emplace_back(s.CStr());
    basicTexts[i].AssignCString(s.CStr());
    const double ours = TextToNumber(basicTexts[i]), c = std::strtod(texts[i].c_str(), nullptr);
    if (std::memcmp(&ours, &c, sizeof c) != 0) bench::PairedBench::Mismatch("number of " + texts[i]);
  }

  BasicString text;
  bench.Row(
      "number to text", [&] {
        for (double v : values) {
          text.AssignNumber(v);
          bench::Keep(text);
        }
      },
      [&] {
        char buffer[kNumberTextRoom];
        for (double v : values) {
          std::snprintf(buffer, sizeof buffer, "%-#.*g", 10, v);
          bench::Keep(buffer);
        }
      },
      "snprintf %-#.10g alone: no trimming, no text object", kBatch);
  bench.Row(
      "text to number", [&] {
        for (const BasicString& s : basicTexts) bench::Keep(TextToNumber(s));
      },
      [&] {
        for (const std::string& s : texts) bench::Keep(std::strtod(s.c_str(), nullptr));
      },
      "strtod on the same bytes", kBatch);
  // The C library's locale-safe forms, which the runtime used before.
  const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  bench.Row(
      "text to number vs strtod_l", [&] {
        for (const BasicString& s : basicTexts) bench::Keep(TextToNumber(s));
      },
      [&] {
        for (const std::string& s : texts) bench::Keep(strtod_l(s.c_str(), nullptr, cLocale));
      },
      "strtod_l in the C locale", kBatch);
  freelocale(cLocale);
  return 0;
}

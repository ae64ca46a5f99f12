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

// The same bytes for both sides: runtime texts for ours, C texts for the C library.
struct TextBatch {
  std::vector<std::string> texts;
  std::vector<BasicString> basicTexts;
};

// Checks that every text reads bit for bit as strtod reads it.
TextBatch CheckedTexts(const std::string& row, const std::vector<std::string>& texts) {
  TextBatch batch{texts, std::vector<BasicString>(texts.size())};
  for (size_t i = 0; i < texts.size(); ++i) {
    batch.basicTexts[i].AssignCString(texts[i].c_str());
    const double ours = TextToNumber(batch.basicTexts[i]), c = std::strtod(texts[i].c_str(), nullptr);
    if (std::memcmp(&ours, &c, sizeof c) != 0) bench::PairedBench::Mismatch(row + ": number of " + texts[i]);
  }
  return batch;
}

size_t SignificantDigits(const std::string& text) {
  size_t digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c == 'e') break;
    if (c < '0' || c > '9' || (leading && c == '0')) continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// The values' texts with the 17 significant digits that carry any double exactly, as other programs
// write numbers (those that print shorter, such as whole numbers, are left out).
std::vector<std::string> SeventeenDigitTexts(const std::vector<double>& values) {
  std::vector<std::string> texts;
  char buffer[kNumberTextRoom];
  for (double v : values) {
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    if (SignificantDigits(buffer) == 17) texts.emplace_back(buffer);
  }
  return texts;
}

// Each of the game's forms alone: whole numbers (-1000 to 100000), fractions between 1 and 999,999, and
// values from 10^-12 to 10^12 of either sign.
enum class Form { kWhole, kFraction, kAnyMagnitude };
std::vector<double> FormValues(Form form) {
  std::vector<double> v;
  std::mt19937_64 rng(6);
  std::uniform_int_distribution<int> whole(-1000, 100000);
  std::uniform_real_distribution<double> fraction(1.0, 999999.0), unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (size_t i = 0; i < kBatch; ++i) {
    switch (form) {
      case Form::kWhole: v.push_back(whole(rng)); break;
      case Form::kFraction: v.push_back(fraction(rng)); break;
      default: v.push_back((unit(rng) - 0.5) * std::pow(10.0, exponent(rng))); break;
    }
  }
  return v;
}

std::vector<std::string> GeneralTexts(const std::vector<double>& values) {
  std::vector<std::string> texts;
  for (double v : values) {
    BasicString s;
    s.AssignNumber(v);
    texts.emplace_back(s.CStr());
  }
  return texts;
}

std::vector<std::string> PrintedTexts(const std::vector<double>& values, const char* format) {
  std::vector<std::string> texts;
  char buffer[kNumberTextRoom];
  for (double v : values) {
    std::snprintf(buffer, sizeof buffer, format, v);
    texts.emplace_back(buffer);
  }
  return texts;
}

// Fractions across the double range, 10^-300 to 10^300.
std::vector<double> WideValues() {
  std::vector<double> v;
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (size_t i = 0; i < kBatch; ++i) v.push_back((unit(rng) - 0.5) * std::pow(10.0, exponent(rng)));
  return v;
}

// The values in printf's exponent form: "%e" as in 1.234567e+05, or (mixed) at 1 to 17 digits with
// either letter and, now and then, an exponent led by two zeros.
std::vector<std::string> ExponentTexts(const std::vector<double>& values, bool mixed) {
  std::vector<std::string> texts;
  char buffer[kNumberTextRoom];
  std::mt19937_64 rng(3);
  for (double v : values) {
    if (mixed) {
      const char* const format = rng() % 2 ? "%.*e" : "%.*E";
      std::snprintf(buffer, sizeof buffer, format, static_cast<int>(rng() % 17), v);
    } else {
      std::snprintf(buffer, sizeof buffer, "%e", v);
    }
    std::string text = buffer;
    if (mixed && rng() % 4 == 0) text.insert(text.find_first_of("eE") + 2, "00");
    texts.push_back(text);
  }
  return texts;
}

// The values at 20 to 40 significant digits, as a program printing more digits than a double holds
// writes them ("%.Ng", or "%.Ne" across the double range); texts that print shorter are left out.
std::vector<std::string> LongTexts(const std::vector<double>& values, bool exponentForm) {
  std::vector<std::string> texts;
  char buffer[kNumberTextRoom];
  std::mt19937_64 rng(4);
  for (double v : values) {
    const int digits = 20 + static_cast<int>(rng() % 21);
    std::snprintf(buffer, sizeof buffer, exponentForm ? "%.*e" : "%.*g", exponentForm ? digits - 1 : digits, v);
    if (SignificantDigits(buffer) >= 20) texts.emplace_back(buffer);
  }
  return texts;
}

// The points halfway between two doubles, printed at 20 to 40 digits: their first 19 digits do not
// settle the rounding, so the digits after them are compared with the halfway point.
std::vector<std::string> NearHalfwayLongTexts(const std::vector<double>& values) {
  std::vector<std::string> texts;
  char buffer[kNumberTextRoom];
  std::mt19937_64 rng(5);
  for (double v : values) {
    if (v == 0.0) continue;
    // long double holds the halfway point exactly (64-bit mantissa).
    const long double halfway = (static_cast<long double>(v) + std::nextafter(v, 2 * v)) / 2;
    const int digits = 20 + static_cast<int>(rng() % 21);
    std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, halfway);
    if (SignificantDigits(buffer) >= 20) texts.emplace_back(buffer);
  }
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PairedBench bench(argc, argv);
  const std::vector<double> values = Values();
  std::vector<std::string> generalTexts;
  for (size_t i = 0; i < kBatch; ++i) {
    BasicString s;
    s.AssignNumber(values[i]);
    const std::string expected = CLibraryGeneralForm(values[i], 10);
    if (std::string(s.CStr()) != (expected == ".0" ? "0" : expected))
      bench::PairedBench::Mismatch("text of " + std::to_string(values[i]) + ": " + s.CStr());
    generalTexts.emplace_back(s.CStr());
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

  // Texts as the runtime writes them (at most 10 digits), and the fractions among them alone.
  std::vector<std::string> fractionTexts;
  for (const std::string& t : generalTexts)
    if (t.find('.') != std::string::npos && t.find('e') == std::string::npos) fractionTexts.push_back(t);
  const struct {
    const char* name;
    std::vector<std::string> texts;
    bool againstStrtodL;
  } textRows[] = {
      {"text to number", generalTexts, true},
      {"fractions to number", fractionTexts, true},
      {"17 digits to number", SeventeenDigitTexts(values), true},
      {"17 digits to number, 1e+-300", SeventeenDigitTexts(WideValues()), false},
      {"exponent form to number", ExponentTexts(values, false), true},
      {"exponent form, 1e+-300", ExponentTexts(WideValues(), true), false},
      {"20-40 digits to number", LongTexts(values, false), true},
      {"20-40 digits to number, 1e+-300", LongTexts(WideValues(), true), false},
      {"20-40 digits near halfway", NearHalfwayLongTexts(values), false},
      // The forms above alone.
      {"whole numbers", GeneralTexts(FormValues(Form::kWhole)), true},
      {"17-digit fractions", SeventeenDigitTexts(FormValues(Form::kFraction)), true},
      {"short exponent form", PrintedTexts(FormValues(Form::kAnyMagnitude), "%.3e"), true},
      {"20-40 digit fractions", LongTexts(FormValues(Form::kFraction), false), true},
  };
  const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  for (const auto& row : textRows) {
    const std::string againstL = std::string(row.name) + " vs strtod_l";
    if (!bench.Wanted(row.name) && !(row.againstStrtodL && bench.Wanted(againstL))) continue;
    const TextBatch batch = CheckedTexts(row.name, row.texts);
    const double count = static_cast<double>(batch.texts.size());
    auto ours = [&] {
      for (const BasicString& s : batch.basicTexts) bench::Keep(TextToNumber(s));
    };
    bench.Row(
        row.name, ours,
        [&] {
          for (const std::string& s : batch.texts) bench::Keep(std::strtod(s.c_str(), nullptr));
        },
        "strtod on the same bytes", count);
    // The C library's locale-safe form, which the runtime used before.
    if (row.againstStrtodL) {
      bench.Row(
          againstL, ours,
          [&] {
            for (const std::string& s : batch.texts) bench::Keep(strtod_l(s.c_str(), nullptr, cLocale));
          },
          "strtod_l in the C locale", count);
    }
  }
  freelocale(cLocale);
  return 0;
}

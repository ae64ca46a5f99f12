// Number texts: the general form, the integer and fixed forms, and reading numbers back.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/number_text.h"
#include "tests/support/c_library_number_text.h"
#include "tests/support/text.h"

namespace {

std::string NumberText(double value) {
  BasicString s;
  s.AssignNumber(value);
  return Text(s);
}

struct GeneralRow {
  double value;
  const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

const GeneralRow kGeneralRows[] = {
    {0.0, "0"},
    {1.0, "1"},
    {-1.0, "-1"},
    {10.0, "10"},
    {0.5, ".5"},
    {-0.5, "-.5"},
    {0.0001, ".0001"},
    {123.456, "123.456"},
    {1.0 / 3.0, ".3333333333"},
    {12345.678901234, "12345.6789"},
    {9999999999.0, "9999999999"},
    {1e10, "1.000000000e+10"},
    {1e-5, "1.000000000e-05"},
    {-0.00001, "-1.000000000e-05"},
    {100.0, "100"},
    {-10.0, "-10"},
    {0.05, ".05"},
    {2147483648.0, "2147483648"},
    {kInf, "inf"},
    {-kInf, "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), "nan"},
    {-0.0, "0"},
};

TEST(NumberTextTest, GeneralFormTable) {
  for (const GeneralRow& row : kGeneralRows) {
    BasicString fresh;
    fresh.InitFromNumber(row.value);
    EXPECT_EQ(Text(fresh), row.text) << "value " << row.value;
    EXPECT_EQ(fresh.Capacity(), 512u);

    BasicString reused("an old text that is longer than the number");
    reused.AssignNumber(row.value);
    EXPECT_EQ(Text(reused), row.text) << "value " << row.value;
    EXPECT_EQ(NumberTextLength(row.value), static_cast<double>(std::strlen(row.text)));
  }
  // A float is widened first, so its binary error shows.
  BasicString f;
  f.InitFromFloat(0.1f);
  EXPECT_EQ(Text(f), ".1000000015");
  // FormatNumberG alone leaves zero as ".0"; the text conversions make it "0".
  char buffer[kNumberTextRoom];
  EXPECT_STREQ(FormatNumberG(0.0, 10, buffer), ".0");
}

TEST(NumberTextTest, IntegerForm) {
  BasicString s;
  s.InitFromInt(-2147483647 - 1);
  EXPECT_EQ(Text(s), "-2147483648");
  s.AssignInt(42);
  EXPECT_EQ(Text(s), "42");
}

TEST(NumberTextTest, TextToNumberTable) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"  12abc", 12.0}, {"abc", 0.0},   {"-.5", -0.5},   {"1e3", 1000.0}, {"", 0.0},
      {"\t 7", 7.0},     {"0x10", 16.0}, {"1e999", kInf}, {"-1e999", -kInf}, {".", 0.0},
      {"1.5.5", 1.5},    {"+3", 3.0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TextToNumber(BasicString(row.text)), row.value) << '"' << row.text << '"';
    EXPECT_EQ(CTextToNumber(row.text), row.value) << '"' << row.text << '"';
  }
  EXPECT_TRUE(std::isnan(TextToNumber(BasicString("nan"))));
}

TEST(NumberTextTest, RoundTrip) {
  // Values of at most ten significant digits come back exactly.
  for (const GeneralRow& row : kGeneralRows) {
    BasicString s;
    s.AssignNumber(row.value);
    const double back = s.ToNumber();
    if (std::isnan(row.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else if (row.value != 1.0 / 3.0 && row.value != 12345.678901234) {
      EXPECT_EQ(back, row.value) << row.text;
    }
  }
  // Any value: the text of the number read back is the same text.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 2000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    const std::string once = NumberText(v);
    EXPECT_EQ(NumberText(CTextToNumber(once.c_str())), once) << v;
  }
}

// Doubles of every kind: raw bit patterns (NaNs, infinities, subnormals), values beside powers of
// ten, integers, rounding ties and short decimals.
double SweepValue(std::mt19937_64& rng, int kind) {
  const uint64_t bits = rng();
  double v = 0.0;
  switch (kind % 6) {
    case 0: std::memcpy(&v, &bits, sizeof v); break;
    case 1: v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(rng() % 2200) - 1153); break;
    case 2: {
      v = std::pow(10.0, static_cast<int>(rng() % 40) - 20);
      uint64_t u;
      std::memcpy(&u, &v, sizeof u);
      u += rng() % 2001 - 1000;
      std::memcpy(&v, &u, sizeof v);
      break;
    }
    case 3: v = static_cast<double>(static_cast<int64_t>(bits >> (rng() % 64))); break;
    case 4: v = (static_cast<double>(rng() % 100000000000ull) + 0.5) * std::pow(10.0, static_cast<int>(rng() % 30) - 15); break;
    default: v = static_cast<double>(rng() % 10000000000ull) * std::pow(10.0, static_cast<int>(rng() % 24) - 21); break;
  }
  return (rng() & 1) ? -v : v;
}

TEST(NumberTextTest, GeneralFormMatchesCLibrary) {
  // Where the digits round across a power of ten, the exponent form begins, or the C library
  // prints "1.e+10" for a value just below ten thousand million.
  const double awkward[] = {
      9999999999.4, 9999999999.5, 9999999999.7, -9999999999.6, 999999999.95, 99999.999999990003, 0.000099999999999,
      0.000099999999995, 0.0001, 0.00009999999999949, 9.9999999999e20, 1e10, 1e-5, 0.099999999999, 1e300, 1e-300,
      4.9406564584124654e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.5, 1.5, 2.5e-5, 123456789012.0,
      5e-5, 0.30000000000000004, 1.0000000005, 1.00000000049999, 12345678905.0, 12345678915.0,
  };
  char buffer[kNumberTextRoom];
  for (const double v : awkward) {
    for (const double signed_value : {v, -v}) {
      for (int precision = 1; precision <= 20; ++precision)
        ASSERT_EQ(FormatNumberG(signed_value, precision, buffer), CLibraryGeneralForm(signed_value, precision))
            << signed_value << " at precision " << precision;
    }
  }
  for (int precision : {-1, 0, 30}) ASSERT_EQ(FormatNumberG(0.25, precision, buffer), CLibraryGeneralForm(0.25, precision));

  std::mt19937_64 rng(20);
  for (int i = 0; i < 200000; ++i) {
    const double v = SweepValue(rng, i);
    ASSERT_EQ(FormatNumberG(v, 10, buffer), CLibraryGeneralForm(v, 10)) << std::hexfloat << v;
    const int precision = 1 + static_cast<int>(rng() % 17);
    ASSERT_EQ(FormatNumberG(v, precision, buffer), CLibraryGeneralForm(v, precision))
        << std::hexfloat << v << " at precision " << precision;
  }
}

TEST(NumberTextTest, TextToNumberMatchesCLibrary) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const char* const awkward[] = {
      "0x1p4",  "-0x1A", "0X10",  "0x",     "0xg",       "+.5",     " -1",    "\n2",   "inf",   "-Infinity",
      "nan",    "-nan",  "nan(1)", "1e",    "1e+",       "1e-400",  "-1e-400", "1e400", "2.4703282292062328e-324",
      "2.4703282292062327e-324", "4.9e-324", "1.7976931348623158e308", "1.7976931348623159e308", "-", "-.",
      ".e1",    "00012", "1..2", "123456789012345678901234567890", "0.000000000000000000000000000001e30",
      "9007199254740993", "1,5", "1_000", "-0", "-0.0e5", "5e-1x", "1.0000000000000001110223024625156540423631668090820312500001",
      // Halfway between two doubles, from 17 to 19 digits, also written with a fraction or exponent:
      // the even neighbour wins.
      "9007199254740995", "18014398509481986", "18014398509481990", "180143985094819860e-1",
      "1801439850948198.6e1", "1801439850948198600e-2", "180143985094819900e-1", "9223372036854776832", "9223372036854777856",
      "922337203685477683.2e1", "4611686018427388416", "4611686018427388415",
      // 17 to 19 significant digits, every length around the eight-digit steps of the reader.
      "1234567890123456789", "9999999999999999999", "12345678901234567890", "18446744073709551615",
      "0.1234567890123456789", "-3.6612335598746731e-10", "12345.678901234567", "1234567.8901234567e-3",
      "12345678", "123456789", "1234567812345678", "12345678.12345678", "1234567a", "12345678e", "00000000.00000000",
      "0000000000000000000000123.456", "0.00000000000000000000000000001234567890123456789",
      // Beside the range of exact powers of ten, and at its ends.
      "1e22", "1e23", "1e-22", "1e-23", "7e-27", "9007199254740993e22", "123456789e-30", "3.0e55", "3.0e56",
      "98765432109876543e40",
      // The ends of the double range: largest, smallest normal, subnormals, underflow and overflow.
      "1.7976931348623157e308", "1.797693134862315708e308", "1.797693134862315807e308", "1e308", "1e309",
      "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308", "2.225073858507201136e-308",
      "4.9406564584124654e-324", "1e-320", "1e-323", "1e-324", "1e-342", "9.999999999999999999e-343", "1e-400",
      "123456789012345678e-340", "-0e-999", "0e999999999999", "1e-99999999999", "1e99999999999",
  };
  for (const char* text : awkward) {
    ASSERT_TRUE(same(CTextToNumber(text), strtod_l(text, nullptr, cLocale))) << '"' << text << '"';
    ASSERT_TRUE(same(TextToNumber(BasicString(text)), strtod_l(text, nullptr, cLocale))) << '"' << text << '"';
  }

  // Texts of the general form and of printf's %.17g and %a, with prefixes and tails a file may hold.
  std::mt19937_64 rng(21);
  const char* const prefixes[] = {"", "", "", " ", "+", "-", "0"};
  const char* const tails[] = {"", "", "", "abc", "e", "e+", ".5", ",1", " 7"};
  char buffer[kNumberTextRoom];
  char text[128];
  for (int i = 0; i < 100000; ++i) {
    const double v = SweepValue(rng, i);
    const int precision = 1 + static_cast<int>(rng() % 17);
    switch (i % 4) {
      case 0: FormatNumberG(v, 10, buffer); break;
      case 1: std::snprintf(buffer, sizeof buffer, "%.*g", precision, v); break;
      case 2: std::snprintf(buffer, sizeof buffer, "%.*e", precision, v); break;
      default: std::snprintf(buffer, sizeof buffer, "%a", v); break;
    }
    std::snprintf(text, sizeof text, "%s%s%s", prefixes[rng() % 7], buffer, tails[rng() % 9]);
    ASSERT_TRUE(same(CTextToNumber(text), strtod_l(text, nullptr, cLocale))) << '"' << text << '"';
  }

  // Mantissas of 1 to 19 digits at every power of ten a double reaches and beyond, and halfway points
  // between doubles written in at most 19 digits, their point shifted by an exponent.
  for (int i = 0; i < 200000; ++i) {
    uint64_t mantissa = rng() >> (rng() % 64);
    if (i % 2) {
      mantissa = (mantissa % 9223372036854775807u) + (uint64_t{1} << 54);  // up to 19 digits, above 2^54
      const int spare = 64 - __builtin_clzll(mantissa) - 53;             // bits below the double's 53
      mantissa = (mantissa >> spare << spare) | (uint64_t{1} << (spare - 1));
    }
    const int exponent = i % 2 ? 0 : static_cast<int>(rng() % 720) - 380;
    const int shift = static_cast<int>(rng() % 4);
    if (i % 4 == 1) {
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(mantissa));
    } else {
      std::snprintf(text, sizeof text, "%llu%.*se%d", static_cast<unsigned long long>(mantissa), shift, "000",
                    exponent - shift);
    }
    ASSERT_TRUE(same(CTextToNumber(text), strtod_l(text, nullptr, cLocale))) << '"' << text << '"';
  }
}

// Texts of one to nine bytes, whole or led by a minus, and the same with each byte in turn made one that
// ends or changes the number (an inner NUL ends it in a text value, as it ends strtod's reading).
TEST(NumberTextTest, ShortTextsWithEachByteChanged) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const auto check = [](const std::string& text, const BasicString& value) {
    const double c = strtod_l(text.c_str(), nullptr, cLocale);
    const double fromC = CTextToNumber(text.c_str()), fromValue = TextToNumber(value);
    return std::memcmp(&fromC, &c, sizeof c) == 0 && std::memcmp(&fromValue, &c, sizeof c) == 0;
  };
  for (const std::string base : {"123456789", "-98765432", "000000007", "-00000000"}) {
    for (size_t n = 1; n <= base.size(); ++n) {
      const std::string text = base.substr(0, n);
      ASSERT_TRUE(check(text, BasicString(text.c_str()))) << '"' << text << '"';
      for (size_t i = 0; i < n; ++i) {
        for (const char c : std::string("-+.e x9\t")) {
          std::string changed = text;
          changed[i] = c;
          ASSERT_TRUE(check(changed, BasicString(changed.c_str()))) << '"' << changed << '"';
        }
        BasicString cut(text.c_str());
        cut.SetCharAt(static_cast<int>(i), 0);
        ASSERT_TRUE(check(text.substr(0, i), cut)) << '"' << text << "\" cut at " << i;
      }
    }
  }
}

// Every length of whole, fraction and exponent texts up to 41 bytes, each in a block of exactly its size
// (the text value's capacity is its length and the NUL): the sanitizer build stops at any read past it.
TEST(NumberTextTest, ReadsNoByteAfterTheText) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string forms[] = {
      "12345678901234567890123456789012345678901",
      "-1234.5678901234567890123456789012345678",
      "1.2345e+0512345678901234567890123456789",
      ".0000000000000000000000000000000000000012",
  };
  for (const std::string& form : forms) {
    for (size_t n = 0; n <= form.size(); ++n) {
      std::unique_ptr<char[]> block(new char[n + 1]);
      std::memcpy(block.get(), form.data(), n);
      block[n] = 0;
      BasicString exact;
      exact.AssignCStringExact(block.get());
      const double c = strtod_l(block.get(), nullptr, cLocale);
      const double fromC = CTextToNumber(block.get()), fromValue = TextToNumber(exact);
      ASSERT_EQ(std::memcmp(&fromC, &c, sizeof c), 0) << '"' << block.get() << '"';
      ASSERT_EQ(std::memcmp(&fromValue, &c, sizeof c), 0) << '"' << block.get() << '"';
    }
  }
}

// Texts past 19 digits and in every exponent form, against the C library: where only the digits after
// the 19th decide (the exact points halfway between two doubles, cut or nudged), past the range both
// ways, subnormal, and with hundreds of digits.
TEST(NumberTextTest, LongAndExponentTextsMatchCLibrary) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const auto check = [](const std::string& text) {
    const double c = strtod_l(text.c_str(), nullptr, cLocale);
    const double fromC = CTextToNumber(text.c_str()), fromText = TextToNumber(BasicString(text.c_str()));
    return std::memcmp(&fromC, &c, sizeof c) == 0 && std::memcmp(&fromText, &c, sizeof c) == 0;
  };
  const std::string halfOfOne = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
  const std::string awkward[] = {
      "1.234567e+05", "1.234567E-05", "1e+005", "1E-0005", "-2.5e0000000000000000000000000003", "1e+", "1e-x",
      "1.5E", "7e-0", "1e308", "1e-307", "1e-308", "1e-323", "2e-324", "3e-324", "1e-325", "1e309", "1.8e308",
      "-1e-400", "0.0e400", "1.7976931348623157e+308", "1.7976931348623158e+308", "4.9406564584124654E-324",
      halfOfOne, halfOfOne + "0000000000000000", halfOfOne + "1", halfOfOne + std::string(900, '0') + "1",
      halfOfOne.substr(0, 40), "-" + halfOfOne,
      "1.00000000000000033306690738754696212708950042724609375",  // 1 + 3 * 2^-53: a tie rounding up
      "100000000000000011102230246251565404236316680908203125e-53", "12345678901234567890123456789",
      "0.1000000000000000055511151231257827021181583404541015625", "99999999999999999999e289",
      "999999999999999999999999999999e279", "1797693134862315807937289714053034150799e269",
      "17976931348623158079372897140530341507993e268",
      "2.4703282292062327208828439643411068618252990130716238e-324",
      "2.4703282292062327208828439643411068618252990130716239e-324",
      "2.4703282292062327208828439643411068618252990130716e-324",
      "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000001234567890123456789012",
      "1" + std::string(400, '0'), "1" + std::string(400, '0') + "e-400", "0." + std::string(330, '0') + "1",
      "12345678901234567890." + std::string(900, '0') + "1", std::string(1000, '9') + "e-1000",
      // An exponent past any double's, outweighed by the zeros before the digit.
      "0." + std::string(1100000, '0') + "1e1100005", "-0." + std::string(1100000, '0') + "1e+01100004",
  };
  for (const std::string& text : awkward) ASSERT_TRUE(check(text)) << '"' << text.substr(0, 200) << '"';

  std::mt19937_64 rng(23);
  const auto digits = [&rng](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('0' + rng() % 10);
    return text;
  };
  // Mantissas of 1 to 40 digits (now and then hundreds) with a point anywhere, and exponents of either
  // letter, sign or none, led by zeros, from well inside the range to past both of its ends.
  for (int i = 0; i < 200000; ++i) {
    const size_t count = i % 50 == 0 ? 41 + rng() % 900 : 1 + rng() % 40;
    std::string text = (rng() % 4 == 0 ? "-" : "") + digits(count);
    if (rng() % 3) text.insert(text.size() - rng() % (count + 1), ".");
    if (i % 4) {
      const int64_t lead = static_cast<int64_t>(count) - 1;  // the value is about 10^(lead + exponent)
      int64_t exponent;
      switch (rng() % 3) {
        case 0: exponent = static_cast<int64_t>(rng() % 61) - 30; break;
        case 1: exponent = static_cast<int64_t>(rng() % 700) - 350 - lead; break;
        default: exponent = (rng() % 2 ? 300 : -330) + static_cast<int64_t>(rng() % 30) - lead; break;
      }
      text += rng() % 2 ? 'e' : 'E';
      text += exponent < 0 ? "-" : (rng() % 2 ? "+" : "");
      text += std::string(rng() % 3 == 0 ? rng() % 4 : 0, '0') + std::to_string(exponent < 0 ? -exponent : exponent);
    }
    ASSERT_TRUE(check(text)) << '"' << text << '"';
  }
  // The exact point halfway between a double and the next one up (a long double holds it), printed in
  // full, then cut, nudged past its last digit, or its last digit lowered: the tie goes to the even
  // neighbour, the rest to the side they lie on.
  std::vector<char> buffer(1200);
  for (int i = 0; i < 40000; ++i) {
    const double v = std::fabs(SweepValue(rng, i));
    const double next = std::nextafter(v, kInf);
    if (!std::isfinite(next) || v == 0.0) continue;
    const long double halfway = (static_cast<long double>(v) + next) / 2;
    std::snprintf(buffer.data(), buffer.size(), "%.800Le", halfway);
    std::string text = buffer.data();
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const std::string exponent = text.substr(e);
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    switch (i % 4) {
      case 0: break;
      case 1: mantissa.resize(std::min(mantissa.size(), size_t{21} + rng() % 30)); break;
      case 2: mantissa += std::string(rng() % 20, '0') + "1"; break;
      default:
        if (mantissa.back() != '.') --mantissa.back();
        break;
    }
    ASSERT_TRUE(check(mantissa + exponent)) << '"' << mantissa + exponent << '"';
  }
}

TEST(NumberTextTest, FixedFormTable) {
  const struct {
    double width, decimals, value;
    const char* text;
  } rows[] = {
      {5, 2, 3.14159, " 3.14"},  {0, 0, 2.5, "2"},          {2, 0, 5, " 5"},
      {-5, 2, 3.14159, "3.14 "}, {1, 2, 123.456, "123.46"}, {5.9, 1.9, 2.25, "  2.2"},
      {6, -2, 3.7, "     4"},    {3, 0, -1, " -1"},         {0, 3, -0.0005, "-0.001"},
  };
  for (const auto& row : rows) {
    const BasicString s = FormatNumberFixed(row.width, row.decimals, row.value);
    EXPECT_EQ(Text(s), row.text) << row.width << ' ' << row.decimals << ' ' << row.value;
    EXPECT_EQ(s.Capacity(), 512u);
  }
}

TEST(NumberTextTest, FixedFormIsCutAt511Bytes) {
  // Right-aligned past the room: only blanks remain, without printing the whole field.
  EXPECT_EQ(Text(FormatNumberFixed(2147483647.0, 0, 7)), std::string(511, ' '));
  EXPECT_EQ(Text(FormatNumberFixed(515, 0, 12345)), std::string(510, ' ') + "1");
  EXPECT_EQ(Text(FormatNumberFixed(-600, 0, 7)), "7" + std::string(510, ' '));
  EXPECT_EQ(Text(FormatNumberFixed(-1e12, 0, 7)), "7" + std::string(510, ' '));

  // Many decimals: the first 511 bytes of what printf gives.
  std::string expected(2000, 0);
  std::snprintf(&expected[0], expected.size(), "%.1500f", 0.1);
  expected.resize(511);
  EXPECT_EQ(Text(FormatNumberFixed(0, 1e9, 0.1)), expected);
  EXPECT_EQ(Text(FormatNumberFixed(0, 1500, 0.1)), expected);
  char big[400];
  std::snprintf(big, sizeof big, "%.2f", 1e300);
  EXPECT_EQ(Text(FormatNumberFixed(0, 2, 1e300)), big);
}

// The process locale must not change number texts: the runtime always reads and
// writes a decimal point.
TEST(NumberTextTest, CommaLocaleKeepsDecimalPoint) {
#ifdef MEADOW_TEST_LOCALES
  setenv("LOCPATH", MEADOW_TEST_LOCALES, 1);  // the build's own de_DE.UTF-8
#endif
  const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
  const char* chosen = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  if (std::strcmp(probe, "0,5") != 0) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << chosen << " has no decimal comma";
  }

  EXPECT_EQ(NumberText(0.5), ".5");
  EXPECT_EQ(NumberText(-123.456), "-123.456");
  EXPECT_EQ(NumberText(1e-5), "1.000000000e-05");
  EXPECT_EQ(Text(FormatNumberFixed(5, 2, 3.14159)), " 3.14");
  EXPECT_EQ(TextToNumber(BasicString("1.5")), 1.5);
  EXPECT_EQ(TextToNumber(BasicString("1,5")), 1.0);
  EXPECT_EQ(CTextToNumber(NumberText(2.0 / 3.0).c_str()), 0.6666666667);
  // A sample of the sweep: the same texts as the C library gives in the C locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::mt19937_64 rng(22);
  char buffer[kNumberTextRoom];
  for (int i = 0; i < 5000; ++i) {
    const double v = SweepValue(rng, i);
    ASSERT_EQ(FormatNumberG(v, 10, buffer), CLibraryGeneralForm(v, 10)) << std::hexfloat << v;
    const double back = CTextToNumber(buffer), expected = strtod_l(buffer, nullptr, cLocale);
    ASSERT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << buffer;
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace

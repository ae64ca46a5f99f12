// Number texts: the general form, the integer and fixed forms, and reading numbers back.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/core/number_text.h"

namespace {

std::string Text(const BasicString& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }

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
  std::setlocale(LC_ALL, "C");
}

}  // namespace

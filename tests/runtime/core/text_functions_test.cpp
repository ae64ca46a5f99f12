// Text built-ins and the file-name pattern match.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/core/text_functions.h"
#include "tests/support/watchdog.h"
#include "tests/support/text.h"

namespace {

TEST(TextFunctionsTest, CodesAndCharacters) {
  EXPECT_EQ(Text(CharToText(65)), "A");
  // 321 is 256 + 65, so only the low byte of the code counts; 65.9 is cut down to 65 the same way.
  EXPECT_EQ(Text(CharToText(321)), "A");
  EXPECT_EQ(Text(CharToText(65.9)), "A");
  // A code of zero, or a negative one such as -65, gives an empty text rather than a byte.
  EXPECT_EQ(CharToText(0).Length(), 0);
  EXPECT_EQ(CharToText(-65).Length(), 0);
  EXPECT_EQ(CharToText(200).CharAt(0), 200u);

  // The byte 200 must come back as 200.0, read unsigned rather than as a negative char; an empty
  // text gives 0.
  const char high[] = {static_cast<char>(200), 'x', 0};
  EXPECT_EQ(FirstCharCode(BasicString(high)), 200.0);
  EXPECT_EQ(FirstCharCode(BasicString()), 0.0);
}

TEST(TextFunctionsTest, SubstringTable) {
  const BasicString hello("hello");
  const struct {
    double start, count;
    const char* text;
  } rows[] = {
      {0, 5, "hello"}, {1, 3, "ell"}, {3, 10, "lo"}, {5, 1, ""},   {-1, 2, ""},     {0, 0, ""},
      {2, -1, ""},     {6, 1, ""},    {1.9, 2.9, "el"}, {0, 1e12, "hello"}, {4.5, 10, ""}, {1, 1e300, "ello"},
  };
  // Row {1.9, 2.9} shows both numbers cut toward zero, to start 1 and count 2; counts of 1e12 and
  // 1e300 stop at the text's end, and a negative start or count gives an empty text.
  for (const auto& row : rows) {
    EXPECT_EQ(Text(Substring(hello, row.start, row.count)), row.text) << row.start << ',' << row.count;
  }
  // A NaN start acts as zero here, so the whole text comes back.
  EXPECT_EQ(Text(Substring(hello, std::numeric_limits<double>::quiet_NaN(), 1e9)), "hello");
  EXPECT_EQ(Substring(BasicString(), 0, 3).Length(), 0);
}

TEST(TextFunctionsTest, FindTextFamily) {
  const BasicString abc("abc");
  // Positions count from zero and come back as doubles; -1 means not found, an empty search is
  // found at 0, and an empty source finds nothing.
  EXPECT_EQ(FindText(abc, "b"), 1.0);
  EXPECT_EQ(FindText("abc", BasicString("x")), -1.0);
  EXPECT_EQ(FindText(abc, BasicString()), 0.0);
  EXPECT_EQ(FindText(BasicString(), "a"), -1.0);
  EXPECT_EQ(FindText("abcabc", "ca"), 2.0);
  EXPECT_EQ(FindText(abc, abc), 0.0);
}

TEST(TextFunctionsTest, ReplaceTextTable) {
  // An empty search matches everywhere; undone, its mend loops for ever. The table takes 2 s at
  // most in the sanitizer build with every core busy.
  Watchdog dog(30, "ReplaceTextTable (an empty search text)");
  const struct {
    const char *source, *search, *replacement, *result;
  } rows[] = {
      {"abb", "ab", "xa", "xab"},       // the inserted a is not searched again
      {"aaa", "a", "aa", "aaaaaa"},     // grows and still ends
      {"a-b-c", "-", "", "abc"},        // shrinks
      {"a-b-c", "-", "+", "a+b+c"},     // same length, in place
      {"hello", "xyz", "q", "hello"},   // no match
      {"hello", "", "q", "hello"},      // an empty search changes nothing
      {"", "a", "b", ""},
      {"aaaa", "aa", "b", "bb"},
  };
  for (const auto& row : rows) {
    BasicString source(row.source);
    const BasicString result = ReplaceText(source, BasicString(row.search), BasicString(row.replacement));
    EXPECT_EQ(Text(result), row.result) << row.source << " / " << row.search;
    // ReplaceText changes the source it is given as well as returning the result.
    EXPECT_EQ(Text(source), row.result);
  }
  // The source may also be the search or the replacement.
  BasicString self("ab");
  // The search is the source itself, so the whole old text matches once and is wrapped.
  EXPECT_EQ(Text(ReplaceText(self, self, BasicString("<ab>"))), "<ab>");
  BasicString same("xx");
  // The replacement is the source itself; each x becomes the old "xx", giving four, so the
  // replacement is read as it was before the change.
  EXPECT_EQ(Text(ReplaceText(same, BasicString("x"), same)), "xxxx");
}

TEST(TextFunctionsTest, SplitTextTable) {
  const struct {
    const char *source, *delimiters;
    std::vector<std::string> parts;
  } rows[] = {
      {"a,b,", ",", {"a", "b"}},
      {",,,", ",", {}},
      {"a b;c", " ;", {"a", "b", "c"}},
      {"  two  words ", " ", {"two", "words"}},
      {"whole", "", {"whole"}},
      {"", ",", {}},
  };
  for (const auto& row : rows) {
    StringArray parts;
    const double n = SplitText(BasicString(row.source), parts, BasicString(row.delimiters));
    // Each delimiter byte ends a part, empty parts are dropped, and the count is returned as a
    // double as well as set in the array's size.
    ASSERT_EQ(n, static_cast<double>(row.parts.size())) << row.source;
    EXPECT_EQ(parts.size[0], static_cast<int>(row.parts.size()));
    for (size_t i = 0; i < row.parts.size(); ++i) EXPECT_EQ(Text(parts(static_cast<int>(i))), row.parts[i]);
  }

  // More parts than the first list room, and a source that is an element of the array.
  std::string many;
  for (int i = 0; i < 700; ++i) many += std::to_string(i) + ",";
  StringArray parts;
  parts.Dim(1);
  parts(0).AssignCString(many.c_str());
  // The source is element 0 of the very array being filled, yet all 700 parts come back, the last
  // comma adding none.
  EXPECT_EQ(SplitText(parts(0), parts, BasicString(",")), 700.0);
  EXPECT_EQ(Text(parts(699)), "699");
  EXPECT_EQ(parts.capacity, 704);
}

TEST(TextFunctionsTest, HexAndSlashes) {
  const unsigned char bytes[] = {0x00, 0x1f, 0xA5, 0xff};
  // Each byte gives exactly two upper-case hex digits; a zero or negative count gives an empty
  // text.
  EXPECT_EQ(Text(BytesToHex(bytes, 4)), "001FA5FF");
  EXPECT_EQ(BytesToHex(bytes, 0).Length(), 0);
  EXPECT_EQ(BytesToHex(bytes, -3).Length(), 0);

  BasicString path("C:\\games\\meadow\\");
  BackslashesToSlashes(path);
  EXPECT_EQ(Text(path), "C:/games/meadow/");
}

TEST(WildcardTest, MatchTable) {
  const struct {
    const char *name, *pattern;
    int match;
  } rows[] = {
      {"pic.bmp", "*.BMP", 1}, {".x", "?x", 0},       {"aXbYc", "a*b*c", 1},  {"abc", "a*b*c", 1},
      {"acb", "a*b*c", 0},     {"a.", "a*", 1},       {"a.txt", "?.txt", 1},  {"..txt", "?.txt", 0},
      {"abc", "", 0},          {"", "", 0},           {"", "*", 1},           {"", "?", 0},
      {"a.png", "*.PNG", 1},   {"C.Png", "*.PNG", 1}, {"b.txt", "*.PNG", 0},  {"abc", "abc", 1},
      {"abcd", "abc", 0},      {"abc", "abcd", 0},    {"aaab", "a**b", 1},    {"mississippi", "m*iss*ppi", 1},
      {"x.y.z", "*.z", 1},     {"ABC", "a?c", 1},     {"a.c", "a?c", 0},      {"a.b.c", "*?c", 0},  {"a.bc", "*?c", 1},
      {"[1]", "[?]", 1},       {"abab", "*ab", 1},    {"aba", "*ab", 0},
  };
  // The rows show letters match without regard to case, '?' takes any one byte except '.', '*' may
  // match nothing, '[' and ']' are plain bytes, and an empty pattern matches no name, even an
  // empty one.
  for (const auto& row : rows) {
    EXPECT_EQ(WildcardMatch(row.name, row.pattern), row.match) << row.name << " ~ " << row.pattern;
  }
}

}  // namespace

// Text values: storage rule, copies, relations, trimming and set searches.
#include "runtime/core/basic_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An empty text points at the shared gEmptyText with capacity 0, while CStr hands back a separate
// empty C text.
TEST(BasicString, FreshTextSharesTheEmptyTextUntilFirstReservation) {
  BasicString s;
  EXPECT_EQ(s.Data(), gEmptyText);
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_EQ(s.Length(), 0);
  EXPECT_STREQ(s.CStr(), "");
  EXPECT_NE(s.CStr(), gEmptyText);  // the static empty C text is a different byte

  s.AssignCString("");
  EXPECT_EQ(s.Capacity(), 512u);
  EXPECT_EQ(s.Length(), 0);
  char* buffer = s.Data();
  s.AssignCString("abc");
  s.AssignCString("a");
  EXPECT_EQ(s.Data(), buffer);  // shorter texts keep the buffer
}

// The expected capacities are the smallest multiple of 512 above the request: 511 gives 512, 512
// gives 1024, and 1100 gives 1536. A start capacity is reached by reserving one less than it.
TEST(BasicString, ReserveFollowsTheCapacityRule) {
  struct Case {
    uint32_t start, request, expected;
  } cases[] = {{0, 511, 512}, {512, 512, 1024}, {512, 511, 512}, {0, 0, 512}, {1024, 1100, 1536}};
  for (const Case& c : cases) {
    BasicString s;
    if (c.start) s.Reserve(c.start - 1);
    ASSERT_EQ(s.Capacity(), c.start);
    s.Reserve(c.request);
    EXPECT_EQ(s.Capacity(), c.expected) << c.start << " " << c.request;
  }
}

TEST(BasicString, AppendGrowsInSteps) {
  // Six hundred bytes give 1024. Appending 500 more makes 1100, which gives 1536.
  BasicString s(std::string(600, 'x').c_str());
  EXPECT_EQ(s.Capacity(), 1024u);
  BasicString more(std::string(500, 'y').c_str());
  s.Append(more);
  EXPECT_EQ(s.Capacity(), 1536u);
  EXPECT_EQ(s.Length(), 1100);
  EXPECT_EQ(s.CStr()[1099], 'y');
  EXPECT_EQ(s.CStr()[1100], 0);

  BasicString twice("ab");
  // Appending a text to itself must read the source before the buffer can move.
  twice.Append(twice);
  EXPECT_STREQ(twice.CStr(), "abab");
  twice.AppendCString("c");
  EXPECT_STREQ(twice.CStr(), "ababc");
  EXPECT_EQ(twice.Length(), 5);
}

// The exact assignment reserves only length plus the terminator, so any append reallocates under
// the 512 rule.
TEST(BasicString, ExactAssignmentThenAppendReallocates) {
  BasicString s;
  s.AssignCStringExact("abc");
  EXPECT_EQ(s.Capacity(), 4u);
  EXPECT_EQ(s.Length(), 3);
  s.AppendCString("d");
  EXPECT_EQ(s.Capacity(), 512u);
  EXPECT_STREQ(s.CStr(), "abcd");
}

// When the buffer moves, only bytes up to the embedded NUL are carried over. Bytes 2 to 6,
// including the terminator, read zero.
TEST(BasicString, ReserveZeroesBytesBeyondAnEmbeddedNul) {
  BasicString s("abcdef");
  s.SetCharAt(2, 0);  // the length still counts six bytes
  s.Reserve(600);     // moves the buffer
  ASSERT_EQ(s.Length(), 6);
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(s.CStr()[i], 0) << i;
  EXPECT_EQ(s.CStr()[0], 'a');
}

// Relations return 1.0 or 0.0. "B" (0x42) sorts before "a" (0x61), and 0xC0 sorts after "a" only
// if bytes compare unsigned.
TEST(BasicString, RelationsCompareBytesAsUnsigned) {
  BasicString ab("ab"), abc("abc"), upperB("B"), lowerA("a"), empty1, empty2, high("\xC0");
  EXPECT_EQ(ab.Equals(abc), 0.0);
  EXPECT_EQ((TextRelation<Relation::Lt>(upperB, lowerA)), 1.0);
  EXPECT_EQ((TextRelation<Relation::Lt>(empty1, ab)), 1.0);
  EXPECT_EQ((TextRelation<Relation::Eq>(empty1, empty2)), 1.0);
  EXPECT_EQ((TextRelation<Relation::Gt>(high, lowerA)), 1.0);
  EXPECT_EQ((TextRelation<Relation::Ge>("b", ab)), 1.0);
  EXPECT_EQ((TextRelation<Relation::Le>(ab, "ab")), 1.0);
  EXPECT_EQ((TextRelation<Relation::Ne>("x", "x")), 0.0);
  EXPECT_EQ(ab.EqualsCString("ab"), 1.0);
  EXPECT_LT(ab.CompareCString("b"), 0);
}

TEST(BasicString, CaseCopiesTouchOnlyAsciiLetters) {
  BasicString mixed("aZ9_\xE4q");
  BasicString upper, lower;
  upper.Destroy();
  upper.InitUpperCopy(mixed);
  lower.Destroy();
  lower.InitLowerCopy(mixed);
  EXPECT_STREQ(upper.CStr(), "AZ9_\xE4Q");
  EXPECT_STREQ(lower.CStr(), "az9_\xE4q");
}

// Trailing bytes below space are trimmed and the length is updated. A trailing space stays, and
// 0x80 does not count as a control.
TEST(BasicString, TrimmingAndTruncation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"line\r\n", "line"}, {"\t\r\n", ""}, {"blank ", "blank "}, {"\x80\x01", "\x80"}};
  for (const Case& c : cases) {
    BasicString s(c.in);
    s.TrimTrailingControls();
    EXPECT_STREQ(s.CStr(), c.out) << c.in;
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.out)));
  }
  BasicString path("/a/b/c");
  path.TruncateAt(4);
  EXPECT_STREQ(path.CStr(), "/a/b");
  EXPECT_EQ(path.Length(), 4);

  BasicString empty;
  // CharAt returns an unsigned byte: 0 on an empty text, and 255 for 0xFF.
  EXPECT_EQ(empty.CharAt(0), 0u);
  EXPECT_EQ(BasicString("\xFF").CharAt(0), 255u);
}

// The searches return a pointer into the text, or nullptr when nothing matches. An empty set
// matches nothing, so FindFirstNotInSet stops at the first byte.
TEST(BasicString, SetSearches) {
  const char* text = "  a,b";
  EXPECT_EQ(FindFirstInSet(text, ","), text + 3);
  EXPECT_EQ(FindFirstNotInSet(text, " "), text + 2);
  EXPECT_EQ(FindFirstInSet("", ","), nullptr);
  EXPECT_EQ(FindFirstNotInSet("", ","), nullptr);
  EXPECT_EQ(FindFirstInSet(text, ""), nullptr);
  EXPECT_EQ(FindFirstNotInSet(text, ""), text);
  EXPECT_EQ(FindFirstNotInSet("   ", " "), nullptr);
}

TEST(BasicString, DestroyLeavesAllFieldsZero) {
  BasicString s("x");
  s.Destroy();
  EXPECT_EQ(s.Data(), nullptr);
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_EQ(s.Length(), 0);
  // Destroy leaves a null buffer, so the text is reinitialised before its destructor runs.
  s.InitEmpty();  // so the destructor has something valid to destroy
}

}  // namespace

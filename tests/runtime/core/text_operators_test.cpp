// Joining texts with numbers and comparing texts with numbers.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/core/text_operators.h"
#include "tests/support/text.h"

namespace {

// The expected strings fix how numbers are written: whole values have no fraction ("10", "100"), a
// zero before the point is dropped (0.5 gives ".5", -0.25 gives "-.25"), a float is printed at its
// widened value (0.1f gives ".1000000015"), and 1e10 takes exponent form with nine fraction
// digits.
TEST(TextOperatorsTest, ConcatenationTable) {
  const BasicString score("Score:");
  const BasicString x("X");
  EXPECT_EQ(Text(ConcatCStringNumber("Score:", 10.0)), "Score:10");
  EXPECT_EQ(Text(ConcatCStringNumber("Score:", 0.5)), "Score:.5");
  EXPECT_EQ(Text(ConcatCStringInt("Score:", -3)), "Score:-3");
  EXPECT_EQ(Text(ConcatCStringFloat("Score:", 0.1f)), "Score:.1000000015");
  EXPECT_EQ(Text(ConcatNumberText(1e10, x)), "1.000000000e+10X");
  EXPECT_EQ(Text(ConcatTextNumber(score, -0.25)), "Score:-.25");
  EXPECT_EQ(Text(ConcatTextInt(score, 7)), "Score:7");
  EXPECT_EQ(Text(ConcatTextFloat(score, 2.5f)), "Score:2.5");
  EXPECT_EQ(Text(ConcatTexts(score, x)), "Score:X");
  EXPECT_EQ(Text(ConcatTextCString(score, "!")), "Score:!");
  EXPECT_EQ(Text(ConcatCStringText("A", x)), "AX");
  EXPECT_EQ(Text(ConcatCStrings("A", "B")), "AB");
  EXPECT_EQ(Text(ConcatIntText(12, x)), "12X");
  EXPECT_EQ(Text(ConcatIntCString(-1, "x")), "-1x");
  EXPECT_EQ(Text(ConcatFloatText(0.5f, x)), ".5X");
  EXPECT_EQ(Text(ConcatFloatCString(0.75f, "y")), ".75y");
  EXPECT_EQ(Text(ConcatNumberCString(100.0, "%")), "100%");

  // Two empty operands still give a result with capacity 512, so even an empty joined text has its
  // buffer.
  const BasicString empty = ConcatTexts(BasicString(), BasicString());
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Capacity(), 512u);

  // A long left text: the result's capacity follows the text storage rule.
  const BasicString longText(std::string(600, 'a').c_str());
  // The 600 left bytes plus the single digit of 1.0 make length 601, past 512, and the capacity is
  // expected to step to 1024, not to the exact length.
  const BasicString joined = ConcatTextNumber(longText, 1.0);
  EXPECT_EQ(joined.Length(), 601);
  EXPECT_EQ(joined.Capacity(), 1024u);
}

TEST(TextOperatorsTest, OperatorsAndAppending) {
  BasicString a("A");
  // Each Append call returns the object it changed, so appends can be chained.
  EXPECT_EQ(&a.AppendInt(42), &a);
  EXPECT_EQ(Text(a), "A42");
  EXPECT_EQ(&a.AppendNumber(0.5), &a);
  EXPECT_EQ(&a.AppendFloat(1.5f), &a);
  // 0.5 is appended as ".5" and 1.5f as "1.5", so the pieces run together as "A42" + ".5" + "1.5".
  EXPECT_EQ(Text(a), "A42.51.5");

  BasicString b("Lives ");
  // += takes ints, C strings and doubles alike; 5.0 is appended as "5", with no fraction.
  b += 3;
  b += " of ";
  b += 5.0;
  EXPECT_EQ(Text(b), "Lives 3 of 5");
  // Evaluation runs left to right: once "x=" joins the text, each further + appends to a text,
  // giving "1", "2", ".5", "|" and then 1e10 in exponent form.
  EXPECT_EQ(Text("x=" + BasicString("1") + 2 + 0.5 + "|" + 1e10), "x=12.5|1.000000000e+10");
  // 3 + "" gives "3", and 'A' is appended as its value 65.
  EXPECT_EQ(Text(3 + BasicString("") + 'A'), "365");  // a char is an integer operand
}

// The result is 1.0 when the relation holds and 0.0 when it fails, with the text on either side
// read as a number. Text with no number reads as 0 ("abc" equals 0 and is below 1), leading digits
// are taken ("7xyz" equals 7), and exponent form is read ("1e2" equals 100).
TEST(TextOperatorsTest, MixedRelationsTable) {
  const BasicString ten("10");
  EXPECT_EQ(NumberTextRelation<Relation::Gt>(ten, 9), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Eq>(ten, 10.0), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Ne>(ten, 10.0f), 0.0);
  EXPECT_EQ(NumberTextRelation<Relation::Lt>(9, ten), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Ge>(10.0f, "10"), 1.0);
  // "11" reads as 11, which is not at most 10.5.
  EXPECT_EQ(NumberTextRelation<Relation::Le>("11", 10.5), 0.0);
  EXPECT_EQ(NumberTextRelation<Relation::Eq>(BasicString("1e2"), 100), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Eq>("abc", 0), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Lt>("abc", 1), 1.0);
  EXPECT_EQ(NumberTextRelation<Relation::Eq>(BasicString("7xyz"), 7.0), 1.0);

  // A NaN on either side: only <> holds.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Even the text "nan" against a NaN is not equal.
  EXPECT_EQ(NumberTextRelation<Relation::Eq>("nan", nan), 0.0);
  EXPECT_EQ(NumberTextRelation<Relation::Le>(BasicString("1"), nan), 0.0);
  EXPECT_EQ(NumberTextRelation<Relation::Ge>(nan, "1"), 0.0);
  EXPECT_EQ(NumberTextRelation<Relation::Ne>("nan", 1.0), 1.0);

  // The operators pick byte order for two texts and number order otherwise.
  EXPECT_EQ(BasicString("B") < BasicString("a"), 1.0);
  // A C string on the right also counts as text, so '1' against '9' decides before any length is
  // weighed.
  EXPECT_EQ(BasicString("10") < "9", 1.0);
  // With a number on the other side, "10" is read as 10.
  EXPECT_EQ(BasicString("10") > 9, 1.0);
  EXPECT_EQ(9.5 < BasicString("10"), 1.0);
  EXPECT_EQ(BasicString("ab") == BasicString("ab"), 1.0);
  EXPECT_EQ(BasicString("ab") != "ab", 0.0);
  EXPECT_EQ(BasicString("") <= BasicString("a"), 1.0);
  // The leading space is skipped when " 5" is read as 5.
  EXPECT_EQ(BasicString(" 5") >= 5.0f, 1.0);
}

// CompareTextNumber gives -1, 0 or 1 as the text's value is below, equal to or above the number.
TEST(TextOperatorsTest, CompareTextNumber) {
  EXPECT_EQ(CompareTextNumber(BasicString("3"), 5.0), -1);
  EXPECT_EQ(CompareTextNumber(BasicString("5"), 5.0), 0);
  EXPECT_EQ(CompareTextNumber(BasicString("6"), 5.0), 1);
  // A NaN text gives 0 here, whereas every relation except Ne fails on NaN.
  EXPECT_EQ(CompareTextNumber(BasicString("nan"), 5.0), 0);
}

}  // namespace

/*
 * Table tests for reading an integer from text, comparing two texts without regard to case, and
 * upper-casing. Each table row becomes a test of its own, so one wrong row does not hide the
 * others. Letters outside ASCII are given as UTF-8 bytes and checked under the C.UTF-8 locale. The
 * locale belongs to the whole process, so the tests that change it set it back to "C" afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "common/TextConvert.h"

namespace {

// For a text that must be refused, expected equals defaultValue. A text that converts has a
// default different from its value, so the two outcomes cannot be confused: "0" is read with
// default 7, and "$FFFFFFFF" with default 0 must give -1, the 32-bit pattern taken as signed.
struct IntCase {
    std::string text;
    std::int32_t defaultValue;
    std::int32_t expected;
};

class IntFromTextTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntFromTextTest, ConvertsOrGivesTheDefault) {
    const IntCase& c = GetParam();
    EXPECT_EQ(IntFromText(c.text, c.defaultValue), c.expected) << "text \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntFromTextTest,
    ::testing::Values(
        // Decimal, sign, leading blanks.
        IntCase{"0", 7, 0}, IntCase{"33", 0, 33}, IntCase{"05", 0, 5}, IntCase{"+12", 0, 12},
        IntCase{"-12", 0, -12}, IntCase{"   42", 0, 42}, IntCase{"  -8", 0, -8},
        // 32-bit range at both ends, and one past.
        IntCase{"2147483647", 0, 2147483647}, IntCase{"-2147483648", 0, INT32_MIN},
        IntCase{"2147483648", -1, -1}, IntCase{"-2147483649", -1, -1},
        IntCase{"99999999999999999999", 1, 1},
        // Hexadecimal after "$" or "0x", either case of digits and of the x.
        IntCase{"$1F", 0, 31}, IntCase{"0x1f", 0, 31}, IntCase{"0X1F", 0, 31},
        IntCase{"$7FFFFFFF", 0, 2147483647}, IntCase{"$FFFFFFFF", 0, -1}, IntCase{"-$10", 0, -16},
        IntCase{" $a", 0, 10}, IntCase{"$100000000", 1, 1},
        // Anything else gives the default.
        IntCase{"", 0, 0}, IntCase{"", -1, -1}, IntCase{"", 1, 1}, IntCase{" ", 5, 5},
        IntCase{"-", 5, 5}, IntCase{"+", 5, 5}, IntCase{"$", 5, 5}, IntCase{"0x", 5, 5},
        IntCase{"12 ", 5, 5}, IntCase{"1 2", 5, 5}, IntCase{"12a", 5, 5}, IntCase{"a12", 5, 5},
        IntCase{"1F", 5, 5}, IntCase{"3.33", 5, 5}, IntCase{"--1", 5, 5}, IntCase{"- 1", 5, 5},
        IntCase{"$G", 5, 5}, IntCase{"0x-1", 5, 5}, IntCase{"\t1", 5, 5},
        IntCase{std::string("1\0", 2), 5, 5}));

struct SameCase {
    std::string a;
    std::string b;
    bool same;
};

class SameTextTest : public ::testing::TestWithParam<SameCase> {
  protected:
    static void SetUpTestSuite() { std::setlocale(LC_ALL, "C.UTF-8"); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
};

TEST_P(SameTextTest, ComparesWholeTextsIgnoringCase) {
    const SameCase& c = GetParam();
    EXPECT_EQ(SameText(c.a, c.b), c.same) << "\"" << c.a << "\" vs \"" << c.b << "\"";
    // The answer must not depend on the order of the arguments, for instance when one text is a
    // prefix of the other.
    EXPECT_EQ(SameText(c.b, c.a), c.same) << "reversed";
}

// \xC3\x84 and \xC3\xA4 are the UTF-8 forms of Ä and ä. \xC4 alone is not valid UTF-8, although
// U+00C4 is the code point of Ä.
INSTANTIATE_TEST_SUITE_P(
    Table, SameTextTest,
    ::testing::Values(SameCase{"", "", true}, SameCase{"LOSKAR MERVIX", "loskar mervix", true},
                      SameCase{"MERVIX Bootloader", "mervix bOOTLOADER", true},
                      SameCase{"COM5", "com5", true},
                      SameCase{"\xC3\x84rger", "\xC3\xA4RGER", true},
                      // Whole texts: no prefix, no trailing blank, no near miss.
                      SameCase{"LOSKAR MERVIX", "LOSKAR MERVIX ", false},
                      SameCase{"LOSKAR", "LOSKAR MERVIX", false}, SameCase{"", "a", false},
                      SameCase{"MERVIX", "MERV1X", false},
                      // A stray byte equals neither a letter nor the character of its value.
                      SameCase{"\xC4", "\xC3\x84", false}, SameCase{"\xC4", "\xC4", true},
                      SameCase{"\xF8\x80\x80", "\xF8\x80\x80", true},
                      SameCase{"\xE0", "\xC3\xA0", false}));

TEST(UpperCaseTextTest, UpperCasesLettersAndKeepsTheRest) {
    // No fixture sets the locale here. The checks are EXPECT, which carry on after a failure, so
    // the reset at the end is still reached.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(UpperCaseText("/downgrade"), "/DOWNGRADE");
    EXPECT_EQ(UpperCaseText("/DownGrade=1 x"), "/DOWNGRADE=1 X");
    EXPECT_EQ(UpperCaseText("\xC3\xA4x"), "\xC3\x84X");  // ä -> Ä
    // The literal is split because a hex escape takes in every hex digit that follows it: \xFFb
    // would be read as one escape.
    EXPECT_EQ(UpperCaseText("a\xFF"
                            "b"),
              "A\xFF"
              "B");  // stray byte kept
    EXPECT_EQ(UpperCaseText(""), "");
    std::setlocale(LC_ALL, "C");
}

}  // namespace

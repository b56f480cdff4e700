/*
 * Covers the conversion of numbers, flags and colours to and from text, and the splitting of text
 * into tokens. Formatting starts from fixed notation and changes to the general form when the text
 * grows too long, and parsing takes the longest valid beginning and ignores the rest. Numbers must
 * use "." whatever the process locale says, so the same checks are repeated under several locales.
 * Locale changes affect the whole process and are undone after each of those tests.
 */
#include "engine/core/tokenizer.h"
#include "engine/core/value_format.h"

#include "comma_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

std::string u8(const CString& s) {
    return vodid::cstringToUtf8(s);
}

struct DoubleCase {
    double value;
    short decimals;
    bool keepZeros;
    // Above 0 this limits the fixed text to decimals + maxDigits characters, the point included.
    // 123456.789 with 2 and 4 gives "123456.79", 9 characters against 6, so it is rewritten with 6
    // significant digits as 123457.
    short maxDigits;
    const char* expected;
};

TEST(FormatDoubleTest, Table) {
    const DoubleCase cases[] = {
        {2.5, 3, false, 0, "2.5"},
        {2.0, 3, false, 0, "2"},
        {2.0, 3, true, 0, "2.000"},
        {123456.789, 2, false, 4, "123457"},  // general form with 6 digits
        {2.5e10, 0, false, 6, "2.5e+10"},     // exponent intact
        {1e60, 2, false, 0, "1e+60"},         // general form with 2 digits
        {100.0, 0, false, 0, "100"},          // no "." -> nothing trimmed
        {-0.125, 2, false, 0, "-0.12"},       // printf rounds half to even on the binary value
        {0.5, -2, true, 0, "0.50"},           // |decimals|
        {1234.5, 3, true, 7, "1234.500"},     // 8 chars <= 7 + 3
        {1234567.5, 3, true, 7, "1234567.5"}, // 11 chars > 10: "%.10g"
        {-1e60, 1, false, 0,
         "-999999999999999949387135297074018866963645011013410073083904"}, // below 1e50: fixed
        {1e60, 1, false, 0, "1e+60"},                                      // "%.1g"
        {120000.0, 0, false, 3, "1.2e+05"},                                // zeros before the exponent go
        {std::numeric_limits<double>::infinity(), 2, false, 0, "inf"},
        {std::nan(""), 2, false, 0, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u8(FormatDouble(c.value, c.decimals, c.keepZeros, c.maxDigits)), c.expected)
            << c.value << " " << c.decimals << " " << c.keepZeros << " " << c.maxDigits;
    }
}

TEST(FormatDoubleTest, FloatAlwaysStartsFixed) {
    EXPECT_EQ(u8(FormatFloat(2.5f, 3, false, 0)), "2.5");
    EXPECT_EQ(u8(FormatFloat(0.1f, 3, true, 0)), "0.100");
    // 3e38 is below no switch: the fixed form has 39 digits, no digit limit -> kept.
    EXPECT_EQ(FormatFloat(3e38f, 0, false, 0).GetLength(), 39);
    // The 39 characters exceed the limit of 0 + 4, so the general form with 4 digits takes over.
    EXPECT_EQ(u8(FormatFloat(3e38f, 0, false, 4)), "3e+38");
}

TEST(FormatIntegerTest, Table) {
    // Written as a subtraction because 2147483648 does not fit into a 32-bit int, so its negation
    // would not be an int literal.
    EXPECT_EQ(u8(FormatLong(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(u8(FormatInt(42)), "42");
    EXPECT_EQ(u8(FormatShort(-32768)), "-32768");
}

TEST(ParseTest, Integers) {
    // Leading white space is skipped, but a sign must touch its digits, so "- 5" is 0. Values that
    // are too large stop at the 32-bit limits.
    struct Case {
        const char16_t* text;
        LONG expected;
    } cases[] = {
        {u"  42abc", 42},
        {u"-17", -17},
        {u"+5", 5},
        {u"abc", 0},
        {u"", 0},
        {u"\t\n 7", 7},
        {u"- 5", 0},
        {u"99999999999", 2147483647},
        {u"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLong(c.text), c.expected) << u8(c.text);
    EXPECT_EQ(ParseLong(nullptr), 0);
    EXPECT_EQ(ParseInt(u"12"), 12);
    // Unlike ParseLong(), which stops at its limits, this keeps the low 16 bits: 65537 - 65536 =
    // 1.
    EXPECT_EQ(ParseShort(u"65537"), 1); // taken as 16 bits
    EXPECT_EQ(ParseColor(u"-1"), 0xFFFFFFFFu);
    // Red sits in the lowest byte of a colour value, so 255 is pure red.
    EXPECT_EQ(ParseColor(u"255"), RGB(255, 0, 0));
}

TEST(ParseTest, Doubles) {
    // An incomplete exponent is dropped ("1e" is 1), a comma ends the number, and hexadecimal is
    // not recognised, so "0x10" stops after its 0. Overflow gives a signed HUGE_VAL and underflow
    // gives 0.
    struct Case {
        const char16_t* text;
        double expected;
    } cases[] = {
        {u"2.5", 2.5},          {u"  -1.25e3x", -1250.0},
        {u"+.5", 0.5},          {u"1e", 1.0},
        {u"abc", 0.0},          {u"", 0.0},
        {u"3,5", 3.0},          {u"1e999", HUGE_VAL},
        {u"-1e999", -HUGE_VAL}, {u"1e-999", 0.0},
        {u"0x10", 0.0},         {u"7\u00e9", 7.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDouble(c.text), c.expected) << u8(c.text);
    EXPECT_EQ(ParseFloat(u"0.1"), 0.1f);
    EXPECT_EQ(ParseDouble(nullptr), 0.0);
}

TEST(ParseTest, Bool) {
    // True is written as -1 or as the word in any case. "1" is false, and a leading space is not
    // skipped as it is for numbers.
    EXPECT_TRUE(ParseBool(u"-1"));
    EXPECT_TRUE(ParseBool(u"true"));
    EXPECT_TRUE(ParseBool(u"TRUE"));
    EXPECT_TRUE(ParseBool(u"True"));
    EXPECT_FALSE(ParseBool(u"1"));
    EXPECT_FALSE(ParseBool(u" -1"));
    EXPECT_FALSE(ParseBool(u"yes"));
    EXPECT_FALSE(ParseBool(u""));
    EXPECT_FALSE(ParseBool(nullptr));
}

// Numbers are written and read with "." under any process locale.
void checkNumbersInCurrentLocale() {
    EXPECT_EQ(u8(FormatDouble(2.5, 3, true, 0)), "2.500");
    EXPECT_EQ(u8(FormatDouble(2.5e10, 0, false, 6)), "2.5e+10");
    EXPECT_EQ(ParseDouble(u"2.5"), 2.5);
    // For 0.1, 17 decimals are 17 significant digits, enough to get the identical double back.
    EXPECT_EQ(ParseDouble(FormatDouble(0.1, 17, false, 0)), 0.1);
}

class LocaleTest : public ::testing::Test {
protected:
    // Runs after a skip or a failed assertion too, so a changed locale cannot leak into later
    // tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(LocaleTest, NumbersIgnoreProcessLocale) {
    checkNumbersInCurrentLocale();
    // setlocale() returns null if the locale is not installed, and the check is then left out.
    if (std::setlocale(LC_ALL, "C.UTF-8")) checkNumbersInCurrentLocale();
    if (!useCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma is installed or can be built";
    // Makes sure the comma is really in force, as otherwise the check below would prove nothing
    // new.
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    checkNumbersInCurrentLocale();
}

TEST(TokenizerTest, SplitsAtRunsOfDelimiters) {
    // A run of delimiters acts as one, and those at either end add no empty tokens. An index out
    // of range gives an empty string.
    CQCTokenizer t(u";;a;;b;", u";");
    ASSERT_EQ(t.getCount(), 2);
    EXPECT_EQ(u8(t.getToken(0)), "a");
    EXPECT_EQ(u8(t.getToken(1)), "b");
    EXPECT_TRUE(t.getToken(2).IsEmpty());
    EXPECT_TRUE(t.getToken(-1).IsEmpty());

    // Each character of the delimiter text separates by itself; "[]" is not matched as a pair.
    CQCTokenizer section(u"[Graph]", u"[]");
    ASSERT_EQ(section.getCount(), 1);
    EXPECT_EQ(u8(section.getToken(0)), "Graph");

    CQCTokenizer pair(u"  Caption = a||eq||b", u"=");
    ASSERT_EQ(pair.getCount(), 2);
    // Spaces around the delimiter belong to the tokens and are not trimmed.
    EXPECT_EQ(u8(pair.getToken(1)), " a||eq||b");
}

TEST(TokenizerTest, SettersSplitOnlyOnRetokenize) {
    CQCTokenizer t;
    EXPECT_EQ(t.getCount(), 0);
    t.setDelimiters(u"\n");
    t.setText(u"one\ntwo\n\nthree");
    EXPECT_EQ(t.getCount(), 0);
    t.retokenize();
    ASSERT_EQ(t.getCount(), 3);
    EXPECT_EQ(u8(t.getToken(2)), "three");
    // The new text replaces the earlier three tokens when it is split, while the delimiter set
    // before stays in use.
    t.setText(u"x");
    t.retokenize();
    ASSERT_EQ(t.getCount(), 1);
    EXPECT_EQ(u8(t.getToken(0)), "x");

    // With no delimiters the whole text is one token, while a text of nothing but delimiters has
    // none.
    CQCTokenizer noDelimiters(u"abc", u"");
    ASSERT_EQ(noDelimiters.getCount(), 1);
    CQCTokenizer onlyDelimiters(u";;;", u";");
    EXPECT_EQ(onlyDelimiters.getCount(), 0);
}

} // namespace

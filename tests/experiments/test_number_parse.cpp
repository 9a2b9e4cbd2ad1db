/*
 * Checks the parsers for numbers typed as text, and the wording of the message for a refused one.
 * The first three tests pass a string with its bounds to a parser and compare the optional that
 * comes back: a value if the whole string is a number in range, otherwise nullopt. The last test
 * pins the exact error text. The tests share no state, so their order is free.
 */
#include "experiments/NumberParse.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(NumberParse, WholeNumbersAreSignedDecimalDigitsOnly)
{
    // An empty value means the text must be refused, which keeps a refusal distinct from a parsed
    // 0 such as "-0".
    struct Case {
        const char* text;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"10", 10},
        {"010", 10},  // leading zeros are harmless, not octal
        {"0500", 500},
        {"+7", 7},
        {"-0", 0},
        {"-12", -12},
        {"0x10", std::nullopt},
        {"0X10", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"1e3", std::nullopt},
        {"2.5", std::nullopt},
        {"1,000", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // With the widest possible bounds, refusals come from the spelling alone, except for the last
    // row, whose digits overflow long long.
    for (const Case& c : cases)
        EXPECT_EQ(parseWholeNumber(c.text, LLONG_MIN, LLONG_MAX), c.value) << "'" << c.text << "'";
}

TEST(NumberParse, WholeNumbersKeepToTheirBoundsIncludingBothEnds)
{
    EXPECT_EQ(parseWholeNumber("-2147483648", INT_MIN, INT_MAX), INT_MIN);
    EXPECT_EQ(parseWholeNumber("2147483647", INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(parseWholeNumber("2147483648", INT_MIN, INT_MAX), std::nullopt);
    EXPECT_EQ(parseWholeNumber("-2147483649", INT_MIN, INT_MAX), std::nullopt);
    // The digits without their sign are one more than LLONG_MAX, so reading them as a positive
    // long long and negating afterwards would overflow.
    EXPECT_EQ(parseWholeNumber("-9223372036854775808", LLONG_MIN, LLONG_MAX), LLONG_MIN);
    EXPECT_EQ(parseWholeNumber("0", 1, 10), std::nullopt);
    EXPECT_EQ(parseWholeNumber("1", 1, 10), 1);
    EXPECT_EQ(parseWholeNumber("11", 1, 10), std::nullopt);
}

TEST(NumberParse, DecimalNumbersHaveNoHexInfinityNanOrSpaces)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12", 12.0},
        {"012", 12.0},
        {"-7.25", -7.25},
        {"+0.5", 0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e2", 100.0},
        {"-1.5E+1", -15.0},
        {"25e-1", 2.5},
        {"1e-400", 0.0},  // too small to represent: zero, within the bound
        {"-1e-400", 0.0},
        {"100000", 100000.0},
        {"-100000", -100000.0},
        {"100000.5", std::nullopt},  // out of the bound
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"-0x1p3", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
    };
    // The bound holds for both signs and includes its ends: -100000 passes, 100000.5 does not.
    // Values are compared exactly, but -0.0 equals 0.0, so "-1e-400" may give either zero.
    for (const Case& c : cases)
        EXPECT_EQ(parseDecimalNumber(c.text, 100000.0), c.value) << "'" << c.text << "'";
}

TEST(NumberParse, TheMessageNamesTheOptionTheRangeAndTheValue)
{
    // The expectation is built separately and inserted between the option's name and the quoted
    // input.
    EXPECT_EQ(expectedButGot("--battles", wholeNumberExpectation(0, 1000000000), "abc"),
              "--battles: expected a whole number from 0 to 1000000000, got 'abc'");
    EXPECT_EQ(wholeNumberExpectation(-5, 7), "a whole number from -5 to 7");
}

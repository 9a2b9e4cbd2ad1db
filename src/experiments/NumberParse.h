#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers as the command line writes them: decimal only, with no spaces, no
// hexadecimal or octal, and no inf or nan, so that "010" is ten and "0x10"
// is wrong input.

// An optional sign and one or more decimal digits, within [min, max].
std::optional<long long> parseWholeNumber(std::string_view text, long long min, long long max);

// An optional sign, digits with an optional fraction (at least one digit in
// all) and an optional exponent, whose magnitude is at most `limit`. A value
// too small to be represented reads as zero.
std::optional<double> parseDecimalNumber(std::string_view text, double limit);

// What a whole-number option expects, for its message: "a whole number from
// 0 to 1000000000".
std::string wholeNumberExpectation(long long min, long long max);

// The message for a value that does not read: "--battles: expected a whole
// number from 0 to 1000000000, got 'abc'".
std::string expectedButGot(std::string_view option, std::string_view expected, std::string_view got);

#include "experiments/NumberParse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips decimal digits from `at`; returns how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at - start;
}

}  // namespace

std::optional<long long> parseWholeNumber(std::string_view text, long long min, long long max)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        at = 1;
    std::size_t end = at;
    if (skipDigits(text, end) == 0 || end != text.size())
        return std::nullopt;
    // Digits only, so from_chars cannot misread them; it reports overflow.
    // The sign is put back in front of the digits, so that the most negative
    // value reads too.
    std::string digits = negative ? "-" : "";
    digits.append(text.substr(at));
    long long value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (error != std::errc() || ptr != digits.data() + digits.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimalNumber(std::string_view text, double limit)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t digits = skipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += skipDigits(text, at);
    }
    if (digits == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (skipDigits(text, at) == 0)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    // The form is plain decimal now, which strtod reads exactly; it reports
    // ERANGE both for overflow (infinite) and for underflow (a tiny value or
    // zero, which is kept).
    const std::string copy(text);
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

std::string wholeNumberExpectation(long long min, long long max)
{
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string expectedButGot(std::string_view option, std::string_view expected, std::string_view got)
{
    std::string message(option);
    message += ": expected ";
    message += expected;
    message += ", got '";
    message += got;
    message += "'";
    return message;
}

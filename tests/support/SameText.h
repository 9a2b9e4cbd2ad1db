#pragma once

// Compares two texts that may be long (a run's log, a result file) and, when
// they differ, names the first line that differs instead of printing both
// whole. GoogleTest's own EXPECT_EQ on two strings of many lines works out a
// line-by-line edit script with memory of the product of their line counts:
// two logs of a few hundred thousand lines each take all the machine's
// memory before the failure is even reported.
//
//   EXPECT_PRED_FORMAT2(sameText, actual.out, expected.out);

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace sametext_detail {

inline std::string_view lineAt(std::string_view text, std::size_t from)
{
    const std::size_t end = text.find('\n', from);
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

inline std::string shown(std::string_view line)
{
    constexpr std::size_t kLongest = 300;
    std::string s = "\"" + std::string(line.substr(0, kLongest)) + "\"";
    if (line.size() > kLongest)
        s += " (and " + std::to_string(line.size() - kLongest) + " more bytes)";
    return s;
}

}  // namespace sametext_detail

inline ::testing::AssertionResult sameText(const char* aExpr, const char* bExpr, std::string_view a,
                                           std::string_view b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const auto at = static_cast<std::size_t>(mismatch.first - a.begin());
    const std::size_t lineStart = at == 0 ? 0 : a.rfind('\n', at - 1) + 1;  // npos + 1 is 0
    const auto lineNumber = std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n') + 1;
    return ::testing::AssertionFailure()
           << aExpr << " and " << bExpr << " differ first at byte " << at << ", line " << lineNumber << " ("
           << a.size() << " and " << b.size() << " bytes):\n  " << aExpr << ": "
           << (lineStart < a.size() ? sametext_detail::shown(sametext_detail::lineAt(a, lineStart)) : "(ended)")
           << "\n  " << bExpr << ": "
           << (lineStart < b.size() ? sametext_detail::shown(sametext_detail::lineAt(b, lineStart)) : "(ended)");
}

/*
 * Equal strings pass at once; otherwise the failure quotes the same window of both around the
 * first difference.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Compares two files' worth of bytes and, when they differ, tells where, instead of printing
// megabytes.
inline testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    // Given both ends, the scan stops with the shorter string: "ab" against "abc" gives 2.
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
    // A difference at 100 gives 60, at 10 gives 0; never past either end, so substr cannot throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at byte " << at << ":\n  got      \""
                                       << actual.substr(from, 100) << "\"\n  expected \"" << expected.substr(from, 100)
                                       << "\"";
}

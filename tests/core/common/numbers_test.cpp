/*
 * Checks how doubles are written as text: grouped by thousands with format_number, and plain with
 * format_fixed. Small tables fix rounding, sign and separators, and the largest double shows that
 * length is not cut.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using velmar::common::format_fixed;
using velmar::common::format_number;

TEST(FormatNumber, SeparatorsSignsAndDecimals)
{
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1,000"},
        {123456, 0, "123,456"},
        {1234567, 0, "1,234,567"},
        {-1234567, 0, "-1,234,567"},
        {1234.5, 0, "1,234"},  // half to even, as printf rounds
        {1235.5, 0, "1,236"},
        {1234567.891, 2, "1'234'567|89"},
        {0.5, 3, "0|500"},
        {-0.001, 2, "0|00"},
        {42, -3, "42"},  // a negative count of decimals is 0
        {1e21, 0, "1'000'000'000'000'000'000'000"},
    };
    for (const Case& c : cases) {
        // Separators follow from the row: with decimals they are '|' and '\'', so 1234567.891
        // becomes "1'234'567|89".
        char point = c.decimals > 0 ? '|' : '.';
        char sep = (c.decimals > 0 || c.value >= 1e20) ? '\'' : ',';
        EXPECT_EQ(format_number(c.value, c.decimals, point, sep), c.expected) << c.value;
    }
}

TEST(FormatNumber, LargestDoubleIsWrittenWhole)
{
    std::string s = format_number(std::numeric_limits<double>::max(), 0, '.', ',');
    // 309 digits in 103 groups of three.
    EXPECT_EQ(s.size(), 309u + 102u);
    EXPECT_EQ(s.substr(0, 8), "179,769,");
    // One minus sign, 309 digits, then the point and two decimals: 313 characters.
    EXPECT_EQ(format_fixed(-std::numeric_limits<double>::max(), 2).size(), 1u + 309u + 3u);
}

}  // namespace

#include "client/microtime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmar::client::elapsed_time;
using velmar::client::stamp_value;

TEST(Microtime, DifferenceWithTwoDecimals)
{
    struct Case {
        const char* start;
        const char* end;
        const char* expected;
    } cases[] = {
        {"0.50000000 100", "0.25000000 101", "0.75"},
        {"0.25000000 101", "0.50000000 100", "-0.75"},
        {"0.12345600 1766378000", "0.12345600 1766378000", "0.00"},
        {"0.00100000 1766378000", "0.99900000 1766378012", "13.00"},  // 12.998 rounds up
        {"junk words", "0.5 2", "2.50"},                              // no number reads as 0
        {"0.5   7", "x 9.25", "1.75"},                                // blanks before a number are skipped
        {" 0.5 7", "0 1", "0.50"},                                    // a leading blank splits: "" and "0.5 7"
        {"0.5abc 10xyz", "1.5e1 1e1", "14.50"},                       // only the leading number counts
    };
    for (const Case& c : cases) {
        auto got = elapsed_time(c.start, c.end);
        ASSERT_TRUE(got.has_value()) << c.start << " / " << c.end;
        EXPECT_EQ(*got, c.expected) << c.start << " / " << c.end;
    }
}

TEST(Microtime, ResultsOfAnyLength)
{
    // A stamp of 0 against a real one is past what a 12-byte buffer held.
    EXPECT_EQ(elapsed_time("0 0", "0.50000000 1766378000").value(), "1766378000.50");
    EXPECT_EQ(elapsed_time("0.5 1766378000", "0 0").value(), "-1766378000.50");
    std::string big = elapsed_time("0 0", "0 1e300").value();
    EXPECT_EQ(big.size(), 301u + 3u);
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big.substr(big.size() - 3), ".00");
}

TEST(Microtime, StampsOfTheWrongForm)
{
    EXPECT_FALSE(elapsed_time("", "0.5 100"));
    EXPECT_FALSE(elapsed_time("0.5 100", ""));
    EXPECT_FALSE(elapsed_time("0.5", "0.5 100"));
    EXPECT_FALSE(elapsed_time("0.5 100", "100"));
    EXPECT_FALSE(stamp_value("1766378000.5"));
    // A lone blank is of the form: two empty numbers.
    EXPECT_EQ(stamp_value(" ").value(), 0.0);
    EXPECT_EQ(elapsed_time(" ", "0.5 1").value(), "1.50");
}

TEST(Microtime, OnlyTheFirstBlankSplits)
{
    // "0.5 1 2": the seconds part reads "1 2" as 1.
    EXPECT_EQ(stamp_value("0.5 1 2").value(), 1.5);
    // A tab is no separator: "0.5\t3" has no blank.
    EXPECT_FALSE(stamp_value("0.5\t3"));
}

}  // namespace

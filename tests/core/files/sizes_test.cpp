#include "files/sizes.h"
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace {

using velmar::common::format_fixed;
using velmar::files::getfiletype;
using velmar::files::human_fsize;

TEST(HumanFsize, TableOfSizes)
{
    struct Case {
        double size;
        bool exact;
        const char* expected;
    } cases[] = {
        {0, false, "0 Bytes"},
        {1000, false, "1,000 Bytes"},
        {1023, false, "1,023 Bytes"},
        {1023, true, "1,023 Bytes"},  // no exact count below a kilobyte
        {1024, false, "1.00 KB"},
        {1536, true, "1.50 KB (1,536 Bytes)"},
        {1048575, false, "1024.00 KB"},  // rounding carries up, the unit stays
        {1048576, false, "1.00 MB"},
        {1073741823, false, "1024.00 MB"},
        {1073741824, false, "1.00 GB"},
        {1073741824, true, "1.00 GB (1,073,741,824 Bytes)"},
        {1099511627775, false, "1024.00 GB"},
        {1099511627776, true, "1.00 TB (1,099,511,627,776 Bytes)"},
        {5.5 * 1099511627776.0 * 1024, false, "5632.00 TB"},  // no unit above TB
        {-5, false, "-5 Bytes"},
        {-5000, true, "-5,000 Bytes"},   // every negative count is "Bytes"
        {1023.6, false, "1,024 Bytes"},  // the count is rounded, the unit is not
        {-0.4, false, "0 Bytes"},
        {9007199254740993.0, true, "8192.00 TB (9,007,199,254,740,992 Bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(human_fsize(c.size, c.exact), c.expected) << c.size;
    }
}

TEST(HumanFsize, ScalesByExactPowersOfTwo)
{
    // 3 * 2^30 + 2^29 is 3.5 GB exactly; 1.005 KB would round down by a
    // factor that is not exact.
    EXPECT_EQ(human_fsize(3.5 * 1073741824.0, false), "3.50 GB");
    EXPECT_EQ(human_fsize(1029.12, false), "1.00 KB");
    EXPECT_EQ(human_fsize(1024 + 5.12, false), "1.00 KB");   // 1.005 rounds to even below
    EXPECT_EQ(human_fsize(1024 * 1.125, false), "1.12 KB");  // an exact tie rounds to even
}

TEST(HumanFsize, NotANumberAndInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(human_fsize(inf, true), "inf TB (inf Bytes)");
    EXPECT_EQ(human_fsize(-inf, false), "-inf Bytes");
    EXPECT_EQ(human_fsize(std::nan(""), false), "nan TB");
}

// A locale whose decimal point is a comma: the installed one, or one
// compiled into `dir` from the system's locale sources.
bool use_comma_locale(const std::string& dir)
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(FormatNumber, IgnoresTheProcessLocale)
{
    char tmpl[] = "/tmp/velmar-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const bool have = use_comma_locale(dir);
    if (have) {
        // A script may switch LC_NUMERIC; a byte count must not turn into "1,50".
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
        EXPECT_EQ(human_fsize(1536, true), "1.50 KB (1,536 Bytes)");
        EXPECT_EQ(format_fixed(0.75, 2), "0.75");
    }
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    if (!have) GTEST_SKIP() << "no locale with a decimal comma";
}

TEST(Getfiletype, ExtensionAfterTheLastDot)
{
    struct Case {
        const char* name;
        const char* expected;  // nullptr: no extension (false)
    } cases[] = {
        {"photo.JPG", "JPG"},         {"archive.tar.gz", "gz"}, {"name.", ""}, {".htaccess", "htaccess"},
        {"dir.d/README", "d/README"}, {"README", nullptr},      {"", nullptr},
    };
    for (const Case& c : cases) {
        auto got = getfiletype(c.name);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.name;
            EXPECT_EQ(*got, c.expected) << c.name;
        } else {
            EXPECT_FALSE(got.has_value()) << c.name;
        }
    }
    // Bytes after a NUL are part of the name.
    EXPECT_EQ(getfiletype(std::string("a.b\0c", 5)), std::string("b\0c", 3));
}

}  // namespace

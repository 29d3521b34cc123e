/*
 * Tests the checks on addresses, names and platform by comparing their results with fixed
 * expectations. The address checks return the text itself when it passes and an empty string when
 * it does not, while the name checks return 1 for a bad name and 0 for a good one. Texts are
 * mostly kept in tables, and each row gets a fresh CallContext whose warnings must stay empty, so
 * a refusal has to be silent. Further tests repeat the calls under a UTF-8 locale and from several
 * threads.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>
#include <string>
#include <thread>
#include <vector>

#include "checks/checks.h"

namespace {

using namespace std::string_literals;
using velmar::CallContext;
namespace checks = velmar::checks;

TEST(AddressChecks, HandBackTheTextOrNothing)
{
    struct Case {
        // A std::string, so that rows with the s suffix keep their embedded NUL. A plain literal
        // would end there, and the row would test only the acceptable address in front of it.
        std::string text;
        bool email;
        bool url;
    } cases[] = {
        {"", false, false},
        {"someone@example.com", true, false},
        {"first.last@mail.example.co.kr", true, false},
        {"someone@localhost", false, false},
        {"\xB1\xE8\xC3\xB6\xBC\xF6@\xC7\xD1\xB1\xB9.com", true, false},  // Korean local part and first label
        {"user@example.\xC7\xD1\xB1\xB9", false, false},                 // Korean after the first dot
        {"two@@example.com", false, false},
        {"http://www.example.com/board/view.php?no=12&page=3#c", false, true},
        {"HTTP://WWW.EXAMPLE.COM/", false, true},
        {"news://news.example.org", false, true},
        {"mms://media.example.com/clip", false, false},
        {"http://localhost/", false, false},
        {"http://www.example.com/a b", false, false},
        {"javascript:alert(1)", false, false},
        {"KIM.Lee_x-y@Example.CO.KR", true, false},
        {"kim example@a.com", false, false},
        {"a@b.com\n", false, false},
        {"Https://a.b", false, true},
        {"ftp://a.b", false, true},
        {"telnet://a.b:23", false, true},
        {"gopher://a.b", false, false},
        {"http://\xC7\xD1\xB1\xDB.kr/\xB1\xE8", false, true},
        // A NUL ends nothing: the whole text is judged.
        {"a@b.com\0<script>"s, false, false},
        {"http://example.com/\0\"><script>"s, false, false},
    };
    for (const Case& c : cases) {
        CallContext ctx;
        // An empty input and a refused one look the same to the caller, since both give an empty
        // string.
        EXPECT_EQ(checks::is_email(ctx, c.text), c.email ? c.text : "") << c.text;
        EXPECT_EQ(checks::is_url(ctx, c.text), c.url ? c.text : "") << c.text;
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

// The two checks differ in strictness: check_uristr refuses even a single dot, a space or a
// percent sign, which check_filename accepts. Both refuse two dots in a row, a slash, a semicolon
// and a colon, and both accept the empty text.
TEST(NameChecks, OneMeansBad)
{
    struct Case {
        std::string text;
        long uristr;
        long filename;
    } cases[] = {
        {"", 0, 0},
        {"board_01-list", 0, 0},
        {"\xB0\xD4\xBD\xC3\xC6\xC7", 0, 0},  // Korean
        {"a.b", 1, 0},
        {"a/b", 1, 1},
        {"my file 100%.txt", 1, 0},
        {"dir\\file.txt", 1, 0},
        {"..", 1, 1},
        {"a..b", 1, 1},
        {"../etc/passwd", 1, 1},
        {"semi;colon", 1, 1},
        {"a:b", 1, 1},
        {"\xFF", 1, 1},  // outside \241-\376
        {"\xA0", 1, 1},
        {"\xA1\xFE", 0, 0},
        {"name\0.php"s, 1, 1},
        {"\0"s, 1, 1},
    };
    for (const Case& c : cases) {
        CallContext ctx;
        EXPECT_EQ(checks::check_uristr(ctx, c.text), c.uristr) << c.text;
        EXPECT_EQ(checks::check_filename(ctx, c.text), c.filename) << c.text;
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

// The built-in patterns compare bytes, not characters of the process locale.
TEST(AddressChecks, KoreanBytesPassUnderAUtf8ProcessLocale)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    // Copied because the string setlocale returns may be overwritten by the next call.
    const std::string saved = before ? before : "C";
    // Systems spell this locale in different ways. A failed setlocale changes nothing, so the skip
    // has no locale to restore.
    if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8"))
        GTEST_SKIP() << "no UTF-8 locale installed";
    CallContext ctx;
    // These bytes are not valid UTF-8, so matching that decoded characters by the locale would not
    // recognize them as letters.
    EXPECT_EQ(checks::is_email(ctx, "\xB1\xE8@\xC7\xD1\xB1\xDB.com"), "\xB1\xE8@\xC7\xD1\xB1\xDB.com");
    EXPECT_EQ(checks::is_url(ctx, "http://\xC7\xD1\xB1\xDB.kr/"), "http://\xC7\xD1\xB1\xDB.kr/");
    EXPECT_EQ(checks::check_uristr(ctx, "\xC7\xD1\xB1\xDB"), 0);
    EXPECT_EQ(checks::check_filename(ctx, "\xC7\xD1 \xB1\xDB.txt"), 0);
    EXPECT_TRUE(ctx.warnings.empty());
    // The locale belongs to the whole process and would carry over into later tests. The EXPECT
    // checks above do not return early, so this line is reached even when one fails.
    std::setlocale(LC_ALL, saved.c_str());
}

// The patterns are compiled once and shared by every thread.
TEST(AddressChecks, ManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element and no lock is needed.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CallContext ctx;
                // Thread numbers are spaced by 10000 and i stays below 2000, so no two calls share
                // a name: thread 3 uses u30000 to u31999.
                const std::string user = "u" + std::to_string(t * 10000 + i);
                if (checks::is_email(ctx, user + "@example.com").empty()) ++failures[t];
                // Without a dot in the domain the address must be refused, so every round takes
                // both the accepting and the refusing path.
                if (!checks::is_email(ctx, user + "@example").empty()) ++failures[t];
                if (checks::check_filename(ctx, user + "..") != 1) ++failures[t];
                if (checks::check_uristr(ctx, user) != 0) ++failures[t];
            }
        });
    }
    // The counters may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The interface name is compared without regard to case but as a whole, so a longer name such as
// isapi2 does not count. The Windows answer depends on the platform the test is built for, hence
// the two branches.
TEST(PlatformChecks, IisByInterfaceNameAndWindowsByBuild)
{
    EXPECT_EQ(checks::is_iis("isapi"), 1);
    EXPECT_EQ(checks::is_iis("ISAPI"), 1);
    EXPECT_EQ(checks::is_iis("IsApI"), 1);
    EXPECT_EQ(checks::is_iis("cli"), 0);
    EXPECT_EQ(checks::is_iis("fpm-fcgi"), 0);
    EXPECT_EQ(checks::is_iis("isapi2"), 0);
    EXPECT_EQ(checks::is_iis(""), 0);
#ifdef _WIN32
    EXPECT_EQ(checks::is_windows(), 1);
#else
    EXPECT_EQ(checks::is_windows(), 0);
#endif
}

}  // namespace

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <locale.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/patterns.h"

using namespace std::string_view_literals;
using velmar::CallContext;
using velmar::common::has_bad_char;
using velmar::common::match_address;
using velmar::common::regex_match;

namespace {

struct CheckCase {
    std::string_view text;
    long mode;
    int expected;
};

// "\xb1\xe8" and "\xc7\xd1\xb1\xdb" are EUC-KR Korean (two and four bytes).
const CheckCase kAddresses[] = {
    {"kim@example.com"sv, 0, 1},
    {"KIM.Lee_x-y@Example.CO.KR"sv, 2, 1},
    {"\xb1\xe8@example.com"sv, 0, 1},
    {"kim@\xc7\xd1\xb1\xdb.com"sv, 0, 1},
    {"kim@localhost"sv, 0, 0},                   // domain without a dot
    {"kim@example.\xc7\xd1\xb1\xdb"sv, 0, 0},    // Korean after the first dot
    {"kim@@example.com"sv, 0, 0},
    {"kim example@a.com"sv, 0, 0},
    {"a@b.com\0x"sv, 0, 0},                      // a NUL does not end the text
    {"a@b.com\n"sv, 0, 0},
    {""sv, 0, 0},
    {"http://www.example.com/a?b=c&d=%20#top"sv, 1, 1},
    {"HTTP://WWW.EXAMPLE.COM"sv, 1, 1},          // the match ignores case
    {"Https://a.b"sv, 1, 1},
    {"ftp://a.b"sv, 1, 1},
    {"telnet://a.b:23"sv, 1, 1},
    {"news://a.b"sv, 1, 1},
    {"http://\xc7\xd1\xb1\xdb.kr/\xb1\xe8"sv, 1, 1},
    {"gopher://a.b"sv, 1, 0},
    {"http://localhost/"sv, 1, 0},               // first label must be followed by a dot
    {"http://a.b/c d"sv, 1, 0},
    {"http://a.b\0/x"sv, 1, 0},
    {"kim@example.com"sv, 1, 0},                 // mode 1 is the URL check
    {"http://a.b"sv, 0, 0},
};

TEST(MatchAddress, TableOfAddresses)
{
    for (const CheckCase& c : kAddresses) {
        CallContext ctx;
        EXPECT_EQ(match_address(ctx, c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

const CheckCase kNames[] = {
    {"my file 100%.txt"sv, 1, 0},
    {"dir\\name.txt"sv, 1, 0},                   // a backslash is allowed in file names
    {"\xc7\xd1\xb1\xdb_-.TXT"sv, 1, 0},
    {"a..b"sv, 1, 1},
    {"../etc/passwd"sv, 1, 1},
    {"a/b"sv, 1, 1},
    {"a:b"sv, 1, 1},
    {"ab\0c"sv, 1, 1},                           // a NUL is in no allowed set
    {""sv, 1, 0},
    {"abc_-\xc7\xd1"sv, 0, 0},
    {"Abc123"sv, 7, 0},
    {"a.b"sv, 0, 1},                             // one dot is already bad in URI strings
    {"a/b"sv, 0, 1},
    {"a b"sv, 0, 1},
    {"ab\0c"sv, 0, 1},
    {"\xff"sv, 0, 1},                            // outside \241-\376
    {"\xa0"sv, 0, 1},
    {"\xa1\xfe"sv, 0, 0},
};

TEST(HasBadChar, TableOfNames)
{
    for (const CheckCase& c : kNames) {
        CallContext ctx;
        EXPECT_EQ(has_bad_char(ctx, c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

TEST(PosixPatterns, TextWithoutTerminatingNul)
{
    // Views into a larger buffer carry no NUL after their end; under the
    // address sanitizer a read past the block is caught.
    const std::string_view address = "kim@example.com";
    std::unique_ptr<char[]> block(new char[address.size()]);
    std::memcpy(block.get(), address.data(), address.size());
    const std::string_view view(block.get(), address.size());
    CallContext ctx;
    EXPECT_EQ(match_address(ctx, view, 0), 1);
    EXPECT_EQ(match_address(ctx, view.substr(0, 7), 0), 0);  // "kim@exa"
    EXPECT_EQ(has_bad_char(ctx, view, 0), 1);
    EXPECT_EQ(regex_match(ctx, view, "com$"), 1);
    EXPECT_EQ(regex_match(ctx, view.substr(0, 3), "^kim$"), 1);
}

TEST(RegexMatch, CaseSensitiveSearchOverTheWholeSubject)
{
    CallContext ctx;
    EXPECT_EQ(regex_match(ctx, "HtTp://x", "^[hH][tT][tT][pP]://"), 1);
    EXPECT_EQ(regex_match(ctx, "HTTP://x", "^http://"), 0);
    EXPECT_EQ(regex_match(ctx, "say http://x", "http://"), 1);
    EXPECT_EQ(regex_match(ctx, "ab\0cd"sv, "cd$"), 1);
    EXPECT_EQ(regex_match(ctx, "", "^$"), 1);
    EXPECT_EQ(regex_match(ctx, "abc", "(b|x)+c"), 1);
    EXPECT_TRUE(ctx.warnings.empty());
}

TEST(RegexMatch, PatternThatDoesNotCompileWarns)
{
    for (std::string_view pattern : {"a(b"sv, "[z-a]"sv, "a{2,1}"sv, "ab\0c"sv}) {
        CallContext ctx;
        EXPECT_EQ(regex_match(ctx, "abc", pattern), 0) << pattern;
        ASSERT_EQ(ctx.warnings.size(), 1u) << pattern;
        EXPECT_EQ(ctx.warnings[0], " Problem REGEX compile in PHP");
    }
}

TEST(PosixPatterns, KoreanBytesMatchUnderAUtf8ProcessLocale)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8"))
        GTEST_SKIP() << "no UTF-8 locale installed";
    const locale_t thread_locale = uselocale(static_cast<locale_t>(0));

    CallContext ctx;
    EXPECT_EQ(match_address(ctx, "\xb1\xe8@\xc7\xd1\xb1\xdb.com", 0), 1);
    EXPECT_EQ(match_address(ctx, "http://\xc7\xd1\xb1\xdb.kr/", 1), 1);
    EXPECT_EQ(has_bad_char(ctx, "\xc7\xd1\xb1\xdb", 0), 0);
    EXPECT_EQ(has_bad_char(ctx, "\xc7\xd1 \xb1\xdb.txt", 1), 0);
    EXPECT_EQ(regex_match(ctx, "x\xb1\xe8", "[\241-\376][\241-\376]$"), 1);
    EXPECT_TRUE(ctx.warnings.empty());

    // The thread's own locale is back in place after every call.
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), thread_locale);
    EXPECT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)).find("UTF"), std::string::npos);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(PosixPatterns, BuiltinPatternsServeManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CallContext ctx;
                const std::string user = "u" + std::to_string(t * 10000 + i);
                if (match_address(ctx, user + "@example.com", 0) != 1) ++failures[t];
                if (match_address(ctx, user + "@example", 0) != 0) ++failures[t];
                if (has_bad_char(ctx, user + "..", 1) != 1) ++failures[t];
                if (has_bad_char(ctx, user, 0) != 0) ++failures[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

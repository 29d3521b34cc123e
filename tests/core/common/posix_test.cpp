#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <locale.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/patterns.h"

using namespace std::string_view_literals;
using velmar::common::PosixPattern;

namespace {

bool found(std::string_view pattern, std::string_view text, bool ignore_case = false)
{
    PosixPattern re(pattern, ignore_case);
    EXPECT_TRUE(re.ok()) << pattern;
    return re.search(text).value();
}

TEST(PosixPattern, SearchOverTheWholeText)
{
    EXPECT_TRUE(found("^[hH][tT][tT][pP]://", "HtTp://x"));
    EXPECT_FALSE(found("^http://", "HTTP://x"));
    EXPECT_TRUE(found("^http://", "HTTP://x", true));
    EXPECT_TRUE(found("http://", "say http://x"));
    EXPECT_TRUE(found("cd$", "ab\0cd"sv));  // a NUL does not end the text
    EXPECT_FALSE(found("^ab$", "ab\0cd"sv));
    EXPECT_TRUE(found("^$", ""));
    EXPECT_TRUE(found("(b|x)+c", "abc"));
    // A bracket expression's backslash is an ordinary member.
    EXPECT_TRUE(found("^[a\\]$", "\\"));
}

TEST(PosixPattern, PatternThatDoesNotCompileMatchesNothing)
{
    for (std::string_view pattern : {"a(b"sv, "[z-a]"sv, "a{2,1}"sv, "ab\0c"sv, "ab\0"sv}) {
        PosixPattern re(pattern, false);
        EXPECT_FALSE(re.ok()) << pattern;
        EXPECT_EQ(re.search("abc"), std::optional<bool>(false)) << pattern;
    }
}

TEST(PosixPattern, TextWithoutTerminatingNul)
{
    // Views into a larger buffer carry no NUL after their end; under the
    // address sanitizer a read past the block is caught. Short texts go
    // through a stack copy, long ones through a heap copy.
    for (std::size_t size : {15u, 255u, 256u, 4000u}) {
        std::string text(size, 'k');
        text.replace(size - 4, 4, ".com");
        std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), text.data(), size);
        const std::string_view view(block.get(), size);
        EXPECT_TRUE(found("com$", view)) << size;
        EXPECT_TRUE(found("^k+\\.com$", view)) << size;
        EXPECT_FALSE(found("com$", view.substr(0, size - 1))) << size;
    }
}

TEST(PosixPattern, KoreanBytesMatchUnderAUtf8ProcessLocale)
{
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_ALL, "C.UTF-8") && !std::setlocale(LC_ALL, "C.utf8"))
        GTEST_SKIP() << "no UTF-8 locale installed";
    const locale_t thread_locale = uselocale(static_cast<locale_t>(0));

    // Compiled and run under the UTF-8 locale, the byte range would not
    // match lone EUC-KR bytes.
    EXPECT_TRUE(found("[\241-\376][\241-\376]$", "x\xb1\xe8"));
    EXPECT_TRUE(found("^[[:alnum:]\241-\376]+$",
                      "\xc7\xd1\xb1\xdb"
                      "A1",
                      true));
    EXPECT_FALSE(found("^[\241-\376]+$", "\xa0"));

    // The thread's own locale is back in place after every call.
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), thread_locale);
    EXPECT_NE(std::string(std::setlocale(LC_CTYPE, nullptr)).find("UTF"), std::string::npos);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(PosixPattern, OnePatternServesManyThreads)
{
    static const PosixPattern re("^u[0-9]+@example\\.com$", true);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::string user = "u" + std::to_string(t * 10000 + i);
                if (re.search(user + "@EXAMPLE.com") != std::optional<bool>(true)) ++failures[t];
                if (re.search(user + "@example") != std::optional<bool>(false)) ++failures[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Threads of a thread-safe PHP each run under a locale of their own (a
// request's setlocale, or a library's uselocale). The patterns switch only
// the calling thread to the C locale and back: each thread finds the
// EUC-KR byte ranges, and gets its own locale back, while the others do
// the same.
TEST(PosixPattern, EveryThreadUnderItsOwnLocale)
{
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) GTEST_SKIP() << "no UTF-8 locale installed";
    static const PosixPattern pair("[\241-\376][\241-\376]$", false);
    static const PosixPattern word("^[[:alnum:]\241-\376]+$", true);
    std::vector<std::thread> threads;
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Half the threads under UTF-8, half under the global locale.
            const locale_t own = t % 2 ? utf8 : LC_GLOBAL_LOCALE;
            const locale_t before = uselocale(own);
            const locale_t mine = uselocale(static_cast<locale_t>(0));
            for (int i = 0; i < 1500; ++i) {
                if (pair.search("x\xb1\xe8") != std::optional<bool>(true)) ++failures[t];
                if (word.search("\xc7\xd1\xb1\xdb"
                                "A" +
                                std::to_string(i)) != std::optional<bool>(true))
                    ++failures[t];
                if (pair.search("x\xa0\xe8") != std::optional<bool>(false)) ++failures[t];
                if (uselocale(static_cast<locale_t>(0)) != mine) ++failures[t];
            }
            uselocale(before);
        });
    }
    for (std::thread& th : threads) th.join();
    freelocale(utf8);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

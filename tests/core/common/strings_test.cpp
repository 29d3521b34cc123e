#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/patterns.h"
#include "common/strings.h"

using namespace std::string_view_literals;
using velmar::CallContext;
using velmar::common::ascii_iequal;
using velmar::common::is_http_url;
using velmar::common::trim_space;

namespace {

TEST(AsciiIequal, OnlyAsciiLettersFold)
{
    struct Case {
        std::string_view a, b;
        bool equal;
    } const cases[] = {
        {""sv, ""sv, true},
        {"isapi"sv, "ISAPI"sv, true},
        {"Euc-Kr"sv, "eUC-kR"sv, true},
        {"euc-kr"sv, "euc_kr"sv, false},
        {"abc"sv, "abcd"sv, false},
        {"a\0b"sv, "A\0B"sv, true},
        {"a\0b"sv, "a"sv, false},
        {"@"sv, "`"sv, false},  // 0x40 and 0x60 sit next to the letters
        {"["sv, "{"sv, false},
        {"\xC9"sv, "\xE9"sv, false},  // Latin-1 letters are bytes like any other
        {"\xC7\xD1"sv, "\xC7\xD1"sv, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(IsHttpUrl, PlainSchemeInAnyCase)
{
    struct Case {
        std::string_view path;
        bool url;
    } const cases[] = {
        {"http://example.com/"sv, true},
        {"HTTP://EXAMPLE.COM"sv, true},
        {"hTtP://"sv, true},  // the scheme alone still counts
        {"http:/"sv, false},  // one byte short
        {"http:\\host"sv, false},
        {"https://example.com/"sv, false},  // only the plain scheme
        {"ftp://example.com/"sv, false},
        {" http://example.com/"sv, false},  // callers trim first
        {"/srv/http://x"sv, false},
        {"http\0://x"sv, false},
        {""sv, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_http_url(c.path), c.url) << c.path;
}

TEST(TrimSpace, EdgesOnly)
{
    struct Case {
        std::string_view text, expected;
    } const cases[] = {
        {""sv, ""sv},
        {" \t\n\v\f\r"sv, ""sv},
        {"  a b\t c \r\n"sv, "a b\t c"sv},
        {"\vx\v"sv, "x"sv},              // \s matches VT (0x0B)
        {"\xa0x\x85"sv, "\xa0x\x85"sv},  // not white space outside UTF-8 mode
        {"\0 x \0"sv, "\0 x \0"sv},      // NUL is not white space
        {" \xc7\xd1\xb1\xdb "sv, "\xc7\xd1\xb1\xdb"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_space(c.text), c.expected) << c.text;
}

TEST(TrimSpace, AgreesWithTheHostPatternsOverEveryByte)
{
    // trim_space is "/^[\s]+/" then "/[\s]+$/" replaced by "": compare over
    // each single byte around a core.
    CallContext ctx;
    const velmar::common::Regex lead_re("/^[\\s]+/"), tail_re("/[\\s]+$/");
    const velmar::common::Replacement nothing("");
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // The "a" keeps the two edges apart: a space gives " a  ", then "a  ", then "a". Two
        // trailing bytes show that a whole run goes.
        const std::string text = std::string(1, c) + "a" + std::string(2, c);
        std::optional<std::string> lead = velmar::common::preg_replace(ctx, lead_re, nothing, text);
        ASSERT_TRUE(lead.has_value());
        std::optional<std::string> both = velmar::common::preg_replace(ctx, tail_re, nothing, *lead);
        ASSERT_TRUE(both.has_value());
        EXPECT_EQ(trim_space(text), *both) << "byte " << b;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/patterns.h"

using namespace std::string_view_literals;
using velmar::CallContext;
using velmar::common::base64_encode_buf;
using velmar::common::preg_replace_str;
using velmar::common::trim_space;

namespace {

TEST(TrimSpace, EdgesOnly)
{
    struct Case {
        std::string_view text, expected;
    } const cases[] = {
        {""sv, ""sv},
        {" \t\n\v\f\r"sv, ""sv},
        {"  a b\t c \r\n"sv, "a b\t c"sv},
        {"\vx\v"sv, "x"sv},                        // \s matches VT (0x0B)
        {"\xa0x\x85"sv, "\xa0x\x85"sv},            // not white space outside UTF-8 mode
        {"\0 x \0"sv, "\0 x \0"sv},                // NUL is not white space
        {" \xc7\xd1\xb1\xdb "sv, "\xc7\xd1\xb1\xdb"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_space(c.text), c.expected) << c.text;
}

TEST(TrimSpace, AgreesWithTheHostPatternsOverEveryByte)
{
    // trim_space is "/^[\s]+/" then "/[\s]+$/" replaced by "": compare over
    // each single byte around a core.
    CallContext ctx;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string text = std::string(1, c) + "a" + std::string(2, c);
        std::optional<std::string> lead = preg_replace_str(ctx, "/^[\\s]+/", "", text);
        ASSERT_TRUE(lead.has_value());
        std::optional<std::string> both = preg_replace_str(ctx, "/[\\s]+$/", "", *lead);
        ASSERT_TRUE(both.has_value());
        EXPECT_EQ(trim_space(text), *both) << "byte " << b;
    }
}

TEST(Base64, PaddingAndAlphabet)
{
    struct Case {
        std::string_view data, expected;
    } const cases[] = {
        {""sv, ""sv},
        {"a"sv, "YQ=="sv},
        {"ab"sv, "YWI="sv},
        {"abc"sv, "YWJj"sv},
        {"foobar"sv, "Zm9vYmFy"sv},
        {"\xfb\xff\xbf"sv, "+/+/"sv},
        {"\0\0\0\0"sv, "AAAAAA=="sv},
        {"\xc7\xd1\xb1\xdb"sv, "x9Gx2w=="sv},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_encode_buf(c.data), c.expected) << c.data;
}

TEST(Base64, LongInputHasNoLineBreaks)
{
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    const std::string out = base64_encode_buf(data);
    EXPECT_EQ(out.size(), 1336u);
    EXPECT_EQ(out.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "UQ==");  // php: base64_encode of the same bytes
}

}  // namespace

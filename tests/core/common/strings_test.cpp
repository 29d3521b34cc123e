#include <gtest/gtest.h>

#include <string_view>

#include "common/strings.h"

using namespace std::string_view_literals;
using velmar::common::ascii_iequal;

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
        {"@"sv, "`"sv, false},             // 0x40 and 0x60 sit next to the letters
        {"["sv, "{"sv, false},
        {"\xC9"sv, "\xE9"sv, false},       // Latin-1 letters are bytes like any other
        {"\xC7\xD1"sv, "\xC7\xD1"sv, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ascii_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_iequal(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "common/call.h"
#include "html/notice.h"

namespace {

using namespace std::string_literals;
namespace html = velmar::html;

// An agent that gets the script form. It holds "Linux", which must not be taken for the text
// browser "Links".
const char* const firefox = "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0";

TEST(ComposeNotice, TheFiveShapes)
{
    struct Case {
        long flag;
        const char* action;
        long delay;
        const char* expected;
    } cases[] = {
        {1, "1", 5, "<SCRIPT>\nalert('bad \\'input\\'');\nhistory.back();\n</SCRIPT>\n\n"},
        {1, "notice", 0, "<SCRIPT>\nalert('bad \\'input\\'')\n</SCRIPT>\n\n"},
        {1, "/board/list.php?page=2&q=a b", 7,
         "<SCRIPT>\nalert('bad \\'input\\'')\n</SCRIPT>\n\n"
         "<META http-equiv=\"refresh\" content=\"0;URL=/board/list.php?page=2&q=a%20b\">\n\n"},
        {0, "1", 5, "bad 'input'\n\n"},
        {0, "notice", 5, "bad 'input'\n\n"},
        {0, "/board/list.php?page=2&q=a b", 7,
         "bad 'input'\n\n<META http-equiv=\"refresh\" content=\"7;URL=/board/list.php?page=2&q=a%20b\">\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html::compose_notice("bad 'input'", c.flag, c.action, c.delay, firefox), c.expected)
            << c.flag << " " << c.action;
    }
}

TEST(ComposeNotice, TextBrowsersAndMissingAgentGetPlainText)
{
    const char* agents[] = {"", "Lynx/2.8.9rel.1 libwww-FM/2.14", "Links (2.20; Linux x86_64; text)",
                            "w3m/0.5.3+git20230121"};
    for (const char* agent : agents) {
        EXPECT_EQ(html::compose_notice("hi", 1, "1", 5, agent), "hi\n\n") << agent;
    }
    // The names are matched in their own spelling only.
    EXPECT_EQ(html::compose_notice("hi", 1, "notice", 5, "lynx links W3M"), "<SCRIPT>\nalert('hi')\n</SCRIPT>\n\n");
}

TEST(EscapeAlert, KeepsWhatTheBoxShowsAndTheScriptIntact)
{
    struct Case {
        std::string message;
        std::string escaped;
    } cases[] = {
        {"it's #1", "it\\'s \\#1"},
        {"two\nlines", "two\\nlines"},
        {"dos\r\nline", "dos\\r\\nline"},
        {"</script><script>alert(1)</script>", "<\\/script><script>alert(1)<\\/script>"},
        {"<!--<script>", "<\\!--<script>"},
        {"a < b / c <b>", "a < b / c <b>"},
        // backslashes before a quote, a "#" or the end are doubled
        {"\\');alert(document.cookie);//", "\\\\\\');alert(document.cookie);//"},
        {"\\\\'", "\\\\\\\\\\'"},
        {"C:\\#", "C:\\\\\\#"},
        {"ends in \\", "ends in \\\\"},
        // other backslashes stay, as callers write \n into messages
        {"line\\nnext", "line\\nnext"},
        {"tab\\t", "tab\\t"},
        {"\xC7\xD1\xB1\xDB 'x'", "\xC7\xD1\xB1\xDB \\'x\\'"},
        {"nul\0byte"s, "nul\0byte"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html::escape_alert(c.message), c.escaped) << c.message;
    }
}

// Each escaped text must be a string literal that every engine accepts, in
// strict code too: an escape the caller wrote keeps its meaning, and a
// backslash that begins none is doubled so that the box shows it.
TEST(EscapeAlert, EveryBackslashEitherEscapesOrShows)
{
    struct Case {
        std::string message;
        std::string escaped;
    } cases[] = {
        // a Windows path: \t and \n are escapes, \x without two hex digits is not
        {"C:\\temp\\new\\x", "C:\\temp\\new\\\\x"},
        {"\\x4", "\\\\x4"},
        {"\\x4g", "\\\\x4g"},
        {"\\x41 \\xfF", "\\x41 \\xfF"},
        {"\\u", "\\\\u"},
        {"\\u12", "\\\\u12"},
        {"\\u12G4", "\\\\u12G4"},
        {"\\uAC00", "\\uAC00"},
        {"\\user\\name", "\\\\user\\name"},
        // braced code points: hex digits up to 10FFFF, closed
        {"\\u{1F600}", "\\u{1F600}"},
        {"\\u{10FFFF}", "\\u{10FFFF}"},
        {"\\u{0000000041}", "\\u{0000000041}"},
        {"\\u{110000}", "\\\\u{110000}"},
        {"\\u{}", "\\\\u{}"},
        {"\\u{41", "\\\\u{41"},
        {"\\u{4G}", "\\\\u{4G}"},
        // digits: \0 alone is NUL; octal escapes and \0 before a digit fail
        // in strict code, and "\5000" is five thousand won
        {"\\0", "\\0"},
        {"\\0x", "\\0x"},
        {"\\01", "\\\\01"},
        {"\\5000", "\\\\5000"},
        {"\\8 \\9", "\\\\8 \\\\9"},
        // pairs are one backslash each; only a last odd one is looked at
        {"\\\\x", "\\\\x"},
        {"\\\\\\x", "\\\\\\\\x"},
        {"\\\\\\n", "\\\\\\n"},
        // the other escapes and identity escapes stay
        {"\\b\\f\\r\\v\\\"\\a\\q", "\\b\\f\\r\\v\\\"\\a\\q"},
        // a backslash before a line break would join the lines
        {"a\\\nb", "a\\\\\\nb"},
        {"a\\\r\nb", "a\\\\\\r\\nb"},
        // U+2028 and U+2029 end the string in older engines
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a\\u2028b\\u2029c"},
        {"\\\xE2\x80\xA8", "\\\\\\u2028"},
        {"\xE2\x80\xAA", "\xE2\x80\xAA"},
        {"\xE2\x80", "\xE2\x80"},
        // Korean after a backslash (EUC-KR, UTF-8) is an identity escape
        {"\\\xC7\xD1 \\\xED\x95\x9C", "\\\xC7\xD1 \\\xED\x95\x9C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html::escape_alert(c.message), c.escaped) << c.message;
    }
}

TEST(RedirectAddress, CannotLeaveTheAttribute)
{
    EXPECT_EQ(html::encode_redirect_address("/a b", true), "/a%20b");
    EXPECT_EQ(html::encode_redirect_address("/a b", false), "/a b");
    EXPECT_EQ(html::encode_redirect_address("x\"><script>alert(1)</script>", false),
              "x%22%3E%3Cscript%3Ealert(1)%3C/script%3E");
    EXPECT_EQ(html::encode_redirect_address("a\r\nSet-Cookie: x\t\x7f\x01", false), "a%0D%0ASet-Cookie: x%09%7F%01");
    EXPECT_EQ(html::encode_redirect_address("/view.php?q=\xC7\xD1&x='y'", true), "/view.php?q=\xC7\xD1&x='y'");
}

TEST(PerrorText, DefaultsAndTheLastLineFeed)
{
    // An empty message gets the default text, and one line feed follows what compose_notice would
    // give.
    EXPECT_EQ(html::perror_text("", 0, "", 0, firefox), "Problem in your request!\n\n\n");
    // An empty action acts as "1", and below a delay of 0 with an address becomes 5 seconds.
    EXPECT_EQ(html::perror_text("oops", 1, "", 0, firefox),
              "<SCRIPT>\nalert('oops');\nhistory.back();\n</SCRIPT>\n\n\n");
    EXPECT_EQ(html::perror_text("oops", 0, "next.php", 0, firefox),
              "oops\n\n<META http-equiv=\"refresh\" content=\"5;URL=next.php\">\n\n\n");
    EXPECT_EQ(html::perror_text("oops", 0, "next.php", 2, firefox),
              "oops\n\n<META http-equiv=\"refresh\" content=\"2;URL=next.php\">\n\n\n");
    // the alert box redirects at once, whatever the delay says
    EXPECT_EQ(html::perror_text("oops", 1, "next.php", 9, firefox),
              "<SCRIPT>\nalert('oops')\n</SCRIPT>\n\n<META http-equiv=\"refresh\" content=\"0;URL=next.php\">\n\n\n");
    // long messages are written whole
    std::string long_message(5000, 'x');
    EXPECT_EQ(html::perror_text(long_message, 0, "1", 5, firefox), long_message + "\n\n\n");
}

TEST(PnoticeText, NoticeOnlyAndEmptyIsFatal)
{
    EXPECT_EQ(html::pnotice_text("saved", 0, firefox), "saved\n\n");
    EXPECT_EQ(html::pnotice_text("saved", 1, firefox), "<SCRIPT>\nalert('saved')\n</SCRIPT>\n\n");
    try {
        html::pnotice_text("", 1, firefox);
        // FAIL returns from the test without throwing, so the handler below can't swallow it.
        FAIL() << "no fatal error";
    } catch (const velmar::Fatal& e) {
        EXPECT_STREQ(e.what(), "Can't use null value of argument 1\n");
    }
}

TEST(MovepageText, AddressAsGivenSafeInTheAttribute)
{
    EXPECT_EQ(html::movepage_text("list.php?a=1 2", 0),
              "<META http-equiv=\"refresh\" content=\"0;URL=list.php?a=1 2\">\n");
    EXPECT_EQ(html::movepage_text("/x", 3), "<META http-equiv=\"refresh\" content=\"3;URL=/x\">\n");
    EXPECT_EQ(html::movepage_text("/x\"><b>", 3), "<META http-equiv=\"refresh\" content=\"3;URL=/x%22%3E%3Cb%3E\">\n");
    try {
        html::movepage_text("", 0);
        FAIL() << "no fatal error";
    } catch (const velmar::Fatal& e) {
        EXPECT_STREQ(e.what(), "Can't permit NULL value of url address\n");
    }
}

}  // namespace

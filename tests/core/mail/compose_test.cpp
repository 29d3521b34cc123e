/*
 * Checks the building of mail messages from the small routines up to whole messages. The early
 * tests call the routines one by one with tables of input and expected text; the later ones pass a
 * MessageInput to compose_message and compare the result with lines put together here. Stamps is
 * the seam that makes this possible: FixedStamps gives known boundaries, date and message number,
 * while ClockStamps is used where uniqueness, real forms or failures are tested. Expected messages
 * are built as lists of lines by header_lines, alternative_lines and content_lines, which share
 * the boundaries kA and kB, and join_lines adds the line ends. Failures are caught by fatal_text
 * and compared by their text.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/patterns.h"
#include "common/strings.h"
#include "mail/compose.h"
#include "mail/fatal_text.h"
#include "text_tools.h"

using namespace std::string_view_literals;
using velmar::CallContext;
using velmar::Fatal;
using velmar::test::fatal_text;
using velmar::test::split;
using namespace velmar::mail;

namespace {

// ---- helpers of the tests ---------------------------------------------------

std::string join_lines(const std::vector<std::string>& lines)
{
    // An empty string in the list becomes a blank line, and the last line gets its CR LF too, so
    // an expected message built this way ends with a line end.
    std::string out;
    for (const std::string& line : lines) out.append(line).append("\r\n");
    return out;
}

// Decoded text of a header value made of one or more encoded words; every
// word must have its end.
std::string decode_words(std::string_view value, std::string_view label)
{
    // A missing end is reported but does not stop the test: the caller gets an empty text, and its
    // own comparison then fails as well.
    const std::optional<std::string> text = velmar::test::decode_words(value, label);
    EXPECT_TRUE(text) << "an encoded word without its end in " << value;
    return text.value_or("");
}

// Length of the longest line without its CR LF, the measure that the header limits use. Callers
// put the field name in front, as in "To: " + value, because it takes room on the first line too.
size_t longest_line(std::string_view text)
{
    size_t longest = 0;
    for (const std::string& line : split(text, "\r\n")) longest = std::max(longest, line.size());
    return longest;
}

// Stamps with known answers. Boundaries are handed out in the order given and used up, so a test
// must supply as many as the message takes: the tests here give one for a message without an
// attachment and two for one with, the inner boundary kA first. Asking for more would read the
// front of an empty deque.
class FixedStamps : public Stamps {
public:
    explicit FixedStamps(std::deque<std::string> boundaries) : boundaries_(std::move(boundaries)) {}
    std::string boundary() override
    {
        std::string b = boundaries_.front();
        boundaries_.pop_front();
        return b;
    }
    std::string date() override { return "Sat, 01 Mar 2003 17:05:00 +0900"; }
    std::string message_id(std::string_view local_part) override
    {
        // The digits are those of date() above, 20030301170500, followed by a fixed number 12345.
        // Only the local part comes from the caller, so a test can see which sender it was taken
        // from.
        return "2003030117050012345@" + std::string(local_part);
    }

private:
    std::deque<std::string> boundaries_;
};

// A file with chosen content and an exact name, in a new directory of its own. The directory is
// what lets a test fix the name, which ends up in the attachment headers, without clashing with
// another run.
struct TempFile {
    std::string path;
    explicit TempFile(std::string_view content, const char* name = "photo.jpg")
    {
        char dir[] = "/tmp/velmar-mail-XXXXXX";
        // mkdtemp writes the real letters over the X's in place, which is why the template is a
        // writable array and not a pointer to a literal.
        const char* made = mkdtemp(dir);
        if (!made) throw std::runtime_error("mkdtemp");
        path = std::string(made) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) throw std::runtime_error("fopen");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~TempFile()
    {
        std::remove(path.c_str());
        // The file has to go first, as rmdir removes only an empty directory. Cutting the path at
        // its last "/" gives back the directory that mkdtemp made.
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

// ---- small routines ---------------------------------------------------------

TEST(CharsetLabel, LanguageOrCharsetName)
{
    // Case and blanks around the word do not matter, but the word must match as a whole: "kor",
    // "euckr" and "u tf8" fall back to US-ASCII, as does an empty one. The sv suffix matters for
    // "ko\0" and "utf-8\0": it keeps the NUL as part of the text, so they differ from "ko" and
    // "utf-8".
    struct Case {
        std::string_view language, label;
    } const cases[] = {
        {"ko"sv, "EUC-KR"sv},        {"KO"sv, "EUC-KR"sv},       {"Ko"sv, "EUC-KR"sv},      {" ko\t"sv, "EUC-KR"sv},
        {"euc-kr"sv, "EUC-KR"sv},    {"EUC-KR"sv, "EUC-KR"sv},   {"cp949"sv, "EUC-KR"sv},   {" CP949 "sv, "EUC-KR"sv},
        {"utf-8"sv, "UTF-8"sv},      {"UTF-8"sv, "UTF-8"sv},     {"utf8"sv, "UTF-8"sv},     {"\tUtF8 "sv, "UTF-8"sv},
        {"en"sv, "US-ASCII"sv},      {"kor"sv, "US-ASCII"sv},    {""sv, "US-ASCII"sv},      {"k"sv, "US-ASCII"sv},
        {"ko\0"sv, "US-ASCII"sv},    {"utf-16"sv, "US-ASCII"sv}, {"utf_8"sv, "US-ASCII"sv}, {"euckr"sv, "US-ASCII"sv},
        {"utf-8\0"sv, "US-ASCII"sv}, {"u tf8"sv, "US-ASCII"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(charset_label(c.language), c.label) << c.language;
}

// X is the microseconds as five hexadecimal digits followed by the seconds as at least seven. For
// the first reading 123456 is 1e240 and 1046476800 is 3e5ff800. From X the 4th, 2nd and 1st digits
// give 4E1, the 2nd to 9th give E2403E5F, and the last eight, 3e5ff800, read backwards give
// 008FF5E3.
TEST(MakeBoundary, TakesItsCharactersFromTheClock)
{
    // X = "1e2403e5ff800": the 4th, 2nd, 1st; the 2nd to 9th; the last 8 reversed.
    EXPECT_EQ(make_boundary(1046476800, 123456), "--=_NextPart_000_04E1_E2403E5F.008FF5E3");
    // X = "000003e5ff800"
    EXPECT_EQ(make_boundary(1046476800, 0), "--=_NextPart_000_0000_00003E5F.008FF5E3");
    // X = "f423f7fffffff"
    EXPECT_EQ(make_boundary(0x7fffffff, 999999), "--=_NextPart_000_034F_423F7FFF.FFFFFFF7");
}

TEST(MakeBoundary, EveryMicrosecondGivesAnotherOne)
{
    // The set drops duplicates, so its size counts the distinct boundaries. The first loop takes
    // 1004 readings, from 0 to 1003 * 997 = 999991. No two readings can meet, because the picked
    // positions 1, 2 and 4, 2 to 9 and the last eight together cover the thirteen digits of X.
    std::set<std::string> seen;
    for (long u = 0; u < 1000000; u += 997) seen.insert(make_boundary(1767000000, u));
    for (long s = 1767000000; s < 1767000000 + 300; ++s) seen.insert(make_boundary(s, 5));
    EXPECT_EQ(seen.size(), 1004u + 300u);  // u = 5 is no multiple of 997: no reading is in both loops
}

TEST(ClockStamps, BoundariesDifferEvenWhenTheClockStands)
{
    // A loop this short can read the same microsecond more than once, and the boundary depends on
    // the reading alone. The 2000 distinct results therefore have to come from one ClockStamps
    // object, not from a new one per call.
    ClockStamps stamps;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(stamps.boundary());
    EXPECT_EQ(seen.size(), 2000u);
}

// The zones are POSIX TZ strings, whose offsets count westward: "KST-9" is nine hours ahead of UTC
// and prints +0900. Going the other way, "XST+10" takes 08:05 on 1 March back to 22:05 on 28
// February, so the weekday, day and month have to change along with the hour. Two zones have
// offsets that are not whole hours.
TEST(MakeDate, Rfc5322FormWithNumericZone)
{
    const std::time_t t = 1046505900;  // 2003-03-01 08:05:00 UTC
    struct Case {
        const char* zone;
        std::string_view date, digits;
    } const cases[] = {
        {"KST-9", "Sat, 01 Mar 2003 17:05:00 +0900"sv, "20030301170500"sv},
        {"UTC0", "Sat, 01 Mar 2003 08:05:00 +0000"sv, "20030301080500"sv},
        {"NST+3:30", "Sat, 01 Mar 2003 04:35:00 -0330"sv, "20030301043500"sv},
        {"XST+10", "Fri, 28 Feb 2003 22:05:00 -1000"sv, "20030228220500"sv},
        {"XST-13:45", "Sat, 01 Mar 2003 21:50:00 +1345"sv, "20030301215000"sv},
    };
    for (const Case& c : cases) {
        const TimeZone zone = TimeZone::from_tz(c.zone);
        EXPECT_EQ(make_date(t, zone), c.date) << c.zone;
        EXPECT_EQ(id_time_digits(t, zone), c.digits) << c.zone;
    }
}

// The digits are written without printf: the same text as its formats give,
// at every width the calendar reaches (years of one to five digits, before
// the year 1, and the last second of a day).
TEST(MakeDate, SameTextAsThePrintfFormats)
{
    // In UTC, -62135596800 is the first second of the year 1 and the value after it one second
    // earlier, in the year 0; -62198755200 is 731 days before, the start of the year -1.
    // 253402300799 and 253402300800 lie on either side of the step from 9999 to 10000. The other
    // two zones move these moments across the same edges.
    const std::time_t times[] = {0,
                                 1046505900,
                                 86399,
                                 -62135596800LL,
                                 -62135596801LL,
                                 -62198755200LL,
                                 253402300799LL,
                                 253402300800LL,
                                 4102444799LL,
                                 -2208988800LL};
    for (const char* tz : {"UTC0", "KST-9", "NST+3:30"}) {
        const TimeZone zone = TimeZone::from_tz(tz);
        for (std::time_t t : times) {
            const LocalTime tm = zone.local(t);
            static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
            static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            // The sign is taken off before the division. NST+3:30 has an offset of -12600 seconds,
            // or -210 minutes, and dividing that directly would give -3 and -30 and print two more
            // minus signs; as 210 it gives 03 and 30.
            long offset = tm.utc_offset / 60;
            const char sign = offset < 0 ? '-' : '+';
            if (offset < 0) offset = -offset;
            char date[96], digits[64];
            std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.weekday % 7],
                          tm.day, months[(tm.month - 1) % 12], tm.year, tm.hour, tm.minute, tm.second, sign,
                          offset / 60, offset % 60);
            std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", tm.year, tm.month, tm.day, tm.hour,
                          tm.minute, tm.second);
            EXPECT_EQ(make_date(t, zone), date) << tz << " " << t;
            EXPECT_EQ(id_time_digits(t, zone), digits) << tz << " " << t;
        }
    }
    // Boundaries: the hexadecimal digits at their narrowest and widest.
    for (long seconds : {0L, 1L, 0xFFFFFFFL, 0x10000000L, 0x7FFFFFFFL, 0xFFFFFFFFFL}) {
        // 1000000 and 1048575 are beyond a second's microseconds and must count modulo a million:
        // 1048575 becomes 48575, which is 0bdbf in five digits. The seconds run from values padded
        // to seven digits up to nine digits, so X grows from 12 to 14 characters and its end
        // moves.
        for (long micros : {0L, 15L, 999999L, 1000000L, 1048575L}) {
            char x[40];
            std::snprintf(x, sizeof x, "%05lx%07lx", static_cast<unsigned long>(micros % 1000000),
                          static_cast<unsigned long>(seconds));
            const std::string boundary = make_boundary(seconds, micros);
            std::string upper(x);
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string picked{upper[3], upper[1], upper[0]};
            // "--=_NextPart_000_0" is 18 characters long, so the three picked digits stand at 18,
            // an underscore at 21 and the eight digits at 22. The reversed digits at the end are
            // not compared here; TakesItsCharactersFromTheClock covers them.
            EXPECT_EQ(boundary.substr(18, 3), picked) << x;
            EXPECT_EQ(boundary.substr(22, 8), upper.substr(1, 8)) << x;
        }
    }
}

// The numbers of the parent and of three forked children go into one set, so a repeat within a
// process, between two children or between a child and its parent makes an insert fail. The
// children send their numbers through a pipe, since a fork gives them a copy of the set that the
// parent does not see.
TEST(MessageIdNumber, UniqueWithinAndAcrossProcesses)
{
    std::set<std::string> seen;
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(seen.insert(message_id_number()).second);

    // Forked processes start from the same state and still differ.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 3; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            for (int i = 0; i < 100; ++i) {
                const std::string n = message_id_number() + "\n";
                // Number and newline go out in one write. POSIX keeps a pipe write as short as
                // this in one piece, so lines from children running at once do not mix.
                if (write(fds[1], n.data(), n.size()) < 0) _exit(1);
            }
            // _exit leaves without running exit handlers or flushing the stdio buffers copied from
            // the parent, so the child neither repeats the parent's output nor goes on with the
            // test run.
            _exit(0);
        }
        children.push_back(pid);
    }
    // The parent's own write end must be closed before the loop: read returns 0 only when no
    // process holds a write end open, and otherwise the loop would wait for ever. Reading to the
    // end before waitpid also means that no child is stuck on a full pipe while the parent waits
    // for it.
    close(fds[1]);
    std::string all;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> lines = split(all, "\n");
    // The text ends with a newline, so split leaves an empty string at the end. Without it three
    // children with 100 numbers apiece give exactly 300 lines.
    lines.pop_back();
    EXPECT_EQ(lines.size(), 300u);
    for (const std::string& n : lines) {
        EXPECT_FALSE(n.empty());
        EXPECT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << n;
        EXPECT_TRUE(seen.insert(n).second) << n;
    }
}

TEST(HtmlToText, BodyContentWithoutTags)
{
    // Only tags go: references such as &amp; and the white space around the text stay as they are,
    // so trimming is left to the caller. A tag may run over a line end, as "<b\nclass=a>" does,
    // while "3 < 4 > 2" keeps its signs because no letter follows the "<".
    struct Case {
        std::string_view html, text;
    } const cases[] = {
        {"<html><body bgcolor=white><p>Hi</p></body></html>"sv, "Hi"sv},
        {"<HTML><BODY>a<BR>b</BODY>tail"sv, "ab"sv},
        {"no tags &amp; refs\r\nstay"sv, "no tags &amp; refs\r\nstay"sv},
        {"<body>1</body><body>2</body>"sv, "2"sv},  // after the last start, before the first end
        {"x <b\nclass=a>bold</b> 3 < 4 > 2"sv, "x bold 3 < 4 > 2"sv},
        {"<head><title>T</title></head><body>\n<p>line</p>\n</body>"sv, "\nline\n"sv},
        {"<1> <!-- c --> </ b>"sv, "<1> <!-- c --> </ b>"sv},  // not tags: no letter after "<" or "</"
        {"\xc7\xd1<b>\xb1\xdb</b>"sv, "\xc7\xd1\xb1\xdb"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// The rule as its three pattern replacements, run as the host runs them.
std::string html_to_text_by_patterns(CallContext& ctx, std::string_view html)
{
    static const velmar::common::Regex before_body(":^.*<BODY[^>]*>:si");
    static const velmar::common::Regex after_body(":<\\/BODY>.*$:si");
    static const velmar::common::Regex any_tag(":</?[a-z][^>]*>:si");
    static const velmar::common::Replacement nothing("");
    // The order matters. The greedy first step cuts up to the last body tag and the second cuts
    // from the first closing one, so both need the body tags still in place. With the tags removed
    // first, "<title>T</title><body>x" would give "Tx" instead of "x".
    const std::vector<velmar::common::ReplaceStep> steps = {
        {&before_body, &nothing}, {&after_body, &nothing}, {&any_tag, &nothing}};
    std::optional<std::string> text = velmar::common::preg_replace_list(ctx, steps, html);
    // A failed run has no text at all. Throwing keeps it from being taken for an empty result,
    // which is a valid answer for many inputs.
    if (!text) throw std::runtime_error("pattern run failed");
    return *text;
}

TEST(HtmlToText, AgreesWithThePatternsOnRandomMarkup)
{
    static const char* const tokens[] = {"<",    ">",   "/",        "<body", "<BODY", "</body>", "</BoDy>",
                                         "<bod", "a",   "Z",        " ",     "\n",    "\r",      "1",
                                         "<p>",  "</p", "\xc7\xd1", "-",     "!",     "</body",  "<BODYx"};
    CallContext ctx;
    // The seed is fixed, so a mismatch comes back on the next run with the same text. The numbers
    // are taken from bit 16 up because the low bits of such a generator repeat after a short
    // cycle.
    unsigned seed = 2003;
    for (int round = 0; round < 20000; ++round) {
        std::string html;
        seed = seed * 1103515245 + 12345;
        // From 0 to 13 tokens, so the empty text is tried too. Many tokens are only pieces of
        // tags, and neighbours join into whole ones: "<body", " ", "a" and ">" in a row make a
        // start tag of the body, while "<BODYx" followed by ">" tests a longer name that the
        // patterns still accept.
        const int count = static_cast<int>((seed >> 16) % 14);
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245 + 12345;
            html += tokens[(seed >> 16) % (sizeof tokens / sizeof *tokens)];
        }
        ASSERT_EQ(html_to_text(html), html_to_text_by_patterns(ctx, html)) << html;
    }
}

TEST(HtmlToText, UnclosedTagRunsTakeLinearTime)
{
    // Runs that the patterns would scan to the end from every start.
    std::string bodies, letters;
    // Both strings are a million bytes long. Scanning to the end from each of the 200000 starts
    // would take about 10^11 steps, so a routine that does so shows as a test that hardly ends; no
    // time is measured.
    for (int i = 0; i < 200000; ++i) bodies += "<body";
    for (int i = 0; i < 500000; ++i) letters += "<a";
    EXPECT_EQ(html_to_text(bodies + ">x"), "x");
    EXPECT_EQ(html_to_text(bodies), bodies);
    EXPECT_EQ(html_to_text(letters), letters);
    // One ">" at the end closes the very first "<a", since the text of a tag may hold further "<"
    // signs. The whole million bytes are then one tag and nothing is left.
    EXPECT_EQ(html_to_text(letters + ">"), "");
}

TEST(EncodeFrom, NameAsEncodedWordAddressChecked)
{
    CallContext ctx;
    struct Case {
        std::string_view sender, label, value;
    } const cases[] = {
        {"Shop <shop@mail.test>"sv, "EUC-KR"sv, "=?EUC-KR?B?U2hvcA==?= <shop@mail.test>"sv},
        {"shop@mail.test"sv, "EUC-KR"sv, "shop@mail.test"sv},
        {"<shop@mail.test>"sv, "US-ASCII"sv, "shop@mail.test"sv},
        {"\"Shop\" < shop@mail.test > trailing"sv, "US-ASCII"sv, "=?US-ASCII?B?IlNob3Ai?= <shop@mail.test>"sv},
        {"\xbc\xee <shop@mail.test>"sv, "EUC-KR"sv, "=?EUC-KR?B?vO4=?= <shop@mail.test>"sv},
        {"Evil\r\nBcc: x@y.test <shop@mail.test>"sv, "US-ASCII"sv,
         "=?US-ASCII?B?RXZpbA0KQmNjOiB4QHkudGVzdA==?= <shop@mail.test>"sv},
        {"<shop@mail.test>\rBcc: x@y.test"sv, "US-ASCII"sv, "shop@mail.test"sv},
    };
    // The name is encoded byte for byte, its quotes included, and the text after the closing
    // bracket is dropped. Line breaks in a name end up inside the Base64 and so cannot start a new
    // header line. Without a name the bare address is written, with no brackets.
    for (const Case& c : cases) EXPECT_EQ(encode_from(ctx, c.sender, c.label), c.value) << c.sender;

    // The message quotes the address as it was taken out of the sender, not the whole sender:
    // "Shop <shop@localhost>" is reported as "shop@localhost".
    struct Bad {
        std::string_view sender, message;
    } const bad[] = {
        {""sv, "Don't exist FROM address."sv},
        {"shop"sv, "shop is invalid email address form."sv},
        {"Shop <shop@localhost>"sv, "shop@localhost is invalid email address form."sv},
    };
    for (const Bad& c : bad)
        EXPECT_EQ(fatal_text([&] { encode_from(ctx, c.sender, "US-ASCII"); }), c.message) << c.sender;
}

TEST(EncodeToList, ItemsCheckedJoinedAndRebuilt)
{
    CallContext ctx;
    struct Case {
        std::string_view recipients, value;
    } const cases[] = {
        {"a@b.test, bad, Desk <c@d.test>"sv, "a@b.test, =?US-ASCII?B?RGVzaw==?= <c@d.test>"sv},
        {"bad, <a@b.test>"sv, "a@b.test"sv},
        {"<a@b.test>, <c@d.test>"sv, "<a@b.test>, c@d.test"sv},
        {",,a@b.test,,"sv, "a@b.test"sv},
        {" a@b.test ,c@d.test"sv, "a@b.test, c@d.test"sv},
        // The first item keeps its brackets but nothing else of its text.
        {"<a@b.test>\rBcc: x@y.test"sv, "<a@b.test>"sv},
        {"<a@b.test> junk, c@d.test"sv, "<a@b.test>, c@d.test"sv},
        {"<a@b.test>\r\nBcc: x@y.test"sv, ""sv},  // LF stays in the address, which then fails
    };
    for (const Case& c : cases) {
        // An empty value in the table stands for an expected Fatal, because a list without a valid
        // address throws and does not return an empty text.
        if (c.value.empty()) {
            EXPECT_THROW(encode_to_list(ctx, c.recipients, "US-ASCII"), Fatal) << c.recipients;
            continue;
        }
        EXPECT_EQ(encode_to_list(ctx, c.recipients, "US-ASCII"), c.value) << c.recipients;
    }
    struct Bad {
        std::string_view recipients, message;
    } const bad[] = {
        {""sv, "Don't exist TO address."sv},
        {"bad, worse"sv, "Don't exist valid TO address."sv},
        {",,,"sv, "Don't exist valid TO address."sv},
    };
    for (const Bad& c : bad)
        EXPECT_EQ(fatal_text([&] { encode_to_list(ctx, c.recipients, "US-ASCII"); }), c.message) << c.recipients;
}

TEST(EncodeToList, LongListFoldedAfterACommaOnly)
{
    CallContext ctx;
    // 999 characters on the "To: " line stay one line at 998 and fold at 999.
    auto list_of = [](size_t count, size_t width) {
        std::string recipients;
        for (size_t i = 0; i < count; ++i) {
            std::string local = "u" + std::to_string(i);
            // Fills the address up to the wanted width; the number in front keeps the addresses
            // apart. The width must be at least the length of "u" and the number plus 7, or the
            // unsigned subtraction wraps round. With a width of 30, "u299" gets 19 fill
            // characters.
            local.append(width - local.size() - 7, 'x');  // "@b.test" is 7
            if (i) recipients += ",";
            recipients += local + "@b.test";
        }
        return recipients;
    };
    // "To: " (4) + n entries of 30 + 2 * (n - 1) separators.
    {
        std::string recipients = list_of(31, 30);  // 4 + 930 + 60 = 994
        const std::string value = encode_to_list(ctx, recipients, "US-ASCII");
        EXPECT_EQ(value.find("\r\n"), std::string::npos);
        EXPECT_EQ(4 + value.size(), 994u);
    }
    {
        std::string recipients = list_of(300, 30);
        const std::string value = encode_to_list(ctx, recipients, "US-ASCII");
        // The field name is put in front before splitting, so that the first line is measured as
        // it will stand in the message.
        const std::vector<std::string> lines = split("To: " + value, "\r\n");
        EXPECT_GT(lines.size(), 1u);
        std::string unfolded;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), kMaxHeaderLine);
            if (i + 1 < lines.size()) {
                EXPECT_EQ(lines[i].back(), ',') << "folded after a comma";
            }
            if (i) {
                EXPECT_EQ(lines[i][0], ' ');
                // The space that begins a folded line doubles as the separator after the comma.
                // Keeping exactly one space here, and taking "To: " off the first line below,
                // gives the list as it would read unfolded, with ", " between the items.
                unfolded += " " + lines[i].substr(1);
            } else {
                unfolded += lines[i].substr(4);
            }
        }
        std::string expected;
        for (const std::string& item : split(recipients, ",")) expected += (expected.empty() ? "" : ", ") + item;
        EXPECT_EQ(unfolded, expected);
    }
    {
        // A name too long for one line becomes several words.
        const std::string name(2000, 'n');
        const std::string value = encode_to_list(ctx, "a@b.test, " + name + " <c@d.test>", "US-ASCII");
        EXPECT_LE(longest_line("To: " + value), kMaxHeaderLine);
        // The plain address before the words adds nothing to the decoded text, so the result can
        // be compared with the name alone.
        EXPECT_EQ(decode_words(value, "US-ASCII"), name);
        EXPECT_EQ(value.substr(value.size() - 11), " <c@d.test>");
    }
}

// Where an item ends near the line limit, the comma that follows it still
// fits: no line of the field passes 998 characters.
TEST(EncodeToList, RoomForTheCommaAtTheLineLimit)
{
    CallContext ctx;
    // An address of `width` characters, different for each item.
    auto address = [](size_t width, size_t i) {
        std::string local = "u" + std::to_string(i);
        local.append(width - local.size() - 7, 'x');
        return local + "@b.test";
    };
    // The widths follow from the limit of 998. For the first case, 4 for "To: ", 10, 2 for ", "
    // and 981 make 997, and the comma ends the line at 998. One character more would put the comma
    // at 999, so the item moves to the next line. Where an item of 997 after the folding space, or
    // a first item of 994, already fills the line, the comma itself goes to the next one.
    struct Case {
        const char* what;
        std::vector<size_t> widths;
        // The value with "#n" for the n-th address.
        std::string_view layout;
    } const cases[] = {
        {"second item ends at 997, comma at 998", {10, 981, 10}, "#0, #1,\r\n #2"sv},
        {"second item would end at 998, a comma follows", {10, 982, 10}, "#0,\r\n #1, #2"sv},
        {"last item ends at 998", {10, 982}, "#0, #1"sv},
        {"an item fills a folded line alone", {10, 997, 10}, "#0,\r\n #1\r\n , #2"sv},
        {"the first item fills the line", {994, 10}, "#0\r\n , #1"sv},
        {"the first item ends at 997", {993, 10}, "#0,\r\n #1"sv},
    };
    for (const Case& c : cases) {
        std::string recipients;
        std::string expected(c.layout);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            const std::string a = address(c.widths[i], i);
            recipients += (i ? "," : "") + a;
            // Two characters are replaced, so the layouts can number no more than ten addresses.
            // The addresses hold no "#", so an inserted one cannot be mistaken for a later mark.
            expected.replace(expected.find("#" + std::to_string(i)), 2, a);
        }
        const std::string value = encode_to_list(ctx, recipients, "US-ASCII");
        EXPECT_EQ(value, expected) << c.what;
        EXPECT_LE(longest_line("To: " + value), kMaxHeaderLine) << c.what;
    }

    // A name whose one word would end the line at 998: alone it stays one
    // word; with an item after it, it becomes several so that the comma fits.
    // "To: " 4 + "=?US-ASCII?B?" 13 + 968 + "?=" 2 + " <c@d.test>" 11.
    const std::string name(726, 'n');
    const std::string alone = encode_to_list(ctx, name + " <c@d.test>", "US-ASCII");
    EXPECT_EQ(4 + alone.size(), 998u);
    const std::string listed = encode_to_list(ctx, name + " <c@d.test>, e@f.test", "US-ASCII");
    EXPECT_LE(longest_line("To: " + listed), kMaxHeaderLine);
    EXPECT_EQ(decode_words(listed, "US-ASCII"), name);
    EXPECT_EQ(listed.substr(listed.size() - 21), " <c@d.test>, e@f.test");
}

TEST(EncodeSubject, OneWordUpToTheLineLimitThenWholeCharacters)
{
    EXPECT_EQ(encode_subject("Hi", "US-ASCII"), "=?US-ASCII?B?SGk=?=");
    EXPECT_EQ(fatal_text([] { encode_subject("", "EUC-KR"); }), "Don't exists mail subject.");

    // "Subject: " (9) + "=?EUC-KR?B?" (11) + Base64 + "?=" (2): 732 bytes give
    // 976 characters and a line of 998.
    const std::string at_limit(732, 'a');
    const std::string one = encode_subject(at_limit, "EUC-KR");
    EXPECT_EQ(9 + one.size(), 998u);
    EXPECT_EQ(one.find("\r\n"), std::string::npos);
    // Three bytes more make 735, or 980 Base64 characters, and a line of 1002, so the single word
    // has to be split.
    const std::string over = encode_subject(at_limit + "abc", "EUC-KR");
    EXPECT_NE(over.find("\r\n "), std::string::npos);
    EXPECT_EQ(decode_words(over, "EUC-KR"), at_limit + "abc");

    // Korean text (two-byte characters after one ASCII byte) is cut between
    // whole characters: every word decodes to "a" or whole pairs.
    std::string korean = "a";
    for (int i = 0; i < 600; ++i) korean += "\xc7\xd1";
    const std::string folded = encode_subject(korean, "EUC-KR");
    EXPECT_LE(longest_line("Subject: " + folded), 76u);  // the limit of lines with encoded words
    EXPECT_EQ(decode_words(folded, "EUC-KR"), korean);
    for (const std::string& line : split(folded, "\r\n")) {
        std::string piece = decode_words(line, "EUC-KR");
        // With the leading "a" gone, the rest must be whole pairs starting at position 0. An odd
        // length or a pair that differs from the repeated character shows a cut inside one.
        if (piece[0] == 'a') piece.erase(0, 1);
        EXPECT_EQ(piece.size() % 2, 0u) << line;
        for (size_t i = 0; i < piece.size(); i += 2) EXPECT_EQ(piece.substr(i, 2), "\xc7\xd1");
    }

    // Under US-ASCII a UTF-8 sequence is not cut either.
    std::string utf8;
    for (int i = 0; i < 400; ++i) utf8 += "\xea\xb0\x80";
    // UTF-8 text, labelled as such or not, is cut between whole characters
    // (here of three bytes each, with one of four among them).
    utf8.insert(301, "\xf0\x9f\x93\x84");
    for (std::string_view label : {"US-ASCII"sv, "UTF-8"sv}) {
        const std::string utf8_folded = encode_subject(utf8, label);
        size_t cut_inside = 0;
        for (const std::string& line : split(utf8_folded, "\r\n")) {
            const std::string piece = decode_words(line, label);
            const auto last = static_cast<unsigned char>(piece.back());
            const auto first = static_cast<unsigned char>(piece.front());
            // A piece starting with a continuation byte (binary 10xxxxxx) or ending with a lead
            // byte (0xC0 and up) was cut inside a character. Testing both ends is enough: a cut
            // after the second byte of three is not seen at the end of its piece, but the third
            // byte then starts the next one.
            if ((first & 0xC0) == 0x80 || last >= 0xC0) ++cut_inside;
        }
        EXPECT_EQ(cut_inside, 0u) << utf8_folded;
        EXPECT_EQ(decode_words(utf8_folded, label), utf8);
    }
}

TEST(AttachmentName, FileNameAndQuotedText)
{
    struct Case {
        std::string_view path, name, quoted;
    } const cases[] = {
        {"C:\\dir\\photo.JPG"sv, "photo.JPG"sv, "photo.JPG"sv},
        {"dir/photo.jpg"sv, "photo.jpg"sv, "photo.jpg"sv},
        {"/a\\b/c.txt"sv, "c.txt"sv, "c.txt"sv},  // "/" first: the backslash stays in the name
        {"/srv/a\\b.txt"sv, "a\\b.txt"sv, "a_b.txt"sv},
        {"photo"sv, "photo"sv, "photo"sv},
        {"/srv/x\".txt"sv, "x\".txt"sv, "x_.txt"sv},
        {"/srv/a\r\nb\tc\x7f.txt"sv, "a\r\nb\tc\x7f.txt"sv, "a__b_c_.txt"sv},
        {"/srv/\xc7\xd1\xb1\xdb.txt"sv, "\xc7\xd1\xb1\xdb.txt"sv, "\xc7\xd1\xb1\xdb.txt"sv},
    };
    for (const Case& c : cases) {
        // The first check keeps the name as it is, control bytes included; the second shows what
        // may stand between quotes. Quotes, backslashes and control bytes, 0x7F too, become one
        // "_" apiece, and bytes from 0x80 up stay, so the length does not change.
        EXPECT_EQ(attachment_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(quoted_name_text(attachment_file_name(c.path)), c.quoted) << c.path;
    }
}

// What a reader takes from the attachment headers: the name= words and the
// filename*= pieces, each piece decoded on its own.
struct ReadName {
    std::vector<std::string> words;   // decoded encoded words of name=
    std::vector<std::string> pieces;  // decoded continuations of filename*
    std::string charset;              // before the '' of the first piece
};

std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" with fewer than two characters after it is copied as it stands. Otherwise the two
        // digits are read as one byte and skipped here, and the loop's own step passes the "%":
        // "%C1" takes three characters and gives the byte 0xC1.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Reads the headers back independently of the code that wrote them. The words of name= are decoded
// one at a time and not as one text, and so are the pieces of filename*, so that callers can check
// that no character is split between two of them.
ReadName read_name(const std::string& headers, std::string_view label)
{
    ReadName out;
    // The first match is the parameter of Content-Type, which comes before the disposition. The
    // encoded words hold no quote, so the next one closes the value; 6 is the length of name="
    // itself.
    const size_t name = headers.find("name=\"");
    const size_t close = headers.find('"', name + 6);
    const std::string words = headers.substr(name + 6, close - name - 6);
    for (const std::string& line : split(words, "\r\n ")) out.words.push_back(decode_words(line, label));
    const std::string disposition = headers.substr(headers.find("Content-Disposition:"));
    size_t at = 0;
    for (unsigned n = 0;; ++n) {
        // A short name has the single form filename*=, a long one filename*0*=, filename*1*= and
        // so on. The number must go up by one from piece to piece, and the search continues behind
        // the last piece, so a gap or a wrong order ends the loop early and the joined name comes
        // out too short.
        const std::string key =
            "filename*" +
            (disposition.find("filename*=") != std::string::npos ? std::string() : std::to_string(n) + "*") + "=";
        at = disposition.find(key, at);
        if (at == std::string::npos) break;
        at += key.size();
        // A ";" or CR can be taken as the end of the value because neither occurs in it unencoded:
        // a ";" in the name is written as %3B.
        size_t end = disposition.find_first_of(";\r", at);
        std::string value = disposition.substr(at, end - at);
        if (n == 0) {
            // Only the first piece carries the charset, as in EUC-KR''%C1%D6. The two quotes
            // enclose an empty language and are skipped along with it.
            const size_t quotes = value.find("''");
            out.charset = value.substr(0, quotes);
            value = value.substr(quotes + 2);
        }
        out.pieces.push_back(percent_decoded(value));
        if (key == "filename*=") break;
    }
    return out;
}

bool valid_utf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the character; 0 marks a continuation byte in first
        // place, which is how a piece that starts inside a character looks. Only the pattern of
        // lead and continuation bytes is checked, which is enough to find a cut.
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// EUC-KR text of two-byte characters and ASCII: a piece that ends inside a
// character has an odd count of bytes from 0x80 up at its end.
bool whole_euc_kr(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // ASCII stands alone, and a byte from 0x80 up takes the next one with it. In C7 D1 B1 the
        // first two are passed as a pair, and B1 has no partner, so the piece was cut.
        if (static_cast<unsigned char>(text[i]) < 0x80) continue;
        if (i + 1 >= text.size()) return false;
        ++i;
    }
    return true;
}

TEST(AttachmentHeaders, AsciiNamesStayQuotedAsTheyWere)
{
    EXPECT_EQ(attachment_headers("image/jpeg", "photo.jpg", "EUC-KR"),
              "Content-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: inline; filename=\"photo.jpg\"\r\n");
    // Quotes, backslashes and control bytes become "_" as before, however
    // long the name: no encoding for ASCII.
    const std::string long_name(200, 'a');
    const std::string headers = attachment_headers("text/plain", "x\"y\\z\t" + long_name + ".txt", "UTF-8");
    EXPECT_NE(headers.find("name=\"x_y_z_" + long_name + ".txt\"\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("filename=\"x_y_z_" + long_name + ".txt\"\r\n"), std::string::npos) << headers;
}

TEST(AttachmentHeaders, EightBitNameInBothEncodedForms)
{
    const std::string name = "\xc1\xd6\xb9\xae\xbc\xad.pdf";  // an order form, in EUC-KR
    EXPECT_EQ(attachment_headers("application/pdf", name, "EUC-KR"),
              "Content-Type: application/pdf; name=\"=?EUC-KR?B?wda5rrytLnBkZg==?=\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: inline; filename*=EUC-KR''%C1%D6%B9%AE%BC%AD.pdf\r\n");
    // Outside RFC 2231's attribute-char every byte is %XX, ASCII included.
    const std::string odd = attachment_headers("text/plain", "\xea\xb0\x80 %'*;=\"!#$&+^`|~.t", "UTF-8");
    // The double quote has already become "_" when the bytes are encoded, so it does not appear as
    // %22, and the backslash in the next name fares the same. The "%", "'" and "*" must be
    // encoded, as they have a meaning of their own in this form of the parameter.
    EXPECT_NE(odd.find("=UTF-8''%EA%B0%80%20%25%27%2A%3B%3D_!#$&+^`|~.t\r\n"), std::string::npos) << odd;
    const std::string more = attachment_headers("text/plain", "\xea\xb0\x80()?,<>@[]{}/\\:-._.t", "UTF-8");
    EXPECT_NE(more.find("=UTF-8''%EA%B0%80%28%29%3F%2C%3C%3E%40%5B%5D%7B%7D%2F_%3A-._.t\r\n"), std::string::npos)
        << more;
}

TEST(AttachmentHeaders, LongNamesCutBetweenWholeCharactersOnShortLines)
{
    struct Case {
        std::string name;
        std::string_view label;
    };
    std::string korean, utf8, mixed;
    for (int i = 0; i < 40; ++i) korean += "\xc7\xd1\xb1\xdb ";       // two EUC-KR characters and a space
    for (int i = 0; i < 40; ++i) utf8 += "\xeb\x98\xa0\xed\x96\x8f";  // four-byte-free UTF-8
    for (int i = 0; i < 30; ++i)
        mixed += "a\xf0\x9f\x93\x84"
                 "b%";  // four-byte characters among ASCII
    const Case cases[] = {
        {korean + ".pdf", "EUC-KR"},
        {utf8 + ".txt", "UTF-8"},
        {mixed + ".doc", "UTF-8"},
        {"\xb0\xa1" + std::string(70, 'x'), "EUC-KR"},  // just past one line
    };
    for (const Case& c : cases) {
        const std::string headers = attachment_headers("application/octet-stream", c.name, c.label);
        EXPECT_LE(longest_line(headers), 78u) << headers;
        // The raw bytes of the name must not reach the headers: both forms, Base64 words and %XX,
        // are plain ASCII.
        for (char ch : headers) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << headers;
        const ReadName read = read_name(headers, c.label);
        EXPECT_EQ(read.charset, c.label);
        EXPECT_GT(read.pieces.size(), 1u) << headers;
        std::string words, pieces;
        for (const std::string& w : read.words) {
            words += w;
            // The joined text compared below would be right even if a character were split between
            // two words. Checking them singly finds that, since a reader may decode each word by
            // itself.
            EXPECT_TRUE(c.label == "UTF-8" ? valid_utf8(w) : whole_euc_kr(w)) << headers;
        }
        for (const std::string& p : read.pieces) {
            pieces += p;
            EXPECT_TRUE(c.label == "UTF-8" ? valid_utf8(p) : whole_euc_kr(p)) << headers;
        }
        EXPECT_EQ(words, c.name);
        EXPECT_EQ(pieces, c.name);
        // Continuations on lines of their own, numbered from 0 without a gap.
        for (size_t n = 0; n < read.pieces.size(); ++n)
            EXPECT_NE(headers.find("\r\n filename*" + std::to_string(n) + "*="), std::string::npos) << headers;
    }
}

// ---- whole messages ---------------------------------------------------------

const std::string kA = "--=_NextPart_000_04E1_E2403E5F.008FF5E3";
// The outer boundary, present only when there is an attachment. kA marks the two forms of the text
// in both layouts, either directly or as the first part inside kB.
const std::string kB = "--=_NextPart_000_05E1_E2403E5F.108FF5E3";
const std::string kSpaces(14, ' ');

// The header lines of the layout, before the blank line that ends them.
std::vector<std::string> header_lines(const std::string& id, const std::string& from, const std::string& to,
                                      const std::string& subject, bool mixed)
{
    // The message is compared as a whole, so the order of these fields is part of the expected
    // result. The empty entry at the end is the blank line that closes the headers; the empty line
    // that callers add next is an extra one before the notice.
    return {"Message-ID: <" + id + ">",
            "From: " + from,
            "MIME-Version: 1.0",
            "Date: Sat, 01 Mar 2003 17:05:00 +0900",
            "To: " + to,
            "Subject: " + subject,
            std::string("Content-Type: multipart/") + (mixed ? "mixed" : "alternative") + ";",
            kSpaces + "boundary=\"" + (mixed ? kB : kA) + "\"",
            ""};
}

void append(std::vector<std::string>& lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
}

// A part's Base64 lines as the layout lists them: a text whose length is a
// multiple of 60 ends with its own line end, which adds an empty line.
std::vector<std::string> content_lines(std::string_view encoded)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < encoded.size(); i += 60) lines.emplace_back(encoded.substr(i, 60));
    if (encoded.empty()) lines.emplace_back();
    // Exactly 60 characters are the exception: they make one line and add nothing. So 120
    // characters give two lines and an empty one, 400 give six full lines and one of 40, and an
    // empty text gives a single empty line.
    if (encoded.size() > 60 && encoded.size() % 60 == 0) lines.emplace_back();
    return lines;
}

std::vector<std::string> alternative_lines(const std::string& label, std::string_view plain64, std::string_view html64)
{
    // The plain text comes before the HTML, and both parts carry the same charset label. An empty
    // line stands between a part's content and the next delimiter, and another follows the closing
    // one.
    std::vector<std::string> lines = {"--" + kA, "Content-Type: text/plain; charset=" + label,
                                      "Content-Transfer-Encoding: base64", ""};
    append(lines, content_lines(plain64));
    append(lines,
           {"", "--" + kA, "Content-Type: text/html; charset=" + label, "Content-Transfer-Encoding: base64", ""});
    append(lines, content_lines(html64));
    append(lines, {"", "--" + kA + "--", ""});
    return lines;
}

TEST(ComposeMessage, LayoutWithoutAttachment)
{
    CallContext ctx;
    MessageInput in;
    in.language = "ko";
    in.sender = "Shop <shop@mail.test>";
    in.recipients = "a@b.test, bad, Desk <c@d.test>";
    in.subject = "Hi";
    in.html = "<html><body bgcolor=white><p>Hi</p></body></html>";
    // Without an attachment a single boundary is enough. As in.text is not set, the plain part has
    // to come from the HTML: its Base64 SGk= below is "Hi", by coincidence the same as the
    // subject.
    FixedStamps stamps({kA});
    const std::string message = compose_message(ctx, in, stamps);

    std::vector<std::string> lines =
        header_lines("2003030117050012345@shop", "=?EUC-KR?B?U2hvcA==?= <shop@mail.test>",
                     "a@b.test, =?EUC-KR?B?RGVzaw==?= <c@d.test>", "=?EUC-KR?B?SGk=?=", false);
    append(lines, {"", "This is a multi-part message in MIME format.", ""});
    append(lines,
           alternative_lines("EUC-KR", "SGk=", "PGh0bWw+PGJvZHkgYmdjb2xvcj13aGl0ZT48cD5IaTwvcD48L2JvZHk+PC9odG1sPg=="));
    EXPECT_EQ(message, join_lines(lines));
    // The invalid item "bad" has been left out of the list, and without a warning.
    EXPECT_TRUE(ctx.warnings.empty());
}

TEST(ComposeMessage, LayoutWithAttachment)
{
    std::string bytes;
    // The cast wraps after 255, so the bytes run through all 256 values and then from 0 to 43
    // again. These 300 bytes make 400 Base64 characters, seven lines.
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i));  // NUL bytes included
    TempFile file(bytes, "photo.jpg");
    CallContext ctx;
    MessageInput in;
    in.language = "en";
    in.sender = "shop@mail.test";
    in.recipients = "<a@b.test>";
    in.subject = "Order";
    in.html = "<p>x</p>";
    in.text = "plain";
    in.attachment_path = file.path;
    // The boundaries are taken from the inside out: the first goes to the alternative part, the
    // second to the whole message, although the second is the first to appear in the text.
    FixedStamps stamps({kA, kB});
    const std::string message = compose_message(ctx, in, stamps);

    std::vector<std::string> lines =
        header_lines("2003030117050012345@shop", "shop@mail.test", "<a@b.test>", "=?US-ASCII?B?T3JkZXI=?=", true);
    append(lines, {"", "This is a multi-part message in MIME format.", ""});
    append(lines, {"--" + kB, "Content-Type: multipart/alternative;", kSpaces + "boundary=\"" + kA + "\"", "", ""});
    append(lines, alternative_lines("US-ASCII", "cGxhaW4=", "PHA+eDwvcD4="));
    append(lines, {"--" + kB, "Content-Type: image/jpeg; name=\"photo.jpg\"", "Content-Transfer-Encoding: base64",
                   "Content-Disposition: inline; filename=\"photo.jpg\"", ""});
    append(lines, content_lines(velmar::common::base64_encode_buf(bytes)));  // 400 characters
    append(lines, {"", "--" + kB + "--"});
    EXPECT_EQ(message, join_lines(lines));
}

TEST(ComposeMessage, BodyLengthsAtLineBoundariesAndEmptyAttachment)
{
    TempFile empty("", "empty.txt");
    CallContext ctx;
    MessageInput in;
    in.language = "en";
    in.sender = "s@mail.test";
    in.recipients = "a@b.test";
    in.subject = "S";
    const std::string html(90, 'h');   // 120 Base64 characters: ends with its own CR LF
    const std::string plain(45, 'p');  // 60: one line without CR LF
    in.html = html;
    in.text = plain;
    in.attachment_path = empty.path;
    FixedStamps stamps({kA, kB});
    const std::string message = compose_message(ctx, in, stamps);
    const std::string h64 = velmar::common::base64_encode_buf(html);
    const std::string p64 = velmar::common::base64_encode_buf(plain);
    EXPECT_NE(message.find("\r\n\r\n" + p64 + "\r\n\r\n--" + kA + "\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\n\r\n" + h64.substr(0, 60) + "\r\n" + h64.substr(60) + "\r\n\r\n\r\n--" + kA + "--"),
              std::string::npos);
    // Three empty lines between Content-Disposition and the closing delimiter.
    EXPECT_NE(message.find("filename=\"empty.txt\"\r\n\r\n\r\n\r\n--" + kB + "--\r\n"), std::string::npos);
    // Four characters before the boundary and four after it make the 8. Taking the end of the
    // message shows that nothing follows the closing delimiter but its line end.
    EXPECT_EQ(message.substr(message.size() - kB.size() - 8), "\r\n--" + kB + "--\r\n");
}

TEST(ComposeMessage, PlainTextFromTheHtmlAndTrimmedBodies)
{
    CallContext ctx;
    MessageInput in;
    in.language = "en";
    in.sender = "s@mail.test";
    in.recipients = "a@b.test";
    in.subject = "S";
    in.html = "<body>\r\n <b>Hello</b> world \r\n</body>";
    FixedStamps stamps({kA});
    const std::string message = compose_message(ctx, in, stamps);
    // The body's content is "\r\n Hello world \r\n" once the tags are gone. The blanks and line
    // ends around it must be trimmed before encoding, or the Base64 would differ.
    const std::string p64 = velmar::common::base64_encode_buf("Hello world");
    EXPECT_NE(message.find("charset=US-ASCII\r\nContent-Transfer-Encoding: base64\r\n\r\n" + p64 + "\r\n"),
              std::string::npos);
}

TEST(ComposeMessage, BodiesWithNulBytesGoOutWhole)
{
    CallContext ctx;
    MessageInput in;
    in.language = "en";
    in.sender = "s@mail.test";
    in.recipients = "a@b.test";
    in.subject = "S";
    // The length is given because a string made from the literal alone would stop at the NUL:
    // "<p>a", the NUL and "b</p>" are 10 bytes.
    const std::string html("<p>a\0b</p>", 10);
    const std::string text("x\0y", 3);
    in.html = html;
    in.text = text;
    FixedStamps stamps({kA});
    const std::string message = compose_message(ctx, in, stamps);
    EXPECT_NE(message.find("\r\n\r\n" + velmar::common::base64_encode_buf(text) + "\r\n\r\n"), std::string::npos);
    EXPECT_NE(message.find("\r\n\r\n" + velmar::common::base64_encode_buf(html) + "\r\n\r\n"), std::string::npos);
}

TEST(ComposeMessage, FailuresInTheirOrder)
{
    TempFile file("x", "a.txt");
    const std::string missing = "/nonexistent-velmar/a.txt";
    // Most cases have several faults at once, and the message tells which check comes first:
    // sender, recipients, subject, attachment, and the body last. So an empty body with a missing
    // file is reported as the file, and only with a readable file or no path at all as the body.
    struct Case {
        MessageInput in;
        std::string message;
    };
    auto input = [&](std::string_view sender, std::string_view to, std::string_view subject, std::string_view html,
                     std::string_view path) {
        MessageInput in;
        in.language = "ko";
        in.sender = sender;
        in.recipients = to;
        in.subject = subject;
        in.html = html;
        in.attachment_path = path;
        return in;
    };
    // The count of 5 keeps the NUL in front of ".php". The part before the NUL names a file that
    // exists, yet the path must be refused as a whole, and the message shows the NUL as a
    // backslash and a zero.
    const std::string nul_path = std::string(file.path) + std::string("\0.php", 5);
    MessageInput forbidden = input("s@m.test", "a@b.test", "S", "h", file.path);
    // The file exists and can be read, so the flag alone makes this case fail, with the same
    // message as a file that cannot be opened.
    forbidden.attachment_allowed = false;
    const Case cases[] = {
        {input("", "", "", "", missing), "Don't exist FROM address."},
        {input("bad", "", "", "", missing), "bad is invalid email address form."},
        {input("s@m.test", "", "", "", missing), "Don't exist TO address."},
        {input("s@m.test", "bad", "", "", missing), "Don't exist valid TO address."},
        {input("s@m.test", "a@b.test", "", "", missing), "Don't exists mail subject."},
        {input("s@m.test", "a@b.test", "S", "", missing), "Can't open attach file '" + missing + "' in read mode"},
        {input("s@m.test", "a@b.test", "S", "", nul_path),
         "Can't open attach file '" + file.path + "\\0.php' in read mode"},
        {forbidden, "Can't open attach file '" + file.path + "' in read mode"},
        {input("s@m.test", "a@b.test", "S", "h", "/tmp"), "Can't open attach file '/tmp' in read mode"},
        {input("s@m.test", "a@b.test", "S", "h", "/dev/zero"), "Can't open attach file '/dev/zero' in read mode"},
        {input("s@m.test", "a@b.test", "S", "", file.path), "Don't exist mail body context"},
        {input("s@m.test", "a@b.test", "S", "", ""), "Don't exist mail body context"},
    };
    for (const Case& c : cases) {
        CallContext ctx;
        ClockStamps stamps;
        EXPECT_EQ(fatal_text([&] { compose_message(ctx, c.in, stamps); }), c.message);
    }
}

TEST(ComposeMessage, ClockStampsGiveTheRealForms)
{
    CallContext ctx;
    MessageInput in;
    in.language = "en";
    in.sender = "Shop <shop.desk@mail.test>";
    in.recipients = "a@b.test";
    in.subject = "S";
    in.html = "h";
    TempFile file("x", "a.txt");
    in.attachment_path = file.path;
    ClockStamps stamps;
    const std::string first = compose_message(ctx, in, stamps);
    const std::string second = compose_message(ctx, in, stamps);
    auto header = [](const std::string& message, std::string_view name) {
        // The line end in front makes sure that the name stands at the start of a line. The first
        // header has none before it, hence the second search without it; otherwise the 2 steps
        // over the CR LF.
        const size_t at = message.find(std::string("\r\n") + std::string(name));
        const size_t start = at == std::string::npos ? message.find(name) : at + 2;
        const size_t end = message.find("\r\n", start);
        return message.substr(start, end - start);
    };
    const std::string id = header(first, "Message-ID: ");
    EXPECT_NE(id, header(second, "Message-ID: "));
    EXPECT_EQ(id.substr(id.size() - 11), "@shop.desk>");
    // "Message-ID: <" is 13 characters, so the search starts at the first digit. The first
    // character that is no digit must be the "@" of the 11 characters at the end, which leaves
    // only digits between them.
    EXPECT_EQ(id.find_first_not_of("0123456789", 13), id.size() - 11) << id;
    const std::string b = header(first, "              boundary=");
    // The outer boundary comes first in the message, so the search for the inner one has to start
    // behind the header of the alternative part.
    const std::string a = header(first.substr(first.find("multipart/alternative")), "              boundary=");
    EXPECT_NE(a, b);
    // A boundary is 39 characters, 41 with its quotes. The 19 compared are the opening quote and
    // the fixed start; the rest depends on the clock.
    EXPECT_EQ(a.substr(a.size() - 41, 19), "\"--=_NextPart_000_0");
    const std::string date = header(first, "Date: ");
    EXPECT_EQ(date.size(), 6u + 31u) << date;
}

}  // namespace

/*
 * Holds pattern replacement to the results and warnings of PHP's preg_replace. The usual path is
 * to compile a pattern into a Regex, parse the replacement text into a Replacement, and run both
 * over a subject with a CallContext, which brings the limits in and carries the warnings out. A
 * bad pattern throws while it is compiled, but a run that fails gives no value and one warning.
 * The same table of host results drives the call that returns a string and the one that appends to
 * a buffer, and later tests cover limits, lists of steps and sharing between threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/patterns.h"

using namespace std::string_view_literals;
using velmar::CallContext;
using velmar::common::preg_replace;
using velmar::common::preg_replace_append;
using velmar::common::preg_replace_list;
using velmar::common::Regex;
using velmar::common::Replacement;
using velmar::common::ReplaceOutcome;
using velmar::common::ReplaceStep;

namespace {

// preg_replace($pattern, $replacement, $subject) as the module runs it: the
// pattern compiled (a rejected one throws), then replaced with.
std::optional<std::string> replace(CallContext& ctx, std::string_view pattern, std::string_view replacement,
                                   std::string_view subject)
{
    // A rejected pattern throws std::invalid_argument here, before the subject is looked at, so
    // callers see an empty optional just for a run that failed.
    return preg_replace(ctx, Regex(pattern), Replacement(replacement), subject);
}

// Views made with the sv suffix carry their own length, which rows with NUL bytes depend on. An
// octal escape takes at most three digits, so "\\\0001" is a backslash, a NUL and the digit 1.
struct ReplaceCase {
    std::string_view pattern, replacement, subject, expected;
};

// Expected values are what the host itself gives: generated once with PHP
// 8.2 (bundled PCRE2 10.42) by running, for each row,
//   php -r 'var_dump(preg_replace($pattern, $replacement, $subject));'
// References, escapes, two-digit groups, unset and missing groups, NUL bytes
// in the replacement, empty-match advance (bytes and UTF-8), bracket
// delimiters and the modifiers.
const ReplaceCase kHostCases[] = {
    {"/(a)(b)?(c)/"sv, "[\\0]"sv, "xacy"sv, "x[ac]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\1|\\2|\\3]"sv, "xacy"sv, "x[a||c]y"sv},
    {"/(a)(b)?(c)/"sv, "[$1|$2|$3]"sv, "xacy"sv, "x[a||c]y"sv},
    {"/(a)(b)?(c)/"sv, "[${1}|${2}|${3}]"sv, "xacy"sv, "x[a||c]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\4|$4|${4}]"sv, "xacy"sv, "x[||]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\10]"sv, "xacy"sv, "x[]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\99]"sv, "xacy"sv, "x[]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\100]"sv, "xacy"sv, "x[0]y"sv},
    {"/(a)(b)?(c)/"sv, "[${10}]"sv, "xacy"sv, "x[]y"sv},
    {"/(a)(b)?(c)/"sv, "[${1]"sv, "xacy"sv, "x[${1]y"sv},
    {"/(a)(b)?(c)/"sv, "[${}]"sv, "xacy"sv, "x[${}]y"sv},
    {"/(a)(b)?(c)/"sv, "[${100}]"sv, "xacy"sv, "x[${100}]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\\\1]"sv, "xacy"sv, "x[\\1]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\\\\\1]"sv, "xacy"sv, "x[\\a]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\$1]"sv, "xacy"sv, "x[$1]y"sv},
    {"/(a)(b)?(c)/"sv, "[$$1]"sv, "xacy"sv, "x[$a]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\\\$1]"sv, "xacy"sv, "x[\\a]y"sv},
    {"/(a)(b)?(c)/"sv, "[\\n\\t\\x]"sv, "xacy"sv, "x[\\n\\t\\x]y"sv},
    {"/(a)(b)?(c)/"sv, "\\"sv, "xacy"sv, "x\\y"sv},
    {"/(a)(b)?(c)/"sv, "$"sv, "xacy"sv, "x$y"sv},
    {"/(a)(b)?(c)/"sv, "a\\\\"sv, "xacy"sv, "xa\\y"sv},
    {"/(a)(b)?(c)/"sv, "\\\\\\"sv, "xacy"sv, "x\\\\y"sv},
    {"/(a)(b)?(c)/"sv, "\\1\\"sv, "xacy"sv, "xa\\y"sv},
    {"/(a)(b)?(c)/"sv, "\\1\\\\"sv, "xacy"sv, "xa\\y"sv},
    {"/(a)(b)?(c)/"sv, "\\1$"sv, "xacy"sv, "xa$y"sv},
    {"/(a)(b)?(c)/"sv, "$a\\a"sv, "xacy"sv, "x$a\\ay"sv},
    {"/(a)(b)?(c)/"sv, "\\\0001"sv, "xacy"sv, "x\\\0001y"sv},
    {"/(a)(b)?(c)/"sv, "\\1\0002"sv, "xacy"sv, "xa\0002y"sv},
    {"/(a)(b)?(c)/"sv, "\\1\000"sv, "xacy"sv, "xa\000y"sv},
    {"/(a)(b)?(c)/"sv, "\\01"sv, "xacy"sv, "xay"sv},
    {"/(a)(b)?(c)/"sv, "$01${01}"sv, "xacy"sv, "xaay"sv},
    {"/(a)(b)?(c)/"sv, "\\11"sv, "xacy"sv, "xy"sv},
    {"/(a)(b)?(c)/"sv, "$1$2$3$4"sv, "xacyabc"sv, "xacyabc"sv},
    {"/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/"sv, "[\\10|\\11|\\1 1|${1}1|$11|\\12]"sv, "abcdefghijk"sv,
     "[j|k|a 1|a1|k|]"sv},
    {"/(a)|(b)/"sv, "[\\1\\2]"sv, "ab"sv, "[a][b]"sv},
    {"/x*/"sv, "-"sv, "abc"sv, "-a-b-c-"sv},
    {"/x*/"sv, "-"sv, ""sv, "-"sv},
    {"/a*/"sv, "-"sv, "baac"sv, "-b--c-"sv},
    {"/\\b/"sv, "|"sv, "ab cd"sv, "|ab| |cd|"sv},
    {"/^/m"sv, ">"sv, "a\012b\012"sv, ">a\012>b\012"sv},
    {"/$/m"sv, "<"sv, "a\012b\012"sv, "a<\012b<\012<"sv},
    {"/x*/u"sv, "-"sv, "\352\260\200b"sv, "-\352\260\200-b-"sv},
    {"/x*/"sv, "-"sv, "\352\260"sv, "-\352-\260-"sv},
    {"/(?=a)|a/"sv, "[\\0]"sv, "aa"sv, "[][a][][a]"sv},
    {"/a|/"sv, "[\\0]"sv, "bab"sv, "[]b[a][]b[]"sv},
    {"(a)"sv, "[\\0]"sv, "xax"sv, "x[a]x"sv},
    {"[a]"sv, "[\\0]"sv, "xax"sv, "x[a]x"sv},
    {"{a}"sv, "[\\0]"sv, "xax"sv, "x[a]x"sv},
    {"<a>"sv, "[\\0]"sv, "xax"sv, "x[a]x"sv},
    {"{a{2}}"sv, "[\\0]"sv, "xaaax"sv, "x[aa]ax"sv},
    {"(\\))"sv, "[\\0]"sv, "x)x"sv, "x[)]x"sv},
    {"#a/b#"sv, "[\\0]"sv, "a/b"sv, "[a/b]"sv},
    {"/a\\/b/"sv, "[\\0]"sv, "a/b"sv, "[a/b]"sv},
    {"/A/i"sv, "[\\0]"sv, "xax"sv, "x[a]x"sv},
    {"/^b/m"sv, "[\\0]"sv, "a\012b"sv, "a\012[b]"sv},
    {"/a.b/s"sv, "[\\0]"sv, "a\012b"sv, "[a\012b]"sv},
    {"/a b/x"sv, "[\\0]"sv, "ab"sv, "[ab]"sv},
    {"/a+/U"sv, "[\\0]"sv, "aaa"sv, "[a][a][a]"sv},
    {"/./u"sv, "[\\0]"sv, "\352\260\200"sv, "[\352\260\200]"sv},
    {"/\\w/u"sv, "[\\0]"sv, "\303\251"sv, "[\303\251]"sv},
    {"/\\w/"sv, "[\\0]"sv, "\303\251"sv, "\303\251"sv},
    {"/\\s/"sv, "[\\0]"sv, "a\013b\240c\205d"sv, "a[\013]b\240c\205d"sv},
};

TEST(PregReplace, MatchesTheHostTable)
{
    for (const ReplaceCase& c : kHostCases) {
        // A fresh context per row ties a warning to the pattern that caused it.
        CallContext ctx;
        std::optional<std::string> got = replace(ctx, c.pattern, c.replacement, c.subject);
        ASSERT_TRUE(got.has_value()) << c.pattern << " / " << c.replacement;
        EXPECT_EQ(*got, c.expected) << "pattern " << c.pattern << " replacement " << c.replacement << " subject "
                                    << c.subject;
        EXPECT_TRUE(ctx.warnings.empty()) << c.pattern;
    }
}

// The same table through the call that appends to a caller's buffer: the
// result lands after what the buffer held, and a subject without a match is
// reported, not copied. The rows run one after another on one thread, so
// patterns with more groups follow patterns with fewer, as the match data
// kept between runs must allow.
TEST(PregReplaceAppend, MatchesTheHostTableAfterTheBuffersText)
{
    // The explicit length keeps the NUL in the buffer's text, so an append that measured the old
    // content as a C string would put its result in the wrong place.
    const std::string kept("kept\0", 5);
    for (const ReplaceCase& c : kHostCases) {
        CallContext ctx;
        const Regex re(c.pattern);
        const Replacement rep(c.replacement);
        std::string out = kept;
        const ReplaceOutcome outcome = preg_replace_append(ctx, re, rep, c.subject, out);
        ASSERT_NE(outcome, ReplaceOutcome::failed) << c.pattern;
        // For an unchanged outcome the caller has to use the subject itself, as nothing was
        // appended. The row with "/\\w/" on the two bytes of an accented letter has no match, and
        // there the expected text equals the subject.
        if (outcome == ReplaceOutcome::unchanged) {
            EXPECT_EQ(out, kept) << c.pattern;
            EXPECT_EQ(c.subject, c.expected) << "reported unchanged: " << c.pattern << " on " << c.subject;
        } else {
            EXPECT_EQ(out, kept + std::string(c.expected)) << c.pattern << " on " << c.subject;
        }
        EXPECT_TRUE(ctx.warnings.empty()) << c.pattern;
    }
}

// The subject is an owning string because rows build it at run time, while the other texts are
// views of literals. The limit is copied into the context before the run.
struct AppendFailureCase {
    const char* what;
    std::string_view pattern;
    std::string subject;
    long backtrack_limit;
    std::string_view warning;
};

// A run that fails, before any match or after some were appended, leaves the
// buffer as it was and warns as preg_replace does.
TEST(PregReplaceAppend, FailureLeavesTheBufferAsItWas)
{
    // The second row is the one that needs a rollback: both x characters match and are replaced
    // before the run of a's exhausts the limit, so text already appended must be taken off again.
    // The third row has a high limit, so its failure comes from the byte 0xff, which is never
    // valid in UTF-8.
    const AppendFailureCase cases[] = {
        {"limit on the first run", "/(a+)+$/", std::string(30, 'a') + "b", 10000, "Backtrack limit exhausted"},
        {"limit after two matches", "/x|(a+)+$/", "xx" + std::string(30, 'a') + "b", 10000,
         "Backtrack limit exhausted"},
        {"malformed UTF-8", "/a/u", "a\xff", 1000000, "Malformed UTF-8 characters, possibly incorrectly encoded"},
    };
    for (const AppendFailureCase& c : cases) {
        CallContext ctx;
        ctx.limits.backtrack_limit = c.backtrack_limit;
        std::string out = "before";
        EXPECT_EQ(preg_replace_append(ctx, Regex(c.pattern), Replacement("<\\0>"), c.subject, out),
                  ReplaceOutcome::failed)
            << c.what;
        EXPECT_EQ(out, "before") << c.what;
        ASSERT_EQ(ctx.warnings.size(), 1u) << c.what;
        EXPECT_EQ(ctx.warnings[0], c.warning) << c.what;
    }
}

// The warning is the exact text the exception must carry, including the offset where compilation
// stopped.
struct RejectCase {
    std::string_view pattern, warning;
};

// Warnings as `php -r 'preg_replace($pattern, "X", "abc");'` prints them.
const RejectCase kRejected[] = {
    {"/a/c"sv, "Unknown modifier 'c'"sv},
    {"/a/e"sv, "The /e modifier is no longer supported, use preg_replace_callback instead"sv},
    {"(a)(b)"sv, "Unknown modifier '('"sv},
    {"/a/\0"sv, "NUL is not a valid modifier"sv},
    {""sv, "Empty regular expression"sv},
    {" \t\n"sv, "Empty regular expression"sv},
    {"abc"sv, "Delimiter must not be alphanumeric, backslash, or NUL"sv},
    {"\\a\\"sv, "Delimiter must not be alphanumeric, backslash, or NUL"sv},
    {"\0a\0"sv, "Delimiter must not be alphanumeric, backslash, or NUL"sv},
    {"/a"sv, "No ending delimiter '/' found"sv},
    {"/a\\/"sv, "No ending delimiter '/' found"sv},
    {"(a"sv, "No ending matching delimiter ')' found"sv},
    {"{a{1}"sv, "No ending matching delimiter '}' found"sv},
    {"/(/"sv, "Compilation failed: missing closing parenthesis at offset 1"sv},
    {"/\xff/u"sv, "Compilation failed: UTF-8 error: illegal byte (0xfe or 0xff) at offset 0"sv},
};

// Delimiter rows turn on what counts as an ending. In "{a{1}" two braces open and one closes, so
// the outer one has no partner, and in "/a\\/" the last slash is escaped and ends nothing.
TEST(Regex, RejectedPatternThrowsTheHostsWording)
{
    for (const RejectCase& c : kRejected) {
        try {
            Regex re(c.pattern);
            // Without this, a pattern that is wrongly accepted would pass unnoticed, since no
            // exception means no comparison. It records the failure and lets the remaining rows
            // run.
            ADD_FAILURE() << "accepted " << c.pattern;
        } catch (const std::invalid_argument& e) {
            // One side is a string_view, so the texts are compared and not the pointers.
            EXPECT_EQ(e.what(), c.warning) << c.pattern;
        }
    }
}

TEST(PregReplace, ModifierWhitespaceAndLeadingWhitespaceAccepted)
{
    CallContext ctx;
    // The leading blank and tab are skipped, and the blank and newline among the modifiers are
    // ignored, which leaves "i" to let A match a.
    EXPECT_EQ(replace(ctx, " \t/A/ i\n", "X", "abc"), "Xbc");
    EXPECT_EQ(replace(ctx, "/a/SXD", "X", "abc"), "Xbc");
    // With "n" plain parentheses do not capture, so group 1 is missing and "ab" becomes "[]".
    EXPECT_EQ(replace(ctx, "/(a)(b)/n", "[\\1]", "abc"), "[]c");
    // "A" ties the match to the start of the subject, where "b" is not found.
    EXPECT_EQ(replace(ctx, "/b/A", "X", "abc"), "abc");
    EXPECT_TRUE(ctx.warnings.empty());
}

TEST(PregReplace, NoMatchGivesTheSubjectUnchanged)
{
    CallContext ctx;
    // 13 characters, a NUL and 4 more make the 18 bytes that must come back whole.
    const std::string subject("no match here\0tail", 18);
    EXPECT_EQ(replace(ctx, "/zzz/", "X", subject), subject);
    // An empty subject gives an empty string, which differs from the empty optional of a failed
    // run.
    EXPECT_EQ(replace(ctx, "/zzz/", "X", ""), "");
}

TEST(PregReplace, SubjectWithNulIsHandledWhole)
{
    CallContext ctx;
    // Stopping at the NUL would lose the second replacement and give "aX".
    EXPECT_EQ(replace(ctx, "/b/", "X", "ab\0b"sv), "aX\0X"sv);
}

TEST(PregReplace, InvalidUtf8SubjectInUtf8ModeWarns)
{
    CallContext ctx;
    // A failed run is reported through the empty optional and the context's warning, not by an
    // exception as for a rejected pattern.
    EXPECT_FALSE(replace(ctx, "/a/u", "b", "a\xff").has_value());
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Malformed UTF-8 characters, possibly incorrectly encoded");
}

TEST(PregReplace, CatastrophicBacktrackingStopsAtTheLimit)
{
    static const Regex re("/(a+)+$/");
    const Replacement rep("x");
    // The b keeps "$" from matching, so the engine tries the many ways to split 30 a's between the
    // inner and outer plus. The count roughly doubles with each further a.
    const std::string subject = std::string(30, 'a') + "b";
    CallContext ctx;
    ctx.limits.backtrack_limit = 10000;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(preg_replace(ctx, re, rep, subject).has_value());
    // The bound is wide on purpose of slow machines; it tells a run stopped by the limit from one
    // that keeps backtracking. The steady clock is not moved by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Backtrack limit exhausted");
}

TEST(PregReplace, DeepMatchOutgrowingTheJitStackStillCompletes)
{
    // Each repetition of the group keeps a backtracking point: 30000 of them
    // outgrow the JIT stack (the host with JIT gives up at 20000 already),
    // and the interpreter, bounded by the depth limit, finishes the run.
    static const Regex re("/(?:(a)|b)+c/");
    CallContext ctx;
    // A repeated group keeps its last repetition, so 30000 rounds still leave a single "a" in
    // group 1.
    EXPECT_EQ(preg_replace(ctx, re, Replacement("[\\1]"), std::string(30000, 'a') + "c"), "[a]");
    EXPECT_TRUE(ctx.warnings.empty());

    // Beyond the depth limit: as the host without JIT, "Recursion limit".
    EXPECT_FALSE(preg_replace(ctx, re, Replacement("x"), std::string(200000, 'a') + "c").has_value());
    // The context is shared with the run above, which left no warning, so this one belongs to the
    // deeper subject.
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Recursion limit exhausted");
}

TEST(PregReplace, RecursionLimitIsTheCallersSetting)
{
    // Group 1 calls itself for each nested pair of parentheses, so the depth of the recursion
    // follows the nesting of the subject.
    static const Regex re("/^(\\((?1)*\\))$/");
    const std::string subject = std::string(300000, '(') + std::string(300000, ')');
    CallContext ctx;
    ctx.limits.recursion_limit = 100;
    EXPECT_FALSE(preg_replace(ctx, re, Replacement("x"), subject).has_value());
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Recursion limit exhausted");

    CallContext shallow;
    shallow.limits.recursion_limit = 100;
    // The same limit of 100 leaves three levels of nesting alone, so it is the depth that fails
    // above, not recursion as such.
    EXPECT_EQ(preg_replace(shallow, re, Replacement("x"), "((()))"), "x");
}

TEST(PregReplaceList, OneStepEqualsSingleReplace)
{
    static const Regex re("/(\\w+)@(\\w+)/i");
    const Replacement rep("\\2 at \\1");
    const std::string subject = "mail kim@example or lee@host";
    CallContext a, b;
    // Steps hold pointers, so the Regex and the Replacement must outlive the call. Two failed runs
    // would also compare equal here, which is why the next line checks the text itself.
    EXPECT_EQ(preg_replace_list(a, {{&re, &rep}}, subject), preg_replace(b, re, rep, subject));
    EXPECT_EQ(preg_replace_list(a, {{&re, &rep}}, subject), "mail example at kim or host at lee");
}

TEST(PregReplaceList, StepsApplyInTurnAndStopAtAFailure)
{
    static const Regex first("/a/");
    static const Regex second("/b+/");
    static const Regex nothing("/zzz/");
    static const Regex runaway("/(x+)+$/");
    const Replacement to_b("b"), to_c("c"), to_y("y");
    CallContext ctx;
    // The order shows in the result: "aab-b" becomes "bbb-b", the second step finds nothing, and
    // the third turns each run of b's into one c. With the last step first it would end as
    // "bbc-c".
    EXPECT_EQ(preg_replace_list(ctx, {{&first, &to_b}, {&nothing, &to_y}, {&second, &to_c}}, "aab-b"), "c-c");
    EXPECT_EQ(preg_replace_list(ctx, {}, "same"), "same");
    EXPECT_TRUE(ctx.warnings.empty());

    ctx.limits.backtrack_limit = 1000;
    const std::string hostile = "a" + std::string(30, 'x') + "!";
    // The first step succeeds and changes the leading a, yet the failure of the second gives no
    // value at all, not the text reached so far.
    EXPECT_FALSE(preg_replace_list(ctx, {{&first, &to_b}, {&runaway, &to_y}, {&second, &to_c}}, hostile).has_value());
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Backtrack limit exhausted");
}

TEST(PregReplaceList, AtMostAHundredSteps)
{
    static const Regex re("/a/");
    const Replacement rep("a");
    CallContext ctx;
    // Replacing a with a leaves the subject as it was, so the two calls differ in nothing but the
    // number of steps.
    EXPECT_TRUE(preg_replace_list(ctx, std::vector<ReplaceStep>(100, {&re, &rep}), "a").has_value());
    EXPECT_FALSE(preg_replace_list(ctx, std::vector<ReplaceStep>(101, {&re, &rep}), "a").has_value());
    // The count covers both calls, so the list of 100 steps may not warn.
    EXPECT_EQ(ctx.warnings.size(), 1u);
}

TEST(Regex, OneStaticInstanceServesManyThreads)
{
    static const Regex re("/(\\d+)-(\\d+)/");
    const Replacement rep("$2-$1");
    std::vector<std::thread> threads;
    // Each thread counts in its own element. Separate ints may be written at the same time without
    // a lock, which would not hold for the packed bits of a vector<bool>.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it. The rest is taken by reference and
        // stays alive until the threads are joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CallContext ctx;
                // For thread 3 at round 17 the subject is "3-17 x" and must come back as "17-3 x",
                // so groups mixed up between threads would show as a wrong number.
                const std::string subject = std::to_string(t) + "-" + std::to_string(i) + " x";
                const std::string expected = std::to_string(i) + "-" + std::to_string(t) + " x";
                if (preg_replace(ctx, re, rep, subject) != expected) ++failures[t];
            }
        });
    }
    // Joining first makes the threads' counts visible here, so they can be read without a lock.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Replacement, ParsesReferencesOnce)
{
    // A piece is literal text followed by a group to insert, with -1 when none follows. The
    // escaped backslash becomes one backslash and the lone "$" at the end stays literal, so both
    // land in the last piece.
    const Replacement rep("a\\1b${12}c\\\\$");
    ASSERT_EQ(rep.pieces().size(), 3u);
    EXPECT_EQ(rep.pieces()[0].literal, "a");
    EXPECT_EQ(rep.pieces()[0].group, 1);
    EXPECT_EQ(rep.pieces()[1].literal, "b");
    EXPECT_EQ(rep.pieces()[1].group, 12);
    EXPECT_EQ(rep.pieces()[2].literal, "c\\$");
    EXPECT_EQ(rep.pieces()[2].group, -1);
}

}  // namespace

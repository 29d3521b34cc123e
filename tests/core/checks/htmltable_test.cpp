/*
 * Compares the library's table check, and the code reduction inside it, with reference versions
 * that take each step literally, then with fixed texts whose results are written out. Random tag
 * lists feed both halves: random_tags makes indexes, which codes_of turns into digit codes for the
 * reduction tests and html_of turns into markup for the whole check. Tag indexes tie the helpers
 * together, so the name and code tables must keep the same order. The generators are seeded with
 * constants, so a failing round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checks/checks.h"
#include "common/patterns.h"

namespace {

using velmar::CallContext;
using velmar::checks::check_htmltable;
using velmar::checks::codes_reduce_to_nothing;

// The removal loop done the long way: while a tag digit, "9" and the same
// digit is left, one pass removes every digit-9-digit triple from the left.
bool reduce_by_passes(std::string code)
{
    // Looks only for digits 1 to 4, while the removal below takes any digit. "999" or "090"
    // therefore never starts a pass, but goes when a tag triple elsewhere starts one.
    auto tag_triple_left = [](const std::string& s) {
        // Written as i + 2 < size because size() - 2 would wrap around for strings shorter than
        // two characters.
        for (size_t i = 0; i + 2 < s.size(); ++i) {
            if (s[i] >= '1' && s[i] <= '4' && s[i + 1] == '9' && s[i + 2] == s[i]) return true;
        }
        return false;
    };
    // Ends because each pass shortens the string: the triple found is either removed or overlaps
    // one removed just before it, as in "19191", which leaves "91".
    while (tag_triple_left(code)) {
        std::string out;
        size_t i = 0;
        while (i < code.size()) {
            if (i + 2 < code.size() && code[i] >= '0' && code[i] <= '9' && code[i + 1] == '9' &&
                code[i + 2] == code[i]) {
                // Skips the whole triple, so its neighbours are not joined within this pass.
                // "124949291" loses "494" first, becomes "129291", then "191", then nothing: three
                // passes.
                i += 3;
            } else {
                out += code[i++];
            }
        }
        code = out;
    }
    return code.empty();
}

// The same loop with the patterns themselves.
bool reduce_by_patterns(std::string code)
{
    // The backreference \1 demands the same digit on both sides of the 9, so "493" is no match.
    static const velmar::common::PosixPattern tag_triple("([1-4])9\\1", false);
    static const velmar::common::Regex any_triple("/([\\d])9\\1/");
    const velmar::common::Replacement nothing("");
    CallContext ctx;
    while (tag_triple.search(code).value()) {
        // Replaces all matches that do not overlap, from left to right, which is one pass of the
        // hand-written loop.
        code = velmar::common::preg_replace(ctx, any_triple, nothing, code).value();
    }
    EXPECT_TRUE(ctx.warnings.empty());
    return code.empty();
}

// Four opening tags, then the closing tags in reverse, so the partner of index i is 7 - i. Code
// below relies on this: t < 4 means an opening tag.
const std::vector<std::string> tag_names = {"<TABLE>", "<TR>", "<TH>", "<TD>", "</TD>", "</TH>", "</TR>", "</TABLE>"};
// An opening tag is one digit and its closing tag is 9 and that digit, so a pair with nothing
// between reads as a triple: "4" and "94" give "494". A table with one cell is "124949291".
const std::vector<std::string> tag_codes = {"1", "2", "3", "4", "94", "93", "92", "91"};

// A well-formed table, nested at random, as a list of tag indexes.
void random_table(std::mt19937& rng, int depth, std::vector<int>& tags)
{
    std::uniform_int_distribution<int> small(1, 3);
    tags.push_back(0);
    int rows = small(rng);
    for (int r = 0; r < rows; ++r) {
        tags.push_back(1);
        int cells = small(rng);
        for (int c = 0; c < cells; ++c) {
            // The choice is kept for the closing tag, since a TH (2) must end with /TH (5) and a
            // TD (3) with /TD (4).
            bool head = rng() % 4 == 0;
            tags.push_back(head ? 2 : 3);
            // Nesting stops at depth 4, so at most five tables lie inside one another. The inner
            // table goes between the cell's opening and closing tags, which keeps the list well
            // formed.
            if (depth < 4 && rng() % 3 == 0) random_table(rng, depth + 1, tags);
            tags.push_back(head ? 5 : 4);
        }
        tags.push_back(6);
    }
    tags.push_back(7);
}

// Well-formed tables with a few tags dropped, doubled, swapped or changed,
// and sequences of tags drawn at random.
std::vector<int> random_tags(std::mt19937& rng)
{
    std::vector<int> tags;
    // About one list in five is pure noise of 0 to 39 tags, so the empty list occurs too.
    if (rng() % 5 == 0) {
        int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) tags.push_back(static_cast<int>(rng() % 8));
        return tags;
    }
    int tables = 1 + static_cast<int>(rng() % 2);
    for (int t = 0; t < tables; ++t) random_table(rng, 0, tags);
    int faults = static_cast<int>(rng() % 4);
    // The emptiness test guards the modulo below, which would divide by zero once erasing had used
    // up the tags.
    for (int f = 0; f < faults && !tags.empty(); ++f) {
        size_t at = rng() % tags.size();
        switch (rng() % 4) {
        case 0:
            tags.erase(tags.begin() + static_cast<long>(at));
            break;
        case 1:
            tags.insert(tags.begin() + static_cast<long>(at), tags[at]);
            break;
        case 2:
            // Both positions may be the same, and the default case may draw the tag already there,
            // so a fault can leave the list unchanged.
            std::swap(tags[at], tags[rng() % tags.size()]);
            break;
        default:
            tags[at] = static_cast<int>(rng() % 8);
            break;
        }
    }
    return tags;
}

std::string codes_of(const std::vector<int>& tags)
{
    std::string s;
    for (int t : tags) s += tag_codes[t];
    return s;
}

TEST(TableCodes, RemovalMatchesTheLiteralLoopOnRandomTagSequences)
{
    std::mt19937 rng(20260301);
    int reducible = 0, irreducible = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string codes = codes_of(random_tags(rng));
        bool expected = reduce_by_passes(codes);
        ASSERT_EQ(codes_reduce_to_nothing(codes), expected) << codes;
        // The version with real patterns runs in one round of 20, 1000 in all, and ties the
        // hand-written loop to the patterns it imitates.
        if (round % 20 == 0) {
            ASSERT_EQ(reduce_by_patterns(codes), expected) << codes;
        }
        (expected ? reducible : irreducible)++;
    }
    // Both answers must be well represented for the comparison to mean much.
    EXPECT_GT(reducible, 2000);
    EXPECT_GT(irreducible, 2000);
}

TEST(TableCodes, RemovalMatchesTheLiteralLoopOnRandomDigitStrings)
{
    // Any digits, including runs of nines that only the removal pattern
    // (not the loop test) takes away.
    std::mt19937 rng(7);
    // Nine characters, four of them nines, so about 44 percent of the digits are 9. The 0 makes
    // triples such as "090", which the removal takes but the loop test ignores.
    const char alphabet[] = "123499990";
    for (int round = 0; round < 20000; ++round) {
        std::string codes;
        int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) codes += alphabet[rng() % 9];
        ASSERT_EQ(codes_reduce_to_nothing(codes), reduce_by_passes(codes)) << codes;
    }
}

TEST(TableCodes, OrderOfRemovalDecides)
{
    // "999" goes only in a pass that a tag triple keeps going.
    struct Case {
        const char* codes;
        bool empty;
    } cases[] = {
        {"", true},           {"191", true},          {"999", false},
        {"999191", true},     {"94949", false},       {"1249492929191", false},
        {"124949292", false}, {"12494929191", false}, {"124949291", true},
        {"1249291", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reduce_by_passes(c.codes), c.empty) << c.codes;
        EXPECT_EQ(codes_reduce_to_nothing(c.codes), c.empty) << c.codes;
    }
}

std::string html_of(const std::vector<int>& tags, std::mt19937& rng)
{
    // The "<thead>" filler adds a TH code of its own, so the markup may be unbalanced even where
    // the tag list was not.
    static const char* fillers[] = {"", "x", " 12 ", "<b>3</b>", "\n", "&nbsp;", "<thead>"};
    std::string s;
    for (int t : tags) {
        std::string tag = tag_names[t];
        // Attributes go just before the ">", and only into opening tags.
        if (t < 4 && rng() % 3 == 0) tag.insert(tag.size() - 1, " width=\"100%\" bgcolor=#ff0000");
        if (rng() % 2) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        s += tag;
        s += fillers[rng() % 7];
    }
    return s;
}

// The search for a TABLE tag as written.
const velmar::common::PosixPattern& table_tag()
{
    static const velmar::common::PosixPattern re("</?[tT][aA][bB][lL][eE][^>]*>", false);
    return re;
}

// The check done the long way, each step as written.
long check_by_steps(const std::string& text)
{
    CallContext ctx;
    if (!table_tag().search(text).value()) return 0;
    std::string code = velmar::checks::table_codes(ctx, text).value();
    // A matched pair adds 1 + 2 = 3 digits, so any other total cannot balance. Leaving out one /TD
    // gives "1249291", seven digits, and result 1.
    if (code.size() % 3 != 0) return 1;
    // The codes must open with TABLE, TR and a TH or TD and end with /TR and /TABLE. A table
    // holding a cell without a row is "149491": six digits, but result 2.
    static const velmar::common::PosixPattern frame("^12(3|4).+9291$", false);
    if (!frame.search(code).value()) return 2;
    // Reached only with a good length and frame. A TH closed by /TD gives "123949291", which holds
    // no triple, hence 3.
    return reduce_by_patterns(code) ? 0 : 3;
}

TEST(CheckHtmltable, MatchesTheStepsOnRandomTables)
{
    std::mt19937 rng(99);
    int seen[4] = {0, 0, 0, 0};
    for (int round = 0; round < 3000; ++round) {
        std::string html = html_of(random_tags(rng), rng);
        CallContext ctx;
        long expected = check_by_steps(html);
        ASSERT_EQ(check_htmltable(ctx, html), expected) << html;
        seen[expected]++;
    }
    // Each result, 0 to 3, must turn up more than 50 times, or agreement would say little about
    // that branch.
    for (int r = 0; r < 4; ++r) EXPECT_GT(seen[r], 50) << "result " << r;
}

TEST(CheckHtmltable, TableTagSearchMatchesThePosixPattern)
{
    // Texts of pieces around the tag name, compared with the search as
    // written, which only short texts can afford.
    const char* bits[] = {"<",  "/",  "table", "TaBlE",  "tabl",    ">",        "x",    "\n",
                          "<t", "\0", "//",    "<table", "</TABLE", "<Table\0", "<tabl"};
    std::mt19937 rng(31);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        int n = static_cast<int>(rng() % 10);
        for (int i = 0; i < n; ++i) {
            const char* bit = bits[rng() % 15];
            // A piece that starts with NUL looks empty as a C string, so the NUL is added by hand
            // as one character.
            text += bit[0] == '\0' ? std::string(1, '\0') : std::string(bit);
        }
        bool expected = table_tag().search(text).value();
        ASSERT_EQ(velmar::checks::holds_table_tag(text), expected) << text;
        found += expected;
    }
    EXPECT_GT(found, 1500);
    EXPECT_LT(found, 18500);
}

TEST(CheckHtmltable, Cases)
{
    struct Case {
        const char* text;
        long result;
    } cases[] = {
        {"", 0},
        {"plain words", 0},
        {"<tr><td>no table tag</td></tr>", 0},
        {"<TABLE><TR><TD>a</TD></TR></TABLE>", 0},
        {"<table border=1 width='50%'><tr align=center><td bgcolor=#123456>cell 42</td></tr></table>", 0},
        {"<TaBlE><tR><Td>x</tD></Tr></tAbLe>", 0},
        {"<TABLE><TR><TD>a</TR></TABLE>", 1},
        {"<TABLE><TD>a</TD></TABLE>", 2},
        {"<TABLE><TR><TD>a</TD></TR></TD></TABLE>", 1},
        {"<TABLE><TR><TD>a</TD></TR><TD></TD></TABLE>", 2},
        {"<TABLE><TR><TH>a</TD></TR></TABLE>", 3},
        {"<TABLE><TR><TD>a</TD></TR></TABLE><TABLE><TR><TD>b</TD></TR></TABLE>", 0},
        {"<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>", 0},
        {"<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TD></TR></TABLE>", 1},
        // THEAD counts as a TH tag
        {"<table><thead><tr><th>h</th></tr></thead><tr><td>1</td></tr></table>", 2},
        {"<table><tr><th>h</th></tr><thead></thead><tr><td>1</td></tr></table>", 0},
        // TABLE followed by a line feed inside the tag, and a closing tag only
        {"<table\nclass=x><tr><td>a</td></tr></table>", 0},
        {"</table>", 1},
    };
    for (const Case& c : cases) {
        CallContext ctx;
        EXPECT_EQ(check_htmltable(ctx, c.text), c.result) << c.text;
        EXPECT_TRUE(ctx.warnings.empty()) << c.text;
    }
}

TEST(CheckHtmltable, RealTablesCutFromPages)
{
    const char* board_list =
        "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"2\">\n"
        "<thead><tr bgcolor=\"#EEEEEE\"><th width=40>번호</th><th>제목</th><th width=60>조회</th></tr></thead>\n"
        "<tr><td align=center>1024</td><td><a href=\"view.php?no=1024\">2003년 3월 모임</a></td><td>77</td></tr>\n"
        "<tr><td align=center>1023</td><td>질문 있습니다 (2)</td><td>15</td></tr>\n"
        "</table>";
    const char* layout = "<TABLE cellpadding=0><TR><TD valign=top>\n"
                         "  <TABLE><TR><TD>menu 1</TD></TR><TR><TD>menu 2</TD></TR></TABLE>\n"
                         "</TD><TD>\n"
                         "  <table><tr><th colspan=2>title</th></tr><tr><td>a</td><td>b</td></tr></table>\n"
                         "</TD></TR></TABLE>";
    // The layout above without the second inner closing TABLE tag. Two digits are missing, so the
    // length leaves a remainder of 1 when divided by 3.
    const char* cut_short = "<TABLE cellpadding=0><TR><TD valign=top>\n"
                            "  <TABLE><TR><TD>menu 1</TD></TR><TR><TD>menu 2</TD></TR></TABLE>\n"
                            "</TD><TD>\n"
                            "  <table><tr><th colspan=2>title</th></tr><tr><td>a</td><td>b</td></tr>\n"
                            "</TD></TR></TABLE>";
    CallContext ctx;
    // THEAD and /THEAD read as TH codes "3" and "93" around the header row,
    // which spoils the frame test.
    EXPECT_EQ(check_htmltable(ctx, board_list), 2);
    EXPECT_EQ(check_htmltable(ctx, layout), 0);
    EXPECT_EQ(check_htmltable(ctx, cut_short), 1);
}

TEST(CheckHtmltable, DeeplyNestedPost)
{
    // 20,000 nested tables: one triple per pass for 60,000 passes the long
    // way round.
    const int depth = 20000;
    std::string post;
    for (int i = 0; i < depth; ++i) post += "<table><tr><td>";
    post += "x";
    for (int i = 0; i < depth; ++i) post += "</td></tr></table>";
    ASSERT_GT(post.size(), 600000u);
    CallContext ctx;
    EXPECT_EQ(check_htmltable(ctx, post), 0);
    std::string broken = post;
    // Changes the innermost row's end. Both tags have five characters and two-digit codes, so
    // length and frame still pass; once the inner cell is gone, "2" meets "93" and the reduction
    // stops.
    broken.replace(broken.find("</tr>"), 5, "</th>");
    EXPECT_EQ(check_htmltable(ctx, broken), 3);

    // A megabyte of tag names that never close.
    std::string unclosed;
    for (int i = 0; i < 175000; ++i) unclosed += "<table";
    EXPECT_EQ(check_htmltable(ctx, unclosed), 0);
    // The single ">" closes a tag that runs from the first "<table" to the end of the text, so
    // there is now a TABLE tag with nothing to match it.
    EXPECT_EQ(check_htmltable(ctx, unclosed + ">"), 1);
    EXPECT_TRUE(ctx.warnings.empty());
}

}  // namespace

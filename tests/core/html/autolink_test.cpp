#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

#include "html/autolink.h"
#include "html/autolink_marks.h"

namespace {

using velmar::CallContext;
using velmar::html::autolink;
using velmar::test::leaked_mark;

// Uses a new context per call, so warnings cannot carry over. A missing result becomes a marker
// text that fails the comparison with a readable message where value() would throw.
std::string linked(const std::string& text, bool msie)
{
    CallContext ctx;
    std::optional<std::string> out = autolink(ctx, text, msie);
    EXPECT_TRUE(ctx.warnings.empty()) << text;
    return out.value_or("(no result)");
}

// The 19 steps run over the whole text each, with nothing skipped.
std::string linked_the_long_way(const std::string& text, bool msie)
{
    CallContext ctx;
    std::optional<std::string> out = velmar::html::autolink_every_step(ctx, text, msie);
    EXPECT_TRUE(ctx.warnings.empty()) << text;
    return out.value_or("(no result)");
}

TEST(Autolink, Cases)
{
    // Expected texts as PHP's own preg_replace gives them for the same steps.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"http://www.example.com/ at the start",
         "<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">http://www.example.com/</a> at the start"},
        {"a=http://www.example.com/ after a query sign", "a=http://www.example.com/ after a query sign"},
        {"see http://www.example.com/a.html. Or http://example.org/b, then",
         "see <A HREF=\"http://www.example.com/a.html\" TARGET=\"_blank\">http://www.example.com/a.html</a>. "
         "Or <A HREF=\"http://example.org/b\" TARGET=\"_blank\">http://example.org/b</a>, then"},
        {"<a href=\"http://www.example.com/\" class=x onclick=\"y()\">home page</a>",
         "<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">home page</a>"},
        {"<a href=\"http://www.example.com/pub/file.zip\">file</a>",
         "<A HREF=\"http://www.example.com/pub/file.zip\">file</a>"},
        {"<a href=\"mailto:me@example.com\">write me</a>", "<a HREF=\"mailto:me@example.com\">write me</a>"},
        {"ftp://guest@ftp.example.com/pub/",
         "<A HREF=\"ftp://guest@ftp.example.com/pub/\" TARGET=\"_blank\">ftp://guest@ftp.example.com/pub/</a>"},
        {"digits me@example.123 and no dot http://localhost/", "digits me@example.123 and no dot http://localhost/"},
        {"&quot;http://www.example.com/&quot;",
         "&quot;<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">http://www.example.com/</a>&quot;"},
        {"<a\nhref=\"http://www.example.com/\">joined</a>",
         "<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">joined</a>"},
        {"<img src=\"http://www.example.com/a.gif\" width=3>", "<img src=\"http://www.example.com/a.gif\" BORDER=0>"},
        {"mail me@example.co.kr?subject=hi now",
         "mail <A HREF=\"mailto:me@example.co.kr?subject=hi\">me@example.co.kr?subject=hi</a> now"},
        {"Korean http://\xC7\xD1\xB1\xB9.example.kr/\xB0\xA1 text",
         "Korean <A HREF=\"http://\xC7\xD1\xB1\xB9.example.kr/\" TARGET=\"_blank\">http://\xC7\xD1\xB1\xB9.example.kr/</a>\xB0\xA1 text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linked(c.text, false), c.expected) << c.text;
        EXPECT_EQ(linked(c.text, true), c.expected) << c.text;
    }
}

TEST(Autolink, WholeAddressesOrNone)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        // every character of a dot-atom local part that a link can hold
        {"user.name+tag@gmail.com", "<A HREF=\"mailto:user.name+tag@gmail.com\">user.name+tag@gmail.com</a>"},
        {"(first-last_2+x@example.co.kr)",
         "(<A HREF=\"mailto:first-last_2+x@example.co.kr\">first-last_2+x@example.co.kr</a>)"},
        {"<a href=\"mailto:me+board@example.com\">write me</a>",
         "<a HREF=\"mailto:me+board@example.com\">write me</a>"},
        // the rest of a run with other dot-atom characters would be another
        // person's address
        {"mail=me@example.com, 'me@example.com', a/b@example.com, x!y@example.com, "
         "{me}@example.com, a|b@example.com, o'neil@example.com, ~me@example.com",
         "mail=me@example.com, 'me@example.com', a/b@example.com, x!y@example.com, "
         "{me}@example.com, a|b@example.com, o'neil@example.com, ~me@example.com"},
        // an entity's ";" ends it; one without stays text
        {"&lt;me@example.com&gt;", "&lt;<A HREF=\"mailto:me@example.com\">me@example.com</a>&gt;"},
        {"&ltme@example.com", "&ltme@example.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linked(c.text, false), c.expected) << c.text;
    }
}

TEST(Autolink, ParenthesesInsideAndAround)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"http://example.com/wiki/Foo_(bar)",
         "<A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">http://example.com/wiki/Foo_(bar)</a>"},
        {"(http://example.com/a)", "(<A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>)"},
        {"(see http://example.com/wiki/Foo_(bar))",
         "(see <A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">http://example.com/wiki/Foo_(bar)</a>)"},
        {"http://example.com/a_(b)_c/(d). Next",
         "<A HREF=\"http://example.com/a_(b)_c/(d)\" TARGET=\"_blank\">http://example.com/a_(b)_c/(d)</a>. Next"},
        // unbalanced or nested: the address ends before the parenthesis
        {"http://example.com/f(x and http://example.com/g)",
         "<A HREF=\"http://example.com/f\" TARGET=\"_blank\">http://example.com/f</a>(x and "
         "<A HREF=\"http://example.com/g\" TARGET=\"_blank\">http://example.com/g</a>)"},
        {"http://example.com/a.(1) http://example.com/b,(2) http://example.com/c.(3)d",
         "<A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>.(1) "
         "<A HREF=\"http://example.com/b\" TARGET=\"_blank\">http://example.com/b</a>,(2) "
         "<A HREF=\"http://example.com/c.(3)d\" TARGET=\"_blank\">http://example.com/c.(3)d</a>"},
        {"http://example.com/f((x))",
         "<A HREF=\"http://example.com/f\" TARGET=\"_blank\">http://example.com/f</a>((x))"},
        {"<a href=\"http://example.com/wiki/Foo_(bar)\" class=x>Foo</a>",
         "<A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">Foo</a>"},
        {"<img src=\"http://example.com/a_(1).png\">", "<img src=\"http://example.com/a_(1).png\" BORDER=0>"},
        {"(\xC7\xD1\xB1\xDB http://example.com/\xB0\xA1(\xB3\xAA))",
         "(\xC7\xD1\xB1\xDB <A HREF=\"http://example.com/\xB0\xA1(\xB3\xAA)\" TARGET=\"_blank\">"
         "http://example.com/\xB0\xA1(\xB3\xAA)</a>)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linked(c.text, false), c.expected) << c.text;
    }
}

TEST(Autolink, LastStepByBrowser)
{
    EXPECT_EQ(linked("<embed src=\"movie.swf\" autostart=true>", false),
              "&lt;embed src=\"movie.swf\" autostart=true&gt;");
    EXPECT_EQ(linked("<embed src=\"movie.swf\" autostart=true>", true), "<embed src=\"movie.swf\" autostart=true>");
    EXPECT_EQ(linked("velmar_no_action stays for others", false), "velmar_no_action stays for others");
    EXPECT_EQ(linked("Velmar_No_Action goes for MSIE", true), " goes for MSIE");
    EXPECT_TRUE(velmar::html::is_msie("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"));
    EXPECT_FALSE(velmar::html::is_msie("msie in lower case"));
}

TEST(Autolink, HiddenAtOfAUserPartComesBackWhole)
{
    // The "@" after "://" is hidden while the addresses are linked; where
    // no letter or digit follows it the address ends before it, and the "@"
    // stands after the link. Expected texts as PHP's own preg_replace gives
    // them for the same steps.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"see http://example.com/@ now",
         "see <A HREF=\"http://example.com/\" TARGET=\"_blank\">http://example.com/</a>@ now"},
        {"http://example.com/a@, next",
         "<A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>@, next"},
        {"http://example.com/x@_", "<A HREF=\"http://example.com/x\" TARGET=\"_blank\">http://example.com/x</a>@_"},
        {"http://example.com/@@ x", "<A HREF=\"http://example.com/\" TARGET=\"_blank\">http://example.com/</a>@@ x"},
        {"(http://example.com/@)", "(<A HREF=\"http://example.com/\" TARGET=\"_blank\">http://example.com/</a>@)"},
        // nothing of the address is left before the "@": no link
        {"http://a.b@ x", "http://a.b@ x"},
        // only the first "@" is hidden: the address runs on past it and
        // ends before the second
        {"http://guest@example.com/@x",
         "<A HREF=\"http://guest@example.com/\" TARGET=\"_blank\">http://guest@example.com/</a>@x"},
        // in an attribute the value ends before it too
        {"<td background=\"http://example.com/p@\">", "<td background=\"http://example.com/p\"@\">"},
        {"<a href=\"http://example.com/@\">x</a>", "<A HREF=\"http://example.com/\" TARGET=\"_blank\">x</a>"},
        // the word in small letters is the text's own, and links as any word
        {"http://example.com/_httpat_ x",
         "<A HREF=\"http://example.com/_httpat\" TARGET=\"_blank\">http://example.com/_httpat</a>_ x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linked(c.text, false), c.expected) << c.text;
        EXPECT_EQ(linked_the_long_way(c.text, false), c.expected) << c.text;
    }
}

// Pieces that make every step match, and that stand at the edges of the
// stretches the steps look at.
const std::vector<std::string> pieces = {
    "http://",
    "https://",
    "HTTP://",
    "ftp://",
    "mms://",
    "news://",
    "telnet://",
    "://",
    "www",
    "example",
    ".",
    ",",
    ".com",
    ".co.kr",
    "/",
    "/a/b",
    "?x=1",
    "&",
    "#",
    "=",
    " ",
    "  ",
    "\n",
    "\r",
    "\t",
    "<",
    ">",
    "<a href=",
    "<A HREF=\"",
    "<a\nhref=",
    "<a class=x href='",
    "\"",
    "'",
    "@",
    "me",
    "first.last",
    "mailto:",
    "&quot;",
    "&GT;",
    "&lt",
    "!quot",
    "!lt;",
    "_orig",
    "http_orig",
    "src=",
    "SRC = ",
    " src\n=\n",
    "background=\"",
    "codebase=",
    "GROUND=",
    "<img src=\"",
    "<IMG SRC=\"",
    "\" TARGET=\"_blank\"",
    ".zip",
    ".JPG\"",
    "_HTTPAT_",
    "#-#",
    "<embed ",
    "<EMBED>",
    "velmar_no_action",
    "\xC7\xD1",
    "=\xC7\xD1",
    "[1]",
    "+",
    "\n+\n",
    "x",
    "</a>",
    "</A></a>",
    "<A HREF=x>",
    "123",
    "a_b-c",
    "(",
    ")",
    "!",
    "\xA0",
    "\xFF",
    "first+tag",
    "key=",
    "/wiki/Foo_(bar)",
    "(x)",
    "|",
    "~",
    "`",
};

TEST(Autolink, SameAsEveryStepOverTheWholeText)
{
    std::mt19937 rng(424242);
    int changed = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        bool msie = rng() % 4 == 0;
        std::string expected = linked_the_long_way(text, msie);
        ASSERT_EQ(linked(text, msie), expected) << "text: " << text;
        ASSERT_EQ(leaked_mark(text, expected, msie), "") << "text: " << text << "\nlinked: " << expected;
        if (expected != text) ++changed;
    }
    // Most texts must give the steps something to do.
    EXPECT_GT(changed, 4000);
}

// Texts where a match's reach is easy to get wrong: a word, spaces and "="
// well before an address, two addresses in one attribute run, an HREF
// whose "=" lies past its tag, a user part after another address, mailto
// links with quotes and spaces, images whose address holds a ">". The
// quick form must give what the steps give over the whole text.
TEST(Autolink, SameAsEveryStepWhereAMatchReachesFar)
{
    const char* texts[] = {
        "HREF   =   http://example.com/ x",
        "GROUND=http://example.com/a and BACKGROUND = https://example.com/b",
        "xSRC=http://example.com/",
        "=http://example.com/ and ==http://example.com/",
        "a = http://example.com/, b=  ftp://example.com/",
        "telnet://example.com:23/ mms://example.com/s news://example.com/g",
        "word http://example.com/x://y.z/ next",
        "<td background=\"http://a.example.com/x\" src=\"http://b.example.com/y\">",
        "<p>text <img width=3 src = 'http://example.com/a.gif' alt=x> more</p>",
        "<a name=x href>see=http://example.com/ here</a>",
        "<a href>x</a> tail=http://example.com/>",
        "<img src>=http://example.com/a.png>",
        "http://a.example.com@http://b@example.com x",
        "see http://x.example.com/a\nb@example.com and http://y.example.com/c d@example.com",
        "<object codebase=\"http://example.com/x.cab\" Codebase=ftp://example.com/y>",
        "http://guest@example.com/ and http://x.example.com/@",
        "<a href = 'mailto:me@example.com'>me</a>",
        "<a href=mailto:first.last@example.co.kr>x</a> and href=\" mailto:a@b.com\">",
        "<A HREF=\"http://a.com/\"><A HREF=\"http://b.com/\">x</a></a>",
        "<img src=\"http://example.com/a>b.png\">",
        "<img src=\"\">x\">",
        "<a href=\"http://example.com/fzip\">x</a> <a href=\"http://example.com/a.ZIP\">y</a> <a "
        "href=\"http://example.com/b.tar.gz\">z</a>",
        "&quot;http://example.com/&quot; &GT;me@example.com&lt;",
        "<embed src=\"http://example.com/m.swf\"><EMBED>",
        "<a\nhref=\"http://example.com/\"\n+\nclass=x>x</a>",
    };
    for (const char* text : texts) {
        for (bool msie : {false, true}) {
            EXPECT_EQ(linked(text, msie), linked_the_long_way(text, msie)) << "text: " << text;
        }
    }
}

// Each text put in each frame at every "%s", linked both ways, for both
// browsers; and again under tight pattern limits, which the short runs
// over stretches may pass where the run over the whole text fails: a text
// is the same text, and no text comes with a warning.
void expect_same_in_every_frame(const std::vector<const char*>& frames, const std::vector<const char*>& fills)
{
    for (const char* frame : frames) {
        for (const char* fill : fills) {
            std::string text;
            for (const char* p = frame; *p != '\0'; ++p) {
                if (p[0] == '%' && p[1] == 's') {
                    text += fill;
                    ++p;
                } else {
                    text += *p;
                }
            }
            for (bool msie : {false, true}) {
                EXPECT_EQ(linked(text, msie), linked_the_long_way(text, msie)) << "text: " << text;
            }
            CallContext quick_ctx, whole_ctx;
            quick_ctx.limits.backtrack_limit = whole_ctx.limits.backtrack_limit = 30;
            const std::optional<std::string> quick = autolink(quick_ctx, text, false);
            const std::optional<std::string> whole = velmar::html::autolink_every_step(whole_ctx, text, false);
            if (quick && whole) {
                EXPECT_EQ(*quick, *whole) << "text: " << text;
            }
            EXPECT_EQ(quick.has_value(), quick_ctx.warnings.empty()) << "text: " << text;
        }
    }
}

// The address itself, worked out without the pattern in short stretches:
// where its body gives back bytes to find an ending (dots, commas, "="
// without Korean bytes after it), parenthesised parts one after another
// and a part that does not close, the "(" that may not follow a full stop,
// "=" and Korean bytes as the ending, an end that would cut the mark of a
// user part, and a host without its dot. Each in running text, as the
// value of an attribute word, in an anchor with more than one "href=", and
// in a tag with more than one attribute word, where the last one whose
// address matches is taken. Longer stretches, a stretch with many parts
// and tight pattern limits go to the pattern; all must give what the
// steps give.
TEST(Autolink, SameAsEveryStepOnEveryShapeOfAddress)
{
    const std::vector<const char*> addresses = {
        "http://example.com/",
        "http://example.com...",
        "http://example.com/a.,;:",
        "http://example.com,",
        "http://a.b",
        "http://a.",
        "http://a..",
        "http://.a",
        "http://example",
        "https://example.com/wiki/Foo_(bar)",
        "http://example.com/a(1)(2)(3)x",
        "http://example.com/a(1)(2",
        "http://example.com/a.(1)",
        "http://example.com/a,(1)",
        "http://example.com/a:(1)",
        "http://example.com/a(1).",
        "http://example.com/(x)",
        "http://example.com/()",
        "http://example.com(x)",
        "http://example.com/?q=\xC7\xD1\xB1\xDB",
        "http://example.com/?q=\xC7\xD1.",
        "http://example.com/?q=.",
        "http://example.com/=",
        "http://example.com/a_HTTPAT_b",
        "http://example.com/_HTTPAT_",
        "http://example.com/_HTTP",
        "http://example.com/_H",
        "http://guest_HTTPAT_example.com/",
        "http://example.com/a_HTTPAT_",
        "HTTP://EXAMPLE.COM/A",
        "hTtPs://x.y/Z]",
        "ftp://x.y/[1]",
        "telnet://x.y:23",
        "news://x.y/a.b",
        "mms://x.y/~a%20b",
        "ftp://x:y.z/",
        "http://\xC7\xD1\xB1\xB9.kr/",
        "http://a.b/(((((((((((((((((((x)",
        "http://a.b/(1)(2)(3)(4)(5)(6)(7)(8)(9)(10)(11)(12)(13)(14)(15)(16)(17)(18)",
        "http://a.b/x://c.d/",
        "http://a.bhttp://c.d/",
        "http://a.b/http://c.d/",
    };
    const std::vector<const char*> frames = {
        "%s",
        "see %s here",
        "x%s",
        "=%s",
        "(%s)",
        "src=%s",
        "HREF = %s",
        "base=  %s",
        "xground =%s",
        "background=%s",
        "a=b %s",
        "<a href=\"%s\">x</a>",
        "<A class=x HREF='%s' title=y>x</A>",
        "<a href=\"%s\" href=\"http://second.example.com/\">x</a>",
        "<a href=\"http://first.example.com/\" href=\"%s\">x</a>",
        "<a href=\"%s\" href=nothing>x</a>",
        "<a href %s>",
        "<a href>x</a> y=%s>",
        "<img alt=1 src %s> =%s",
        "<IMG SRC=%s",
        "<a <a href=%s>x</a>",
        "<img src=\"%s\" width=1>",
        "<td background=\"%s\" src=\"http://second.example.com/\">",
        "<td src=\"http://first.example.com/\" background=\n\"%s\">",
        "<td src=\"%s\" codebase=nothing>",
        "<x <img src='%s'> <p codebase=%s>",
        "<embed src=%s>",
        "&quot;%s&quot;",
        "%s@example.com",
        "me@%s",
        "%s %s",
        "%s%s",
    };
    expect_same_in_every_frame(frames, addresses);

    // Step 3 takes e-mail addresses after "mailto:" too: the last two or
    // three letters of the domain, given back to from a longer run, and the
    // query pieces after them.
    const std::vector<const char*> mail = {
        "me@example.com",
        "a.b+c_d-e@x.co.kr",
        "me@example.123",
        "me@ex.ample.c0m",
        "me@example.comx",
        "me@example.c",
        "me@x.ab?x=1&y=2?z",
        "me@x.ab?",
        "me@.com",
        "@x.com",
        "me@x",
        "me@x.ab-cd",
        "me@x.ab.1",
        "\xB1\xE8@x.kr",
        "me@x.AB",
        "me@x.ab?\xC7\xD1",
        "me@@x.ab",
        "m=e@x.ab",
        "me@x_y.a-b.cde",
        "me@x.a.b.c.de1",
    };
    const std::vector<const char*> mail_frames = {
        "<a href=\"mailto:%s\">x</a>",
        "<A HREF='MAILTO:%s'>x</A>",
        "<img src=mailto:%s>",
        "<a href>x</a> y=mailto:%s>",
        "<a href=mailto:%s",
        "<a title=x href='mailto:%s' href=\"http://second.example.com/\">x</a>",
        "<a href=\"http://first.example.com/\" src=\n\"mailto:%s\">x</a>",
        "<a href= \" mailto:%s\">",
    };
    expect_same_in_every_frame(mail_frames, mail);

    // Step 10 links them in running text: the local part runs back to a
    // byte that lets an address start, and not into the address before.
    const std::vector<const char*> text_frames = {
        "%s",        "x %s y", "a@%s", "%s@b.com", "=%s",       "!%s",       "'%s",        "(%s)",
        "me@x.ab%s", "%s %s",  "%s%s", "%s.%s",    "<b>%s</b>", "http://%s", "\xC7\xD1%s",
    };
    expect_same_in_every_frame(text_frames, mail);
}

// Anchors in a row, of which step 11 keeps the last of each pair, and
// embed tags, which step 19 shows as text to browsers other than Internet
// Explorer: pairs, runs of three, an anchor with nothing before its ">",
// one without an end, and tags inside tags.
TEST(Autolink, SameAsEveryStepOnAnchorsInARowAndEmbedTags)
{
    const std::vector<const char*> frames = {
        "%s", "x%sy", "%s%s", "%s<A HREF=>", "<A HREF=>%s", "%s<A HREF=z", "<embed %s>", "%s<embed",
    };
    const std::vector<const char*> pieces = {
        "<A HREF=\"http://a.example.com/\"><A HREF=\"http://b.example.com/\">",
        "<a href=x><a href=y><a href=z>",
        "<a href=x><a href=>",
        "<a href=><a href=y>",
        "<a href=x> <a href=y>",
        "<a href=x><a href=y",
        "<a href=x<a href=y><a href=z>",
        "<embed src=\"http://a.example.com/m.swf\">",
        "<EMBED>",
        "<embed <embed x>",
        "<embed",
        "<embedded x=1>y</embedded>",
        "http://a.example.com/<embed>",
    };
    expect_same_in_every_frame(frames, pieces);
}

// Addresses made of the bytes where the pattern's choices lie, in the
// places the steps take them from, and long enough in part to be run by
// the pattern instead.
TEST(Autolink, SameAsEveryStepOnAddressesOfHardBytes)
{
    const std::vector<std::string> body = {".", ",", ":", ";", "=",  "(",  ")",      "a",        "Z",
                                           "9", "/", "[", "]", "_",  "_H", "TTPAT_", "_HTTPAT_", "\xC7\xD1",
                                           "-", "?", "&", "%", "\"", "'",  " "};
    const std::vector<std::string> before = {"",
                                             " ",
                                             "x",
                                             "=",
                                             "src=",
                                             "HREF =",
                                             "<a href=\"",
                                             "<a href=x href='",
                                             "<img src=",
                                             "<td background=\n",
                                             "<x codebase = \"",
                                             "ground= "};
    std::mt19937 rng(90210);
    int linked_count = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            text += before[rng() % before.size()];
            text += std::string_view("http://a.b").substr(0, 7 + rng() % 4);
            const int length = round % 10 == 0 ? 120 + static_cast<int>(rng() % 40) : static_cast<int>(rng() % 16);
            for (int i = 0; i < length; ++i) text += body[rng() % body.size()];
            if (rng() % 2) text += "\">";
        }
        const bool msie = rng() % 2 == 0;
        const std::string expected = linked_the_long_way(text, msie);
        ASSERT_EQ(linked(text, msie), expected) << "text: " << text;
        if (expected.find("<A HREF=\"http") != std::string::npos) ++linked_count;
    }
    EXPECT_GT(linked_count, 1000);
}

// Tags broken over lines, which the first two steps join: one line feed,
// two around one byte and a "+", and the shapes next to those that must be
// left alone (more line feeds, a longer middle line, a "<" or ">" inside, a
// carriage return, no end). Each row's joined form is given where the
// steps join it.
TEST(Autolink, TagsOverLinesJoinAsTheStepsJoinThem)
{
    struct Row {
        const char* text;
        const char* joined;  // nullptr: left as it is
    };
    const Row rows[] = {
        {"<b\n>", "<b>"},
        {"<\n>", "<>"},
        {"<a\nx+\nb>", "<ax+b>"},
        {"<a\n++\n>", "<a++>"},
        {"<a\n+\n>", nullptr},
        {"<a\nxy+\nb>", nullptr},
        {"<a\nb\nc>", nullptr},
        {"<a\n\n+\n>", nullptr},
        {"<a\nx+\nb\n>", nullptr},
        {"<<a\nb>", "<<ab>"},
        {"<a\nb>>", "<ab>>"},
        {"<a\r\nb>", "<a\rb>"},
        {"x<\nb", nullptr},
        {"<a\nb><c\nd>", "<ab><cd>"},
        {"<a\nx+\nb><c\nd> <e\nf\ng>", "<ax+b><cd> <e\nf\ng>"},
        {"<p\nclass=x>\xC7\xD1 <b\n>\n", "<pclass=x>\xC7\xD1 <b>\n"},
    };
    for (const Row& row : rows) {
        for (bool msie : {false, true}) {
            const std::string expected = linked_the_long_way(row.text, msie);
            EXPECT_EQ(expected, row.joined ? row.joined : row.text) << "text: " << row.text;
            EXPECT_EQ(linked(row.text, msie), expected) << "text: " << row.text;
        }
    }
}

// Tags, user parts and the steps' marks are looked for in blocks of bytes:
// the byte that ends one (a ">", "<" or line feed in a tag; a space, line
// feed or "@" after a "://") and the first two bytes of a mark are put at
// every place of a block, past the first block, and at the text's last
// bytes, and the text sometimes ends before them.
TEST(Autolink, SameAsEveryStepWhereTheWalksStopAnywhere)
{
    const char* shapes[] = {
        "<p%s\nclass=x>y",
        "<p%s\nclass=x",
        "<p class=x%s>y\n<b\n>",
        "<p%s<b\n>",
        "<p\n%s<b>",
        "<p\n%s",
        "http://a%s@example.com/ x",
        "http://a%s @example.com/",
        "http://a%s\n@example.com/",
        "http://a%s",
        "http://a%shttp://b@example.com/ c",
        "ftp://a%sx://b.example.com/@c d@example.com",
        "<a%s href=\"http://example.com/\">x</a>",
        "<img%s src=http://example.com/a.gif",
        "<a href%s>=http://example.com/>",
        "<a =%shref>=\"http://example.com/\">",
        "<img src=\"x\"%s title=me@example.com>",
        "<a href=\"x\"%s title=http://example.com/>",
        "<a href=\"x\"%s title=http:/>/example.com/>",
        "<A HREF=\"%s:/\">x",
        "%shttp_ORIG",
        "%s_HTTPAT_",
        "%s_HTTPAT",
        "%s#-#",
        "%svelmar_No_action",
        "%sx.zip\" TARGET=\"_BLANK\"",
    };
    for (const char* shape : shapes) {
        for (size_t lead = 0; lead < 3; ++lead) {
            for (size_t n = 0; n <= 40; ++n) {
                std::string text(lead, ' ');
                const std::string_view s(shape);
                const size_t at = s.find("%s");
                text.append(s.substr(0, at)).append(n, 'x').append(s.substr(at + 2));
                for (bool msie : {false, true}) {
                    EXPECT_EQ(linked(text, msie), linked_the_long_way(text, msie)) << "text: " << text;
                }
            }
        }
    }
}

// A step's rewritten stretches move the text after them: all growing, all
// shrinking, or some of each in one step, at the text's first and last
// bytes and far inside it, with the tags and addresses after them moved
// along for the steps that follow.
TEST(Autolink, SameAsEveryStepWhereStretchesGrowAndShrink)
{
    const std::string far(300, 'x');
    const std::string texts[] = {
        "http://a.example.com/",
        "</a></a>",
        "<a href=http://a.example.com/>x</a></a>",
        "<a href=http://a.example.com/>x</a> <a class=y href=\"http://b.example.com/\" title=z>y</a> <b>",
        "<a class=y href=\"http://b.example.com/\" title=z>y</a> <a href=http://a.example.com/>x</a> <b>",
        far + " http://a.example.com/ " + far + " me@example.com " + far + " <img src=\"http://c.example.com/x\">",
        far + "</a></a>" + far + "</A></a><a\nb>" + far + "<img src=\"x\">",
        "<a href=\"http://a.example.com/x.zip\" class=q>" + far + "<a href=ftp://b.example.com/>" + far +
            "http://u@c.example.com/ &lt;http://d.example.com/&gt;",
    };
    for (const std::string& text : texts) {
        for (bool msie : {false, true}) {
            EXPECT_EQ(linked(text, msie), linked_the_long_way(text, msie)) << "text: " << text;
        }
    }
}

TEST(Autolink, EntitiesComeBackAsTheStepsLeaveThem)
{
    // Without an address the entities need no hiding; next to one they must
    // stop it. The text's own "!quot" words become entities either way.
    const char* texts[] = {
        "&quot;x&quot; !quot; &GT;&Lt; !Gt and !lt",
        "<A HREF=&quot;x&quot;><A HREF=!quot;y>z</A></A>",
        "&amp;quot; &quot &qu",
        "me@example.com?x=1&quot;y",
        "http://example.com/x&quot;y !quot;",
        "<a href=\"mailto:me@example.com?s=&quot;\">x</a>",
        "</a></A>&lt;&gt;",
        "http://example.com/a&quot;b &quot;c&quot; http://example.com/&lt; &gt;",
        "<a title=&quot;t&quot; href=\"http://x.example.com/\">x&quot;</a>",
        "<img alt=&quot;src=http://a.example.com/c> &quot;src=http://b.example.com/d&quot;",
        "&quot;me@example.com&quot; me@example.com?a=1&quot; &quot;x",
        "http://user&quot;@example.com/ and ftp://a.example.com/&GT;@x",
        "GROUND=&quot;http://example.com/&quot; <td background=&quot;http://example.com/&quot;>",
    };
    for (const char* text : texts) {
        for (bool msie : {false, true}) {
            EXPECT_EQ(linked(text, msie), linked_the_long_way(text, msie)) << "text: " << text;
        }
    }
    EXPECT_EQ(linked("!quot;a&quot; !GT", false), "&quot;a&quot; &GT");
}

TEST(Autolink, SameAsEveryStepWithStretchesFarApart)
{
    // The pieces apart, with plain text between them: the stretches a step
    // runs over stand alone instead of running together, and a match must
    // still lie in one of them.
    const std::vector<std::string> filler = {"a", "word", " ", "  ", "\xC7\xD1\xB1\xDB", "123", "x.y", "-"};
    std::mt19937 rng(7171);
    int changed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            for (int k = static_cast<int>(rng() % 60); k > 0; --k) text += filler[rng() % filler.size()];
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) text += pieces[rng() % pieces.size()];
        }
        bool msie = rng() % 4 == 0;
        std::string expected = linked_the_long_way(text, msie);
        ASSERT_EQ(linked(text, msie), expected) << "text: " << text;
        if (expected != text) ++changed;
    }
    EXPECT_GT(changed, 1500);
}

TEST(Autolink, ThreadsShareTheCompiledPatterns)
{
    // Request threads link at once; the first of them compiles the patterns.
    std::vector<std::string> texts;
    std::mt19937 rng(5);
    for (int i = 0; i < 64; ++i) {
        std::string text;
        for (int k = 0; k < 30; ++k) text += pieces[rng() % pieces.size()];
        texts.push_back(text);
    }
    std::vector<std::string> expected;
    // The answers are worked out before any thread starts and only read afterwards, so they need
    // no lock.
    for (const std::string& text : texts) expected.push_back(linked_the_long_way(text, false));

    // One counter per thread, written by that thread alone. The elements must stay separate
    // objects; a vector<bool> would pack them together and make the writes race.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t i = 0; i < texts.size(); ++i) {
                    // A context per call keeps limits and warnings private, leaving the compiled
                    // patterns as what the threads share.
                    CallContext ctx;
                    // The offset by t makes the threads start on different texts, so different
                    // patterns are in use at the same moment.
                    std::optional<std::string> out = autolink(ctx, texts[(i + t) % texts.size()], false);
                    if (!out || *out != expected[(i + t) % texts.size()]) ++wrong[t];
                }
            }
        });
    }
    // The counters may be read only once all threads have been joined.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Autolink, HostileTextEndsAtThePatternLimitWithAWarning)
{
    // An address whose tail cannot be found makes the linking step backtrack
    // over the whole megabyte at every place it could start.
    std::string text = "see http://a." + std::string(1 << 20, ',');
    CallContext ctx;
    std::optional<std::string> out = autolink(ctx, text, false);
    EXPECT_FALSE(out.has_value());
    // Must hold before the first warning is read below.
    ASSERT_FALSE(ctx.warnings.empty());
    EXPECT_NE(ctx.warnings[0].find("limit"), std::string::npos) << ctx.warnings[0];

    // The same text well within the limits is linked.
    CallContext roomy;
    // Raised so that giving back the 2000 commas stays within the limit. The greedy part of the
    // pattern first takes them all, then retreats until the tail can match the "c" of "a.bc", so
    // the commas end up after the link.
    roomy.limits.backtrack_limit = 100000000;
    std::string short_text = "see http://a.bc" + std::string(2000, ',');
    EXPECT_EQ(autolink(roomy, short_text, false).value(),
              "see <A HREF=\"http://a.bc\" TARGET=\"_blank\">http://a.bc</a>" + std::string(2000, ','));
}

}  // namespace

// The converter, the reference transforms and naked Unicode: the rules'
// telling cases, the fast engine against the plain rules on generated text,
// every code against Python's codecs, and the output bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "charset/engine.h"
#include "common/call.h"
#include "reference.h"
#include "whole.h"

using namespace velmar::charset;
using namespace velmar::charset::whole;

namespace {

// Runs the engine's byte converters and requires the bytes they return to match expected ones. The
// RulesCases tables give the answers by hand and put each input through both the engine and the
// reference functions, which backs the later tests that take their expected bytes from the
// reference alone. Where a function takes a form, the test repeats the call for each form
// forms_that_run() returns, so coverage depends on where the tests run. Generators use fixed seeds
// and the tests share no mutable state, so they may run alone or in any order. Walking kCharsets
// in two nested loops gives the sixteen directions, a charset to itself included.
const Charset kCharsets[] = {CHARSET_UTF8, CHARSET_CP949, CHARSET_BIG5, CHARSET_SJIS};

// Writes each byte as two hex digits and a space, so "\xB0\xA1" becomes "B0 A1 ". Different byte
// strings give different hex, so comparing the hex is as strict as comparing the bytes, and a
// failure prints readably even for NULs and broken sequences.
std::string hex(const std::string& s)
{
    std::string out;
    // Exactly enough for two digits, the space and the NUL that snprintf adds.
    char buf[4];
    // The loop variable must be unsigned: where char is signed, 0xB0 would be widened to a
    // negative int and print as FFFFFFB0, which no longer fits the buffer.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// One conversion with its expected bytes. Both texts are std::string because some hold a NUL; such
// a case must pass its length, since a bare literal would end at the NUL.
struct ConvertCase {
    const char* what;
    Charset from, to;
    std::string in, out;
};

TEST(ConvertCharset, RulesCases)
{
    // Some literals are split after a hex escape because the escape takes every hex digit that
    // follows: "\xA1a" would be one escape, not the byte 0xA1 and an 'a'. In the UTF-8 cases a
    // byte that starts no valid sequence counts as the character of its own value. The overlong F0
    // 80 80 BC therefore becomes U+00F0, U+0080, U+0080 and U+00BC, two bytes each in the output.
    const ConvertCase cases[] = {
        {"syllable", CHARSET_CP949, CHARSET_UTF8, "\xB0\xA1", "\xEA\xB0\x80"},
        {"syllable back", CHARSET_UTF8, CHARSET_CP949, "\xEA\xB0\x80", "\xB0\xA1"},
        {"extension syllable", CHARSET_CP949, CHARSET_UTF8, "\x81\x41", "\xEA\xB0\x82"},
        {"euro has no code", CHARSET_UTF8, CHARSET_CP949, "\xE2\x82\xAC", "?"},
        {"stray lead then ASCII", CHARSET_UTF8, CHARSET_CP949, "\xC3\x41", "?A"},
        {"stray lead as U+00C3", CHARSET_UTF8, CHARSET_UTF8, "\xC3\x41",
         "\xC3\x83"
         "A"},
        {"stray byte with a code", CHARSET_UTF8, CHARSET_CP949, "\xB7", "\xA1\xA4"},
        {"bad trail keeps the space", CHARSET_CP949, CHARSET_UTF8, "\x81\x20", "? "},
        {"0xC9 leads nothing", CHARSET_CP949, CHARSET_UTF8, "\xC9\xA1\xB0", "?\xE2\x80\x9C"},
        {"lead at the end", CHARSET_CP949, CHARSET_UTF8, "A\xB0", "A?"},
        {"lead before NUL", CHARSET_CP949, CHARSET_UTF8, std::string("\xB0\0A", 3), std::string("?\0A", 3)},
        {"empty cell is one ?", CHARSET_CP949, CHARSET_UTF8, "\xA2\xE6Z", "?Z"},
        {"NUL is a character", CHARSET_CP949, CHARSET_UTF8, std::string("a\0\xB0\xA1", 4),
         std::string("a\0\xEA\xB0\x80", 5)},
        {"half-width katakana", CHARSET_SJIS, CHARSET_UTF8, "\xB1", "\xEF\xBD\xB1"},
        {"katakana at the end", CHARSET_SJIS, CHARSET_UTF8, "a\xDF", "a\xEF\xBE\x9F"},
        {"JIS backslash", CHARSET_SJIS, CHARSET_UTF8, "\x81\x5F", "\x5C"},
        {"e acute has no JIS code", CHARSET_UTF8, CHARSET_SJIS, "\xC3\xA9", "?"},
        {"katakana back to one byte", CHARSET_UTF8, CHARSET_SJIS, "\xEF\xBD\xB1", "\xB1"},
        {"ideographic space", CHARSET_UTF8, CHARSET_SJIS, "\xE3\x80\x80", "\x81\x40"},
        {"beyond JIS row 0x74", CHARSET_SJIS, CHARSET_UTF8, "\xEB\x40", "?"},
        {"SJIS bad trail 0x7F", CHARSET_SJIS, CHARSET_UTF8, "\x81\x7F", "?\x7F"},
        {"Big5 U+FFFD", CHARSET_BIG5, CHARSET_UTF8, "\xA1\xC3", "\xEF\xBF\xBD"},
        {"U+FFFD to Big5", CHARSET_UTF8, CHARSET_BIG5, "\xEF\xBF\xBD", "\xA2\xCE"},
        {"katakana comma in Big5", CHARSET_SJIS, CHARSET_BIG5, "\xA4", "\xA1\x4E"},
        {"CP949 to Shift_JIS", CHARSET_CP949, CHARSET_SJIS,
         "\xA1\xA1"
         "a",
         "\x81\x40"
         "a"},
        // Beyond U+FFFF: one '?' for the whole sequence, never a NUL or a
        // character of the low 16 bits.
        {"U+10000", CHARSET_UTF8, CHARSET_CP949,
         "\xF0\x90\x80\x80"
         "a",
         "?a"},
        {"four-byte '<'", CHARSET_UTF8, CHARSET_UTF8, "\xF0\x90\x80\xBC", "?"},
        {"emoji", CHARSET_UTF8, CHARSET_UTF8, "x\xF0\x9F\x98\x80y", "x?y"},
        {"five bytes", CHARSET_UTF8, CHARSET_CP949,
         "\xF8\x88\x80\x80\x80"
         "b",
         "?b"},
        {"six bytes", CHARSET_UTF8, CHARSET_CP949,
         "\xFC\x84\x80\x80\x80\x80"
         "b",
         "?b"},
        {"overlong four bytes are stray", CHARSET_UTF8, CHARSET_UTF8, "\xF0\x80\x80\xBC",
         "\xC3\xB0\xC2\x80\xC2\x80\xC2\xBC"},
        {"cut four bytes are stray", CHARSET_UTF8, CHARSET_CP949, "\xF0\x90\x80", "\xA9\xA3??"},
        {"overlong three bytes", CHARSET_UTF8, CHARSET_UTF8, "\xE0\x81\xBC", "\xC3\xA0\xC2\x81\xC2\xBC"},
        {"overlong two bytes", CHARSET_UTF8, CHARSET_UTF8, "\xC0\xBC", "\xC3\x80\xC2\xBC"},
        {"surrogate has no code", CHARSET_UTF8, CHARSET_CP949, "\xED\xA0\x80", "?"},
        {"surrogate passes UTF-8", CHARSET_UTF8, CHARSET_UTF8, "\xED\xA0\x80", "\xED\xA0\x80"},
        {"empty", CHARSET_CP949, CHARSET_UTF8, "", ""},
    };
    for (const ConvertCase& c : cases) {
        for (ConversionForm form : forms_that_run())
            EXPECT_EQ(hex(convert_charset(c.to, c.in, c.from, form)), hex(c.out)) << c.what << ", " << form_name(form);
        // The reference has no forms and is checked once per case. If it fails together with the
        // engine, look at the expected bytes first; if only some forms fail, look at those forms.
        EXPECT_EQ(hex(reference::convert(c.to, c.in, c.from)), hex(c.out)) << "reference: " << c.what;
    }
}

TEST(ConvertCharset, EucKrWritesExtensionsAsReferences)
{
    // In "\xE2\x82\xAC\xC3" the euro sign has no CP949 code and gives one '?', and the cut lead
    // byte stands for U+00C3, which has none either and gives the second. The emoji is one
    // character of four bytes, so it gives a single '?'.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEB\x98\xA0", "&#46624;"},  // U+B620, an extension syllable
        {"\xEA\xB0\x80"
         "A",
         "\xB0\xA1"
         "A"},                         // KS X 1001 stays bytes
        {"\xED\x9E\xA3", "&#55203;"},  // U+D7A3, the last one
        {"\xE2\x82\xAC\xC3", "??"},
        {"\xF0\x9F\x98\x80", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_euc_kr(c.first), c.second);
        // The fused pass is the conversion followed by the reference encoder.
        EXPECT_EQ(utf8_to_euc_kr(c.first),
                  reference::ncr_encode(reference::convert(CHARSET_CP949, c.first, CHARSET_UTF8), 1));
    }
}

TEST(CharsetNames, BothVocabularies)
{
    // The name EUC-KR, in upper, lower or mixed case, is what turns references on; "euc_kr" with
    // an underscore selects the same charset without them. Names that match nothing, the empty one
    // and "utf-8" among them, fall back to CP949 instead of failing. The five-byte "SJIS\0" shows
    // that the length counts: a trailing NUL makes it a different name.
    struct Case {
        std::string_view name;
        Charset charset;
        bool references;
    } cases[] = {
        {"EUC-KR", CHARSET_CP949, true},   {"euc-kr", CHARSET_CP949, true},
        {"Euc-Kr", CHARSET_CP949, true},   {"euc_kr", CHARSET_CP949, false},
        {"cp949", CHARSET_CP949, false},   {"", CHARSET_CP949, false},
        {"EUC-KR ", CHARSET_CP949, false}, {"BIG5", CHARSET_BIG5, false},
        {"big5", CHARSET_BIG5, false},     {"Chi", CHARSET_BIG5, false},
        {"SJIS", CHARSET_SJIS, false},     {"jpn", CHARSET_SJIS, false},
        {"utf-8", CHARSET_CP949, false},   {std::string_view("SJIS\0", 5), CHARSET_CP949, false},
    };
    for (const Case& c : cases) {
        NamedCharset named = charset_by_name(c.name);
        EXPECT_EQ(named.charset, c.charset) << c.name;
        EXPECT_EQ(named.extensions_as_references, c.references) << c.name;
    }
    // This vocabulary differs from the one above: the underscore spelling also turns references
    // on, and an unknown or empty name is a fatal error, not a fallback to CP949.
    EXPECT_TRUE(naked_references_by_name("euc-kr"));
    EXPECT_TRUE(naked_references_by_name("EUC_KR"));
    EXPECT_FALSE(naked_references_by_name("CP949"));
    for (std::string_view unknown : {"utf-8", "cp949 ", "euckr", ""}) {
        // A try block is used because the message is compared too, with the rejected name quoted
        // in it. ADD_FAILURE is reached only when the call returns without throwing.
        try {
            naked_references_by_name(unknown);
            ADD_FAILURE() << "no fatal error for " << unknown;
        } catch (const velmar::Fatal& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown encoding \"" + std::string(unknown) + "\"");
        }
    }
}

TEST(NcrEncode, RulesCases)
{
    // The same bytes can give different answers in the two modes. A lone lead byte at the end
    // becomes '?' in NCR_ALL but stays as it is in NCR_EXTENSIONS, and 0xB0 0xFF becomes '?' in
    // the first and stays in the second. The empty cell 0xA2E6 is written as "&#0;" here, while
    // convert_charset gives '?' for it.
    struct Case {
        const char* what;
        std::string in;
        NcrMode mode;
        std::string out;
    } cases[] = {
        {"two syllables", "\xB0\xA1\xB3\xAA", NCR_ALL, "&#44032;&#45208;"},
        {"KS X 1001 stays in mode 1", "\xB0\xA1\xB3\xAA", NCR_EXTENSIONS, "\xB0\xA1\xB3\xAA"},
        {"extension in mode 0", "\x8C\x63", NCR_ALL, "&#46624;"},
        {"extension in mode 1", "\x8C\x63", NCR_EXTENSIONS, "&#46624;"},
        {"ASCII after a syllable",
         "\xB0\xA1"
         "A",
         NCR_ALL, "&#44032;A"},
        {"U+AC02 either mode", "\x81\x41", NCR_EXTENSIONS, "&#44034;"},
        {"symbol with three digits", "\xA1\xA4", NCR_ALL, "&#183;"},
        {"empty cell", "\xA2\xE6", NCR_ALL, "&#0;"},
        {"hanja", "\xCA\xA1", NCR_ALL, "&#20285;"},
        {"hanja stays in mode 1", "\xCA\xA1", NCR_EXTENSIONS, "\xCA\xA1"},
        {"0xC9 then high byte", "\xC9\xA1\x41", NCR_ALL, "\xC9\x41"},
        // A byte below 0x80 that completes no code is never swallowed.
        {"lead then backslash", "\xB0\\\"", NCR_ALL, "?\\\""},
        {"0xFF then markup", "\xFF<b>", NCR_ALL, "\xFF<b>"},
        {"lead then backslash, mode 1", "\x81\\", NCR_EXTENSIONS, "?\\"},
        {"lead then 0x7F, mode 1", "\xA1\x7F", NCR_EXTENSIONS, "?\x7F"},
        {"extension range, trail 0x80",
         "\x81\x80"
         "a",
         NCR_EXTENSIONS, "?a"},
        {"bad high trail is taken",
         "\xB0\xFF"
         "a",
         NCR_ALL, "?a"},
        {"lead at the end", "a\xB0", NCR_ALL, "a?"},
        {"0x80 at the end", "a\x80", NCR_ALL, "a\x80"},
        {"lead at the end, mode 1", "a\xB0", NCR_EXTENSIONS, "a\xB0"},
        {"hanja lead, low trail", "\xCA\x41", NCR_ALL, "?A"},
        {"hanja lead, high bad trail",
         "\xCA\x90"
         "A",
         NCR_ALL, "?A"},
        {"KS X 1001 with bad trail, mode 1", "\xB0\xFF", NCR_EXTENSIONS, "\xB0\xFF"},
        {"empty", "", NCR_ALL, ""},
    };
    for (const auto& c : cases) {
        // The form is the last argument of the engine's call, so one table row covers each form
        // that runs; the name in the message tells which of them broke the rule.
        for (ConversionForm form : forms_that_run())
            EXPECT_EQ(hex(ncr_encode(c.in, c.mode, form)), hex(c.out)) << c.what << ", " << form_name(form);
        EXPECT_EQ(hex(reference::ncr_encode(c.in, c.mode)), hex(c.out)) << "reference: " << c.what;
    }
}

TEST(NcrDecode, RulesCases)
{
    // Up to five characters after "&#" are read as the number, which is why "8213a" counts as
    // 8213. Shorter references stay as text even where the character has a code: "&#183;" is kept
    // although U+00B7 is 0xA1A4. Decoding thus does not undo every NCR_ALL encoding, which does
    // write "&#183;" for that symbol.
    const std::pair<std::string, std::string> cases[] = {
        {"x&#44032;y", "x\xB0\xA1y"},
        {"&#44032;&#45208;", "\xB0\xA1\xB3\xAA"},
        {"&#46624;", "\x8C\x63"},
        {"&#4403;", "&#4403;"},
        {"&#00065;", "&#00065;"},
        {"&#65;", "&#65;"},
        {"&#183;", "&#183;"},
        {"AT&T", "AT&T"},
        {"&#x AC00;", "&#x AC00;"},
        {"&#99999;", "&#99999;"},  // beyond 16 bits: no code, stays
        {"&#-4403;", "&#-4403;"},
        {"&#+4403;&#44032;", "&#+4403;\xB0\xA1"},
        {"& #44032;", "& #44032;"},
        {"&&#44032;", "&\xB0\xA1"},
        {"&#44032", "&#44032"},      // no ';' within the text
        {"&# 12288;", "&# 12288;"},  // " 1228" is 1228, which has no code
        {"&#12288;", "\xA1\xA1"},    // U+3000
        {"&#8213a;", "\xA1\xAA"},    // digits end at 'a': 8213, U+2015
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(ncr_decode(c.first)), hex(c.second)) << c.first;
        EXPECT_EQ(hex(reference::ncr_decode(c.first)), hex(c.second)) << "reference: " << c.first;
    }
}

TEST(NakedUnicode, RulesCases)
{
    struct Case {
        std::string in;
        int dir;
        bool refs;
        std::string start, end, out;
    } cases[] = {
        {"\xB0\xA1"
         "A",
         0, false, "\\u", "", "\\uAC00A"},
        {"\xB0\xA1"
         "A",
         0, false, "&#x", ";", "&#xAC00;A"},
        {"\xA1\xA4", 0, false, "\\u", "", "\\uB7"},
        {"\x81\x20", 0, false, "\\u", "", "? "},
        {"\xA2\xE6", 0, false, "\\u", "", "\\u0"},
        {"\xC9\xA1"
         "a",
         0, false, "\\u", "", "\xC9\\uC8C2"},  // 0xA1 0x61 is a code
        {"\xC9\xA1!", 0, false, "\\u", "", "\xC9?!"},
        {"x\xB0", 0, false, "\\u", "", "x?"},
        {"\\uac00", 1, false, "\\u", "", "\xB0\xA1"},
        {"\\uB620", 1, false, "\\u", "", "\x8C\x63"},
        {"\\uB620", 1, true, "\\u", "", "&#46624;"},
        {"\\uAC00", 1, true, "\\u", "", "\xB0\xA1"},
        {"\\uB7", 1, false, "\\u", "", "\\uB7"},
        {"\\u20AC", 1, false, "\\u", "", "\\u20AC"},
        {"\\uZZZZ", 1, false, "\\u", "", "\\uZZZZ"},
        {"x\\uAC0", 1, false, "\\u", "", "x\\uAC0"},
        {"ac00", 1, false, "", "", "\xB0\xA1"},
        {"ac00ac0", 1, false, "", "",
         "\xB0\xA1"
         "ac0"},
        {"\\u\\uAC00", 1, false, "\\u", "", "\\u\xB0\xA1"},
        {"[AC00][AC00", 1, false, "[", "]", "\xB0\xA1[AC00"},
        {"20AC-ac00", 1, false, "", "", "20AC-\xB0\xA1"},  // "20AC" has no code: the scan goes on by one byte
        {"", 1, false, "\\u", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(naked_unicode_convert(c.in, c.dir, c.refs, c.start, c.end)), hex(c.out)) << c.in;
        // The reference has one function for each direction where the engine takes `dir`, and its
        // encoder has no parameter for `refs`.
        std::string ref = c.dir == 0 ? reference::naked_encode(c.in, c.start, c.end)
                                     : reference::naked_decode(c.in, c.refs, c.start, c.end);
        EXPECT_EQ(hex(ref), hex(c.out)) << "reference: " << c.in;
    }
    // Ten bytes is the longest affix allowed, and both affixes may have that length at once. The
    // checks after this one use eleven bytes, as a start string when decoding and as an end string
    // when encoding, so the limit is seen on both affixes and in both directions.
    EXPECT_NO_THROW(naked_unicode_convert("a", 0, false, "0123456789", "0123456789"));
    try {
        naked_unicode_convert("a", 1, false, "01234567890", "");
        ADD_FAILURE() << "no fatal error";
    } catch (const velmar::Fatal& e) {
        // The message is compared whole, with its tag and line break, so any change of its wording
        // shows up here.
        EXPECT_STREQ(e.what(), "Can't use string over 10 charactors <br />\non unicode start string or end string");
    }
    EXPECT_THROW(naked_unicode_convert("a", 0, false, "", "01234567890"), velmar::Fatal);
}

// Text made of the pieces the rules care about: ASCII runs long and short,
// valid codes of every charset, lead bytes with every kind of next byte,
// NULs, UTF-8 of every length (cut and overlong too) and references.
std::string generated_text(std::mt19937& rng, std::size_t pieces)
{
    // Pieces are joined with nothing between them, so a lead byte that ends one piece may take the
    // first byte of the next. They are appended as C strings, which means a piece cannot hold a
    // NUL; the loop below adds NULs itself.
    static const char* const kPieces[] = {
        "a",
        "plain ASCII words of some length <b>",
        " ",
        "\\",
        "\"",
        "&#",
        ";",
        "&#44032;",
        "&#46624;",
        "&#00065;",
        "&#99999;",
        "\\u",
        "AC00",
        "b620",
        "\\uAC00",
        "\xB0\xA1",
        "\x81\x41",
        "\x8C\x63",
        "\xC6\x52",
        "\xA1\xA4",
        "\xCA\xA1",
        "\xFD\xFE",
        "\xA2\xE6",
        "\x80",
        "\xC9",
        "\xFE",
        "\xFF",
        "\x81",
        "\xC8",
        "\xA1",
        "\xB1",
        "\xDF",
        "\x81\x5F",
        "\xEB\x40",
        "\xA1\xC3",
        "\xC6\xA1",
        "\xEA\xB0\x80",
        "\xEB\x98\xA0",
        "\xE2\x82\xAC",
        "\xC3\xA9",
        "\xEF\xBD\xB1",
        "\xF0\x9F\x98\x80",
        "\xF0\x90\x80\xBC",
        "\xF8\x88\x80\x80\x80",
        "\xFC\x84\x80\x80\x80\x80",
        "\xE0\x81\xBC",
        "\xED\xA0\x80",
        "\xC0\xBC",
        "\xE3\x80",
        "\x7F",
        "\x41",
        "\x5B",
        "\x7B",
    };
    // Taken from the array, so a piece can be added to the table without touching the loop. Adding
    // one changes which texts the fixed seeds produce.
    constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
    std::string s;
    for (std::size_t i = 0; i < pieces; ++i) {
        // The low four bits choose the kind and the remaining bits choose the piece, so the two
        // choices do not depend on each other. For r = 0x35 the low bits are 5, so a piece is
        // taken, and 0x35 >> 4 = 3 picks the backslash. About one step in sixteen adds a random
        // byte and one in sixteen a NUL.
        std::uint32_t r = rng();
        if (r % 16 == 0) s += static_cast<char>(rng() & 0xFF);
        else if (r % 16 == 1) s += '\0';
        else s += kPieces[(r >> 4) % kCount];
    }
    return s;
}

TEST(Engine, MatchesThePlainRulesOnGeneratedText)
{
    // std::mt19937 gives the same sequence for the same seed on every platform, so a failing round
    // comes back on the next run.
    std::mt19937 rng(20260101);
    for (int round = 0; round < 3000; ++round) {
        std::string in = generated_text(rng, 1 + rng() % 40);
        // ASSERT ends the whole test at the first difference. The input is printed in hex with the
        // direction and the form, which is enough to turn it into a new row of a rules table.
        for (Charset from : kCharsets)
            for (Charset to : kCharsets)
                for (ConversionForm form : forms_that_run())
                    ASSERT_EQ(hex(convert_charset(to, in, from, form)), hex(reference::convert(to, in, from)))
                        << from << "->" << to << " of " << hex(in) << ", " << form_name(form);
        // The one-step conversion is held against two reference steps, to CP949 and then to
        // references with mode 1.
        ASSERT_EQ(hex(utf8_to_euc_kr(in)),
                  hex(reference::ncr_encode(reference::convert(CHARSET_CP949, in, CHARSET_UTF8), 1)))
            << hex(in);
        for (NcrMode mode : {NCR_ALL, NCR_EXTENSIONS})
            for (ConversionForm form : forms_that_run())
                ASSERT_EQ(hex(ncr_encode(in, mode, form)), hex(reference::ncr_encode(in, mode)))
                    << hex(in) << ", " << form_name(form);
        ASSERT_EQ(hex(ncr_decode(in)), hex(reference::ncr_decode(in))) << hex(in);
        // The pairs take turns by round, 750 rounds each. The empty pair makes any four hex digits
        // a candidate for decoding, and the last pair has a start string of the full ten bytes
        // allowed.
        static const char* const kAffixes[][2] = {{"\\u", ""}, {"", ""}, {"&#x", ";"}, {"0123456789", "]"}};
        const auto& a = kAffixes[round % 4];
        ASSERT_EQ(hex(naked_unicode_convert(in, 0, false, a[0], a[1])), hex(reference::naked_encode(in, a[0], a[1])));
        for (bool refs : {false, true})
            ASSERT_EQ(hex(naked_unicode_convert(in, 1, refs, a[0], a[1])),
                      hex(reference::naked_decode(in, refs, a[0], a[1])))
                << hex(in);
    }
}

// The worst cases are reached by the inputs that should reach them, and each
// direction stays inside them (the sanitizer build turns a byte past the
// buffer into a failure).
TEST(Engine, OutputBounds)
{
    // Gives the writer to at_worst_case together with the bound under test. Each `fill` takes a
    // buffer and its capacity and returns the number of bytes it wrote.
    auto exact = [](std::size_t cap, auto&& fill) { return at_worst_case(cap, fill); };
    // `unit` is the input that grows most in its direction. A Shift_JIS katakana grows from one
    // byte to three, and a stray UTF-8 byte such as 0xB7 is read as U+00B7 and grows from one byte
    // to two in CP949.
    struct Worst {
        Charset from, to;
        std::string unit;
        std::size_t out_per_unit;
    } worst[] = {
        {CHARSET_CP949, CHARSET_UTF8, "\xB0\xA1", 3}, {CHARSET_BIG5, CHARSET_UTF8, "\xA4\x40", 3},
        {CHARSET_SJIS, CHARSET_UTF8, "\xB1", 3},      {CHARSET_UTF8, CHARSET_CP949, "\xB7", 2},
        {CHARSET_UTF8, CHARSET_BIG5, "\xA2", 2},      {CHARSET_UTF8, CHARSET_SJIS, "\xA2", 2},
        {CHARSET_UTF8, CHARSET_UTF8, "\xA2", 2},      {CHARSET_SJIS, CHARSET_BIG5, "\xA4", 2},
        {CHARSET_CP949, CHARSET_BIG5, "a", 1},
    };
    for (const Worst& w : worst) {
        // Long enough for the block loops of every form.
        std::string in;
        // With one-byte units this makes two blocks of 64 bytes and 9 bytes over, so the code that
        // handles the rest after the blocks runs as well.
        for (int i = 0; i < 137; ++i) in += w.unit;
        std::size_t cap = worst_case_size(w.from, w.to, in.size());
        for (ConversionForm form : forms_that_run()) {
            std::string out =
                exact(cap, [&](char* o, std::size_t c) { return convert_charset(o, c, w.to, in, w.from, form); });
            EXPECT_EQ(out.size(), 137 * w.out_per_unit);
            // Equality shows that the bound is tight as well as sufficient: for CP949 to UTF-8,
            // 274 bytes in give 137 * 3 = 411 bytes out, and worst_case_size must say 411.
            EXPECT_EQ(out.size(), cap) << w.from << "->" << w.to << ", " << form_name(form);
        }
    }
    std::string syllables;
    // U+B620 takes three bytes in UTF-8 and eight as "&#46624;", so 99 bytes become 264, and the
    // bound must be exactly that.
    for (int i = 0; i < 33; ++i) syllables += "\xEB\x98\xA0";
    EXPECT_EQ(exact(worst_case_euc_kr(syllables.size()),
                    [&](char* o, std::size_t c) { return utf8_to_euc_kr(o, c, syllables); })
                  .size(),
              worst_case_euc_kr(syllables.size()));
    // An odd length: each syllable grows from two bytes to eight, and the lone lead byte at the
    // end gives one '?'. The loop inserts at the front of both strings in step, which keeps that
    // byte last. The result is 42 references and a '?', 337 bytes from 85.
    std::string cp949 = "\xB0\xA1\xB0\xA1\xB0";
    std::string references = "&#44032;&#44032;?";
    for (int i = 0; i < 40; ++i) {
        cp949.insert(0, "\xB0\xA1");
        references.insert(0, "&#44032;");
    }
    for (ConversionForm form : forms_that_run())
        EXPECT_EQ(exact(worst_case_ncr_encode(cp949.size()),
                        [&](char* o, std::size_t c) { return ncr_encode(o, c, cp949, NCR_ALL, form); }),
                  references)
            << form_name(form);
    EXPECT_EQ(worst_case_naked_encode(5, "\\u", ""), 2 * 6 + 1u);
    EXPECT_EQ(worst_case_naked_decode(8, true, "", ""), 16u);
    EXPECT_EQ(exact(16, [&](char* o, std::size_t c) { return naked_unicode_decode(o, c, "b620B620", true, "", ""); }),
              "&#46624;&#46624;");
}

// Each direction asked to write into one byte less than its worst case
// refuses before writing anything, whatever the input; at the worst case
// itself it writes the whole result.
TEST(Engine, CapacityBelowTheWorstCaseIsRefused)
{
    using Write = std::function<std::size_t(char*, std::size_t)>;
    // Functions with different parameters are wrapped in one call shape, buffer and capacity, so
    // that a single loop can put them all through the same checks.
    struct Direction {
        std::string what;
        std::size_t worst;
        Write write;
    };
    std::vector<Direction> directions;
    // The writers stored in `directions` refer to these strings and run only in the last loop, so
    // the strings must live until the test ends.
    const std::string cp949 = "\xB0\xA1"
                              "a\x81\x41";
    const std::string utf8 = "\xEA\xB0\x80"
                             "a\xEB\x98\xA0";
    const std::string references = "&#44032;x";
    for (Charset from : kCharsets) {
        for (Charset to : kCharsets) {
            // `in` refers to one of the two strings above, not to a copy, so capturing it by
            // reference stays valid after this iteration, while `from` and `to` are captured by
            // value because they end with the loops. Big5 and Shift_JIS are given the CP949 bytes,
            // which is enough: the checks ask for a refusal and for some output, not for
            // particular bytes.
            const std::string& in = from == CHARSET_UTF8 ? utf8 : cp949;
            directions.push_back({"convert_charset " + std::to_string(from) + "->" + std::to_string(to),
                                  worst_case_size(from, to, in.size()), [&in, from, to](char* o, std::size_t c) {
                                      return velmar::charset::convert_charset(o, c, to, in, from);
                                  }});
        }
    }
    directions.push_back({"utf8_to_euc_kr", worst_case_euc_kr(utf8.size()),
                          [&](char* o, std::size_t c) { return velmar::charset::utf8_to_euc_kr(o, c, utf8); }});
    // `mode` is captured by value because the loop variable is gone by the time the writer runs.
    for (NcrMode mode : {NCR_ALL, NCR_EXTENSIONS})
        directions.push_back(
            {"ncr_encode " + std::to_string(mode), worst_case_ncr_encode(cp949.size()),
             [&, mode](char* o, std::size_t c) { return velmar::charset::ncr_encode(o, c, cp949, mode); }});
    directions.push_back({"ncr_decode", worst_case_ncr_decode(references.size()),
                          [&](char* o, std::size_t c) { return velmar::charset::ncr_decode(o, c, references); }});
    directions.push_back({"naked_unicode_encode", worst_case_naked_encode(cp949.size(), "\\u", ";"),
                          [&](char* o, std::size_t c) { return naked_unicode_encode(o, c, cp949, "\\u", ";"); }});
    for (bool refs : {false, true})
        directions.push_back({std::string("naked_unicode_decode ") + (refs ? "references" : "codes"),
                              worst_case_naked_decode(10, refs, "", ""), [refs](char* o, std::size_t c) {
                                  return naked_unicode_decode(o, c, "b620\\uAC00", refs, "", "");
                              }});
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.what);
        // Needed before the subtraction below: a worst case of zero would wrap d.worst - 1 round
        // to a huge capacity.
        ASSERT_GT(d.worst, 0u);
        // The fill byte marks untouched memory, so a partial write before the refusal changes the
        // buffer unless it happens to write that same byte.
        std::string buffer(d.worst, '\x55');
        EXPECT_THROW(d.write(&buffer[0], d.worst - 1), CapacityTooSmall);
        EXPECT_EQ(buffer, std::string(d.worst, '\x55')) << "written before refusing";
        EXPECT_THROW(d.write(&buffer[0], 0), CapacityTooSmall);
        // Declared outside the macro because EXPECT_NO_THROW runs its statement in a block of its
        // own, and the count is needed after it.
        std::size_t n = 0;
        EXPECT_NO_THROW(n = d.write(&buffer[0], d.worst));
        EXPECT_GT(n, 0u);
        EXPECT_LE(n, d.worst);
    }
}

// Empty texts and affixes may come as views with no data at all: nothing is
// copied from or to a null pointer (the sanitizer build fails on that).
TEST(Engine, EmptyViewsWithoutData)
{
    // A default string_view has a null data pointer, unlike one made from "", which points to a
    // NUL. The distinction matters because memcpy from a null pointer is undefined behaviour even
    // for zero bytes.
    const std::string_view none;
    ASSERT_EQ(none.data(), nullptr);
    EXPECT_EQ(naked_unicode_convert("\xB0\xA1"
                                    "a",
                                    0, false, none, none),
              "AC00a");
    EXPECT_EQ(naked_unicode_convert("\xB0\xA1", 0, false, "\\u", none), "\\uAC00");
    EXPECT_EQ(naked_unicode_convert("\xB0\xA1", 0, false, none, ";"), "AC00;");
    EXPECT_EQ(hex(naked_unicode_convert("ac00b620", 1, true, none, none)), hex("\xB0\xA1&#46624;"));
    EXPECT_EQ(hex(naked_unicode_convert("\\uac00", 1, false, "\\u", none)), hex("\xB0\xA1"));
    EXPECT_EQ(hex(naked_unicode_convert("ac00]", 1, false, none, "]")), hex("\xB0\xA1"));
    // An empty text into no buffer at all.
    EXPECT_EQ(naked_unicode_encode(nullptr, 0, none, none, none), 0u);
    // A worst case of zero bytes is not below a capacity of zero, so these calls must return 0 and
    // not throw CapacityTooSmall.
    EXPECT_EQ(naked_unicode_decode(nullptr, 0, none, true, none, none), 0u);
    EXPECT_EQ(velmar::charset::ncr_encode(nullptr, 0, none, NCR_ALL), 0u);
    EXPECT_EQ(velmar::charset::ncr_decode(nullptr, 0, none), 0u);
    EXPECT_EQ(velmar::charset::utf8_to_euc_kr(nullptr, 0, none), 0u);
    for (Charset from : kCharsets)
        for (Charset to : kCharsets) EXPECT_EQ(velmar::charset::convert_charset(nullptr, 0, to, none, from), 0u);
}

TEST(Engine, InputIsOnlyRead)
{
    // One text with something for each direction to work on: a CP949 code, a numeric reference, a
    // naked code, a UTF-8 syllable and a stray 0xFF. The results are dropped, since only the input
    // is compared afterwards.
    const std::string original = "\xB0\xA1&#44032;\\uAC00\xEA\xB0\x80\xFF";
    std::string in = original;
    convert_charset(CHARSET_UTF8, in, CHARSET_CP949);
    convert_charset(CHARSET_CP949, in, CHARSET_UTF8);
    utf8_to_euc_kr(in);
    ncr_encode(in, NCR_ALL);
    ncr_encode(in, NCR_EXTENSIONS);
    ncr_decode(in);
    naked_unicode_convert(in, 0, false, "\\u", "");
    naked_unicode_convert(in, 1, true, "\\u", "");
    EXPECT_EQ(in, original);
}

// Every two-byte code of each charset, decoded by the engine and by Python's
// codec (which the tables were generated from), differs exactly in the cells
// where Velmar's variant differs from the codec's.
TEST(Engine, EveryCodeAgainstPythonCodecs)
{
    // `differs` holds the codes where a difference is expected. Two of them appear in the rules
    // cases above: 0xA2E6 is an empty cell here, and 0x815F in Shift_JIS gives a plain backslash.
    struct Codec {
        Charset id;
        const char* codec;
        std::set<unsigned> differs;
    } charsets[] = {
        {CHARSET_CP949, "cp949", {0xA2E6, 0xA2E7}},
        {CHARSET_SJIS, "shift_jis", {0x815F}},
        {CHARSET_BIG5, "big5", {}},
    };
    // Big5: the seven U+FFFD cells, and the ETEN block where the codec differs.
    for (unsigned c : {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE}) charsets[2].differs.insert(c);
    // Prints a line for each pair of a lead from 0x81 to 0xFF and a trail from 0x40 to 0xFF. The
    // value is 0 when the codec refuses the pair, when it reads the pair as more than one
    // character, and when the character lies beyond 16 bits.
    const char* kScript = "import sys\n"
                          "codec = sys.argv[1]\n"
                          "for lead in range(0x81, 0x100):\n"
                          "    for t in range(0x40, 0x100):\n"
                          "        try:\n"
                          "            s = bytes([lead, t]).decode(codec)\n"
                          "        except UnicodeDecodeError:\n"
                          "            s = ''\n"
                          "        v = ord(s) if len(s) == 1 and ord(s) <= 0xFFFF else 0\n"
                          "        print('%04X %04X' % (lead * 256 + t, v))\n";
    for (auto& cs : charsets) {
        // The script stands inside the shell's double quotes and Python's triple single quotes. It
        // must therefore hold no double quote, dollar sign or backquote, and no three single
        // quotes in a row. The codec's name arrives as sys.argv[1].
        std::string cmd = std::string("/usr/bin/python3 -c \"") + "exec('''" + kScript + "''')\" " + cs.codec;
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        unsigned code, value;
        int lines = 0;
        std::set<unsigned> differs;
        while (std::fscanf(pipe, "%X %X", &code, &value) == 2) {
            // Counted before the `continue` below, so skipped Shift_JIS pairs still belong to the
            // total checked after the loop.
            ++lines;
            std::string in = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            std::size_t len;
            std::uint16_t ours = mb_char_decode(reinterpret_cast<const unsigned char*>(in.data()), 2, cs.id, &len);
            // Brings the engine's answer to the script's convention: a pair that is not taken as
            // one two-byte character, or that has no code and yields '?', counts as 0.
            if (len != 2 || ours == '?') ours = 0;
            if (cs.id == CHARSET_SJIS && (code >> 8) >= 0xA1 && (code >> 8) <= 0xDF) continue;  // one-byte katakana
            if (ours != value) differs.insert(code);
        }
        // popen succeeds even when the interpreter is absent, because it only starts a shell; the
        // exit status is what reveals that. The count after it, 127 leads times 192 trails,
        // catches output that stopped early.
        ASSERT_EQ(pclose(pipe), 0);
        ASSERT_EQ(lines, 127 * 192);
        // Differences found inside this block are added to the expected set, so there any outcome
        // is accepted. Outside it the sets must be equal, which means that an expected difference
        // that disappears fails the test just as a new one does.
        if (cs.id == CHARSET_BIG5) {
            for (unsigned c : differs)
                if (c >= 0xC6A1 && c <= 0xC8FE) cs.differs.insert(c);
        }
        EXPECT_EQ(differs, cs.differs) << cs.codec;
    }
}

}  // namespace

namespace {

// The bulk paths take 64 bytes at a time and find the characters of a block
// from masks: a character that breaks the pattern, or straddles a block's
// end, must come out as the plain rules have it wherever it falls. Each
// piece goes at every offset of a long run of well-formed text of the
// charset (lone high bytes included, so that the run is shifted by one).
TEST(Engine, PiecesAtEveryOffsetOfLongRuns)
{
    struct Run {
        Charset charset;
        std::string unit;
    } runs[] = {
        {CHARSET_CP949, "\xB0\xA1\xC7\xD1 a\x81\x41\xCA\xA1\xC6\x52"},
        {CHARSET_BIG5, "\xA4\x40\xB0\xEA x\xA4\x7E\xC5\xA1"},
        {CHARSET_SJIS, "\x82\xA0\x88\x9F\xB1 k\x83\x41\xE0\x40"},
        {CHARSET_UTF8, "\xEA\xB0\x80\xED\x9E\xA3 a\xE4\xB8\x80\xE3\x81\x82"},
        // Mostly ASCII: more than half of a block's bytes start characters.
        {CHARSET_CP949, "ab cd \xB0\xA1 ef gh ij\x8C\x63 kl mn"},
        {CHARSET_UTF8, "ab cd \xEA\xB0\x80 ef gh ij kl \xEB\x98\xA0 mn op"},
    };
    // The empty piece leaves the run unbroken as a baseline. The NUL is built with a count because
    // a literal "\0" would convert to an empty string.
    const std::string pieces[] = {
        "",
        "\x80",
        "\xC9",
        "\xFE",
        "\xFF",
        "\x81",
        "\xCA",
        "\xCA\x81",
        "\xB0\x41",
        "\x81\x7B",
        "\xA1\xA4",
        std::string(1, '\0'),
        "\xA4",
        "\xA1\x7F",
        "\xB1",
        "\x85\x40",
        "\xEF\xBF\xBD",
        "\xC3\xA9",
        "\xE0\xA0\x80",
        "\xE0\x80\x80",
        "\xF0\x9F\x98\x80",
        "\xEA\xB0",
        "\xBC",
        "\xED\xA0\x80",
    };
    const std::vector<ConversionForm> forms = forms_that_run();
    for (const Run& run : runs) {
        std::string text;
        while (text.size() < 300) text += run.unit;
        for (const std::string& piece : pieces) {
            // Offsets to 200 pass the block ends at 64, 128 and 192, and at least 100 bytes still
            // follow the piece, so block code has text to work on after it as well. An offset may
            // also fall inside a character: at 1 in the first run, the piece separates 0xB0 from
            // its trail byte 0xA1.
            for (std::size_t at = 0; at <= 200; ++at) {
                std::string in = text.substr(0, at) + piece + text.substr(at);
                for (Charset to : kCharsets) {
                    if (to == run.charset) continue;
                    const std::string plain = reference::convert(to, in, run.charset);
                    for (ConversionForm form : forms) {
                        // Compares the raw strings and formats hex only on a mismatch, since this
                        // line is reached 86,832 times for each form. FAIL leaves the test at
                        // once, so one broken form does not flood the log.
                        if (convert_charset(to, in, run.charset, form) == plain) continue;
                        FAIL() << run.charset << "->" << to << " with " << hex(piece) << " at " << at << ", "
                               << form_name(form) << ": " << hex(convert_charset(to, in, run.charset, form))
                               << " instead of " << hex(plain);
                    }
                }
                // ncr_encode reads CP949, so only the runs in that charset go through the
                // reference checks.
                if (run.charset != CHARSET_CP949) continue;
                for (NcrMode mode : {NCR_ALL, NCR_EXTENSIONS}) {
                    const std::string plain = reference::ncr_encode(in, mode);
                    for (ConversionForm form : forms)
                        ASSERT_EQ(hex(ncr_encode(in, mode, form)), hex(plain))
                            << "references, mode " << mode << ", with " << hex(piece) << " at " << at << ", "
                            << form_name(form);
                }
            }
        }
    }
}

// Results of several megabytes are written into memory advised for huge
// pages; the bytes must be those of the plain rules all the same.
TEST(Engine, LargeTexts)
{
    std::mt19937 rng(11);
    std::string cp949;
    while (cp949.size() < (6u << 20)) {
        cp949 += generated_text(rng, 20);
        // Adds 200 pairs with leads 0xB0-0xC8 and trails 0xA1-0xFE, the Hangul syllables of KS X
        // 1001, so long well-formed stretches alternate with the mixed pieces.
        for (int i = 0; i < 200; ++i) {
            cp949 += static_cast<char>(0xB0 + rng() % 25);
            cp949 += static_cast<char>(0xA1 + rng() % 94);
        }
        // The generated part may end in a lead byte, which shifts the pairs after it by one and
        // leaves the last byte alone. A space is never a trail byte, so the next round starts on a
        // character again.
        cp949 += ' ';
    }
    // Keeps the test honest about its size: two bytes can become three, so 6 MiB of CP949 ask for
    // about 9 MiB of room.
    ASSERT_GE(worst_case_size(CHARSET_CP949, CHARSET_UTF8, cp949.size()), 8u << 20);
    const std::string utf8 = reference::convert(CHARSET_UTF8, cp949, CHARSET_CP949);
    // The way back is computed by the reference and not taken from `cp949`, because bytes without
    // a code became '?' on the way out and cannot return.
    const std::string back = reference::convert(CHARSET_CP949, utf8, CHARSET_UTF8);
    const std::string references = reference::ncr_encode(cp949, NCR_ALL);
    for (ConversionForm form : forms_that_run()) {
        // The strings are compared inside EXPECT_TRUE so that a failure prints the form's name and
        // not megabytes of text.
        EXPECT_TRUE(convert_charset(CHARSET_UTF8, cp949, CHARSET_CP949, form) == utf8) << form_name(form);
        EXPECT_TRUE(convert_charset(CHARSET_CP949, utf8, CHARSET_UTF8, form) == back) << form_name(form);
        EXPECT_TRUE(ncr_encode(cp949, NCR_ALL, form) == references) << form_name(form);
    }
}

// The chosen form is one that runs, named as the chooser names it, and the
// form names are distinct (VELMAR_FORM_CHARSET picks by them).
TEST(Engine, ChosenFormRunsAndIsNamed)
{
    const ConversionForm chosen = chosen_conversion_form();
    EXPECT_TRUE(conversion_form_runs(chosen));
    EXPECT_STREQ(conversion_form(), form_name(chosen));
    std::set<std::string> names;
    for (ConversionForm form :
         {ConversionForm::portable, ConversionForm::sse2, ConversionForm::avx2, ConversionForm::avx512})
        names.insert(form_name(form));
    // Two forms sharing a name would leave fewer than four entries, so this one comparison covers
    // both spelling and distinctness. The extra parentheses keep the macro from splitting its
    // argument at the commas in the braces.
    EXPECT_EQ(names, (std::set<std::string>{"portable", "sse2", "avx2", "avx512"}));
    // Exactly one of the two plainest forms is built.
    EXPECT_NE(conversion_form_runs(ConversionForm::portable), conversion_form_runs(ConversionForm::sse2));
}

}  // namespace

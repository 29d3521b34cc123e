// The Hangul test, the trail-byte judgement and the substring, run from one
// table of cases in three forms: plain CP949, CP949 with every character
// given as a numeric reference, and UTF-8.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../charset/whole.h"
#include "charset/engine.h"
#include "text/substr_chars.h"
#include "text/text.h"

using namespace velmar::charset;
using namespace velmar::charset::whole;
using velmar::text::is_hangul;
using velmar::text::is_trail_byte;
using velmar::text::substr;

namespace {

// CP949 syllables used below.
const std::string GA = "\xB0\xA1";    // 가 (KS X 1001)
const std::string NA = "\xB3\xAA";    // 나, trail 0xAA lies in 0x81-0xC6
const std::string DA = "\xB4\xD9";    // 다, trail 0xD9 lies above 0xC6
const std::string GAK = "\x81\x41";   // 갂, an extension syllable with an ASCII-range trail
const std::string TTOM = "\x8C\x63";  // 똠, extension syllable
const std::string HAN = "\xF9\xD3";   // 漢, hanja

struct Case {
    const char* name;
    std::string text;  // CP949
    long start;
    std::optional<long> length;
    std::optional<std::string> expected;  // CP949; nullopt is false
};

const Case kCases[] = {
    // Cut points rounded to whole characters.
    {"end rounded forward", GA + NA + DA, 0, 3, GA + NA},
    {"start moved off a trail byte", GA + NA + DA, 1, 2, NA},
    {"start on a trail byte, length 0", GA + NA + DA, 1, 0, ""},
    {"start on the last trail byte", GA + NA + DA, 5, 1, ""},
    {"start on a lead byte", GA + NA + DA, 2, 2, NA},
    {"length 0 on a lead byte", GA + NA + DA, 2, 0, ""},
    {"no length runs to the end", GA + NA + DA, 2, std::nullopt, NA + DA},
    {"no length from a trail byte", GA + NA + DA, 3, std::nullopt, DA},
    {"whole text", GA + NA + DA, 0, std::nullopt, GA + NA + DA},
    // The host's rules for negative and oversized values.
    {"negative start takes the last syllable", GA + NA + DA, -2, std::nullopt, DA},
    {"negative start on a trail byte", GA + NA + DA, -3, std::nullopt, DA},
    {"negative start beyond the beginning", GA + NA + DA, -100, 2, GA},
    {"negative length", GA + NA + DA, 0, -2, GA + NA},
    {"negative length from a trail byte", GA + NA + DA, 1, -2, NA},
    {"negative length beyond the start", GA + NA + DA, 2, -100, ""},
    {"negative start and length", GA + NA + DA, -4, -1, NA + DA},
    {"length beyond the end", GA + NA + DA, 2, 100, NA + DA},
    {"huge length", GA + NA + DA, 0, 0x7FFFFFFFFFFFFFFFL, GA + NA + DA},
    {"start at the end", GA + NA + DA, 6, 1, std::nullopt},
    {"start beyond the end", GA + NA + DA, 7, std::nullopt, std::nullopt},
    {"huge start", GA, 0x7FFFFFFFFFFFFFFFL, 1, std::nullopt},
    {"empty text", "", 0, std::nullopt, std::nullopt},
    {"empty text, negative start", "", -1, 1, std::nullopt},
    // ASCII mixed in.
    {"ASCII then a syllable", "ab" + GA, 1, 2, "b" + GA},
    {"ASCII only", "hello world", 6, 3, "wor"},
    {"digits after trail 0xA1 stay out", GA + "123", 0, 2, GA},
    // A space ends the word the trail test scans: counted past the space,
    // the high bytes of 나 and the "a" after its trail would even the count.
    {"space ends the word", GA + " " + NA + "a", 1, 4, " " + NA + "a"},
    {"space right after the cut", GA + " " + GA, 0, 1, GA},
    // A letter after a trail byte of 0x81-0xC6 counts as double-byte
    // material and shifts the decision for a cut that falls on it; after a
    // trail byte above 0xC6 it does not.
    {"letter after trail 0xA1 joins the piece", GA + "a", 0, 2, GA + "a"},
    {"letter after trail 0xD9 stays out", DA + "a", 0, 2, DA},
    {"letter after trail 0xA1 is skipped at the start", GA + "ab", 2, 1, ""},
    {"letter after trail 0xD9 starts the piece", DA + "ab", 2, 1, "a"},
    // Judged with such a letter, a lead byte can count as a trail byte: the
    // start moves onto the second byte, and a length of 1 ends there too.
    {"start moved onto a second byte, nothing taken", "x" + NA + "a", 1, 1, ""},
    {"start moved onto a second byte", "x" + NA + "a" + GA, 1, 3, std::string("\xAA") + "a"},
    // Extension syllables and hanja.
    {"extension syllable", GAK + NA, 0, 2, GAK},
    {"start on an ASCII-range trail byte", GAK + NA, 1, 2, NA},
    {"extension syllable in the middle", GA + TTOM + DA, 1, 2, TTOM},
    {"hanja", HAN + GA, 0, 3, HAN + GA},
    {"hanja from a trail byte", HAN + GA, 1, std::nullopt, GA},
};

std::optional<std::string> to_utf8(const std::optional<std::string>& s)
{
    if (!s) return std::nullopt;
    return convert_charset(CHARSET_UTF8, *s, CHARSET_CP949);
}

std::optional<std::string> to_extension_references(const std::optional<std::string>& s)
{
    if (!s) return std::nullopt;
    return ncr_encode(*s, NCR_EXTENSIONS);
}

std::string show(const std::optional<std::string>& s)
{
    if (!s) return "false";
    std::string out;
    for (unsigned char c : *s) {
        char buf[8];
        snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        out += buf;
    }
    return '"' + out + '"';
}

}  // namespace

TEST(IsHangul, FirstByteAlone)
{
    EXPECT_EQ(is_hangul(""), 0);
    EXPECT_EQ(is_hangul("\xA1"), 1);
    EXPECT_EQ(is_hangul("\xFE\x41"), 1);
    EXPECT_EQ(is_hangul(GA + "abc"), 1);
    EXPECT_EQ(is_hangul("a" + GA), 0);
    EXPECT_EQ(is_hangul(GAK), 0);  // extension lead below 0xA1
    EXPECT_EQ(is_hangul("\xA0\xA1"), 0);
    EXPECT_EQ(is_hangul("\xFF"), 0);
    EXPECT_EQ(is_hangul(std::string("\0\xB0\xA1", 3)), 0);
}

TEST(IsTrailByte, ParityToTheEndOfTheWord)
{
    const std::string text = GA + NA + " " + DA;
    EXPECT_EQ(is_trail_byte(text, 0), 0);  // never at the start
    EXPECT_EQ(is_trail_byte(text, 1), 1);
    EXPECT_EQ(is_trail_byte(text, 2), 0);
    EXPECT_EQ(is_trail_byte(text, 3), 1);
    EXPECT_EQ(is_trail_byte(text, 4), 0);  // the space
    EXPECT_EQ(is_trail_byte(text, 6), 1);
    EXPECT_EQ(is_trail_byte(text, 7), 0);  // the end
    EXPECT_EQ(is_trail_byte(text, 100), 0);
    // Only rightwards: a stray lead byte before the word does not count.
    EXPECT_EQ(is_trail_byte("\xB0" + GA, 1), 0);
    EXPECT_EQ(is_trail_byte("\xB0" + GA, 2), 1);
    // An ASCII-range trail after 0x81-0xC6 is material; after 0xC7 it is not.
    EXPECT_EQ(is_trail_byte(GAK, 1), 1);
    EXPECT_EQ(is_trail_byte("\xC7\x41", 1), 0);
    EXPECT_EQ(is_trail_byte("\xC6\x7F", 1), 1);
    EXPECT_EQ(is_trail_byte("\xC6\x40", 1), 0);
}

// Out of CP949 mode the piece always comes back as EUC-KR: extension
// characters are written as references.
TEST(Substr, CasesInPlainCp949)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(substr(c.text, c.start, c.length, false)), show(to_extension_references(c.expected)));
    }
}

// Every character given as a reference: the cut counts it as its two CP949
// bytes, and the piece comes back with only the extension characters as
// references.
TEST(Substr, CasesWithReferences)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = ncr_encode(c.text, NCR_ALL);
        EXPECT_EQ(show(substr(text, c.start, c.length, false)), show(to_extension_references(c.expected)));
    }
}

// The same cuts in UTF-8 mode: a three-byte syllable counts as two bytes.
TEST(Substr, CasesInUtf8)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string text = convert_charset(CHARSET_UTF8, c.text, CHARSET_CP949);
        EXPECT_EQ(show(substr(text, c.start, c.length, true)), show(to_utf8(c.expected)));
    }
}

TEST(Substr, ReferencesWrittenOut)
{
    // An extension syllable comes back as a reference, an EUC-KR syllable as
    // its two bytes.
    EXPECT_EQ(substr("&#44034;&#44032;", 0, 2, false), "&#44034;");
    EXPECT_EQ(substr("&#44034;&#44032;", 2, 2, false), "\xB0\xA1");
    EXPECT_EQ(substr("&#44034;&#44032;", 1, 2, false), "\xB0\xA1");
    // References that decode to nothing stay text and count byte by byte.
    EXPECT_EQ(substr("&#4403;x", 0, 7, false), "&#4403;");
    EXPECT_EQ(substr("&#00065;", 0, 100, false), "&#00065;");
    EXPECT_EQ(substr("&#99999;", 2, 5, false), "99999");
    EXPECT_EQ(substr("&#xAC00;", 0, 3, false), "&#x");
    EXPECT_EQ(substr("a&b", 1, 1, false), "&");
}

TEST(Substr, PieceKeepsAsciiAfterABrokenLead)
{
    // A lone lead byte before ASCII: the piece is written back without
    // losing the byte after it.
    EXPECT_EQ(substr("\xB0\\\"x", 0, 3, false), "?\\\"");
    EXPECT_EQ(substr("\xFF<b>", 0, 4, false), "\xFF<b>");
}

TEST(Substr, Utf8WithoutCp949Codes)
{
    // U+20AC has no CP949 code: one "?" byte in the work text.
    EXPECT_EQ(substr("\xE2\x82\xAC\xEA\xB0\x80", 1, 2, true), "\xEA\xB0\x80");
    EXPECT_EQ(substr("\xE2\x82\xAC\xEA\xB0\x80", 0, 1, true), "?");
    // A character beyond U+FFFF is one "?" of its full length, never split.
    EXPECT_EQ(substr("\xF0\x9F\x98\x80\xEA\xB0\x80", 0, 1, true), "?");
    EXPECT_EQ(substr("\xF0\x9F\x98\x80\xEA\xB0\x80", 1, 2, true), "\xEA\xB0\x80");
    // Stray bytes read as U+0080-U+00FF: U+00B0 and U+00A1 have KS X 1001
    // codes of two bytes each.
    EXPECT_EQ(substr("\xB0\xA1", 0, 2, true), "\xC2\xB0");
    EXPECT_EQ(substr("\xB0\xA1", 1, 2, true), "\xC2\xA1");
}

TEST(Substr, NulIsAnOrdinaryByte)
{
    const std::string text = GA + std::string("\0", 1) + NA;
    EXPECT_EQ(substr(text, 2, 3, false), std::string("\0", 1) + NA);
    EXPECT_EQ(substr(text, 3, std::nullopt, false), NA);
}

TEST(Substr, LongTextCutsWhereAsked)
{
    std::string text;
    for (int i = 0; i < 20000; ++i) text += (i % 7 == 6) ? std::string(" ") : GA;
    text += "&#44034;";
    auto piece = substr(text, 30001, 5, false);
    ASSERT_TRUE(piece);
    // Position 30001 lies inside a word; whatever the parity, the piece
    // begins and ends on whole syllables or spaces.
    std::string decoded = ncr_decode(*piece);
    for (size_t i = 0; i < decoded.size();) {
        if (decoded[i] == ' ') {
            ++i;
            continue;
        }
        ASSERT_EQ(decoded.substr(i, 2), GA) << "at " << i << " of " << show(piece);
        i += 2;
    }
    EXPECT_EQ(substr(text, -2, std::nullopt, false), "&#44034;");
}

using velmar::text::substr_plain;

// Only part of a long text is converted for a cut from a non-negative start
// and length; the piece must be the one the whole text's conversion gives,
// wherever the cut, the spaces and the references or sequences fall.
TEST(Substr, PartialConversionMatchesTheWholeText)
{
    const std::string fragments[] = {
        GA,
        NA,
        GAK,
        TTOM,
        HAN,
        "\xA1",
        "a",
        "Z",
        "1",
        " ",
        "  ",
        "&#44034;",
        "&#44032;",
        "&#4403;",
        "&",
        "&#",
        ";",
        "#",
        "&#  440;",
        "\xEA\xB0\x80",
        "\xEB\x98\xA0",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\x80\x80\x80\x80\x80\x80",
        "\xE2\x82",
        "\xC3",
        "\xFC\x84\x80\x80\x80\x80",
        "x&#44034",
    };
    const std::size_t nf = sizeof fragments / sizeof fragments[0];
    std::uint32_t seed = 20030302;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        std::size_t pieces = next(80);
        for (std::size_t i = 0; i < pieces; ++i) text += fragments[next(nf)];
        for (bool utf8 : {false, true}) {
            long start = static_cast<long>(next(static_cast<std::uint32_t>(text.size() + 8)));
            long length = static_cast<long>(next(4) == 0 ? next(400) : next(40));
            SCOPED_TRACE(show(text) + " start " + std::to_string(start) + " length " + std::to_string(length) +
                         (utf8 ? " utf8" : ""));
            ASSERT_EQ(show(substr(text, start, length, utf8)), show(substr_plain(text, start, length, utf8)));
        }
    }
}

TEST(Substr, PlainEucKrTestNeverMissesAReference)
{
    const std::string fragments[] = {GA,     NA,     DA,     GAK, TTOM, HAN,    "\xA1", "\xC6", "\xC9", "\xFE",
                                     "\xFF", "\x80", "\xA0", "a", "A",  "\x7F", "@",    "[",    " ",    "1"};
    const std::size_t nf = sizeof fragments / sizeof fragments[0];
    std::uint32_t seed = 7;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    int plain = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t i = next(12); i > 0; --i) text += fragments[next(nf)];
        if (velmar::text::first_extension_hint(text) == text.size()) {
            ++plain;
            ASSERT_EQ(show(ncr_encode(text, NCR_EXTENSIONS)), show(text));
        }
    }
    EXPECT_GT(plain, 1000);  // the test saw both kinds
}

// The short-text conversions against the engine's, on texts made of the
// pieces where the rules have their corners.
TEST(Pieces, SameBytesAsTheEngine)
{
    const std::string fragments[] = {
        GA,
        NA,
        GAK,
        TTOM,
        HAN,
        "\xA1",
        "\x81",
        "\xC6",
        "\xC8",
        "\xC9",
        "\xFE",
        "\xFF",
        "\x80",
        "\xA0",
        "a",
        "A",
        "\x5B",
        "\x7B",
        "\x7F",
        " ",
        std::string("\0", 1),
        "\xC6\x53",
        "\xA2\xE6",
        "\xEA\xB0\x80",
        "\xE0\xA0\x80",
        "\xE0\x80\x80",
        "\xED\xA0\x80",
        "\xEF\xBF\xBD",
        "\xC3\xA9",
        "\xC2",
        "\xF0\x9F\x98\x80",
        "\xF0\x9F",
        "\xFC\x84\x80\x80\x80\x80",
        "\xE2\x82\xAC",
        "&#44034;",
        "&#44032;",
        "&#00065;",
        "&# 4403;",
        "&#+4403;",
        "&#-4403;",
        "&#99999;",
        "&#4403;",
        "&",
        "#",
        ";",
        "&#",
    };
    const std::size_t nf = sizeof fragments / sizeof fragments[0];
    std::uint32_t seed = 11;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    std::string out(4096, '\0');
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t i = next(16); i > 0; --i) text += fragments[next(nf)];
        SCOPED_TRACE(show(text));
        std::vector<std::uint32_t> map(2 * text.size() + 1);
        std::size_t consumed;
        std::size_t k =
            velmar::text::utf8_to_cp949_mapped(&out[0], map.data(), text, 0, static_cast<std::size_t>(-1), &consumed);
        ASSERT_EQ(consumed, text.size());
        ASSERT_EQ(show(out.substr(0, k)), show(convert_charset(CHARSET_CP949, text, CHARSET_UTF8)));
    }
}

// The substring against its plain steps on board titles: Hangul words,
// extension syllables raw and as references, hanja, Latin words right after
// a syllable, tags, numbers and the odd stray byte, cut at every kind of
// start and length. Half the titles have short words, half have words that
// run long (a space about one character in seven, Latin letters inside the
// words), which the quick ways take differently.
TEST(Substr, MatchesTheStepsOnTitles)
{
    std::uint32_t seed = 4242;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    auto syllable = [&](bool extension_ok) {
        std::string s;
        std::uint32_t r = next(100);
        if (r < 80 || !extension_ok) {
            s += static_cast<char>(0xB0 + next(0xC8 - 0xB0 + 1));
            s += static_cast<char>(0xA1 + next(0xFE - 0xA1 + 1));
        } else if (r < 90) {
            const unsigned trails[] = {0x41 + next(26), 0x61 + next(26), 0x81 + next(0x7E)};
            s += static_cast<char>(0x81 + next(0xA0 - 0x81 + 1));
            s += static_cast<char>(trails[next(3)]);
        } else {
            s += static_cast<char>(0xCA + next(0xFD - 0xCA + 1));
            s += static_cast<char>(0xA1 + next(0xFE - 0xA1 + 1));
        }
        return s;
    };
    const char* const latin[] = {"PHP", "mysql", "Q&A", "a", "Bill", "v2.1", "!!", "?", "]", "x&#", "&#1;"};
    for (int round = 0; round < 8000; ++round) {
        std::string raw;
        // Half the titles hold only KS X 1001 syllables and ASCII, which
        // UTF-8 cuts count in blocks.
        const bool plain = next(2) == 0;
        if (next(2) == 0) {
            for (std::size_t words = 1 + next(10); words > 0; --words) {
                for (std::size_t n = 4 + next(5); n > 0; --n) {
                    if (next(10) == 0) raw += static_cast<char>((next(2) ? 0x61 : 0x41) + next(26));
                    else raw += syllable(!plain);
                }
                raw += " ";
            }
        } else {
            if (next(4) == 0) raw += "[" + syllable(false) + syllable(false) + "]";
            for (std::size_t words = 1 + next(14); words > 0; --words) {
                std::uint32_t r = next(100);
                if (r < 65) {
                    for (std::size_t n = 1 + next(4); n > 0; --n) raw += syllable(!plain);
                    if (next(6) == 0) raw += latin[next(11)];  // a letter or sign right after a syllable
                } else if (r < 88) {
                    raw += latin[next(11)];
                } else if (r < 97) {
                    raw += std::to_string(next(2004));
                } else {
                    raw += "\xA1\x80\xFF" + std::string(1, static_cast<char>(next(256)));
                }
                raw += next(10) == 0 ? "  " : " ";
            }
        }
        const std::string euc = next(2) ? ncr_encode(raw, NCR_EXTENSIONS) : raw;
        std::string utf8 = convert_charset(CHARSET_UTF8, raw, CHARSET_CP949);
        if (next(8) == 0)
            utf8.insert(next(static_cast<std::uint32_t>(utf8.size() + 1)),
                        "\xC2\xB7\xE2\x82\xAC\xF0\x9F\x98\x80\xE0\x80\xAE");
        for (bool utf8_mode : {false, true}) {
            const std::string& text = utf8_mode ? utf8 : euc;
            for (int k = 0; k < 6; ++k) {
                long start = static_cast<long>(next(static_cast<std::uint32_t>(text.size() + 4)));
                std::optional<long> length = static_cast<long>(next(4) == 0 ? next(300) : next(60));
                if (k == 1) start = 0;
                if (k == 2 && next(2)) start = -static_cast<long>(next(40));
                if (k == 3) length = next(3) == 0 ? std::nullopt : std::optional<long>(-static_cast<long>(next(40)));
                if (k == 4) start = static_cast<long>(next(24));  // near the start, as a second line is cut
                if (k == 5) {
                    start = 10;
                    length = 30;
                }
                SCOPED_TRACE(show(text) + " start " + std::to_string(start) + " length " +
                             (length ? std::to_string(*length) : "none") + (utf8_mode ? " utf8" : ""));
                ASSERT_EQ(show(substr(text, start, length, utf8_mode)),
                          show(substr_plain(text, start, length, utf8_mode)));
            }
        }
    }
}

// Every Hangul syllable in UTF-8, alone and followed by a letter, cut on
// each of its CP949 bytes: the quick walk reads the syllable's trail byte
// only when a letter follows it.
TEST(Substr, QuickCutOnEverySyllable)
{
    for (unsigned u = 0xAC00; u <= 0xD7A3; ++u) {
        std::string s;
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
        for (const std::string& text : {s + s + "a b", "x" + s + "Z" + s}) {
            for (long start = 0; start < 5; ++start) {
                for (long length = 0; length < 4; ++length) {
                    ASSERT_EQ(show(substr(text, start, length, true)), show(substr_plain(text, start, length, true)))
                        << std::hex << u << " " << start << " " << length;
                }
            }
        }
    }
}

// A letter right after 나 (trail byte 0xAA) is material. Long runs before
// it are counted in blocks, so wherever the counting stops, the letter must
// still be judged by the syllable before it.
TEST(Substr, LetterAfterASyllableWhereverCountingStops)
{
    const std::string ga = "\xEA\xB0\x80";     // 가
    const std::string na = "\xEB\x82\x98";     // 나
    const std::string hanja = "\xE4\xBC\xBD";  // 伽, CP949 0xCA 0xA1: a letter after it is material too
    for (const std::string& unit : {ga, ga + "x", std::string("ab"), hanja, hanja + "x" + ga}) {
        std::string run;
        for (int units = 0; units < 30; ++units, run += unit) {
            for (const std::string& lifting : {na, hanja}) {
                const std::string text = run + lifting + "ab" + lifting + "Z " + ga;
                for (long start : {0L, 1L, 2L, 3L, 11L}) {
                    for (long length = 0; length < static_cast<long>(text.size()) + 4; ++length) {
                        ASSERT_EQ(show(substr(text, start, length, true)),
                                  show(substr_plain(text, start, length, true)))
                            << show(text) << " " << start << " " << length;
                    }
                }
            }
        }
    }
}

// UTF-8 cuts from the start are counted over windows of bit masks. One odd
// character (a syllable at the edge of the Hangul range, a neighbour just
// outside it, a character with no CP949 code, a two-byte character, a
// hanja) is set at every offset of a text longer than a window, among
// syllables and letters placed so that characters straddle the window's
// end, and the text is cut at every length.
TEST(Substr, CutsFromTheStartAroundWindowEdges)
{
    const std::string ga = "\xEA\xB0\x80";  // 가
    const char* const odd[] = {
        "\xED\x9E\xA3",  // 힣 U+D7A3, the last syllable
        "\xED\x9E\xA4",  // U+D7A4, just past it: no CP949 code
        "\xED\x9D\xBF",  // U+D77F, a syllable
        "\xEA\xB0\x80",  // 가 U+AC00, the first syllable
        "\xEA\xAF\xBF",  // U+ABFF, just before it
        "\xE2\x82\xAC",  // the euro sign, no CP949 code here
        "\xC2\xB7",      // middle dot, a two-byte CP949 code
        "\xE4\xBC\xBD",  // hanja 伽
        "\xE0\x82\xB7",  // the middle dot in a long form
        "\xC1\xBF",      // a long form of an ASCII byte
        "\xF0\x90",      // a four-byte lead with one continuation byte
        "\xF3\x80"
        "A",  // the same, whose bytes would read as U+3001 in three
    };
    // Texts that end in a character cut short, at every length around a
    // window's size.
    // The word the cut ends in runs on to that character, so its double-byte
    // material counts in the trail test: letters, or syllables.
    for (const char* cut_short : {"\xEA", "\xEA\xB0", "\xC2", "\xF0\x9F\x98"}) {
        for (std::size_t size = 40; size <= 70; ++size) {
            for (bool syllables : {false, true}) {
                const std::size_t room = size - std::strlen(cut_short);
                std::string text(syllables ? room % 3 : room, 'a');
                while (text.size() < room) text += ga;
                text += cut_short;
                for (long length = 1; length <= 72; ++length)
                    ASSERT_EQ(show(substr(text, 0, length, true)), show(substr_plain(text, 0, length, true)))
                        << show(text) << " " << length;
            }
        }
    }
    for (const char* o : odd) {
        for (const std::string& filler : {ga, std::string("ab") + ga, std::string("a")}) {
            std::string base;
            while (base.size() < 150) base += filler + (base.size() % 7 == 3 ? " " : "");
            for (std::size_t at = 0; at <= 90; ++at) {
                std::string text = base;
                // At a character start of the filler, else skipped.
                if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
                text.insert(at, o);
                for (long length = 1; length <= 110; ++length) {
                    ASSERT_EQ(show(substr(text, 0, length, true)), show(substr_plain(text, 0, length, true)))
                        << show(text) << " " << length;
                }
            }
        }
    }
}

// UTF-8 cuts from further on are counted over the same windows, and both
// cut points judge their words there, letters right after a syllable
// included: after 나 (trail byte 0xAA) a letter is material, after 다 (0xD9)
// it is not. Odd characters at every offset, cut from starts on both sides
// of a window's edges.
TEST(Substr, CutsFromFurtherOnAroundWindowEdges)
{
    const std::string ga = "\xEA\xB0\x80";  // 가
    const std::string na = "\xEB\x82\x98";  // 나
    const std::string da = "\xEB\x8B\xA4";  // 다
    const char* const odd[] = {
        "", "\xED\x9E\xA4", "\xE2\x82\xAC", "\xC2\xB7", "\xE4\xBC\xBD", "\xC1\xBF", "a", na.c_str(), " "};
    const long starts[] = {1, 2, 3, 4, 10, 20, 29, 30, 31, 32, 44, 45, 46, 47, 48, 60, 62, 63, 64, 65, 90};
    const long lengths[] = {1, 2, 3, 5, 16, 29, 30, 31, 40, 41, 60, 200};
    for (const std::string& filler : {ga + na + "a" + da + "b", na + "Z" + ga, ga + ga + " ", std::string("ab") + na}) {
        std::string base;
        while (base.size() < 160) base += filler + (base.size() % 11 == 5 ? " " : "");
        for (const char* o : odd) {
            for (std::size_t at = 0; at <= 100; at += 3) {
                std::string text = base;
                if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
                text.insert(at, o);
                for (long start : starts) {
                    for (long length : lengths) {
                        ASSERT_EQ(show(substr(text, start, length, true)),
                                  show(substr_plain(text, start, length, true)))
                            << show(text) << " " << start << " " << length;
                    }
                }
            }
        }
    }
}

// CP949 cuts on a window take references to extension syllables without
// decoding them when encoding the piece again gives back the text's own
// bytes. What comes before a reference in the piece decides that: encoding
// walks the high bytes in pairs from the piece's start, so an odd run of
// them, or a byte that pairs with nothing (0xC9, 0xFE, 0xFF), would take the
// reference's first byte along, and so would a lead whose next byte is no
// trail of its own (0xED 0x95). Cut from the start and from a few bytes on,
// so that the start falls before, inside and after the references.
TEST(Substr, CutsAroundReferences)
{
    const char* const before[] = {
        "",         "x ",        "\xB0\xA1",         "\xB0",  "\xB0\xA1\xB0", "\xC9\xA1",
        "\xFE\xA1", "\xFF\xFF",  "\xB0\xA1\xC9\xA1", "a\xB0", "&#44032;",     "&#44034;",
        "&#4403;",  "&# 44034;", "&#44034",          "Q&A ",  "\xA1\x41",     "\xB0\xA1z",
        "\xED\x95",  // a hanja lead before a byte that is no hanja trail: 0x95 pairs with what follows
    };
    const char* const reference[] = {
        "&#44034;",  // CP949 0x81 0x41
        "&#44118;",  // 0x81 0x81: a letter after it is material
        "&#55203;",  // 0xC6 0x52
        "&#51240;",  // 0xA0 0xA0
        "&#44032;",  // a syllable of plain EUC-KR: decoded, it stays decoded
    };
    const char* const after[] = {"", " ", "a", "Z b", "\xB0\xA1", "\xB0", " \xB0\xA1&#44034;x"};
    for (const char* pre : before) {
        for (const char* ref : reference) {
            for (const char* post : after) {
                for (const std::string& tail : {std::string(), std::string(60, 'x')}) {
                    const std::string text = std::string(pre) + ref + post + ref + tail;
                    for (long start : {0L, 1L, 2L, 3L, 5L, 9L, 10L, 11L, 17L}) {
                        for (long length = 1; length <= static_cast<long>(text.size()) + 1; ++length) {
                            ASSERT_EQ(show(substr(text, start, length, false)),
                                      show(substr_plain(text, start, length, false)))
                                << show(text) << " " << start << " " << length;
                        }
                    }
                }
            }
        }
    }
}

// Cuts that begin far into a text, where the CP949 window is moved up to the
// start (over plain bytes, lone "&" and references to extension syllables)
// and the UTF-8 windows count their way there: around every kind of byte a moved window might misjudge at its
// first byte (a letter a lead takes, a lone lead, an odd run of high bytes,
// a reference just before or after the place), and starts at, just before
// and past the end of the CP949 form.
TEST(Substr, CutsFarIntoTheText)
{
    const char* const filler[] = {"\xB0\xA1\xB3\xAA"
                                  "a\xB4\xD9"
                                  "b ",
                                  "\x81\x41\x8C"
                                  "cZ\xB0\xA1 ",
                                  "ab \xB0\xA1\xB0\xA1\xB0\xA1", "&#44034;\xB0\xA1 x&#44034;"};
    const char* const odd[] = {"",
                               "\xC9",
                               "\xFF",
                               "\xB0",
                               "&#44034;",
                               "&#44032;",
                               "&",
                               "&x",
                               "&&#44034;",
                               "&#44034;&#44034;",
                               "&#44034;\xB0\xA1&#44034;",
                               "&#4403;",
                               "&#x44034;",
                               "\x81"
                               "A",
                               "\xA1\x41",
                               "  ",
                               "\xB0\xA1"
                               "z",
                               "\x80"};
    const long lengths[] = {1, 2, 29, 30, 31, 64, 300};
    for (const char* f : filler) {
        std::string base;
        while (base.size() < 180) base += f;
        for (const char* o : odd) {
            for (std::size_t at = 10; at <= 130; at += 7) {
                std::string cp949 = base;
                cp949.insert(at, o);
                const std::string utf8 = convert_charset(CHARSET_UTF8, cp949, CHARSET_CP949);
                for (bool utf8_mode : {false, true}) {
                    const std::string& text = utf8_mode ? utf8 : cp949;
                    const long size = static_cast<long>(text.size());
                    // Around the place the odd bytes went in, and at the end.
                    std::vector<long> starts = {16, 17, size - 2, size - 1, size, size + 1};
                    for (long d = -3; d <= 3; ++d) starts.push_back(static_cast<long>(at) + d);
                    for (long start : starts) {
                        for (long length : lengths) {
                            ASSERT_EQ(show(substr(text, start, length, utf8_mode)),
                                      show(substr_plain(text, start, length, utf8_mode)))
                                << show(text) << " start " << start << " length " << length
                                << (utf8_mode ? " utf8" : "");
                        }
                    }
                }
            }
        }
    }
}

// CP949 texts of a few bytes are cut on bit masks of the text itself. Every
// text of up to four bytes drawn from the bytes where the rules turn (a
// space, letters on both sides of 0x41, "&" and "#", leads that take a
// letter and leads that do not, the edges of the extension ranges, a stray
// 0x80 and 0xFF), cut at every start and length; then longer texts of the
// same bytes on both sides of the size that ends the short cut.
TEST(Substr, ShortCp949TextsMatchTheSteps)
{
    const unsigned char bytes[] = {' ',  '0',  '@',  'A',  'z',  '&',  '#',  0x80, 0x81,
                                   0xA0, 0xA1, 0xAA, 0xC6, 0xC7, 0xB0, 0xFE, 0xFF};
    constexpr std::size_t kBytes = sizeof bytes;
    auto check = [](const std::string& text) {
        for (long start = 0; start <= static_cast<long>(text.size()) + 1; ++start) {
            for (long length = 0; length <= static_cast<long>(text.size()) + 2; ++length) {
                const std::optional<std::string> quick = substr(text, start, length, false);
                const std::optional<std::string> plain = velmar::text::substr_plain(text, start, length, false);
                if (quick != plain) {
                    ADD_FAILURE() << show(text) << " start " << start << " length " << length << ": " << show(quick)
                                  << " against " << show(plain);
                    return false;
                }
            }
        }
        return true;
    };
    std::size_t total = 1;
    for (std::size_t size = 1; size <= 4; ++size) {
        total *= kBytes;
        for (std::size_t code = 0; code < total; ++code) {
            std::string text;
            for (std::size_t c = code, k = 0; k < size; ++k, c /= kBytes) text += static_cast<char>(bytes[c % kBytes]);
            if (!check(text)) return;
        }
    }
    std::uint32_t seed = 1717;
    for (int round = 0; round < 20000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t size = 5 + (seed >> 8) % 14;  // 5 to 18 bytes
        std::string text;
        for (std::size_t k = 0; k < size; ++k) {
            seed = seed * 1103515245u + 12345u;
            // "&" rarely, so that most texts are the plain bytes the short cut takes.
            unsigned pick = (seed >> 8) % kBytes;
            if (bytes[pick] == '&' && (seed >> 20) % 8) pick = (pick + 1) % kBytes;
            text += static_cast<char>(bytes[pick]);
        }
        if (!check(text)) return;
    }
}

// UTF-8 texts that one window of the masks holds whole, or nearly (most
// lines and titles are of this size), cut at every start and length: the
// word the end point falls in ends at a space anywhere in the window, at the
// text's end, or runs into a character the window's end cuts. Drawn from
// the characters where the rules turn: syllables whose trail byte takes a
// following letter (나) and whose does not (다), letters, spaces, a hanja, a
// two-byte character, one without a CP949 code and a broken sequence.
TEST(Substr, ShortUtf8TextsAtEveryCut)
{
    const char* const pieces[] = {
        "\xEB\x82\x98", "\xEB\x8B\xA4", "\xEA\xB0\x80", "a",       "Z", " ", " ", "\xE4\xBC\xBD",
        "\xC2\xB7",     "\xE2\x82\xAC", "\xED\x9E\xA3", "\xEA\xB0"};
    constexpr std::size_t kPieces = sizeof pieces / sizeof pieces[0];
    std::uint32_t seed = 2027;
    for (int round = 0; round < 700; ++round) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t want = 1 + (seed >> 8) % 70;  // up to a little past a window
        std::string text;
        while (text.size() < want) {
            seed = seed * 1103515245u + 12345u;
            // Mostly syllables, letters and spaces; the odd ones now and then.
            const std::size_t pick = (seed >> 16) % 16;
            text += pieces[pick < 7 ? pick : pick < 12 ? pick % 7 : 7 + (seed >> 24) % (kPieces - 7)];
        }
        for (long start = 0; start <= static_cast<long>(text.size()) + 1; ++start) {
            for (long length = 1; length <= static_cast<long>(text.size()) + 2; ++length) {
                ASSERT_EQ(show(substr(text, start, length, true)),
                          show(velmar::text::substr_plain(text, start, length, true)))
                    << show(text) << " start " << start << " length " << length;
            }
        }
    }
}

// Postposition selection: one table of words and particles, run in UTF-8
// mode and, converted, in CP949 mode; the raw CP949 endings that UTF-8
// cannot spell; the fatal errors and their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../charset/whole.h"
#include "charset/engine.h"
#include "common/call.h"
#include "text/postposition.h"
#include "text/text.h"

using namespace velmar::charset;
using namespace velmar::charset::whole;
using velmar::Fatal;
using velmar::text::Ending;
using velmar::text::ending_of;
using velmar::text::ends_in_vowel;
using velmar::text::postposition;
using velmar::text::postposition_form;
using velmar::text::postposition_form_plain;
using velmar::text::postposition_form_text;

namespace {

std::string cp949(const std::string& utf8)
{
    return convert_charset(CHARSET_CP949, utf8, CHARSET_UTF8);
}

struct Case {
    const char* word;  // UTF-8
    const char* particle;
    const char* expected;
};

const Case kCases[] = {
    // Either form selects the pair; the word's last syllable decides.
    {"사과", "을", "를"},
    {"사과", "를", "를"},
    {"책", "이", "이"},
    {"책", "가", "이"},
    {"물", "는", "은"},
    {"하나", "과", "와"},
    {"철수", "아", "야"},
    {"민준", "야", "아"},
    {"바다", "은", "는"},
    {"산", "와", "과"},
    // Only the first syllable of the particle counts, and only one comes back.
    {"책", "이다", "이"},
    {"사과", "이라고", "가"},
    {"사과", "를요", "를"},
    // Latin endings.
    {"apple", "을", "를"},
    {"book", "을", "을"},
    {"sky", "는", "는"},
    {"SHOW", "가", "가"},
    {"Java", "는", "는"},
    {"HTML!", "을", "을"},
    {"word ", "이", "이"},
    {"PHP", "가", "이"},
    // A single letter by its name, a doubled one as its sound: 엠 엔 알 엘
    // end in ㅁ ㄴ ㄹ ㄹ, 엑스 and 에이 in a vowel.
    {"m", "이", "이"},
    {"N", "이", "이"},
    {"r", "이", "이"},
    {"l", "이", "이"},
    {"L", "이", "이"},
    {"x", "이", "가"},
    {"a", "이", "가"},
    {"mall", "을", "을"},
    {"Bill", "이", "이"},
    {"summ", "을", "을"},
    {"class", "을", "를"},
    {"ALL", "은", "은"},
    // Numbers as they are read: 영 일 이 삼 사 오 육 칠 팔 구, 십 for a final 0.
    {"0", "이", "이"},
    {"1", "이", "이"},
    {"2", "이", "가"},
    {"3", "이", "이"},
    {"4", "이", "가"},
    {"5", "이", "가"},
    {"6", "이", "이"},
    {"7", "이", "이"},
    {"8", "이", "이"},
    {"9", "이", "가"},
    {"12", "이", "가"},
    {"20", "이", "이"},
    {"15", "을", "를"},
    {"version 3", "은", "은"},
    {"1999", "와", "와"},
    // A syllable whose second byte is at most 0xC8, followed by one ASCII
    // letter: the two bytes are one cell of the table (0xA161 is 죂, ending
    // in a consonant; 0xA763 is 쬬, ending in a vowel), whatever the letter.
    {"가a", "을", "을"},
    {"갊c", "을", "를"},
    // No cell: the after-consonant form. A hanja; a syllable's second byte
    // above 0xC8 before a letter; a second byte before a digit, a space or
    // punctuation.
    {"漢", "이", "이"},
    {"과a", "는", "은"},
    {"가2", "이", "이"},
    {"가 ", "가", "이"},
    {"나?", "를", "을"},
    // Extension syllables are looked up like the others.
    {"똠", "이", "이"},
    {"갂", "가", "이"},
    {"햏", "는", "은"},
    // A character without a CP949 code reads as "?", beyond U+FFFF too: a
    // one-byte word like any single sign, and no cell after a syllable.
    {"€", "이", "가"},
    {"사과😀", "을", "을"},

    // 으로/로: 로 after a vowel or after ㄹ, 으로 after any other final
    // consonant, ㄹ among two (흙, 닭, 삶) included. The whole form comes back.
    {"학교", "로", "로"},
    {"바다", "으로", "로"},
    {"물", "으로", "로"},
    {"서울", "로", "로"},
    {"연필", "으로", "로"},
    {"집", "로", "으로"},
    {"책", "으로", "으로"},
    {"부산", "로", "으로"},
    {"강", "으로", "으로"},
    {"흙", "로", "으로"},
    {"닭", "으로", "으로"},
    {"삶", "로", "으로"},
    {"똘", "으로", "로"},
    {"햏", "로", "으로"},
    // Selected by its forms at the start of 으로서, 로서, 으로써, 로써 and
    // any longer particle; 으 alone selects nothing (see the fatal errors).
    {"학생", "으로서", "으로"},
    {"친구", "로서", "로"},
    {"칼", "으로써", "로"},
    {"망치", "로써", "로"},
    {"집", "으로부터", "으로"},
    {"나", "로의", "로"},
    // Digits by the last one's reading: 영/십 삼 육 end in another
    // consonant, 일 칠 팔 in ㄹ.
    {"0", "으로", "으로"},
    {"1", "으로", "로"},
    {"2", "으로", "로"},
    {"3", "으로", "으로"},
    {"4", "으로", "로"},
    {"5", "으로", "로"},
    {"6", "으로", "으로"},
    {"7", "으로", "로"},
    {"8", "으로", "로"},
    {"9", "으로", "로"},
    {"10", "로", "으로"},
    {"11", "로", "로"},
    {"100", "로", "으로"},
    {"2027", "로", "로"},
    // Latin endings: a final l or r as ㄹ (메일, 엑셀; 서버 ends in a vowel and
    // takes 로 as well), single and doubled letters by their names and sounds.
    {"mail", "로", "로"},
    {"HTML", "으로", "로"},
    {"Excel", "로", "로"},
    {"server", "으로", "로"},
    {"apple", "으로", "로"},
    {"sky", "으로", "로"},
    {"book", "로", "으로"},
    {"PHP", "로", "으로"},
    {"mall", "으로", "로"},
    {"Bill", "으로", "로"},
    {"summ", "로", "으로"},
    {"class", "으로", "로"},
    {"m", "으로", "으로"},
    {"N", "로", "으로"},
    {"r", "으로", "로"},
    {"L", "으로", "로"},
    {"x", "으로", "로"},
    {"HTML!", "로", "으로"},
    {"word ", "로", "으로"},
    // Mixed words: only the end counts.
    {"Windows 10", "으로", "으로"},
    {"PHP 8", "으로", "로"},
    {"버전3", "로", "으로"},
    {"서울mall", "으로", "로"},
    {"Seoul서울", "로", "로"},
    {"메일book", "로", "으로"},
    // A syllable's second byte and a letter read as one cell (0xA14B is 좰,
    // ending in ㄹ); no cell, a hanja, a sign without a code as elsewhere.
    {"가K", "으로", "로"},
    {"과a", "로", "으로"},
    {"가2", "로", "으로"},
    {"漢", "로", "으로"},
    {"€", "으로", "로"},
    {"사과😀", "로", "으로"},
};

}  // namespace

TEST(Postposition, CasesInUtf8)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.word) + " + " + c.particle);
        EXPECT_EQ(postposition(c.word, c.particle, true), c.expected);
    }
}

TEST(Postposition, CasesInCp949)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.word) + " + " + c.particle);
        EXPECT_EQ(postposition(cp949(c.word), cp949(c.particle), false), cp949(c.expected));
    }
}

TEST(Postposition, AnswersAreTheTableForms)
{
    // Each UTF-8 answer is the CP949 answer converted.
    const char* forms[] = {"이", "가", "은", "는", "을", "를", "과", "와", "아", "야", "으로", "로"};
    for (const char* f : forms) {
        EXPECT_EQ(postposition("책", f, true),
                  convert_charset(CHARSET_UTF8, postposition(cp949("책"), cp949(f), false), CHARSET_CP949));
        EXPECT_EQ(postposition("바다", f, true),
                  convert_charset(CHARSET_UTF8, postposition(cp949("바다"), cp949(f), false), CHARSET_CP949));
        EXPECT_EQ(postposition("물", f, true),
                  convert_charset(CHARSET_UTF8, postposition(cp949("물"), cp949(f), false), CHARSET_CP949));
    }
    // 으로/로 answers its whole form: four bytes or two in CP949.
    EXPECT_EQ(postposition(cp949("책"), cp949("로"), false), "\xC0\xB8\xB7\xCE");
    EXPECT_EQ(postposition(cp949("바다"), cp949("으로"), false), "\xB7\xCE");
}

TEST(EndsInVowel, RawCp949Tails)
{
    EXPECT_EQ(ends_in_vowel("\xB0\xA1"), 1);  // 가
    EXPECT_EQ(ends_in_vowel("\xB0\xA2"), 0);  // 각
    EXPECT_EQ(ends_in_vowel("\xB0"), 0);      // a lone high byte as the whole word
    EXPECT_EQ(ends_in_vowel("\xA1"), 0);
    EXPECT_EQ(ends_in_vowel("\x80\xA1"), 0);  // 0x80 leads nothing
    EXPECT_EQ(ends_in_vowel("\xC9\xA1"), 0);  // user-defined row
    EXPECT_EQ(ends_in_vowel("\xFE\xFE"), 0);
    EXPECT_EQ(ends_in_vowel("\xA2\xE6"), 0);  // an empty cell
    EXPECT_EQ(ends_in_vowel("\xB0\xFF"), 0);  // trail outside the ranges
    EXPECT_EQ(ends_in_vowel("\xC6\x53"), 0);  // empty cells after the last extension syllable
    // The pair is looked up as it stands, an upper-case trail not lowered:
    // 0xA763 is 쬬 (no final consonant), 0xA743 is 쬍.
    EXPECT_EQ(ends_in_vowel("\xA7\x63"), 1);
    EXPECT_EQ(ends_in_vowel("\xA7\x43"), 0);
    EXPECT_EQ(ends_in_vowel(""), 0);
    // ㄹ only as a syllable's single final; anything without a cell is
    // another consonant.
    EXPECT_EQ(ending_of("\xB9\xB0"), Ending::rieul);            // 물
    EXPECT_EQ(ending_of("\xC8\xEB"), Ending::other_consonant);  // 흙
    EXPECT_EQ(ending_of("\xB0\xA1"), Ending::vowel);            // 가
    EXPECT_EQ(ending_of("\xB0\xA2"), Ending::other_consonant);  // 각
    EXPECT_EQ(ending_of("\xA1\x4B"), Ending::rieul);            // 좰, an extension syllable
    EXPECT_EQ(ending_of("\xA2\xE6"), Ending::other_consonant);  // an empty cell
    EXPECT_EQ(ending_of("\xB0"), Ending::other_consonant);
    EXPECT_EQ(ending_of(""), Ending::other_consonant);
}

TEST(Postposition, LongWordsReadOnlyTheirEnd)
{
    // In UTF-8 mode only the last characters are converted; the answer must
    // be the one the whole word's conversion gives, whatever comes before
    // the end (stray continuation bytes, long sequences, malformed ones).
    const std::string fillers[] = {
        "",
        "a",
        "\x80",
        "\x80\x80\x80\x80\x80\x80\x80",
        "\xEA\xB0",
        "\xF0\x9F\x98",
        "\xFC\x84\x80\x80\x80",
        "\xE2\x82\xAC",
        "\xC3",
    };
    const std::string endings[] = {
        "가",
        "각",
        "a",
        "b",
        "ll",
        "9",
        "가a",
        "갊c",
        "\x80",
        "\xB0\xA1",
        "\xEA\xB0",
        "\xF0\x9F\x98\x80",
        "\xFC\x84\x80\x80\x80\x80",
        "\x80\x80\x80\x80\x80\x80\x80",
        "\xC3\xA1",
        "\xE0\x80\x80",
        "물",
        "l",
        "8",
        "가K",
    };
    for (int prefix_len : {0, 5, 15, 16, 17, 20, 40}) {
        for (const std::string& f1 : fillers) {
            for (const std::string& f2 : fillers) {
                for (const std::string& e : endings) {
                    std::string word = std::string(prefix_len, 'z') + f1 + f2 + e;
                    SCOPED_TRACE(word);
                    std::string whole = cp949(word);
                    std::string tail = whole.substr(whole.size() >= 2 ? whole.size() - 2 : 0);
                    const char* expect = ends_in_vowel(tail) ? "를" : "을";
                    ASSERT_EQ(postposition(word, "을", true), expect);
                    const Ending ending = ending_of(tail);
                    ASSERT_EQ(postposition(word, "으로", true), ending == Ending::other_consonant ? "으로" : "로");
                }
            }
        }
    }
}

namespace {

std::string fatal_of(const std::string& word, const std::string& particle, bool utf8)
{
    try {
        postposition(word, particle, utf8);
    } catch (const Fatal& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(Postposition, FatalErrorsInOrder)
{
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "utf8" : "cp949");
        EXPECT_EQ(fatal_of("책", "", utf8), "Don't exists postposition\n");
        EXPECT_EQ(fatal_of("", "", utf8), "Don't exists postposition\n");
        EXPECT_EQ(fatal_of("", utf8 ? "도" : cp949("도"), utf8), "\xB5\xB5 is not korean postposition\n");
        EXPECT_EQ(fatal_of("", utf8 ? "을" : cp949("을"), utf8), "String is too short\n");
        EXPECT_EQ(fatal_of("책", "x", utf8), "x is not korean postposition\n");
        EXPECT_EQ(fatal_of("책", "?", utf8), "? is not korean postposition\n");
        // 으 begins 으로 but is no particle of its own.
        EXPECT_EQ(fatal_of("책", utf8 ? "으" : cp949("으"), utf8), "\xC0\xB8 is not korean postposition\n");
        EXPECT_EQ(fatal_of("책", utf8 ? "으라" : cp949("으라"), utf8), cp949("으라") + " is not korean postposition\n");
        EXPECT_EQ(fatal_of("", utf8 ? "로" : cp949("로"), utf8), "String is too short\n");
    }
    // A lead byte of 로 without its trail after 으 selects nothing.
    EXPECT_EQ(fatal_of("책", cp949("으") + "\xB7", false), cp949("으") + "\xB7 is not korean postposition\n");
    // The message shows the particle in CP949, also in UTF-8 mode.
    EXPECT_EQ(fatal_of("책", "도록", true), cp949("도록") + " is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", "에서", true), cp949("에서") + " is not korean postposition\n");
    // A lead byte without its trail is not half of a pair.
    EXPECT_EQ(fatal_of("책", "\xC0", false), "\xC0 is not korean postposition\n");
    // The message goes out as a C string: the particle shown ends before a
    // NUL, so the words after it are not lost.
    EXPECT_EQ(fatal_of("책", std::string("a\0b", 3), false), "a is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", std::string("\0\xB5\xB5", 3), false), " is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", "\xC0 ", false), "\xC0  is not korean postposition\n");
}

TEST(Postposition, LongParticlesAreReadOnlyAtTheirStart)
{
    // A particle of any length: only its first syllable decides, and an
    // unknown one is shown by its first whole characters, seven bytes at most.
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "\xC0\xCC";
    EXPECT_EQ(postposition(cp949("바다"), many + "xyz", false), cp949("가"));
    std::string many_utf8;
    for (int i = 0; i < 100000; ++i) many_utf8 += "을";
    EXPECT_EQ(postposition("사과", many_utf8, true), "를");

    std::string unknown;
    for (int i = 0; i < 100000; ++i) unknown += "도";
    EXPECT_EQ(fatal_of("책", unknown, true), cp949("도도도") + " is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", cp949(unknown), false), cp949("도도도") + " is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", "abcdefghij", false), "abcdefg is not korean postposition\n");
    EXPECT_EQ(fatal_of("책", "ab" + cp949("도도도"), false), "ab" + cp949("도도") + " is not korean postposition\n");
}

// Every Hangul syllable ending a UTF-8 word, with both forms of each
// particle as the particle's start: the answer is the UTF-8 form of what
// the same word and particle give in CP949.
TEST(Postposition, EverySyllableAgreesWithCp949)
{
    const char* const particles[] = {"이", "가", "은", "는",   "을",   "를", "과",
                                     "와", "아", "야", "이다", "으로", "로", "로써"};
    for (unsigned u = 0xAC00; u <= 0xD7A3; ++u) {
        std::string syllable;
        syllable += static_cast<char>(0xE0 | u >> 12);
        syllable += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        syllable += static_cast<char>(0x80 | (u & 0x3F));
        for (const std::string& word : {syllable, "ab" + syllable, syllable + syllable}) {
            const std::string word_cp949 = convert_charset(CHARSET_CP949, word, CHARSET_UTF8);
            for (const char* particle : particles) {
                const std::string particle_cp949 = convert_charset(CHARSET_CP949, particle, CHARSET_UTF8);
                const std::string expected = convert_charset(
                    CHARSET_UTF8, std::string(postposition(word_cp949, particle_cp949, false)), CHARSET_CP949);
                ASSERT_EQ(std::string(postposition(word, particle, true)), expected)
                    << std::hex << u << " " << particle;
            }
            // 으로/로 by the syllable's final consonant as Unicode numbers
            // it: none (0) or ㄹ (8) take 로.
            const unsigned final_consonant = (u - 0xAC00) % 28;
            const char* ro = final_consonant == 0 || final_consonant == 8 ? "로" : "으로";
            ASSERT_EQ(postposition(word, "으로", true), ro) << std::hex << u;
            ASSERT_EQ(postposition(word_cp949, cp949("로"), false), cp949(ro)) << std::hex << u;
        }
    }
}

namespace {

// The form number, or the fatal message.
std::string answer_of(std::size_t (*choose)(std::string_view, std::string_view, bool), const std::string& word,
                      const std::string& particle, bool utf8)
{
    try {
        return std::to_string(choose(word, particle, utf8));
    } catch (const Fatal& e) {
        return e.what();
    }
}

}  // namespace

// The numbered forms are laid out as the binding reads them: a pair's four
// are after a consonant and after a vowel in CP949, then the same in UTF-8.
TEST(Postposition, FormNumbers)
{
    const char* const pairs[][2] = {{"이", "가"}, {"은", "는"}, {"을", "를"},
                                    {"과", "와"}, {"아", "야"}, {"으로", "로"}};
    for (std::size_t pair = 0; pair < 6; ++pair) {
        for (std::size_t vowel = 0; vowel < 2; ++vowel) {
            EXPECT_EQ(postposition_form_text(pair * 4 + vowel), cp949(pairs[pair][vowel]));
            EXPECT_EQ(postposition_form_text(pair * 4 + 2 + vowel), pairs[pair][vowel]);
        }
    }
    EXPECT_EQ(velmar::text::kPostpositionForms, 24u);
}

// The quick steps answer every word and particle as the plain steps do,
// form and fatal message alike: the particles that select a pair and the
// ones a byte away from it, words that end in every kind of character, and
// every way out.
TEST(Postposition, QuickStepsAgreeWithPlain)
{
    std::vector<std::string> particles = {"",
                                          "x",
                                          "?",
                                          "\xC0",
                                          "\xEC",
                                          "\xEC\x9D",
                                          "\xEC\x9D\xB5",
                                          "\xEB\xA1",
                                          "\xB7",
                                          "\xC0\xB8\xB7",
                                          std::string("\0", 1),
                                          "으\xEB\xA1",
                                          "으\xEB\xA1\x9D",
                                          "\xC0\xB8\xB7\xCF",
                                          "도",
                                          "에서"};
    for (const char* form : {"이", "가", "은", "는", "을", "를", "과", "와", "아", "야", "으로", "로", "으"}) {
        for (const std::string& after :
             {std::string(), std::string("다"), std::string("x"), std::string("\xB0"), std::string("\0", 1)}) {
            particles.push_back(form + after);
            particles.push_back(cp949(form) + after);
        }
    }
    const std::string words[] = {
        "",
        "a",
        "m",
        "ll",
        "9",
        "가",
        "각",
        "물",
        "흙",
        "사과",
        "가a",
        "갊c",
        "漢",
        "€",
        "사과😀",
        "\x80",
        "\xEA\xB0",
        "\xE0\x80\x80",
        "\xED\x9F\xBF",
        "\xED\x9E\xA3",
        "\xEA\xB0\x7F",
        "\xB0\xA1",
        "\xB0\xA1"
        "a",
        "\xB9\xB0",
        "\xA1\x4B",
        "a\xB0",
        "z가",
        "PHP 8",
        "Windows 10",
        "서울mall",
        " ",
    };
    for (bool utf8 : {false, true}) {
        for (const std::string& particle : particles) {
            for (const std::string& word : words) {
                for (const std::string& w : {word, cp949(word)}) {
                    SCOPED_TRACE((utf8 ? "utf8 " : "cp949 ") + w + " + " + particle);
                    ASSERT_EQ(answer_of(postposition_form, w, particle, utf8),
                              answer_of(postposition_form_plain, w, particle, utf8));
                }
            }
        }
    }
}

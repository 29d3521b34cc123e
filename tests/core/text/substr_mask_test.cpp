// The window cuts are compiled in several forms (vector widths, ways of
// finding a bit by its rank), and a processor runs one of them. The
// differential tests hold the chosen one to the plain steps; here every
// other form this processor can run must give the very same answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/substr_mask.h"

using velmar::text::mask_cut_forms;
using velmar::text::MaskCutForm;
using velmar::text::QuickCut;

namespace {

// The answer of one form: the kind of cut, and for the kinds that carry a
// piece, where it lies in the text.
std::string answer(const MaskCutForm& form, bool utf8, const std::string& text, std::size_t start, std::size_t length)
{
    std::string_view piece;
    const QuickCut cut = (utf8 ? form.utf8 : form.cp949)(text, start, length, &piece);
    std::string out = std::to_string(static_cast<int>(cut));
    if (cut != QuickCut::full && cut != QuickCut::none) {
        const std::size_t at = piece.empty() ? 0 : static_cast<std::size_t>(piece.data() - text.data());
        out += " at " + std::to_string(at) + " size " + std::to_string(piece.size());
    }
    return out;
}

std::string show(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

TEST(MaskCuts, EveryFormGivesTheChosenFormsAnswers)
{
    const std::vector<MaskCutForm> forms = mask_cut_forms();
    if (forms.size() < 3) GTEST_SKIP() << "the chosen form is the only one on this processor";
    // UTF-8 and CP949 pieces of titles: syllables (one after which a letter
    // is material), hanja, letters and spaces; now and then a character of
    // two UTF-8 bytes, one without a CP949 code, a broken sequence, a
    // reference, a lone lead byte.
    const std::vector<std::string> utf8_common = {
        "\xEA\xB0\x80", "\xEB\x82\x98", "\xED\x9E\xA3", "\xE4\xBC\xBD", "a", "Z", " ", "1"};
    const std::vector<std::string> utf8_rare = {
        "\xED\x9E\xA4", "\xEA\xAF\xBF", "\xC2\xB7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\xE0\x80\xAE", "\x80",         "\xE2\x82", "  ",           "["};
    const std::vector<std::string> cp949_common = {"\xB0\xA1", "\xB3\xAA", "\x81\x41", "\x8C\x63", "\xF9\xD3",
                                                   "a",        "Z",        " ",        "1"};
    const std::vector<std::string> cp949_rare = {"\xA1",     "\xC9",    "\xFE", "\x80", "&#44034;",
                                                 "&#44032;", "&#4403;", "&",    "  "};
    std::uint32_t seed = 19940412;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    const int rounds = 40000;
    int taken[2] = {0, 0};  // cuts the windows settled, by mode
    for (int round = 0; round < rounds; ++round) {
        const bool utf8 = round % 2 == 0;
        const std::vector<std::string>& common = utf8 ? utf8_common : cp949_common;
        const std::vector<std::string>& rare = utf8 ? utf8_rare : cp949_rare;
        std::string text;
        for (std::size_t n = next(90); n > 0; --n) {
            const std::vector<std::string>& from = next(48) == 0 ? rare : common;
            text += from[next(static_cast<std::uint32_t>(from.size()))];
        }
        const std::size_t start = next(3) == 0 ? 0 : next(static_cast<std::uint32_t>(text.size() + 4));
        const std::size_t length = 1 + next(next(4) == 0 ? 200 : 60);
        const std::string expected = answer(forms[0], utf8, text, start, length);
        taken[utf8] += expected != std::to_string(static_cast<int>(QuickCut::full));
        for (std::size_t f = 1; f < forms.size(); ++f) {
            ASSERT_EQ(answer(forms[f], utf8, text, start, length), expected)
                << forms[f].name << (utf8 ? ", UTF-8 " : ", CP949 ") << show(text) << " start " << start << " length "
                << length;
        }
    }
    // The answers compared are mostly cuts made, not cuts passed on.
    EXPECT_GT(taken[0], rounds / 8);
    EXPECT_GT(taken[1], rounds / 8);
}

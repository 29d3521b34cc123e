// The table check reduces the text to one digit code per table tag and
// judges the code string. A matched pair of tags is three digits: the
// opening digit, "9" and the same digit again.
#include <cstdint>
#include <vector>

#include "checks/checks.h"
#include "common/patterns.h"

namespace velmar::checks {

namespace {

using common::Regex;
using common::Replacement;
using common::ReplaceStep;

// "^12(3|4).+9291$" on a string of digits: the frame must open with TABLE,
// TR and a cell, hold at least one more digit, and close with /TR, /TABLE.
bool framed(std::string_view codes)
{
    if (codes.size() < 8) return false;
    if (codes[0] != '1' || codes[1] != '2') return false;
    if (codes[2] != '3' && codes[2] != '4') return false;
    return codes.substr(codes.size() - 4) == "9291";
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// "</?[tT][aA][bB][lL][eE][^>]*>" found anywhere: an opening or closing
// TABLE tag name with a ">" somewhere after it. Searched directly, since the
// POSIX engine takes time quadratic in the text on a post of "<table"
// without ">".
bool holds_table_tag(std::string_view text)
{
    size_t last_close = text.rfind('>');
    if (last_close == std::string_view::npos) return false;
    static constexpr std::string_view name = "table";
    for (size_t at = text.find('<'); at != std::string_view::npos && at < last_close; at = text.find('<', at + 1)) {
        size_t word = at + 1;
        if (word < text.size() && text[word] == '/') ++word;
        if (text.size() - word < name.size()) continue;
        size_t k = 0;
        while (k < name.size() && lower(text[word + k]) == name[k]) ++k;
        // the first one decides: a later one has the same ">" after it or none
        if (k == name.size()) return word + name.size() <= last_close;
    }
    return false;
}

std::optional<std::string> table_codes(CallContext& ctx, std::string_view text)
{
    // Digits of the text itself go first, so that only tag codes are left.
    static const Regex digits(";[\\d]+;");
    static const Regex bare_tag(";<(/?)(TABLE|TH|TR|TD)[^>]*>;i");
    static const Regex table(";<TABLE>;i");
    static const Regex tr(";<TR>;i");
    static const Regex th(";<TH>;i");
    static const Regex td(";<TD>;i");
    static const Regex td_end(";</TD>;i");
    static const Regex th_end(";</TH>;i");
    static const Regex tr_end(";</TR>;i");
    static const Regex table_end(";</TABLE>;i");
    static const Regex non_digits(";[\\D]+;");

    static const Replacement nothing("");
    static const Replacement bare("<\\1\\2>");
    static const Replacement code_table("1");
    static const Replacement code_tr("2");
    static const Replacement code_th("3");
    static const Replacement code_td("4");
    static const Replacement code_td_end("94");
    static const Replacement code_th_end("93");
    static const Replacement code_tr_end("92");
    static const Replacement code_table_end("91");

    static const std::vector<ReplaceStep> steps = {
        {&digits, &nothing},     {&bare_tag, &bare},
        {&table, &code_table},   {&tr, &code_tr},
        {&th, &code_th},         {&td, &code_td},
        {&td_end, &code_td_end}, {&th_end, &code_th_end},
        {&tr_end, &code_tr_end}, {&table_end, &code_table_end},
        {&non_digits, &nothing},
    };
    return common::preg_replace_list(ctx, steps, text);
}

// A pass removes every non-overlapping triple scanning from the left. A
// triple that survives a pass untouched was looked at by that pass and did
// not match, so the next pass can only find triples that reach across a
// place where the pass removed something: the one or two digits left of
// each such place are the only starts worth testing. Each removal adds at
// most two starts, so the whole loop is linear in the code length.
bool codes_reduce_to_nothing(std::string_view codes)
{
    const int32_t n = static_cast<int32_t>(codes.size());
    if (n == 0) return true;
    const int32_t none = -1;
    std::vector<int32_t> prev(n), next(n);
    for (int32_t i = 0; i < n; ++i) {
        prev[i] = i - 1;
        next[i] = i + 1 < n ? i + 1 : none;
    }
    int32_t left = n;

    // digit, "9", the same digit
    auto removable = [&](int32_t a) {
        int32_t b = next[a];
        if (b == none || codes[b] != '9') return false;
        int32_t c = next[b];
        return c != none && codes[c] == codes[a] && is_digit(codes[a]);
    };
    // what keeps the loop going: a removable triple of a tag digit
    auto tag_triple = [&](int32_t a) { return codes[a] >= '1' && codes[a] <= '4' && removable(a); };

    std::vector<int32_t> starts(n);
    for (int32_t i = 0; i < n; ++i) starts[i] = i;
    std::vector<int32_t> taken;
    std::vector<int32_t> seams;

    for (;;) {
        bool go_on = false;
        for (int32_t s : starts) {
            if (tag_triple(s)) {
                go_on = true;
                break;
            }
        }
        if (!go_on) break;

        // The starts are in text order, so taking each one that does not
        // overlap the last taken triple is the left-to-right scan.
        taken.clear();
        int32_t covered1 = none, covered2 = none;
        for (int32_t s : starts) {
            if (s == covered1 || s == covered2) continue;
            if (!removable(s)) continue;
            taken.push_back(s);
            covered1 = next[s];
            covered2 = next[covered1];
        }

        seams.clear();
        for (int32_t a : taken) {
            int32_t c = next[next[a]];
            int32_t before = prev[a];
            int32_t after = next[c];
            if (before != none) next[before] = after;
            if (after != none) prev[after] = before;
            left -= 3;
            if (before != none && (seams.empty() || seams.back() != before)) {
                seams.push_back(before);
            }
        }

        starts.clear();
        int32_t last = none;
        for (int32_t b : seams) {
            int32_t bb = prev[b];
            if (bb != none && bb > last) {
                starts.push_back(bb);
                last = bb;
            }
            if (b > last) {
                starts.push_back(b);
                last = b;
            }
        }
    }
    return left == 0;
}

long check_htmltable(CallContext& ctx, std::string_view text)
{
    if (!holds_table_tag(text)) return table_ok;
    std::optional<std::string> codes = table_codes(ctx, text);
    // Unreachable with these patterns; a text that cannot be reduced is not
    // vouched for.
    if (!codes) return table_bad_nesting;
    if (codes->size() % 3 != 0) return table_unpaired;
    if (!framed(*codes)) return table_bad_frame;
    return codes_reduce_to_nothing(*codes) ? table_ok : table_bad_nesting;
}

}  // namespace velmar::checks

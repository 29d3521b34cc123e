// A plain, character-at-a-time rendering of the conversion rules, kept
// deliberately naive (forward tables only, its own linear reverse walk, one
// decision per step as the rules read). The fast engine must give the same
// bytes for every input; the core tests and the fuzz targets compare them.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "charset/tables.h"

namespace reference {

using namespace velmar::charset;

// Maps a UTF-16 unit to its code in one charset, with 0 meaning the charset has no code for it.
// The three tables are built on the first call, and C++ makes that initialization of a local
// static run once even when threads race. Charsets other than Big5 and Shift_JIS get the CP949
// table. Each walk goes upward and overwrites, so a character found in several cells keeps its
// highest code.
inline const std::vector<std::uint16_t>& reverse_of(int charset)
{
    static const std::vector<std::vector<std::uint16_t>> all = [] {
        std::vector<std::vector<std::uint16_t>> r(3, std::vector<std::uint16_t>(65536, 0));
        for (unsigned lead = 0x81; lead <= 0xFD; ++lead)
            for (unsigned t = 0x41; t <= 0xFE; ++t)
                if (is_cp949_code(lead, t) && cp949_cell(lead, t)) r[0][cp949_cell(lead, t)] = lead << 8 | t;
        for (unsigned lead = 0xA1; lead <= 0xF9; ++lead)
            for (unsigned t = 0x40; t <= 0xFE; ++t)
                if (t <= 0x7E || t >= 0xA1) {
                    // A Big5 row has 157 cells: 63 for trails 0x40 to 0x7E, then 94 for 0xA1 to
                    // 0xFE. Subtracting 0x62 closes the gap, so 0x7E is column 62 and 0xA1 is
                    // column 63.
                    std::uint16_t u = big5_table[(lead - 0xA1) * 157 + (t <= 0x7E ? t - 0x40 : t - 0x62)];
                    if (u) r[1][u] = lead << 8 | t;
                }
        for (unsigned row = 0x21; row <= 0x74; ++row)
            for (unsigned col = 0x21; col <= 0x7E; ++col) {
                std::uint16_t u = jis0208_table[(row - 0x21) * 94 + col - 0x21];
                // This table holds the JIS row and column, not Shift_JIS bytes; encode_char folds
                // them into bytes when it writes.
                if (u) r[2][u] = row << 8 | col;
            }
        return r;
    }();
    return all[charset == CHARSET_BIG5 ? 1 : charset == CHARSET_SJIS ? 2 : 0];
}

// Returns the value; *len gets the length.
inline std::uint16_t decode_char(const unsigned char* p, std::size_t rem, int cs, std::size_t* len)
{
    *len = 1;
    // A NUL is an ordinary character of length 1, so text after it is still converted. With rem at
    // 0 the length is also 1, so a caller must not subtract it without checking, which is why
    // convert loops only while bytes are left.
    if (rem == 0 || p[0] == 0) return 0;
    unsigned c = p[0];
    if (cs == CHARSET_UTF8) {
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // input counts as malformed and nothing past the end is touched.
        auto cont = [&](std::size_t i) { return i < rem && (p[i] & 0xC0) == 0x80; };
        std::size_t n = 0;
        bool ok = false;
        // 0xC0 and 0xC1 are left out because they could only spell characters below U+0080 in two
        // bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            ok = cont(1);
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            // After 0xE0 the second byte must be at least 0xA0, or the value would fit in two
            // bytes: E0 A0 80 is U+0800, while E0 9F BF is refused. Surrogates are not refused, so
            // ED A0 80 gives 0xD800.
            ok = cont(1) && cont(2) && (c != 0xE0 || (p[1] & 0x3F) >= 0x20);
        } else if (c >= 0xF0 && c <= 0xF7) {
            n = 4;
            ok = cont(1) && cont(2) && cont(3) && (c != 0xF0 || (p[1] & 0x3F) >= 0x10);
        } else if (c >= 0xF8 && c <= 0xFB) {
            n = 5;
            ok = cont(1) && cont(2) && cont(3) && cont(4) && (c != 0xF8 || (p[1] & 0x3F) >= 0x08);
        } else if (c >= 0xFC && c <= 0xFD) {
            n = 6;
            ok = cont(1) && cont(2) && cont(3) && cont(4) && cont(5) && (c != 0xFC || (p[1] & 0x3F) >= 0x04);
        }
        // ASCII leaves here too. A malformed lead stands for the character of its own value, so a
        // lone 0xE9 becomes U+00E9, and with the length still 1 the bytes after it are decoded
        // afresh.
        if (!ok) return c;
        *len = n;
        if (n == 2) return ((c & 0x1F) << 6) | (p[1] & 0x3F);
        if (n == 3) return ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return '?';  // beyond U+FFFF: one replacement of full length
    }
    if (c < 0x80) return c;
    // Half-width katakana are single bytes: 0xA1 becomes U+FF61 and 0xDF becomes U+FF9F. This must
    // come before the two-byte handling, which would take the next byte as a trail.
    if (cs == CHARSET_SJIS && c >= 0xA1 && c <= 0xDF) return c + 0xFEC0;
    // Only the lead is consumed, so a NUL after it still comes out as a character of its own.
    if (rem == 1 || p[1] == 0) return '?';
    unsigned t = p[1];
    std::uint16_t u;
    if (cs == CHARSET_CP949) {
        if (c >= 0x81 && c <= 0xC8 &&
            ((t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE))) {
            // The three trail ranges are packed into 178 columns by removing two gaps of six. 0x41
            // is column 0, 0x61 loses 6 and is column 26, and 0x81 loses 12 and is column 52.
            unsigned col = t;
            if (col > 0x7A) col -= 6;
            if (col > 0x5A) col -= 6;
            u = uhc_table[(c - 0x81) * 178 + col - 0x41];
        } else if (c >= 0xCA && c <= 0xFD && t >= 0xA1 && t <= 0xFE) {
            u = hanja_table[(c - 0xCA) * 94 + t - 0xA1];
        } else {
            // The length stays 1 for a pair that is not well formed, so the second byte is read
            // again as a possible lead or ASCII character.
            return '?';
        }
    } else if (cs == CHARSET_BIG5) {
        if (!(c >= 0xA1 && c <= 0xF9 && ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)))) return '?';
        u = big5_table[(c - 0xA1) * 157 + (t <= 0x7E ? t - 0x40 : t - 0x62)];
    } else {
        if (!(((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && t >= 0x40 && t <= 0xFC && t != 0x7F))
            return '?';
        // Leads from 0xE0 are moved down to follow 0x9F directly, and trails above 0x7F move down
        // by one because 0x7F is never a trail. Each lead then covers 188 cells, two JIS rows of
        // 94. For 81 5F the position is 0 * 188 + 0x1F = 31.
        unsigned c2 = c >= 0xE0 ? c - 0x40 : c;
        unsigned t2 = t > 0x7E ? t - 1 : t;
        unsigned pos = (c2 - 0x81) * 188 + (t2 - 0x40);
        // The table has 84 * 94 = 7896 cells. Lead 0xEA ends at position 7895, so leads from 0xEB
        // on pass the trail test but lie beyond the table and must not index it.
        u = pos >= 7896 ? 0 : jis0208_table[pos];
    }
    *len = 2;
    // A well-formed pair whose cell is empty uses up both bytes for a single question mark, unlike
    // a malformed pair, which uses up one.
    return u ? u : '?';
}

// Appends one unit in the target charset. UTF-8 needs at most three bytes because a unit is 16
// bits wide, and surrogate values are written like any others. Elsewhere ASCII is written
// directly, before any table lookup, and a character without a code becomes a question mark.
inline void encode_char(std::string& out, std::uint16_t u, int cs)
{
    if (cs == CHARSET_UTF8) {
        if (u < 0x80) out += char(u);
        else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
        return;
    }
    if (u < 0x80) {
        out += char(u);
        return;
    }
    if (cs == CHARSET_SJIS && u >= 0xFF61 && u <= 0xFF9F) {
        out += char(u - 0xFEC0);
        return;
    }
    std::uint16_t code = reverse_of(cs)[u];
    if (!code) {
        out += '?';
        return;
    }
    if (cs == CHARSET_SJIS) {
        // Undoes the folding in decode_char: two JIS rows share a lead, and the odd one takes the
        // upper 94 trails. For 0x7426, r is 83 and k is 5, so k becomes 99, the lead 41 + 0x81 =
        // 0xAA moves to 0xEA, and the trail 0xA3 moves past 0x7F to 0xA4.
        int r = (code >> 8) - 0x21, k = (code & 0xFF) - 0x21;
        if (r & 1) k += 94;
        int lead = (r >> 1) + 0x81;
        if (lead > 0x9F) lead += 0x40;
        int trail = k + 0x40;
        if (trail > 0x7E) trail += 1;
        out += char(lead);
        out += char(trail);
        return;
    }
    out += char(code >> 8);
    out += char(code & 0xFF);
}

// Decodes the whole input to units and then encodes them, even when both charsets are the same, so
// malformed input is normalized in that case as well.
inline std::string convert(int to, std::string_view in, int from)
{
    std::vector<std::uint16_t> units;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    std::size_t rem = in.size();
    while (rem >= 1) {
        std::size_t len;
        units.push_back(decode_char(p, rem, from, &len));
        p += len;
        // This cannot wrap below zero: decode_char reports a length above 1 only after it has seen
        // that many bytes.
        rem -= len;
    }
    std::string out;
    for (std::uint16_t u : units) encode_char(out, u, to);
    return out;
}

inline std::string ref(unsigned v)
{
    return "&#" + std::to_string(v) + ";";
}

// Replaces CP949 pairs with decimal references. Mode 1 does so only for the extension codes and
// copies other valid pairs; any other mode replaces both the Hangul and the Hanja range.
inline std::string ncr_encode(std::string_view in, int mode)
{
    std::string out;
    std::size_t i = 0, n = in.size();
    auto at = [&](std::size_t k) -> unsigned { return k < n ? (unsigned char)in[k] : 0; };
    while (i < n) {
        unsigned b = at(i), t = at(i + 1);
        bool last = i + 1 >= n;
        if (b < 0x80) {
            out += char(b);
            i += 1;
            continue;
        }
        if (mode != 1) {
            if (b >= 0x81 && b <= 0xC8) {
                if (!last && is_uhc_trail(t)) {
                    out += ref(cp949_cell(b, t));
                    i += 2;
                } else {
                    out += '?';
                    // An ASCII byte after a bad lead is kept for the next step, while a high byte
                    // is dropped with the lead. B0 20 therefore gives a question mark and a space.
                    i += (last || t < 0x80) ? 1 : 2;
                }
            } else if (b >= 0xCA && b <= 0xFD) {
                if (!last && t >= 0xA1 && t <= 0xFE) {
                    out += ref(cp949_cell(b, t));
                    i += 2;
                } else {
                    out += '?';
                    i += (last || t < 0x80) ? 1 : 2;
                }
            } else {
                out += char(b);
                i += (last || t < 0x80) ? 1 : 2;
            }
        } else {
            if (!last && ((b >= 0x81 && b <= 0xA0 && t >= 0x41 && t <= 0xFE) ||
                          (b >= 0xA1 && b <= 0xC6 && t >= 0x41 && t <= 0xA0))) {
                // These trails fall in the gaps between the letter ranges, so there is no cell to
                // refer to. 81 5B gives a question mark, and the bracket is then copied as ASCII.
                if ((t >= 0x5B && t <= 0x60) || (t >= 0x7B && t <= 0x80)) {
                    out += '?';
                    i += t < 0x80 ? 1 : 2;
                } else {
                    out += ref(cp949_cell(b, t));
                    i += 2;
                }
            } else if (!last && is_cp949_code(b, t)) {
                out += char(b);
                // Both bytes are copied together so that the trail is not taken for the lead of
                // another pair.
                out += char(t);
                i += 2;
            } else {
                out += char(b);
                i += 1;
            }
        }
    }
    return out;
}

// Turns references back into CP949 bytes, but only those with exactly five characters between the
// hash and the semicolon. Anything else is copied one byte at a time, so a later ampersand can
// still start a match.
inline std::string ncr_decode(std::string_view in)
{
    std::string out;
    std::size_t i = 0, n = in.size();
    while (i < n) {
        if (in[i] == '&' && i + 7 < n && in[i + 1] == '#' && in[i + 7] == ';') {
            char num[6] = {in[i + 2], in[i + 3], in[i + 4], in[i + 5], in[i + 6], 0};
            long v = 0;
            bool neg = false;
            // The number is read as atol would read it: leading white space, one optional sign,
            // then digits up to the first other character. The trailing 0 in num stops each loop.
            const char* q = num;
            while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
            if (*q == '+' || *q == '-') neg = *q++ == '-';
            while (*q >= '0' && *q <= '9') v = v * 10 + (*q++ - '0');
            if (neg) v = -v;
            // Five digits reach 99999, so the range must be tested before the value indexes the
            // 65536 entries.
            if (v >= 0 && v <= 65535 && reverse_of(CHARSET_CP949)[v]) {
                std::uint16_t c = reverse_of(CHARSET_CP949)[v];
                out += char(c >> 8);
                out += char(c & 0xFF);
                i += 8;
                continue;
            }
        }
        out += in[i++];
    }
    return out;
}

inline std::string naked_encode(std::string_view in, std::string_view start, std::string_view end)
{
    std::string out;
    std::size_t i = 0, n = in.size();
    while (i < n) {
        unsigned b = (unsigned char)in[i], t = i + 1 < n ? (unsigned char)in[i + 1] : 0;
        if (b >= 0x81 && b <= 0xC8 && is_uhc_trail(t)) {
        } else if (b >= 0xCA && b <= 0xFD && t >= 0xA1 && t <= 0xFE) {
        } else {
            // A lead without a valid trail gives a question mark and only one byte is skipped, so
            // unlike in ncr_encode a high second byte gets its own turn as a lead.
            out += (b >= 0x81 && b <= 0xC8) || (b >= 0xCA && b <= 0xFD) ? '?' : char(b);
            i += 1;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", cp949_cell(b, t));
        out.append(start).append(hex).append(end);
        i += 2;
    }
    return out;
}

inline std::string naked_decode(std::string_view in, bool refs, std::string_view start, std::string_view end)
{
    std::string out;
    std::size_t i = 0, n = in.size();
    auto hex = [](char ch) { return std::isxdigit((unsigned char)ch) != 0; };
    while (i < n) {
        std::size_t len = start.size() + 4 + end.size();
        // The length test comes first because the later operands index the input without checks of
        // their own. Both hex cases are accepted, but the affixes must match exactly.
        if (i + len <= n && in.substr(i, start.size()) == start && hex(in[i + start.size()]) &&
            hex(in[i + start.size() + 1]) && hex(in[i + start.size() + 2]) && hex(in[i + start.size() + 3]) &&
            in.substr(i + start.size() + 4, end.size()) == end) {
            unsigned u = std::stoul(std::string(in.substr(i + start.size(), 4)), nullptr, 16);
            // Four hex digits cannot exceed 0xFFFF, so the index stays inside the table. A
            // character without a code leaves the marker in the text as it stood.
            std::uint16_t c = reverse_of(CHARSET_CP949)[u];
            if (c) {
                // With refs set, extension codes stay out of the output as bytes: a marker for
                // U+B620 becomes the decimal reference 46624.
                if (refs && is_extension_code(c >> 8, c & 0xFF)) out += ref(u);
                else {
                    out += char(c >> 8);
                    out += char(c & 0xFF);
                }
                i += len;
                continue;
            }
        }
        out += in[i++];
    }
    return out;
}

}  // namespace reference

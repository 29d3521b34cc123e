// The small pieces every converter shares: one UTF-8 character read and
// one 16-bit value written as UTF-8, one value as a decimal numeric
// character reference, the number of a five-character reference, and the
// CP949 code of a value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/tables.h"

namespace velmar::charset {

// One UTF-8 character at p (remaining > 0 bytes): the accepted forms of two
// and three bytes give their value; four to six bytes give '?' as one
// character of their full length; anything else is the byte itself, length 1.
inline std::uint16_t utf8_char_decode(const unsigned char* p, std::size_t remaining, std::size_t* length)
{
    const auto is_cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned c = p[0];
    if (c >= 0xE1 && c <= 0xEF) {  // the commonest, Hangul and hanja among them, first
        if (remaining >= 3 && is_cont(p[1]) && is_cont(p[2])) {
            *length = 3;
            return static_cast<std::uint16_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        }
    } else if (c >= 0xC2 && c <= 0xDF) {
        if (remaining >= 2 && is_cont(p[1])) {
            *length = 2;
            return static_cast<std::uint16_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
        }
    } else if (c == 0xE0) {
        if (remaining >= 3 && is_cont(p[1]) && is_cont(p[2]) && (p[1] & 0x3F) >= 0x20) {
            *length = 3;
            return static_cast<std::uint16_t>((p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        }
    } else if (c >= 0xF0 && c <= 0xFD) {
        const std::size_t n = c <= 0xF7 ? 4 : c <= 0xFB ? 5 : 6;
        const unsigned first = n == 4 ? 0xF0 : n == 5 ? 0xF8 : 0xFC;  // whose next byte must be high enough
        const unsigned min_b1 = n == 4 ? 0x10 : n == 5 ? 0x08 : 0x04;
        if (remaining >= n) {
            bool ok = c != first || (p[1] & 0x3F) >= min_b1;
            for (std::size_t i = 1; i < n && ok; ++i) ok = is_cont(p[i]);
            if (ok) {
                *length = n;
                return '?';
            }
        }
    }
    *length = 1;
    return static_cast<std::uint16_t>(c);
}

// 1 to 3 bytes of UTF-8 for u; returns the length.
inline std::size_t utf8_encode(unsigned char* o, std::uint16_t u)
{
    if (u < 0x80) {
        o[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | u >> 6);
        o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    o[0] = static_cast<unsigned char>(0xE0 | u >> 12);
    o[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 3;
}

// "&#%d;" of v (at most 65535); returns the length (4 to 8).
inline std::size_t write_reference(unsigned char* o, unsigned v)
{
    unsigned char digits[5];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<unsigned char>('0' + v % 10);
        v /= 10;
    } while (v);
    o[0] = '&';
    o[1] = '#';
    for (std::size_t i = 0; i < n; ++i) o[2 + i] = digits[n - 1 - i];
    o[2 + n] = ';';
    return n + 3;
}

// The number of the reference at p, which holds "&#", five bytes and ";"
// (eight readable bytes): the five bytes read as a C integer, i.e. leading
// white space, one sign, then digits up to the first other byte. -1 when
// the number lies outside 0 to 65535.
inline long five_character_reference(const unsigned char* p)
{
    const unsigned char* q = p + 2;
    const unsigned char* const q_end = p + 7;
    while (q < q_end && (*q == ' ' || (*q >= '\t' && *q <= '\r'))) ++q;
    bool negative = false;
    if (q < q_end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    long v = 0;
    while (q < q_end && *q >= '0' && *q <= '9') v = v * 10 + (*q++ - '0');
    if (negative) v = -v;
    return v >= 0 && v <= 0xFFFF ? v : -1;
}

// The CP949 code that ncr_decode writes for the reference at p: p holds
// "&#", five bytes and ";" (of the `left` bytes readable there) whose number
// has a code. 0 where there is no such reference. cp949() gives the reverse
// table, and is called only for a reference.
template <class Codes> inline std::uint16_t reference_code(const unsigned char* p, std::size_t left, Codes&& cp949)
{
    if (left < 8 || p[1] != '#' || p[7] != ';') return 0;
    const long v = five_character_reference(p);
    return v >= 0 ? cp949()[v] : 0;
}

// The CP949 code of every 16-bit value (lead << 8 | trail, 0 for none):
// the reverse table, fetched once so that later calls only read it.
inline const std::uint16_t* cp949_codes()
{
    static const std::uint16_t* const codes = reverse_tables().cp949;
    return codes;
}

}  // namespace velmar::charset

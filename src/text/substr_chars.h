// What the quick ways of the substring need to know of single characters
// and short texts, on top of the conversion engine's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charset/encoding.h"
#include "charset/tables.h"
#include "text/text.h"

namespace velmar::text {

using velmar::charset::cp949_codes;

// convert_charset(out, CHARSET_CP949, in, CHARSET_UTF8) into out, which holds
// 2 * in.size() bytes, and records in map[k], for every byte k written,
// where its character begins in `in` (plus `base`), marked kContinues on
// every byte after a character's first, and kNoRoundTrip on the bytes of a
// character whose CP949 form does not convert back to the very bytes it
// came from (a stray byte, a long sequence, a character without a code).
// map holds as many entries as out has bytes; base + in.size() stays below
// kContinues.
constexpr std::uint32_t kContinues = 1u << 30;
constexpr std::uint32_t kNoRoundTrip = 1u << 31;
constexpr std::uint32_t kOffsetMask = kContinues - 1;
// It stops after writing a space at or after out[stop], at the end of that
// character; *consumed tells how much of `in` was read.
std::size_t utf8_to_cp949_mapped(char* out, std::uint32_t* map, std::string_view in, std::uint32_t base,
                                 std::size_t stop, std::size_t* consumed);

// The first position where an extension character could begin to count: a
// byte of 0x80-0xA0, or one of 0xA1-0xC6 followed by one of 0x41-0x7F
// (every extension code has one or the other); in.size() when there is none.
std::size_t first_extension_hint(std::string_view in);

// True when writing the CP949 text's extension characters as references
// (ncr_encode, NCR_EXTENSIONS) would change it: read in characters from its
// start, one of them is an extension code. Text before the first hint is
// passed over.
bool has_extension_character(std::string_view cp949);

// The trail byte of u's CP949 code when that code is two bytes, both
// double-byte material, and converts back to u itself; else 0 (a trail byte
// is never 0).
inline unsigned round_trip_trail(unsigned u)
{
    const unsigned code = cp949_codes()[u];
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    if (lead >= 0x81 && is_double_byte_material(lead, trail) && velmar::charset::is_cp949_code(lead, trail) &&
        velmar::charset::cp949_cell(lead, trail) == u)
        return trail;
    return 0;
}

// A character of three bytes at p in its one form (a lead of 0xE1-0xEC or
// 0xEE-0xEF never starts a long form or a surrogate) whose code round-trips
// as above: its code's trail byte, else 0.
inline unsigned three_byte_round_trip(const unsigned char* p)
{
    const unsigned c = p[0];
    const unsigned c1 = p[1];
    const unsigned c2 = p[2];
    if (!((c - 0xE1u <= 0xBu || c - 0xEEu <= 1u) && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80)) return 0;
    return round_trip_trail((c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F));
}

// The same for any character at p (not ASCII, `remaining` bytes readable):
// its UTF-8 length and its code's trail byte, and its value when asked.
bool two_byte_round_trip(const unsigned char* p, std::size_t remaining, std::size_t* len, unsigned* trail_byte,
                         unsigned* value = nullptr);

}  // namespace velmar::text

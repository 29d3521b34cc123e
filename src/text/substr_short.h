// A cut of a CP949 text of a few bytes (a name, a tag, one word): the plain
// steps on the text itself, its bytes noted as bit masks in one short loop.
// On so few bytes that loop is done before the windows of substr_mask.cpp
// would have been set up. substr_plain.cpp is its reference.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/substr_chars.h"
#include "text/substr_mask.h"
#include "text/text.h"

namespace velmar::text {

// Texts up to this size take the short cut (one bit a byte, in 32 bits).
constexpr std::size_t kShortText = 8;

// The piece of substr(text, start, length) in CP949 mode, for a text of at
// most kShortText bytes and a length of at least 1: QuickCut::piece, or
// QuickCut::encode when its extension characters are to be written as
// references, QuickCut::none for false. QuickCut::full where the text holds
// an "&" (a reference may begin there), which the other ways decode.
inline QuickCut short_cut_cp949(std::string_view text, std::size_t start, std::size_t length, std::string_view* piece)
{
    const unsigned char* const b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (start >= n) return QuickCut::none;
    unsigned material = 0;      // bit i: b[i] is double-byte material (judged from byte 1 on)
    unsigned spaces = 1u << n;  // bit i: b[i] ends a word; the text's end does too
    // Bit i: b[i] may belong to an extension character: a lead of 0x80-0xA0,
    // or a letter or a byte up to 0xA0 after a lead of 0xA1-0xC6 (a little
    // wider than first_extension_hint). A piece with none of these bytes
    // comes back as it stands.
    unsigned hints = 0;
    unsigned amp = 0;
    unsigned before = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        amp |= static_cast<unsigned>(c == '&');
        material |= static_cast<unsigned>(is_double_byte_material(before, c)) << i;
        spaces |= static_cast<unsigned>(c == ' ') << i;
        hints |= (static_cast<unsigned>(c - 0x80u <= 0x20u) |
                  (static_cast<unsigned>(before - 0xA1u <= 0x25u) & static_cast<unsigned>(c - 0x41u <= 0x5Fu)))
                 << i;
        before = c;
    }
    if (amp) return QuickCut::full;
    // is_trail_byte: a material byte after the first with an odd count of
    // material from it to the end of its word.
    const auto trail = [material, spaces, n](std::size_t p) {
        if (p == 0 || p >= n || !(material >> p & 1)) return false;
        const unsigned from_p = ~((1u << p) - 1);
        const unsigned end = static_cast<unsigned>(__builtin_ctz(spaces & from_p));
        return (__builtin_parity(material & from_p & ((1u << end) - 1)) & 1) != 0;
    };
    std::size_t s = start;
    std::size_t len = length < n - s ? length : n - s;
    if (trail(s)) {
        ++s;
        --len;
    }
    if (trail(s + len)) ++len;
    *piece = text.substr(s, len);
    if (!(hints >> s & ((1u << len) - 1))) return QuickCut::piece;
    return has_extension_character(*piece) ? QuickCut::encode : QuickCut::piece;
}

}  // namespace velmar::text

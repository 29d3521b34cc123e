// The mapped UTF-8 conversion and the character tests of substr_chars.h.
#include "text/substr_chars.h"

#include <cstdint>
#include <cstring>

#include "charset/encoding.h"
#include "charset/engine.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmar::text {
namespace {

using u8 = unsigned char;
using namespace velmar::charset;

#ifdef __SSE2__
// Bytes of x within [lo, lo + span].
inline __m128i bytes_within(__m128i x, unsigned char lo, unsigned char span)
{
    __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(span))), d);
}

// One bit per position of `at` that is a hint; `next` holds the bytes one
// position on.
inline unsigned hints(__m128i at, __m128i next)
{
    __m128i bad = _mm_or_si128(bytes_within(at, 0x80, 0x20),
                               _mm_and_si128(bytes_within(at, 0xA1, 0x25), bytes_within(next, 0x41, 0x3E)));
    return static_cast<unsigned>(_mm_movemask_epi8(bad));
}
#endif

}  // namespace

std::size_t first_extension_hint(std::string_view in)
{
    const u8* b = reinterpret_cast<const u8*>(in.data());
    const std::size_t n = in.size();
#ifdef __SSE2__
    if (n >= 17) {
        std::size_t i = 0;
        for (; i + 17 <= n; i += 16) {
            unsigned m = hints(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1)));
            if (m) return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
        // The last pairs again, overlapping what was seen, then the last byte.
        unsigned m = hints(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 17)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16)));
        if (m) return n - 17 + static_cast<std::size_t>(__builtin_ctz(m));
        return b[n - 1] - 0x80u <= 0x20u ? n - 1 : n;
    }
    // Short texts padded with NULs, which are no hint.
    alignas(16) u8 padded[32] = {};
    std::memcpy(padded, b, n);
    unsigned m = hints(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 1)));
    return m ? static_cast<std::size_t>(__builtin_ctz(m)) : n;
#else
    for (std::size_t i = 0; i < n; ++i) {
        unsigned c = b[i];
        unsigned t = i + 1 < n ? b[i + 1] : 0;
        if (c - 0x80u <= 0x20u || (c - 0xA1u <= 0x25u && t - 0x41u <= 0x3Eu)) return i;
    }
    return n;
#endif
}

std::size_t utf8_to_cp949_mapped(char* out, std::uint32_t* map, std::string_view in, std::uint32_t base,
                                 std::size_t stop, std::size_t* consumed)
{
    const u8* const begin = reinterpret_cast<const u8*>(in.data());
    const u8* p = begin;
    const u8* const end = p + in.size();
    u8* o = reinterpret_cast<u8*>(out);
    std::uint32_t* m = map;
    const std::uint16_t* codes = nullptr;
    while (p < end) {
        const unsigned c = p[0];
        const std::uint32_t at = base + static_cast<std::uint32_t>(p - begin);
        if (c < 0x80) {
            *o++ = static_cast<u8>(c);
            *m++ = at;
            ++p;
            if (c == ' ' && static_cast<std::size_t>(o - reinterpret_cast<u8*>(out)) > stop) break;
            continue;
        }
        if (!codes) codes = cp949_codes();
        std::size_t len;
        const std::uint16_t u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
        p += len;
        // A code came from a sequence of two or three bytes, which is the
        // UTF-8 form of the code's character (CP949 has no duplicates).
        const std::uint16_t code = u < 0x80 ? 0 : codes[u];
        if (code > 0xFF && len <= 3 && len >= 2) {
            o[0] = static_cast<u8>(code >> 8);
            o[1] = static_cast<u8>(code);
            m[0] = at;
            m[1] = at | kContinues;
            o += 2;
            m += 2;
        } else if (code > 0xFF) {
            o[0] = static_cast<u8>(code >> 8);
            o[1] = static_cast<u8>(code);
            m[0] = at | kNoRoundTrip;
            m[1] = at | kContinues | kNoRoundTrip;
            o += 2;
            m += 2;
        } else {
            *o++ = u < 0x80 ? static_cast<u8>(u) : '?';
            *m++ = at | kNoRoundTrip;
        }
    }
    *consumed = static_cast<std::size_t>(p - begin);
    return static_cast<std::size_t>(o - reinterpret_cast<u8*>(out));
}

bool has_extension_character(std::string_view cp949)
{
    std::size_t i = first_extension_hint(cp949);
    const std::size_t n = cp949.size();
    if (i == n) return false;
    // A byte below 0x41 is never a second byte, so a character begins
    // after the last one before the hint.
    const u8* b = reinterpret_cast<const u8*>(cp949.data());
    while (i > 0 && b[i - 1] >= 0x41) --i;
    while (i < n) {
        const unsigned c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const unsigned t = i + 1 < n ? b[i + 1] : 0;
        if (is_extension_code(c, t)) return true;
        i += is_cp949_code(c, t) ? 2 : 1;
    }
    return false;
}

bool two_byte_round_trip(const u8* p, std::size_t remaining, std::size_t* len, unsigned* trail_byte, unsigned* value)
{
    const std::uint16_t u = utf8_char_decode(p, remaining, len);
    if (value) *value = u;
    if (u < 0x80) return false;
    // Only a character written in its one shortest form comes back as the
    // same bytes.
    u8 form[3];
    const std::size_t form_len = utf8_encode(form, u);
    if (*len != form_len || std::memcmp(form, p, form_len) != 0) return false;
    const unsigned trail = round_trip_trail(u);
    if (!trail) return false;
    *trail_byte = trail;
    return true;
}

}  // namespace velmar::text

// The conversion engine. Each direction is one pass over the input: ASCII
// is copied several bytes at a time, and every other character costs one
// index into a table whose cell already holds the finished output bytes
// (built once per process from the code tables).
#include "charset/engine.h"
#include "charset/encoding.h"
#include "charset/built_once.h"
#include "charset/engine_avx512.h"

#include <cstring>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/call.h"
#include "common/cpu.h"
#include "common/strings.h"

namespace velmar::charset {
namespace {

using u8 = unsigned char;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

std::size_t ucs2_char_to_mb(unsigned char* out, std::uint16_t u, Charset charset);

// Copies the ASCII run at p (p < end, *p < 0x80) and stops at the first
// byte of 0x80 or above.
inline void copy_ascii(const u8*& p, const u8* end, u8*& o)
{
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & kHighBits) break;
        std::memcpy(o, &w, 8);
        p += 8;
        o += 8;
    }
    while (p < end && *p < 0x80) *o++ = *p++;
}

// ---- Decoding tables: next byte << 8 | byte -> finished UTF-8 -------------
//
// A cell holds up to three UTF-8 bytes followed by one byte with the number
// of input bytes taken (high nibble) and output bytes written (low nibble),
// so that the converter stores all four bytes at once and advances. The
// index is the two input bytes as a little-endian load gives them; ASCII
// bytes have cells too (themselves, one byte), so that no test on the byte
// is needed before the lookup. Each charset's table (256 KiB) is built on
// its first use.
enum { kCp949 = 0, kBig5 = 1, kSjis = 2 };
struct CharsetTables {
    BuiltOnce decode_built, encode_built, pairs_built;
    std::uint32_t decode[65536];
    // Unicode -> output bytes: in memory order one or two bytes, a zero,
    // and the number of bytes. ASCII is itself, no code '?'.
    std::uint32_t encode[65536];
    // The first two bytes of each encode cell alone: half the cache lines
    // for a text's characters, for the 64-byte form.
    std::uint16_t encode_pairs[65536];
};
CharsetTables g_tables[3];

inline int table_index(Charset charset)
{
    return charset == CHARSET_CP949 ? kCp949 : charset == CHARSET_BIG5 ? kBig5 : kSjis;
}
inline Charset charset_of(int k)
{
    return k == kCp949 ? CHARSET_CP949 : k == kBig5 ? CHARSET_BIG5 : CHARSET_SJIS;
}

inline unsigned meta_of(std::uint32_t cell)
{
    return kLittleEndian ? cell >> 24 : cell & 0xFF;
}

const std::uint32_t* decode_table(Charset charset)
{
    int k = table_index(charset);
    CharsetTables& t = g_tables[k];
    t.decode_built.ensure([&t, k] {
        for (unsigned c = 0; c <= 0xFF; ++c) {
            for (unsigned next = 0; next <= 0xFF; ++next) {
                // next = 0 stands for "no byte follows" as well: both read as
                // '?' of length 1, except a one-byte Shift_JIS katakana.
                u8 in[2] = {static_cast<u8>(c), static_cast<u8>(next)};
                std::size_t len;
                std::uint16_t u = mb_char_decode(in, 2, charset_of(k), &len);
                u8 bytes[4] = {0, 0, 0, 0};
                std::size_t out = utf8_encode(bytes, u);
                bytes[3] = static_cast<u8>(len << 4 | out);
                std::memcpy(&t.decode[next << 8 | c], bytes, 4);
            }
        }
    });
    return t.decode;
}

const std::uint32_t* encode_table(Charset charset)
{
    int k = table_index(charset);
    CharsetTables& t = g_tables[k];
    t.encode_built.ensure([&t, k] {
        for (unsigned u = 0; u <= 0xFFFF; ++u) {
            u8 bytes[4] = {0, 0, 0, 0};
            bytes[3] = static_cast<u8>(ucs2_char_to_mb(bytes, static_cast<std::uint16_t>(u), charset_of(k)));
            std::memcpy(&t.encode[u], bytes, 4);
        }
    });
    return t.encode;
}

#if VELMAR_MODERN_X86
const std::uint16_t* encode_pairs(Charset charset)
{
    const std::uint32_t* cells = encode_table(charset);
    CharsetTables& t = g_tables[table_index(charset)];
    t.pairs_built.ensure([&t, cells] {
        for (unsigned u = 0; u <= 0xFFFF; ++u) std::memcpy(&t.encode_pairs[u], &cells[u], 2);
    });
    return t.encode_pairs;
}
#endif

// ---- Reference tables: next byte << 8 | byte -> finished output ------------
//
// For each mode, up to eight output bytes and one byte with the output length
// (bits 2-5) and the input bytes taken (bits 0-1). The index is the two
// input bytes as a little-endian load gives them; an ASCII byte is itself,
// one byte taken, so that the block walk needs no test before the lookup.
struct NcrTables {
    std::uint64_t bytes[65536];
    u8 step[65536];
};
NcrTables g_ncr[2];
BuiltOnce g_ncr_built[2];

void build_ncr_table(int mode, NcrTables& table)
{
    for (unsigned c = 0; c <= 0xFF; ++c) {
        for (unsigned t = 0; t <= 0xFF; ++t) {
            unsigned idx = t << 8 | c;
            u8 out[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            std::size_t len;
            unsigned take;
            if (c < 0x80) {
                out[0] = static_cast<u8>(c);
                len = 1;
                take = 1;
            } else if (mode == 0) {
                // A byte below 0x80 after a lead that it does not complete
                // is never swallowed: it is read again as a character.
                if (is_uhc_lead(c) || is_hanja_lead(c)) {
                    if (is_cp949_code(c, t)) {
                        len = write_reference(out, cp949_cell(c, t));
                        take = 2;
                    } else {
                        out[0] = '?';
                        len = 1;
                        take = t < 0x80 ? 1 : 2;
                    }
                } else {  // 0x80, 0xC9, 0xFE, 0xFF lead nothing; a high byte after them goes
                    out[0] = static_cast<u8>(c);
                    len = 1;
                    take = t < 0x80 ? 1 : 2;
                }
            } else {
                if (is_extension_code(c, t)) {
                    if ((t >= 0x5B && t <= 0x60) || (t >= 0x7B && t <= 0x80)) {
                        out[0] = '?';
                        len = 1;
                        take = t < 0x80 ? 1 : 2;
                    } else {
                        len = write_reference(out, cp949_cell(c, t));
                        take = 2;
                    }
                } else if (is_cp949_code(c, t)) {
                    out[0] = static_cast<u8>(c);
                    out[1] = static_cast<u8>(t);
                    len = 2;
                    take = 2;
                } else {
                    out[0] = static_cast<u8>(c);
                    len = 1;
                    take = 1;
                }
            }
            std::memcpy(&table.bytes[idx], out, 8);
            table.step[idx] = static_cast<u8>(len << 2 | take);
        }
    }
}

const NcrTables& ncr_table(int mode)
{
    g_ncr_built[mode].ensure([mode] { build_ncr_table(mode, g_ncr[mode]); });
    return g_ncr[mode];
}

// ---- The directions ----------------------------------------------------------

// Between the multibyte charsets and UTF-8 the bulk of a text goes through
// the 64-byte block loops below; the rest of the directions, and the last
// bytes of every text, go one character at a time. A wrong guess of a
// block loop, which well-formed text never causes, takes a branch kept out
// of line.
#define VELMAR_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VELMAR_KEEP_BRANCH() __asm__ volatile("")

// The block loops are compiled twice (common/cpu.h): the walk over a
// block's character starts is made of bit scans, which the modern form does
// in one instruction each.

inline unsigned load_le16(const u8* p)
{
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    return kLittleEndian ? w : __builtin_bswap16(w);
}

inline std::uint64_t load_le64(const u8* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return kLittleEndian ? w : __builtin_bswap64(w);
}

// ---- Sixty-four bytes at a time ----------------------------------------------
//
// The bulk loops below classify a block of 64 input bytes with vector
// compares into bit masks (bit i for byte i), find every character start of
// the block from the masks alone, and then walk the starts: each character
// costs one table lookup and one store, and no character waits for the one
// before it to be decoded. A block always begins at a character start.

#if defined(__SSE2__)
// Bytes in [lo, hi] as 0xFF: moving lo to -128 lets one signed compare test
// the whole range.
inline __m128i bytes_in(__m128i v, unsigned lo, unsigned hi)
{
    __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo + 0x80)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo + 1 - 128)));
}
inline std::uint64_t mask_of(__m128i v, int part)
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << (16 * part);
}
#endif

constexpr std::uint64_t kEvenBits = 0x5555555555555555ULL;

// One character at a time over [p, stop), for the ends of the buffers and
// for blocks the fast path gives up on; returns where that ended (stop, or
// one past it when the last character reaches beyond).
inline const u8* pairs_careful(u8*& o, u8* o_end, const u8* p, const u8* stop, const u8* end,
                               const std::uint32_t* cells)
{
    while (p < stop) {
        unsigned next = end - p >= 2 ? p[1] : 0;
        std::uint32_t cell = cells[next << 8 | p[0]];
        unsigned meta = meta_of(cell);
        if (o_end - o >= 4) {
            std::memcpy(o, &cell, 4);
        } else {
            std::memcpy(o, &cell, meta & 0x0F);
        }
        o += meta & 0x0F;
        p += meta >> 4;
    }
    return p;
}

// What the pair finder needs of a charset: the bytes that begin a pair
// when they stand at a character start (`leads`), the bytes outside them
// that can still complete a pair (`other_seconds`), and the leads that take
// such a byte (`other_leads`). The cells have the last word on every pair.
struct Cp949Pairs {
    // UHC leads 0x81-0xC8 take A-Z and a-z as their second byte.
    static constexpr bool kLeadsAreHigh = true;
#if defined(__SSE2__)
    static __m128i leads(__m128i v)
    {
        return _mm_cmplt_epi8(v, _mm_setzero_si128());
    }
    static __m128i other_seconds(__m128i v)
    {
        return bytes_in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    }
    static __m128i other_leads(__m128i v)
    {
        return bytes_in(v, 0x81, 0xC8);
    }
#endif
    static bool is_lead(unsigned b)
    {
        return b >= 0x80;
    }
    static bool is_other_second(unsigned b)
    {
        return is_uhc_trail(b);
    }
    static bool is_other_lead(unsigned b)
    {
        return is_uhc_lead(b);
    }
};
struct Big5Pairs {
    static constexpr bool kLeadsAreHigh = true;
#if defined(__SSE2__)
    static __m128i leads(__m128i v)
    {
        return _mm_cmplt_epi8(v, _mm_setzero_si128());
    }
    static __m128i other_seconds(__m128i v)
    {
        return bytes_in(v, 0x40, 0x7E);
    }
    static __m128i other_leads(__m128i v)
    {
        return bytes_in(v, 0xA1, 0xF9);
    }
#endif
    static bool is_lead(unsigned b)
    {
        return b >= 0x80;
    }
    static bool is_other_second(unsigned b)
    {
        return b >= 0x40 && b <= 0x7E;
    }
    static bool is_other_lead(unsigned b)
    {
        return b >= 0xA1 && b <= 0xF9;
    }
};
struct SjisPairs {
    // Half-width katakana (0xA1-0xDF) stand alone unless a lead takes them;
    // a lead takes any byte the pair finder sees after it.
    static constexpr bool kLeadsAreHigh = false;
#if defined(__SSE2__)
    static __m128i leads(__m128i v)
    {
        return _mm_or_si128(bytes_in(v, 0x81, 0x9F), bytes_in(v, 0xE0, 0xFC));
    }
    static __m128i other_seconds(__m128i)
    {
        return _mm_set1_epi8(-1);
    }
    static __m128i other_leads(__m128i)
    {
        return _mm_set1_epi8(-1);
    }
#endif
    static bool is_lead(unsigned b)
    {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    static bool is_other_second(unsigned)
    {
        return true;
    }
    static bool is_other_lead(unsigned)
    {
        return true;
    }
};

// CP949, Big5 and Shift_JIS to UTF-8. Within a run of lead bytes the
// characters pair up from the run's first byte, because the byte before a
// run always ends a character (it stands alone, or it is the second byte of
// a pair); a run of odd length ends with a lead whose second byte is not a
// lead byte. The guess fails only where a lead does not take its next byte
// (broken text), which shows in the cells: each cell says how many bytes it
// took, and a block whose takes do not add up to its length is done again
// the careful way.
// The character starts of the 64-byte block at p (72 bytes readable): bit i
// for byte i. `length` is 64, or 63 when the last byte leads a pair that is
// finished in the next block; no bit is set when the block is all ASCII.
struct BlockStarts {
    std::uint64_t starts;
    unsigned length;
};
template <typename Pairs> VELMAR_INLINE BlockStarts block_starts(const u8* p)
{
    std::uint64_t high = 0, lead_bytes = 0, other_seconds = 0, other_leads = 0;
#if defined(__SSE2__)
    _Pragma("GCC unroll 4") for (int part = 0; part < 4; ++part)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        high |= mask_of(v, part);
        if (!Pairs::kLeadsAreHigh) lead_bytes |= mask_of(Pairs::leads(v), part);
        other_seconds |= mask_of(Pairs::other_seconds(v), part);
        other_leads |= mask_of(Pairs::other_leads(v), part);
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        high |= static_cast<std::uint64_t>(p[i] >> 7) << i;
        lead_bytes |= static_cast<std::uint64_t>(Pairs::is_lead(p[i])) << i;
        other_seconds |= static_cast<std::uint64_t>(Pairs::is_other_second(p[i])) << i;
        other_leads |= static_cast<std::uint64_t>(Pairs::is_other_lead(p[i])) << i;
    }
#endif
    if (Pairs::kLeadsAreHigh) lead_bytes = high;
    if (!high) return {0, 64};
    // Adding a run's first bit to the mask carries through the run and
    // clears it: what is left of the lead bytes is the runs that start
    // at an odd position.
    std::uint64_t run_firsts = lead_bytes & ~(lead_bytes << 1);
    std::uint64_t even_runs = lead_bytes & ~(lead_bytes + (run_firsts & kEvenBits));
    std::uint64_t seconds = (even_runs & ~kEvenBits) | (lead_bytes & ~even_runs & kEvenBits);
    std::uint64_t leads = lead_bytes & ~seconds;
    seconds |= ((leads & ~(lead_bytes >> 1) & other_leads) << 1) & other_seconds;
    // A lead in the last byte is finished in the next block.
    unsigned length = 64 - static_cast<unsigned>(leads >> 63);
    return {~seconds & (~0ULL >> (64 - length)), length};
}

// CP949, Big5 and Shift_JIS to UTF-8. Within a run of lead bytes the
// characters pair up from the run's first byte, because the byte before a
// run always ends a character (it stands alone, or it is the second byte of
// a pair); a run of odd length ends with a lead whose second byte is not a
// lead byte. The guess fails only where a lead does not take its next byte
// (broken text), which shows in the cells: each cell says how many bytes it
// took, and a block whose takes do not add up to its length is done again
// the careful way. (No cell takes more than the guess gives it: a lead
// that takes its next byte is paired with it by the guess, so takes that
// add up are the guess itself.)
template <typename Pairs>
VELMAR_INLINE std::size_t pairs_to_utf8_body(u8* o, u8* o_end, const u8* p, const u8* end, const std::uint32_t* cells)
{
    u8* const start = o;
    while (end - p >= 72 && o_end - o >= 256) {
        const BlockStarts block = block_starts<Pairs>(p);
        if (!block.starts) {
            std::memcpy(o, p, 64);
            p += 64;
            o += 64;
            continue;
        }
        const unsigned length = block.length;
        std::uint64_t starts = block.starts;
        u8* const o_block = o;
        unsigned metas = 0;
        do {
            std::size_t pos = static_cast<unsigned>(__builtin_ctzll(starts));
            starts &= starts - 1;
            std::uint32_t cell = cells[load_le16(p + pos)];
            std::memcpy(o, &cell, 4);
            unsigned meta = meta_of(cell);
            o += meta & 0x0F;
            metas += meta;
        } while (starts);
        // metas = 16 * (bytes taken) + (bytes written)
        if (VELMAR_UNLIKELY(metas != (length << 4) + static_cast<unsigned>(o - o_block))) {
            VELMAR_KEEP_BRANCH();
            o = o_block;
            p = pairs_careful(o, o_end, p, p + length, end, cells);
            continue;
        }
        p += length;
    }
    pairs_careful(o, o_end, p, end, end, cells);
    return static_cast<std::size_t>(o - start);
}

#if VELMAR_MODERN_X86
template <typename Pairs>
VELMAR_TARGET_MODERN std::size_t pairs_to_utf8_modern(u8* o, u8* o_end, const u8* p, const u8* end,
                                                      const std::uint32_t* cells)
{
    return pairs_to_utf8_body<Pairs>(o, o_end, p, end, cells);
}
#endif

// The directions' loops stay out of line, so that a short call into
// convert_charset does not pay for the registers they save.
template <typename Pairs>
__attribute__((noinline)) std::size_t pairs_to_utf8(u8* o, u8* o_end, const u8* p, const u8* end,
                                                    const std::uint32_t* cells, ConversionForm form)
{
#if VELMAR_MODERN_X86
    if (form >= ConversionForm::avx2) return pairs_to_utf8_modern<Pairs>(o, o_end, p, end, cells);
#endif
    (void)form;
    return pairs_to_utf8_body<Pairs>(o, o_end, p, end, cells);
}

// CP949 to references, a block at a time while 72 bytes are left: the
// characters of a block are found as for CP949 to UTF-8 (both take the same
// bytes: a lead byte takes any high byte after it, and the letters only
// after a lead of 0x81-0xC8), and each costs one lookup of its finished
// output. In mode 1 a byte that is neither ASCII nor part of a code stands
// alone even before a high byte; a block with one is done again the
// careful way, as its takes do not add up.
inline const u8* ncr_careful(u8*& o, const u8* p, const u8* stop, const u8* end, const std::uint64_t* cells,
                             const u8* steps)
{
    while (p < stop) {
        unsigned idx = (end - p >= 2 ? p[1] : 0u) << 8 | p[0];
        std::memcpy(o, &cells[idx], 8);
        o += steps[idx] >> 2;
        p += steps[idx] & 3;
    }
    return p;
}

VELMAR_INLINE void ncr_blocks_body(u8*& o_ref, u8* o_end, const u8*& p_ref, const u8* end, const std::uint64_t* cells,
                                   const u8* steps)
{
    u8* o = o_ref;
    const u8* p = p_ref;
    while (end - p >= 72 && o_end - o >= 64 * 8 + 8) {
        const BlockStarts block = block_starts<Cp949Pairs>(p);
        if (!block.starts) {
            std::memcpy(o, p, 64);
            p += 64;
            o += 64;
            continue;
        }
        std::uint64_t starts = block.starts;
        u8* const o_block = o;
        unsigned taken = 0;
        do {
            std::size_t pos = static_cast<unsigned>(__builtin_ctzll(starts));
            starts &= starts - 1;
            const unsigned idx = load_le16(p + pos);
            std::memcpy(o, &cells[idx], 8);
            const unsigned step = steps[idx];
            o += step >> 2;
            taken += step & 3;
        } while (starts);
        if (VELMAR_UNLIKELY(taken != block.length)) {
            VELMAR_KEEP_BRANCH();
            o = o_block;
            p = ncr_careful(o, p, p + block.length, end, cells, steps);
            continue;
        }
        p += block.length;
    }
    o_ref = o;
    p_ref = p;
}

#if VELMAR_MODERN_X86
VELMAR_TARGET_MODERN void ncr_blocks_modern(u8*& o, u8* o_end, const u8*& p, const u8* end, const std::uint64_t* cells,
                                            const u8* steps)
{
    ncr_blocks_body(o, o_end, p, end, cells, steps);
}
#endif

void ncr_blocks(u8*& o, u8* o_end, const u8*& p, const u8* end, const std::uint64_t* cells, const u8* steps,
                ConversionForm form)
{
#if VELMAR_MODERN_X86
    if (form >= ConversionForm::avx2) return ncr_blocks_modern(o, o_end, p, end, cells, steps);
#endif
    (void)form;
    ncr_blocks_body(o, o_end, p, end, cells, steps);
}

// One character of well-formed UTF-8 in the low bytes of x (first byte
// lowest): ASCII or three bytes with a lead of 0xE0-0xEF; *len and *value
// are set. Anything else (two bytes included) returns false and goes to the
// careful decoder.
inline bool utf8_one_or_three(std::uint32_t x, unsigned* value, unsigned* len)
{
    unsigned c = x & 0xFF;
    unsigned ascii = c < 0x80;
    unsigned three = ((x & 0xC0C0F0u) == 0x8080E0u) & ((x & 0x200Fu) != 0);  // E0 needs b1 >= 0xA0
    unsigned u3 = (x & 0x0F) << 12 | (x & 0x3F00) >> 2 | (x & 0x3F0000) >> 16;
    *value = ascii ? c : u3;
    *len = ascii ? 1 : 3;
    return ascii | three;
}

// The steps of the general UTF-8 loop below, each moving o and p on. They
// are folded into it (always inlined), so that o and p stay in registers.

#ifdef __SSE2__
// Sixteen bytes at a time, while 20 remain and the output has room for the
// block's characters: when every byte of the block is ASCII, or belongs to a
// three-byte character with a lead of 0xE1-0xEF, the values of all its
// characters are computed side by side and only the table lookups remain one
// by one. Any other block takes one character the careful way and tries
// again after it. The lookups of a block run one iteration late, so that its
// values are in memory by then.
template <typename Put>
VELMAR_INLINE void utf8_blocks_of_sixteen(u8*& o, u8* o_end, const u8*& p, const u8* end, std::size_t room_per_char,
                                          Put& put)
{
    alignas(16) std::uint16_t values[2][16];
    unsigned pending = 0;  // character starts of the block whose values are in values[late]
    int late = 0;
    auto flush = [&] {
        const std::uint16_t* vals = values[late];
        while (pending) {
            unsigned pos = static_cast<unsigned>(__builtin_ctz(pending));
            pending &= pending - 1;
            o += put(o, vals[pos]);
        }
    };
    while (end - p >= 20 && static_cast<std::size_t>(o_end - o) >= 32 * room_per_char + 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (!high) {
            flush();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            p += 16;
            o += 16;
            continue;
        }
        unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
        unsigned lead3 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))), _mm_set1_epi8(static_cast<char>(0xE0)))));
        unsigned e0 =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)))));
        if (VELMAR_UNLIKELY(high != (cont | lead3) || cont != ((lead3 << 1 | lead3 << 2) & 0xFFFF) || e0)) {
            VELMAR_KEEP_BRANCH();
            flush();
            std::size_t len;
            std::uint16_t u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
            p += len;
            o += put(o, u);
            continue;
        }
        // A lead at offset 14 or 15 ends inside the next block: stop before it.
        unsigned limit = (lead3 & 0xC000) ? static_cast<unsigned>(__builtin_ctz(lead3 & 0xC000)) : 16;
        unsigned starts = ((~high & 0xFFFF) | lead3) & ((1u << limit) - 1);
        // The values of all sixteen positions, as if each were ASCII or led
        // a three-byte character.
        const __m128i zero = _mm_setzero_si128();
        const __m128i v1 = _mm_srli_si128(v, 1), v2 = _mm_srli_si128(v, 2);
        std::uint16_t* vals = values[late ^ 1];
        for (int half = 0; half < 2; ++half) {
            __m128i a = half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
            __m128i b = half ? _mm_unpackhi_epi8(v1, zero) : _mm_unpacklo_epi8(v1, zero);
            __m128i c = half ? _mm_unpackhi_epi8(v2, zero) : _mm_unpacklo_epi8(v2, zero);
            __m128i u3 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, _mm_set1_epi16(0x0F)), 12),
                                                   _mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x3F)), 6)),
                                      _mm_and_si128(c, _mm_set1_epi16(0x3F)));
            __m128i ascii = _mm_cmplt_epi16(a, _mm_set1_epi16(0x80));
            __m128i u = _mm_or_si128(_mm_and_si128(ascii, a), _mm_andnot_si128(ascii, u3));
            _mm_store_si128(reinterpret_cast<__m128i*>(vals + 8 * half), u);
        }
        flush();
        pending = starts;
        late ^= 1;
        p += limit;
    }
    flush();
}
#endif

// Eight bytes at a time while the output has room for two characters: a
// word of ASCII is copied, else its first one or two characters are taken
// when they are ASCII or three bytes long, and anything else the careful way.
template <typename Put>
VELMAR_INLINE void utf8_pairs_of_eight(u8*& o, u8* o_end, const u8*& p, const u8* end, std::size_t room_per_char,
                                       Put& put)
{
    while (end - p >= 8 && static_cast<std::size_t>(o_end - o) >= 2 * room_per_char + 8) {
        std::uint64_t w = load_le64(p);
        if (!(w & kHighBits)) {
            std::memcpy(o, p, 8);
            p += 8;
            o += 8;
            continue;
        }
        // Two characters from the register: a three-byte character at
        // offset 3 still ends inside it.
        unsigned u, n;
        if (VELMAR_UNLIKELY(!utf8_one_or_three(static_cast<std::uint32_t>(w), &u, &n))) {
            VELMAR_KEEP_BRANCH();
            std::size_t len;
            u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
            p += len;
            o += put(o, u);
            continue;
        }
        o += put(o, u);
        unsigned u2, n2;
        if (VELMAR_UNLIKELY(!utf8_one_or_three(static_cast<std::uint32_t>(w >> (n * 8)), &u2, &n2))) {
            VELMAR_KEEP_BRANCH();
            p += n;
            continue;
        }
        o += put(o, u2);
        p += n + n2;
    }
}

// The last characters, one at a time; near the end of the output each is
// written aside first and copied, so that put never writes past o_end.
template <typename Put>
VELMAR_INLINE void utf8_one_by_one(u8*& o, u8* o_end, const u8*& p, const u8* end, std::size_t room_per_char, Put& put)
{
    while (p < end) {
        std::size_t len;
        std::uint16_t u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
        p += len;
        if (static_cast<std::size_t>(o_end - o) >= room_per_char) {
            o += put(o, u);
        } else {
            u8 tmp[8];
            std::size_t n = put(tmp, u);
            std::memcpy(o, tmp, n);
            o += n;
        }
    }
}

// The general UTF-8 loop; `put(o, u)` writes the encoding of u and returns
// its length.
template <typename Put>
std::size_t utf8_to_any(u8* o, u8* o_end, const u8* p, const u8* end, std::size_t room_per_char, Put&& put)
{
    u8* const start = o;
#ifdef __SSE2__
    utf8_blocks_of_sixteen(o, o_end, p, end, room_per_char, put);
#endif
    utf8_pairs_of_eight(o, o_end, p, end, room_per_char, put);
    utf8_one_by_one(o, o_end, p, end, room_per_char, put);
    return static_cast<std::size_t>(o - start);
}

// Writes the two bytes of an encode cell and keeps one or both.
inline std::size_t put_code(u8* o, std::uint32_t cell)
{
    std::memcpy(o, &cell, 2);
    return meta_of(cell);
}

// For each of the 64 positions of p: the byte itself when it is ASCII, else
// the value of the three-byte character it would lead (p + 66 is read).
// On a big-endian machine the plain loop below serves.
VELMAR_INLINE void utf8_values(const u8* p, std::uint16_t* values)
{
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // A 16-bit lane loaded at a position holds its byte and the next one;
    // loads one and two bytes on give the odd positions and the third bytes.
    auto values_of = [](__m128i first, __m128i third) {
        __m128i u3 = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(first, 12), _mm_srli_epi16(_mm_and_si128(first, _mm_set1_epi16(0x3F00)), 2)),
            _mm_and_si128(third, _mm_set1_epi16(0x3F)));
        __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(first, _mm_set1_epi16(0x80)), _mm_setzero_si128());
        return _mm_or_si128(_mm_and_si128(ascii, _mm_and_si128(first, _mm_set1_epi16(0x7F))),
                            _mm_andnot_si128(ascii, u3));
    };
    _Pragma("GCC unroll 4") for (int part = 0; part < 4; ++part)
    {
        const u8* q = p + 16 * part;
        auto at = [q](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k)); };
        __m128i even = values_of(at(0), at(2));
        __m128i odd = values_of(at(1), at(3));
        _mm_store_si128(reinterpret_cast<__m128i*>(values + 16 * part), _mm_unpacklo_epi16(even, odd));
        _mm_store_si128(reinterpret_cast<__m128i*>(values + 16 * part + 8), _mm_unpackhi_epi16(even, odd));
    }
#else
    for (int i = 0; i < 64; ++i) {
        values[i] = p[i] < 0x80
                        ? p[i]
                        : static_cast<std::uint16_t>((p[i] & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
    }
#endif
}

// UTF-8 to CP949, Big5 or Shift_JIS. The bulk takes blocks of ASCII and
// three-byte characters (the whole of Hangul and the CJK ideographs), whose
// starts and values follow from the masks; the first byte of anything
// else (two or four bytes, E0 with its overlong forms, broken sequences)
// ends the block there, and that character is decoded the careful way.
VELMAR_INLINE std::size_t utf8_to_mb_body(u8* o, u8* o_end, const u8* p, const u8* end, const std::uint32_t* codes)
{
    u8* const start = o;
    while (end - p >= 72 && o_end - o >= 160) {
        std::uint64_t high = 0, cont = 0, lead3 = 0;
#if defined(__SSE2__)
        _Pragma("GCC unroll 4") for (int part = 0; part < 4; ++part)
        {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            high |= mask_of(v, part);
            cont |= mask_of(_mm_cmplt_epi8(v, _mm_set1_epi8(-64)), part);
            lead3 |= mask_of(bytes_in(v, 0xE1, 0xEF), part);
        }
#else
        for (unsigned i = 0; i < 64; ++i) {
            high |= static_cast<std::uint64_t>(p[i] >> 7) << i;
            cont |= static_cast<std::uint64_t>((p[i] & 0xC0) == 0x80) << i;
            lead3 |= static_cast<std::uint64_t>(p[i] >= 0xE1 && p[i] <= 0xEF) << i;
        }
#endif
        if (!high) {
            std::memcpy(o, p, 64);
            p += 64;
            o += 64;
            continue;
        }
        // E0 is left out of the leads (it has overlong forms), so it counts
        // among the other high bytes, which all end the block.
        std::uint64_t bad = (cont ^ (lead3 << 1 | lead3 << 2)) | (high & ~(cont | lead3));
        unsigned length = bad ? static_cast<unsigned>(__builtin_ctzll(bad)) : 64;
        std::uint64_t taken = length == 64 ? ~0ULL : (1ULL << length) - 1;
        // A lead in the last two bytes taken is not finished inside them.
        std::uint64_t cut = lead3 & taken & ~(taken >> 2);
        if (cut) {
            length = static_cast<unsigned>(__builtin_ctzll(cut));
            taken = (1ULL << length) - 1;
        }
        std::uint64_t starts = (~high | lead3) & taken;
        // The value of every position, read both as ASCII and as the lead
        // of three bytes, is computed for the whole block side by side;
        // what remains per character is the lookup.
        alignas(16) std::uint16_t values[64];
        utf8_values(p, values);
        while (starts) {
            std::size_t pos = static_cast<unsigned>(__builtin_ctzll(starts));
            starts &= starts - 1;
            std::uint32_t cell = codes[values[pos]];
            std::memcpy(o, &cell, 4);
            o += meta_of(cell);
        }
        p += length;
        if (bad) {
            std::size_t len;
            std::uint16_t u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
            p += len;
            o += put_code(o, codes[u]);
        }
    }
    return static_cast<std::size_t>(o - start) +
           utf8_to_any(o, o_end, p, end, 2, [codes](u8* out, unsigned u) { return put_code(out, codes[u]); });
}

#if VELMAR_MODERN_X86
VELMAR_TARGET_MODERN std::size_t utf8_to_mb_modern(u8* o, u8* o_end, const u8* p, const u8* end,
                                                   const std::uint32_t* codes)
{
    return utf8_to_mb_body(o, o_end, p, end, codes);
}
#endif

__attribute__((noinline)) std::size_t utf8_to_mb(u8* o, u8* o_end, const u8* p, const u8* end, Charset to,
                                                 ConversionForm form)
{
    const std::uint32_t* codes = encode_table(to);
#if VELMAR_MODERN_X86
    if (form == ConversionForm::avx512) {
        u8* const start = o;
        avx512::utf8_to_mb_blocks(p, end, o, o_end, encode_pairs(to));
        return static_cast<std::size_t>(o - start) + utf8_to_mb_modern(o, o_end, p, end, codes);
    }
    if (form == ConversionForm::avx2) return utf8_to_mb_modern(o, o_end, p, end, codes);
#endif
    (void)form;
    return utf8_to_mb_body(o, o_end, p, end, codes);
}

std::size_t utf8_to_euc_kr_raw(u8* o, u8* o_end, const u8* p, const u8* end)
{
    const std::uint32_t* codes = encode_table(CHARSET_CP949);
    return utf8_to_any(o, o_end, p, end, 8, [codes](u8* out, unsigned u) -> std::size_t {
        std::uint32_t cell = codes[u];
        u8 b[2];
        std::memcpy(b, &cell, 2);
        if (VELMAR_UNLIKELY(b[1] != 0 && is_extension_code(b[0], b[1]))) return write_reference(out, u);
        return put_code(out, cell);
    });
}

__attribute__((noinline)) std::size_t convert_generic(u8* o, Charset to, const u8* p, const u8* end, Charset from)
{
    u8* const start = o;
    while (p < end) {
        std::size_t len;
        std::uint16_t u = mb_char_decode(p, static_cast<std::size_t>(end - p), from, &len);
        p += len;
        o += ucs2_char_to_mb(o, u, to);
    }
    return static_cast<std::size_t>(o - start);
}

// A fresh multi-megabyte result costs one page fault per 4 KiB written,
// which on large texts takes longer than the conversion itself; asking for
// huge pages turns that into one fault per 2 MiB. The 2 MiB pages inside
// the buffer are advised, and the one it starts in as well when the buffer
// starts within its first 4 KiB, as large blocks do, just past a small
// header at such a boundary. That header was written before the advice, so
// the page it lies in is a small one, and the kernel would fill the rest of
// those 2 MiB with 511 more small pages, one fault each: collapsing the
// range into a huge page at once (copying the header, adding zeros) avoids
// them. Neither call changes a byte; a kernel without them just faults.
void advise_huge_pages(u8* out, std::size_t capacity)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (capacity < 4 * kHuge) return;
    std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(out);
    std::uintptr_t first = begin & ~(kHuge - 1);
    bool header_page = begin != first && begin - first < 4096;
    if (begin != first && !header_page) first += kHuge;
    std::uintptr_t last = (begin + capacity) & ~(kHuge - 1);
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#if defined(__linux__)
    constexpr int kCollapse = 25;  // MADV_COLLAPSE, Linux 6.1 and later
    if (header_page) madvise(reinterpret_cast<void*>(first), kHuge, kCollapse);
#endif
#else
    (void)out;
    (void)capacity;
#endif
}

// Every direction starts here: a capacity below the worst case is refused
// before a byte is written. Large buffers are advised for huge pages.
u8* checked_output(const char* direction, char* out, std::size_t capacity, std::size_t worst)
{
    if (capacity < worst) {
        throw CapacityTooSmall(std::string(direction) + ": " + std::to_string(capacity) +
                               " bytes of room for a worst case of " + std::to_string(worst));
    }
    u8* o = reinterpret_cast<u8*>(out);
    advise_huge_pages(o, capacity);
    return o;
}

// Copies an affix; an empty one may have no data at all.
inline void put_bytes(u8*& o, std::string_view bytes)
{
    if (bytes.empty()) return;
    std::memcpy(o, bytes.data(), bytes.size());
    o += bytes.size();
}

inline const u8* bytes_of(std::string_view s)
{
    return reinterpret_cast<const u8*>(s.data());
}

inline int hex_value(u8 b)
{
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

std::size_t ucs2_char_to_mb(unsigned char* out, std::uint16_t u, Charset charset)
{
    if (charset == CHARSET_UTF8) return utf8_encode(out, u);
    if (u < 0x80) {
        out[0] = static_cast<u8>(u);
        return 1;
    }
    const ReverseTables& r = reverse_tables();
    std::uint16_t code = charset == CHARSET_CP949 ? r.cp949[u] : charset == CHARSET_BIG5 ? r.big5[u] : r.sjis[u];
    if (code > 0xFF) {
        out[0] = static_cast<u8>(code >> 8);
        out[1] = static_cast<u8>(code);
        return 2;
    }
    out[0] = code ? static_cast<u8>(code) : '?';
    return 1;
}

}  // namespace

// ---- Compiled forms ------------------------------------------------------------

const char* form_name(ConversionForm form)
{
    switch (form) {
    case ConversionForm::portable:
        return "portable";
    case ConversionForm::sse2:
        return "sse2";
    case ConversionForm::avx2:
        return "avx2";
    case ConversionForm::avx512:
        return "avx512";
    }
    return "portable";
}

bool conversion_form_runs(ConversionForm form)
{
#ifdef __SSE2__
    constexpr bool kVectors = true;
#else
    constexpr bool kVectors = false;
#endif
    switch (form) {
    case ConversionForm::portable:
        return !kVectors;
    case ConversionForm::sse2:
        return kVectors;
    case ConversionForm::avx2:
        return modern_x86();
    case ConversionForm::avx512:
        return avx512::runs();
    }
    return false;
}

ConversionForm chosen_conversion_form()
{
    static const ConversionForm chosen = [] {
        constexpr ConversionForm kWidestFirst[] = {ConversionForm::avx512, ConversionForm::avx2, ConversionForm::sse2,
                                                   ConversionForm::portable};
        if (const char* forced = forced_form("CHARSET")) {
            for (ConversionForm form : kWidestFirst)
                if (std::strcmp(forced, form_name(form)) == 0 && conversion_form_runs(form)) return form;
        }
        for (ConversionForm form : kWidestFirst)
            if (conversion_form_runs(form)) return form;
        return ConversionForm::portable;
    }();
    return chosen;
}

const char* conversion_form()
{
    return form_name(chosen_conversion_form());
}

// ---- Charset names ---------------------------------------------------------------

NamedCharset charset_by_name(std::string_view name)
{
    using common::ascii_iequal;
    // Every name it knows has three to six letters; "" (no name) is the
    // commonest of the others.
    if (name.size() < 3 || name.size() > 6) return {CHARSET_CP949, false};
    if (ascii_iequal(name, "BIG5") || ascii_iequal(name, "CHI")) return {CHARSET_BIG5, false};
    if (ascii_iequal(name, "SJIS") || ascii_iequal(name, "JPN")) return {CHARSET_SJIS, false};
    return {CHARSET_CP949, ascii_iequal(name, "EUC-KR")};
}

bool naked_references_by_name(std::string_view name)
{
    using common::ascii_iequal;
    if (ascii_iequal(name, "euc-kr") || ascii_iequal(name, "euc_kr")) return true;
    if (ascii_iequal(name, "cp949")) return false;
    throw Fatal("Unknown encoding \"" + std::string(name) + "\"");
}

// ---- Per-character rules -------------------------------------------------------

std::uint16_t mb_char_decode(const unsigned char* p, std::size_t remaining, Charset charset, std::size_t* length)
{
    *length = 1;
    if (remaining == 0) return 0;
    unsigned c = p[0];
    if (charset == CHARSET_UTF8) return utf8_char_decode(p, remaining, length);
    if (c < 0x80) return static_cast<std::uint16_t>(c);
    if (charset == CHARSET_SJIS && c >= 0xA1 && c <= 0xDF) return static_cast<std::uint16_t>(c + 0xFEC0);
    if (remaining < 2 || p[1] == 0) return '?';
    unsigned t = p[1];
    std::uint16_t u = 0;
    if (charset == CHARSET_CP949) {
        if (!is_cp949_code(c, t)) return '?';
        u = cp949_cell(c, t);
    } else if (charset == CHARSET_BIG5) {
        if (c < 0xA1 || c > 0xF9 || !((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return '?';
        u = big5_table[(c - 0xA1) * 157 + big5_column(t)];
    } else {
        if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || t < 0x40 || t > 0xFC || t == 0x7F) return '?';
        unsigned lead = c >= 0xE0 ? c - 0x40 : c;
        unsigned trail = t > 0x7E ? t - 1 : t;
        unsigned pos = (lead - 0x81) * 188 + (trail - 0x40);
        if (pos < 84 * 94) u = jis0208_table[pos];
    }
    *length = 2;
    return u ? u : '?';
}

// ---- Conversion between charsets ------------------------------------------------

std::size_t worst_case_size(Charset from, Charset to, std::size_t n)
{
    if (to == CHARSET_UTF8) {
        if (from == CHARSET_UTF8) return 2 * n;  // a stray byte 0x80-0xFF becomes two
        if (from == CHARSET_SJIS) return 3 * n;  // a half-width katakana byte becomes three
        return n + n / 2;                        // two bytes become at most three
    }
    if (from == CHARSET_UTF8) return 2 * n;                        // a stray byte may have a two-byte code
    if (from == CHARSET_SJIS && to == CHARSET_BIG5) return 2 * n;  // katakana U+FF64 is two bytes in Big5
    return n;
}

std::size_t convert_charset(char* out, std::size_t capacity, Charset to, std::string_view in, Charset from)
{
    return convert_charset(out, capacity, to, in, from, chosen_conversion_form());
}

std::size_t convert_charset(char* out, std::size_t capacity, Charset to, std::string_view in, Charset from,
                            ConversionForm form)
{
    u8* o = checked_output("convert_charset", out, capacity, worst_case_size(from, to, in.size()));
    // An empty text needs no table.
    if (in.empty()) return 0;
    u8* const o_end = o + capacity;
    const u8* p = bytes_of(in);
    const u8* end = p + in.size();
    if (to == CHARSET_UTF8 && from != CHARSET_UTF8) {
        const std::uint32_t* cells = decode_table(from);
        return from == CHARSET_SJIS   ? pairs_to_utf8<SjisPairs>(o, o_end, p, end, cells, form)
               : from == CHARSET_BIG5 ? pairs_to_utf8<Big5Pairs>(o, o_end, p, end, cells, form)
                                      : pairs_to_utf8<Cp949Pairs>(o, o_end, p, end, cells, form);
    }
    if (from == CHARSET_UTF8 && to != CHARSET_UTF8) return utf8_to_mb(o, o_end, p, end, to, form);
    return convert_generic(o, to, p, end, from);
}

std::size_t worst_case_euc_kr(std::size_t n)
{
    // Three bytes of UTF-8 become at most "&#55203;", a stray byte two bytes.
    return n / 3 * 8 + n % 3 * 2;
}

std::size_t utf8_to_euc_kr(char* out, std::size_t capacity, std::string_view in)
{
    u8* o = checked_output("utf8_to_euc_kr", out, capacity, worst_case_euc_kr(in.size()));
    const u8* p = bytes_of(in);
    return utf8_to_euc_kr_raw(o, o + capacity, p, p + in.size());
}

// ---- Numeric character references -------------------------------------------------

std::size_t worst_case_ncr_encode(std::size_t n)
{
    return n / 2 * 8 + n % 2;
}

std::size_t ncr_encode(char* out, std::size_t capacity, std::string_view in, NcrMode mode)
{
    return ncr_encode(out, capacity, in, mode, chosen_conversion_form());
}

std::size_t ncr_encode(char* out, std::size_t capacity, std::string_view in, NcrMode mode, ConversionForm form)
{
    u8* o = checked_output("ncr_encode", out, capacity, worst_case_ncr_encode(in.size()));
    if (in.empty()) return 0;
    u8* const o_end = o + capacity;
    const NcrTables& table = ncr_table(mode == NCR_EXTENSIONS ? 1 : 0);
    const std::uint64_t* cells = table.bytes;
    const u8* steps = table.step;
    const u8* p = bytes_of(in);
    const u8* end = p + in.size();
    u8* const start = o;
    ncr_blocks(o, o_end, p, end, cells, steps, form);
    while (p < end) {
        if (*p < 0x80) {
            copy_ascii(p, end, o);
            continue;
        }
        do {
            // A lead byte at the very end is looked up with 0 after it,
            // which completes nothing and is never taken.
            unsigned idx = (end - p >= 2 ? p[1] : 0u) << 8 | p[0];
            unsigned step = steps[idx];
            if (o_end - o >= 8) {
                std::memcpy(o, &cells[idx], 8);
            } else {
                std::memcpy(o, &cells[idx], step >> 2);
            }
            o += step >> 2;
            p += step & 3;
        } while (p < end && *p >= 0x80);
    }
    return static_cast<std::size_t>(o - start);
}

std::size_t worst_case_ncr_decode(std::size_t n)
{
    return n;
}

std::size_t ncr_decode(char* out, std::size_t capacity, std::string_view in)
{
    u8* o = checked_output("ncr_decode", out, capacity, worst_case_ncr_decode(in.size()));
    const std::uint16_t* codes = nullptr;
    const u8* p = bytes_of(in);
    const u8* end = p + in.size();
    u8* const start = o;
    while (p < end) {
        const u8* amp = static_cast<const u8*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (!amp) amp = end;
        std::memcpy(o, p, static_cast<std::size_t>(amp - p));
        o += amp - p;
        p = amp;
        if (p == end) break;
        const std::uint16_t code = reference_code(p, static_cast<std::size_t>(end - p), [&] {
            if (!codes) codes = reverse_tables().cp949;
            return codes;
        });
        if (code) {
            o[0] = static_cast<u8>(code >> 8);
            o[1] = static_cast<u8>(code);
            o += 2;
            p += 8;
            continue;
        }
        *o++ = '&';
        ++p;
    }
    return static_cast<std::size_t>(o - start);
}

// ---- Naked Unicode ----------------------------------------------------------------

void check_naked_affixes(std::string_view start, std::string_view end)
{
    if (start.size() > kNakedAffixMax || end.size() > kNakedAffixMax)
        throw Fatal("Can't use string over 10 charactors <br />\non unicode start string or end string");
}

std::size_t worst_case_naked_encode(std::size_t n, std::string_view start, std::string_view end)
{
    return n / 2 * (start.size() + end.size() + 4) + n % 2;
}

std::size_t naked_unicode_encode(char* out, std::size_t capacity, std::string_view in, std::string_view start,
                                 std::string_view end_str)
{
    check_naked_affixes(start, end_str);
    u8* o = checked_output("naked_unicode_encode", out, capacity, worst_case_naked_encode(in.size(), start, end_str));
    static const char kHex[] = "0123456789ABCDEF";
    const u8* p = bytes_of(in);
    const u8* end = p + in.size();
    u8* const first = o;
    while (p < end) {
        if (*p < 0x80) {
            copy_ascii(p, end, o);
            continue;
        }
        unsigned c = p[0];
        unsigned t = end - p >= 2 ? p[1] : 0;
        if (is_cp949_code(c, t)) {
            unsigned u = cp949_cell(c, t);
            put_bytes(o, start);
            int shift = 12;
            while (shift > 0 && !(u >> shift)) shift -= 4;
            for (; shift >= 0; shift -= 4) *o++ = static_cast<u8>(kHex[(u >> shift) & 0xF]);
            put_bytes(o, end_str);
            p += 2;
        } else {
            // A lead whose next byte completes nothing leaves that byte to
            // be read on its own.
            *o++ = is_uhc_lead(c) || is_hanja_lead(c) ? '?' : static_cast<u8>(c);
            ++p;
        }
    }
    return static_cast<std::size_t>(o - first);
}

std::size_t worst_case_naked_decode(std::size_t n, bool references, std::string_view start, std::string_view end)
{
    std::size_t escape = start.size() + end.size() + 4;
    std::size_t most = references ? 8 : 2;  // "&#55203;" or a two-byte code
    if (most <= escape) return n;
    return n / escape * most + n % escape;
}

std::size_t naked_unicode_decode(char* out, std::size_t capacity, std::string_view in, bool references,
                                 std::string_view start, std::string_view end_str)
{
    check_naked_affixes(start, end_str);
    u8* o = checked_output("naked_unicode_decode", out, capacity,
                           worst_case_naked_decode(in.size(), references, start, end_str));
    const std::uint16_t* codes = reverse_tables().cp949;
    const u8* p = bytes_of(in);
    const u8* end = p + in.size();
    const std::size_t escape = start.size() + 4 + end_str.size();
    u8* const first = o;
    while (p < end) {
        if (static_cast<std::size_t>(end - p) >= escape &&
            (start.empty() || std::memcmp(p, start.data(), start.size()) == 0)) {
            const u8* h = p + start.size();
            int d0 = hex_value(h[0]), d1 = hex_value(h[1]), d2 = hex_value(h[2]), d3 = hex_value(h[3]);
            if ((d0 | d1 | d2 | d3) >= 0 &&
                (end_str.empty() || std::memcmp(h + 4, end_str.data(), end_str.size()) == 0)) {
                unsigned u = static_cast<unsigned>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
                std::uint16_t code = codes[u];
                if (code) {
                    if (references && is_extension_code(code >> 8, code & 0xFF)) {
                        o += write_reference(o, u);
                    } else {
                        o[0] = static_cast<u8>(code >> 8);
                        o[1] = static_cast<u8>(code);
                        o += 2;
                    }
                    p += escape;
                    continue;
                }
            }
        }
        *o++ = *p++;
    }
    return static_cast<std::size_t>(o - first);
}

}  // namespace velmar::charset

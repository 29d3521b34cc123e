// Cuts near the start on windows of bit masks (see substr_mask.h).
//
// The vector code is written once on GCC's generic vectors and compiled
// twice (common/cpu.h): on 16-byte vectors for any x86-64 processor, and on
// 32-byte vectors with one-instruction bit counts for modern ones (a third
// time for those of them that also deposit bits in one quick instruction).
#include "text/substr_mask.h"

#include <bitset>
#include <cstdint>
#include <cstring>

#include "common/cpu.h"
#include "charset/encoding.h"
#include "text/substr_chars.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMAR_MASK_FORM 1
// Every function here that passes a vector by value is inlined, so the
// calling convention for 32-byte vectors outside the modern form is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
#else
#define VELMAR_MASK_FORM 0
#endif

namespace velmar::text {

#if VELMAR_MASK_FORM
namespace {

using u8 = unsigned char;

// Running counts of the set bits of x by bytes: byte j of the result holds
// the count in bytes 0..j, so the top byte is the count of all of x.
VELMAR_INLINE std::uint64_t running_bit_counts(std::uint64_t x)
{
    std::uint64_t s = x - ((x >> 1) & 0x5555555555555555ull);
    s = (s & 0x3333333333333333ull) + ((s >> 2) & 0x3333333333333333ull);
    s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return s * 0x0101010101010101ull;
}

// Each set bit's place within its byte, by the byte and the bit's rank.
struct BitsOfByte {
    u8 at[256][8];
    constexpr BitsOfByte() : at()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (v >> bit & 1) at[v][r++] = static_cast<u8>(bit);
        }
    }
};
constexpr BitsOfByte kBitsOfByte;

// The position of the set bit of x with r set bits below it (r less than
// the count of x), given x's running counts.
VELMAR_INLINE unsigned select_bit(std::uint64_t x, std::uint64_t upto, unsigned r)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t tops = 0x8080808080808080ull;
    // Bytes whose running count is at most r come first; their number is
    // the byte that holds the bit.
    const std::uint64_t at_most = (((r * ones) | tops) - upto) & tops;
    const unsigned j = static_cast<unsigned>(((at_most >> 7) * ones) >> 56);
    const unsigned below = j ? static_cast<unsigned>(upto >> (8 * j - 8) & 0xFF) : 0;
    return 8 * j + kBitsOfByte.at[x >> (8 * j) & 0xFF][r - below];
}

// The place of the lowest set bit of x, or 64 when x has none, without a
// branch: on text, whether a word's space comes within the window is as good
// as random, and a branch on it was mispredicted on a third of the cuts.
VELMAR_INLINE unsigned lowest_bit_or_64(std::uint64_t x)
{
    return static_cast<unsigned>(__builtin_ctzll(x | 1ull << 63)) + (x == 0);
}

// Bit m alone, for m of 1 to 64 (none for 64, past the mask).
VELMAR_INLINE std::uint64_t bit_or_none(unsigned m)
{
    return 2ull << (m - 1);
}

// The bits below m, for m of 0 to 64. (A test of m >= 64 became a branch
// that the varying places of cut points and spaces mispredicted.)
VELMAR_INLINE std::uint64_t below(unsigned m)
{
    return ((1ull << (m & 63)) - 1) | (0 - static_cast<std::uint64_t>(m > 63));
}
VELMAR_INLINE std::uint64_t from(unsigned m)
{
    return ~below(m);
}

// The two vector widths.
typedef signed char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Unsigned16 __attribute__((vector_size(16)));
struct SixteenBytes {
    using V = Bytes16;
    using U = Unsigned16;
    static constexpr unsigned kWidth = 16;
    static VELMAR_INLINE std::uint64_t bits(const V& m)
    {
        return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(m)));
    }
    static VELMAR_INLINE unsigned count(std::uint64_t x) { return static_cast<unsigned>(running_bit_counts(x) >> 56); }
    // Cut points are found by rank among the set bits of a mask: what the
    // search needs of the mask (its running counts), the count of its set
    // bits, and the set bit of rank r.
    static VELMAR_INLINE std::uint64_t ranks(std::uint64_t x) { return running_bit_counts(x); }
    static VELMAR_INLINE unsigned total(std::uint64_t, std::uint64_t ranks)
    {
        return static_cast<unsigned>(ranks >> 56);
    }
    static VELMAR_INLINE unsigned select(std::uint64_t x, std::uint64_t ranks, unsigned r)
    {
        return select_bit(x, ranks, r);
    }
    // The bits below m, and those from m on, for m of 0 to 64.
    static VELMAR_INLINE std::uint64_t below(unsigned m) { return velmar::text::below(m); }
    static VELMAR_INLINE std::uint64_t from(unsigned m) { return velmar::text::from(m); }
    static VELMAR_INLINE unsigned lowest_bit_or_64(std::uint64_t x) { return velmar::text::lowest_bit_or_64(x); }
    // Each byte's next byte within the vector, 0 after the last.
    static VELMAR_INLINE U following(const U& x)
    {
        const U zero = {};
        return __builtin_shufflevector(x, zero, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    }
};

#if VELMAR_MODERN_X86
typedef signed char Bytes32 __attribute__((vector_size(32)));
typedef unsigned char Unsigned32 __attribute__((vector_size(32)));
struct ThirtyTwoBytes {
    using V = Bytes32;
    using U = Unsigned32;
    static constexpr unsigned kWidth = 32;
    VELMAR_TARGET_MODERN static inline std::uint64_t bits(const V& m)
    {
        return static_cast<unsigned>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(m)));
    }
    VELMAR_TARGET_MODERN static inline unsigned count(std::uint64_t x)
    {
        return static_cast<unsigned>(__builtin_popcountll(x));
    }
    VELMAR_TARGET_MODERN static inline std::uint64_t ranks(std::uint64_t x) { return running_bit_counts(x); }
    VELMAR_TARGET_MODERN static inline unsigned total(std::uint64_t x, std::uint64_t) { return count(x); }
    VELMAR_TARGET_MODERN static inline unsigned select(std::uint64_t x, std::uint64_t ranks, unsigned r)
    {
        return select_bit(x, ranks, r);
    }
    // One instruction, where the portable form takes five.
    VELMAR_TARGET_MODERN static inline std::uint64_t below(unsigned m) { return _bzhi_u64(~0ull, m); }
    VELMAR_TARGET_MODERN static inline std::uint64_t from(unsigned m) { return ~below(m); }
    VELMAR_TARGET_MODERN static inline unsigned lowest_bit_or_64(std::uint64_t x)
    {
        return static_cast<unsigned>(_tzcnt_u64(x));
    }
    // (Not marked for the modern processors as the members above are: it
    // returns a vector, and is only ever folded into a modern form's code.)
    static VELMAR_INLINE U following(const U& x)
    {
        const U zero = {};
        return __builtin_shufflevector(x, zero, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    }
};

// The same where a bit deposit is one quick instruction: the set bit of
// rank r is where the deposit of bit r into the mask lands, and no running
// counts are needed. (Processors that run it in microcode, tens of cycles or
// more, keep the counts.)
struct ThirtyTwoBytesDeposit : ThirtyTwoBytes {
    VELMAR_TARGET_MODERN static inline std::uint64_t ranks(std::uint64_t) { return 0; }
    VELMAR_TARGET_MODERN static inline unsigned select(std::uint64_t x, std::uint64_t, unsigned r)
    {
        return static_cast<unsigned>(__builtin_ctzll(_pdep_u64(1ull << r, x)));
    }
};

#endif

template <class V> VELMAR_INLINE V load(const u8* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Zeroes a short buffer with vector stores (a memset of a fixed size may
// become a string instruction, slow to start).
template <class V, std::size_t kSize> VELMAR_INLINE void clear(u8 (&buffer)[kSize])
{
    static_assert(kSize % sizeof(V) == 0, "whole vectors");
    const V zero = {};
    for (std::size_t at = 0; at < kSize; at += sizeof(V)) std::memcpy(buffer + at, &zero, sizeof zero);
}

// ---- UTF-8 ------------------------------------------------------------------

// A CP949 window of 48 bytes covers the commonest cut, a title cut to some
// 30 bytes of its CP949 form, with the rest of the word the cut ends in, for
// most titles; reading further would touch one more cache line for many
// texts. One whose word runs on is judged again on 64 bytes. UTF-8 takes
// windows of 64 bytes.
constexpr unsigned kShortWindow = 48;
constexpr unsigned kLongWindow = 64;

// The vectors of a window: 32-byte vectors overlap by 16 bytes in one of 48.
template <class W, unsigned kWindow> constexpr unsigned kStep = kWindow % W::kWidth == 0 ? W::kWidth : 16;

// Up to 64 bytes of UTF-8 text as bit masks, bit m for byte m.
struct Utf8Window {
    std::uint64_t high = 0;      // 0x80 and above
    std::uint64_t lead = 0;      // 0xC0 and above
    std::uint64_t three = 0;     // 0xE0-0xEF: leads of three-byte characters
    std::uint64_t syllable = 0;  // leads of Hangul syllables, by the lead and the byte after it
    std::uint64_t space = 0;     // ' '
    std::uint64_t letter = 0;    // 0x41-0x7F
};

// The bytes the UTF-8 windows are compared with, each filling a vector.
// They are read from memory through a pointer the compiler cannot see
// through: a constant vector it builds in registers costs three
// instructions on every call, one read from memory none (the load folds
// into the comparison).
struct Utf8Bytes {
    struct Splat {
        alignas(32) u8 bytes[32];
        constexpr explicit Splat(u8 c) : bytes()
        {
            for (u8& b : bytes) b = c;
        }
    };
    Splat c0{0xC0}, f0{0xF0}, e0{0xE0}, ea{0xEA}, eb{0xEB}, ec{0xEC}, ed{0xED}, b0{0xB0}, x9d{0x9D}, space{' '},
        x40{0x40};
};
constexpr Utf8Bytes kUtf8Bytes;

// The kWindow bytes at p, one more readable. A syllable U+AC00-U+D7A3 begins
// EA B0-BF, EB, EC, or ED 80-9D (those of ED 9E go by the bitmap below).
// kEndsInside: the byte after the window is not read (it may lie past the
// text); the window's last byte is then taken to begin no syllable, which
// needs two bytes after it anyway.
template <class W, unsigned kWindow, bool kEndsInside = false> VELMAR_INLINE Utf8Window classify_utf8(const u8* p)
{
    using V = typename W::V;
    using U = typename W::U;
    const Utf8Bytes* k = &kUtf8Bytes;
    asm("" : "+r"(k));
    // Inlined without fail: a vector returned out of line goes through memory.
    const auto splat = [](const Utf8Bytes::Splat& s) __attribute__((always_inline))
    {
        return load<U>(s.bytes);
    };
    Utf8Window w;
#pragma GCC unroll 4
    for (unsigned at = 0; at + W::kWidth <= kWindow; at += kStep<W, kWindow>) {
        const V x = load<V>(p + at);
        const U ux = reinterpret_cast<U>(x);
        const U next = kEndsInside && at + W::kWidth == kWindow ? W::following(ux) : load<U>(p + at + 1);
        const V syllable = (ux == splat(k->eb)) | (ux == splat(k->ec)) |
                           ((ux == splat(k->ea)) & (next >= splat(k->b0))) |
                           ((ux == splat(k->ed)) & (next <= splat(k->x9d)));
        w.high |= W::bits(x) << at;
        w.lead |= W::bits(ux >= splat(k->c0)) << at;
        w.three |= W::bits((ux & splat(k->f0)) == splat(k->e0)) << at;
        w.syllable |= W::bits(syllable) << at;
        w.space |= W::bits(ux == splat(k->space)) << at;
        w.letter |= W::bits(x > reinterpret_cast<V>(splat(k->x40))) << at;
    }
    return w;
}

// The last bytes of a text longer than a window, from b[i] to its end (at
// most a window, at least two bytes): the window that ends with the text,
// moved down to b[i]. (Copying the bytes out to read them as a window would
// stall the reads on the copy's stores.)
template <class W, unsigned kWindow>
VELMAR_INLINE Utf8Window classify_utf8_tail(const u8* b, std::size_t n, std::size_t i)
{
    const std::size_t at = n - kWindow;
    const unsigned shift = static_cast<unsigned>(i - at);  // 0 to kWindow - 2
    Utf8Window w = classify_utf8<W, kWindow, true>(b + at);
    w.high >>= shift;
    w.lead >>= shift;
    w.three >>= shift;
    w.syllable >>= shift;
    w.space >>= shift;
    w.letter >>= shift;
    return w;
}

// A text of 17 to 64 bytes at p, no longer than a window (or the first
// window of a longer one): its first kHalf bytes (32, or 16 for a text of
// less than 33) read as a window of that size, and the kHalf that end with
// the text (or with the window) as another, moved up into place. (Most
// titles and lines of real text are of this size; copying them out to read
// them as one window would stall the reads, as above.) kEndsInside false:
// the byte after the window may be read (a text longer than 2 * kHalf), and
// the second half's last byte is judged on it as any other byte is.
template <class W, unsigned kHalf, bool kEndsInside = true>
VELMAR_INLINE Utf8Window classify_utf8_short(const u8* p, std::size_t avail)
{
    Utf8Window w = classify_utf8<W, kHalf>(p);
    const unsigned at = static_cast<unsigned>(avail < 2 * kHalf ? avail - kHalf : kHalf);  // 1 to kHalf
    const Utf8Window v = classify_utf8<W, kHalf, kEndsInside>(p + at);
    w.high |= v.high << at;
    w.lead |= v.lead << at;
    w.three |= v.three << at;
    w.syllable |= v.syllable << at;
    w.space |= v.space << at;
    w.letter |= v.letter << at;
    return w;
}

// The characters of U+0080-U+FFFF that the CP949 form writes as two
// double-byte-material bytes which convert back to the same character, one
// bit each: a few kilobytes that stay in the cache, where the code tables
// they come from are far larger.
// A second bitmap tells the characters whose CP949 trail byte takes a
// letter after it.
struct RoundTrips {
    std::bitset<0x10000> bits;
    std::bitset<0x10000> take_letter;
    RoundTrips()
    {
        for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
            const unsigned trail = round_trip_trail(u);
            bits[u] = trail != 0;
            take_letter[u] = trail != 0 && takes_next_letter(trail);
        }
    }
};

VELMAR_INLINE const RoundTrips& round_trips()
{
    static const RoundTrips bitmaps;
    return bitmaps;
}

// Whether each lead in `leads` (bits over the text at p) starts such a
// character, written in its one shortest form. The continuation bytes are
// in place: one after a lead below 0xE0, two after the others.
VELMAR_INLINE bool leads_round_trip(const u8* p, std::uint64_t leads)
{
    const RoundTrips& bitmaps = round_trips();
    for (; leads; leads &= leads - 1) {
        const unsigned m = static_cast<unsigned>(__builtin_ctzll(leads));
        const unsigned c = p[m];
        unsigned u;
        if (c >= 0xF0) return false;
        if (c >= 0xE0) {
            u = (c & 0x0F) << 12 | (p[m + 1] & 0x3Fu) << 6 | (p[m + 2] & 0x3Fu);
            if (u < 0x800) return false;
        } else {
            u = (c & 0x1F) << 6 | (p[m + 1] & 0x3Fu);  // below 0x80 (a long form) no bit is set
        }
        if (!bitmaps.bits[u]) return false;
    }
    return true;
}

// Whether the CP949 trail byte of the character that ends just before b[at]
// takes a letter at b[at] (takes_next_letter). That character is of two or
// three bytes, whole, as the window found it; one whose code does not come
// back to it is refused by leads_round_trip anyway.
VELMAR_INLINE bool letter_taken(const u8* b, std::size_t at)
{
    unsigned u;
    if (at >= 3 && (b[at - 3] & 0xF0) == 0xE0)
        u = (b[at - 3] & 0x0Fu) << 12 | (b[at - 2] & 0x3Fu) << 6 | (b[at - 1] & 0x3Fu);
    else u = (b[at - 2] & 0x1Fu) << 6 | (b[at - 1] & 0x3Fu);
    return round_trips().take_letter[u];
}

// One window of UTF-8 text at b[i] as the cut sees it: a bit per CP949 byte
// (`units`, at the UTF-8 byte it comes from: an ASCII byte, a lead, and the
// byte after a lead), the character starts, and what the trail test needs.
struct Utf8Cut {
    std::uint64_t units, counts, starts, material, after_high, space;  // counts: W::ranks(units)
    std::size_t i;
    unsigned end;  // characters that begin before this end in the window
    bool last;     // the window reaches the end of the text
};

// The double-byte material of the window from bit `at` to the end of its
// word (the first space from there, or the end of the text), where a letter
// after a double-byte character is material when that character's trail
// byte takes it: whether `at` is material, and the count. False when the
// word runs on into the next window; *word_end is where it ends here.
template <class W>
VELMAR_INLINE bool word_material(const u8* b, const Utf8Cut& c, unsigned at, bool* at_material, unsigned* count,
                                 unsigned* word_end)
{
    const std::uint64_t spaces = c.space & W::from(at);
    // The first space, or the window's end (c.end, at least 1).
    *word_end = W::lowest_bit_or_64(spaces | bit_or_none(c.end));
    const std::uint64_t word = W::from(at) & W::below(*word_end);
    std::uint64_t material = c.material;
    for (std::uint64_t l = c.after_high & word; l; l &= l - 1) {
        const unsigned m = static_cast<unsigned>(__builtin_ctzll(l));
        if (letter_taken(b, c.i + m)) material |= 1ull << m;
    }
    *at_material = (material >> at) & 1;
    *count = W::count(material & word);
    return (spaces != 0) | c.last;  // no branch on the space, as above
}

// A trail test under way: it began at a cut point and counts material to
// the end of that point's word, which may lie in a later window. Where the
// piece begins or ends is known for either answer.
// Every member starts set: the choices without a branch below read both
// answers, the one not chosen too, and `material` even where no test began.
struct Judgement {
    bool open = false;
    bool material = false;  // at the cut point itself
    unsigned count = 0;
    // The character at the cut point (answer 0) and the one after (answer
    // 1): where it begins, and whether the cut falls inside it.
    long at[2] = {0, 0};
    bool inside[2] = {false, false};
    // Chosen without branches: the answer is as good as random.
    bool trail() const { return (static_cast<unsigned>(material) & count & 1) != 0; }
    long place(bool t) const
    {
        const long pick = -static_cast<long>(t);
        return (at[0] & ~pick) | (at[1] & pick);
    }
    bool splits(bool t) const { return (inside[0] & !t) | (inside[1] & t); }
};

// Starts the trail test at the window's CP949 byte r; true when it ended.
template <class W>
VELMAR_INLINE bool begin_judgement(const u8* b, const Utf8Cut& c, std::size_t r, Judgement* j, unsigned* word_end)
{
    const unsigned q = W::select(c.units, c.counts, static_cast<unsigned>(r));
    // A unit that begins no character is the byte after a lead.
    const bool split = !((c.starts >> q) & 1);
    j->at[0] = static_cast<long>(c.i + q - split);
    j->inside[0] = split;
    // The unit after it, or the window's end where it is the last (r + 1
    // is total), which begins the next character. Without a branch, as above.
    const unsigned p = W::lowest_bit_or_64((c.units & W::from(q + 1)) | bit_or_none(c.end));
    const bool next_split = !(((c.starts | bit_or_none(c.end)) >> (p & 63) & 1) | p >> 6);
    j->at[1] = static_cast<long>(c.i + p - next_split);
    j->inside[1] = next_split;
    j->open = true;
    const bool ended = word_material<W>(b, c, q, &j->material, &j->count, word_end);
    j->open = !ended;
    return ended;
}

// Carries an open trail test over the window from its first byte.
template <class W> VELMAR_INLINE void carry_judgement(const u8* b, const Utf8Cut& c, Judgement* j, unsigned* word_end)
{
    bool ignored;
    unsigned count;
    j->open = !word_material<W>(b, c, 0, &ignored, &count, word_end);
    j->count += count;
}

// The window of UTF-8 text at b[i] classified, and where its characters
// stop (*end): a character begun in its last two bytes goes on in the next
// window, and a window at the end of the text stops there.
template <class W, unsigned kWindow>
VELMAR_INLINE Utf8Window classify_utf8_window(const u8* b, std::size_t n, std::size_t i, unsigned* end)
{
    const std::size_t avail = n - i;
    Utf8Window w;
    *end = kWindow;
    if (kWindow == 64 && i == 0 && n >= 33) {
        // The first window of a text of 33 bytes or more, whether it holds
        // the text whole or not, in one way: on texts of mixed sizes a test
        // of which is as good as random.
        // Where the text goes on past the window, the second half reads its
        // next bytes from memory, from the line its own bytes come from,
        // rather than moving them across the vector's halves after the load:
        // that move stood between the line's arrival and the masks. (Long
        // words from byte 10, nine runs side by side: 0.98x to 1.05x
        // mb_strcut on average.)
        w = n > 64 ? classify_utf8_short<W, 32, false>(b, n) : classify_utf8_short<W, 32>(b, n);
        // A text longer than the window stops as a whole window does.
        const unsigned three = static_cast<unsigned>(w.three >> 62) & 1;
        const unsigned lead = static_cast<unsigned>(w.lead >> 63) & 1;
        const unsigned whole = 64 - 2 * three - (lead & ~three);
        *end = n > 64 ? whole : static_cast<unsigned>(n);
    } else if (avail > kWindow) {
        w = classify_utf8<W, kWindow>(b + i);
        // Without branches: kWindow - 2 where a three-byte character
        // begins there, else kWindow - 1 where any other begins in the last
        // byte, else kWindow.
        const unsigned three = static_cast<unsigned>(w.three >> (kWindow - 2)) & 1;
        const unsigned lead = static_cast<unsigned>(w.lead >> (kWindow - 1)) & 1;
        *end = kWindow - 2 * three - (lead & ~three);
    } else if (n > kWindow && avail >= 2) {
        w = classify_utf8_tail<W, kWindow>(b, n, i);
        *end = static_cast<unsigned>(avail);
    } else if (kWindow == 64 && avail >= 17) {
        // Halves of 16 bytes in any form.
        w = classify_utf8_short<SixteenBytes, 16>(b + i, avail);
        *end = static_cast<unsigned>(avail);
    } else {
        u8 copy[96];
        clear<typename W::V>(copy);
        std::memcpy(copy, b + i, avail);
        w = classify_utf8<W, kWindow>(copy);
        *end = static_cast<unsigned>(avail);
    }
    return w;
}

// The masks of a classified window as the cut sees them (c.i is set
// already); false when a continuation byte stands where no lead wants it,
// or a character runs past the window's end.
template <class W>
VELMAR_INLINE bool window_units(const u8* b, std::size_t n, const Utf8Window& w, unsigned end, Utf8Cut* c)
{
    const std::size_t i = c->i;
    const std::uint64_t within = W::below(end);
    const std::uint64_t lead = w.lead & within;
    const std::uint64_t three = w.three & within;
    const std::uint64_t second = lead << 1;
    const std::uint64_t third = three << 2;
    // Continuation bytes exactly where the leads want them, and every
    // character whole.
    if (((w.high & ~w.lead & within) ^ (second | third)) & within) return false;
    // A character that runs past the end (bits past 64 are lost in the
    // shifts; the leads of the last two bytes tell those), without a branch.
    const bool spills = (((second | third) & ~within) | three >> 62 | lead >> 63) != 0;
    if (spills) return false;
    const std::uint64_t ascii = ~w.high & within;
    c->units = ascii | lead | second;
    c->counts = W::ranks(c->units);
    c->starts = ascii | lead;
    c->material = lead | second;
    c->after_high = w.letter & (w.high << 1 | (i > 0 && b[i - 1] >= 0x80 ? 1u : 0u)) & within;
    c->space = w.space & within;
    c->end = end;
    c->last = i + end >= n;
    return true;
}

// The piece, once both trail tests are settled: `started` and `ending` tell
// whether the start and the end point lie in the text.
VELMAR_INLINE QuickCut piece_between(std::string_view text, std::size_t start, bool started, bool ending,
                                     const Judgement& at_start, const Judgement& at_end, std::string_view* piece)
{
    // The start lies at or beyond the end: every window up to the end was
    // taken, so the CP949 size is known to be at most the start.
    if (!started) return QuickCut::none;
    std::size_t first = 0;  // where the piece begins in the text
    bool shifted = false;   // the piece begins on the second CP949 byte of its first character
    if (start > 0) {
        // A start on a trail byte moves to the next character; a start
        // inside a character begins on its second CP949 byte.
        const bool t = at_start.trail();
        shifted = at_start.splits(t);
        first = static_cast<std::size_t>(at_start.place(t));
    }
    if (!ending) {
        *piece = text.substr(first);  // the end lies at or beyond the end of the text
        return shifted ? QuickCut::shifted : QuickCut::piece;
    }
    // An end on a trail byte takes the whole character; an end inside a
    // character takes its first CP949 byte alone, which comes back as "?".
    const bool t = at_end.trail();
    const std::size_t to = static_cast<std::size_t>(at_end.place(t));
    if (!at_end.splits(t)) {
        *piece = text.substr(first, to - first);
        return shifted ? QuickCut::shifted : QuickCut::piece;
    }
    if (shifted && to == first) {
        // Both cut points on the second byte of one character: nothing.
        *piece = std::string_view();
        return QuickCut::piece;
    }
    *piece = text.substr(first, to - first);
    return shifted ? QuickCut::shifted_mark : QuickCut::mark;
}

// The CP949 size is the count of ASCII bytes plus two for every lead byte,
// and each cut point is found by its place among those bytes. Only texts
// whose characters up to the end of the end point's word are ASCII or come
// back as the same two CP949 bytes are taken. start is at least 0, length
// at least 1.
template <class W, unsigned kWindow>
VELMAR_INLINE QuickCut utf8_mask_cut(std::string_view text, std::size_t start, std::size_t length,
                                     std::string_view* piece)
{
    const u8* const b = reinterpret_cast<const u8*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return QuickCut::full;  // false for the script, which the walk gives
    const std::size_t end_point = start + length;
    std::size_t k = 0;  // CP949 bytes before the window
    bool started = start == 0;
    bool ending = false;  // the end point has been met
    Judgement at_start, at_end;
    Utf8Cut c;
    c.i = 0;
    while (c.i < n) {
        const std::size_t i = c.i;
        unsigned end;
        const Utf8Window w = classify_utf8_window<W, kWindow>(b, n, i, &end);
        if (!window_units<W>(b, n, w, end, &c)) return QuickCut::full;
        const std::uint64_t lead = w.lead & W::below(end);
        const std::size_t total = W::total(c.units, c.counts);
        unsigned word_end = end;  // how far the window is looked at
        if (at_start.open) carry_judgement<W>(b, c, &at_start, &word_end);
        if (at_end.open) carry_judgement<W>(b, c, &at_end, &word_end);
        if (!started && start < k + total) {
            begin_judgement<W>(b, c, start - k, &at_start, &word_end);
            started = true;
        }
        if (!ending && end_point < k + total) {
            begin_judgement<W>(b, c, end_point - k, &at_end, &word_end);
            ending = true;
        }
        if (ending && !at_end.open) {
            if (!leads_round_trip(b + i, lead & ~w.syllable & W::below(word_end))) return QuickCut::full;
            break;
        }
        if (!leads_round_trip(b + i, lead & ~w.syllable)) return QuickCut::full;
        k += total;
        c.i += end;
    }
    return piece_between(text, start, started, ending, at_start, at_end, piece);
}

// Windows of 64 bytes: with the rest of the word the cut ends in, even a
// cut from the start to 30 bytes of the CP949 form often reaches past 48
// bytes of UTF-8, and 64 cost the 32-byte vectors no more loads than 48.
template <class W>
VELMAR_INLINE QuickCut utf8_mask_cut(std::string_view text, std::size_t start, std::size_t length,
                                     std::string_view* piece)
{
    return utf8_mask_cut<W, kLongWindow>(text, start, length, piece);
}

// ---- CP949 ------------------------------------------------------------------

struct Cp949Window {
    std::uint64_t high = 0;       // 0x80 and above: double-byte material
    std::uint64_t lift = 0;       // 0x81-0xC6: takes the next letter (takes_next_letter)
    std::uint64_t extension = 0;  // 0x80-0xA0: where an extension character may begin
    std::uint64_t letter = 0;     // 0x41-0x7F
    std::uint64_t space = 0;      // ' '
    std::uint64_t amp = 0;        // '&'
    std::uint64_t single = 0;     // 0x80, 0xC9, 0xFE, 0xFF: lead bytes that pair with nothing
    std::uint64_t hanja = 0;      // 0xCA-0xFD: leads that take trail bytes of 0xA1-0xFE only
};

// Adds the bytes of one vector at p + at to w.
template <class W> VELMAR_INLINE void classify_cp949_at(const u8* p, unsigned at, Cp949Window& w)
{
    using V = typename W::V;
    using U = typename W::U;
    const V x = load<V>(p + at);
    const U ux = reinterpret_cast<U>(x);
    w.high |= W::bits(x) << at;
    w.lift |= W::bits((ux >= 0x81) & (ux <= 0xC6)) << at;
    w.extension |= W::bits((ux >= 0x80) & (ux <= 0xA0)) << at;
    w.letter |= W::bits(x > 0x40) << at;
    w.space |= W::bits(x == ' ') << at;
    w.amp |= W::bits(x == '&') << at;
    w.single |= W::bits((ux == 0x80) | (ux == 0xC9) | (ux >= 0xFE)) << at;
    w.hanja |= W::bits((ux >= 0xCA) & (ux <= 0xFD)) << at;
}

template <class W, unsigned kWindow> VELMAR_INLINE Cp949Window classify_cp949(const u8* p)
{
    Cp949Window w;
#pragma GCC unroll 4
    for (unsigned at = 0; at + W::kWidth <= kWindow; at += kStep<W, kWindow>) classify_cp949_at<W>(p, at, w);
    return w;
}

// The Hangul syllables that CP949 has beyond plain EUC-KR (its extension
// characters), one bit each from U+AC00.
struct ExtensionSyllables {
    std::bitset<0xD7A4 - 0xAC00> bits;
    ExtensionSyllables()
    {
        const std::uint16_t* codes = cp949_codes();
        for (unsigned u = 0xAC00; u <= 0xD7A3; ++u) {
            const unsigned code = codes[u];
            bits[u - 0xAC00] = code > 0xFF && velmar::charset::is_extension_code(code >> 8, code & 0xFF);
        }
    }
};

// Whether the eight bytes at p are a reference to an extension syllable
// written as the encoder writes it ("&#", five digits, ";"): decoded, it is
// two CP949 bytes, both material, and encoded again it is these same bytes.
inline bool extension_reference(const u8* p)
{
    const long v = velmar::charset::five_character_reference(p);
    if (p[7] != ';' || v < 0xAC00 || v > 0xD7A3) return false;
    static const ExtensionSyllables extension;
    if (!extension.bits[static_cast<std::size_t>(v) - 0xAC00]) return false;
    u8 again[8];
    return velmar::charset::write_reference(again, static_cast<unsigned>(v)) == 8 && std::memcmp(again, p, 8) == 0;
}

// Whether the text's bytes [first, end) of the window, read in characters
// from `first` as ncr_encode reads them, hold an extension character. In a
// run of high bytes every two make a character from the run's start, unless
// a lead there pairs with nothing or a hanja lead meets a byte below 0xA1;
// such pieces are walked.
VELMAR_INLINE bool window_has_extension(const Cp949Window& w, unsigned first, unsigned end, std::string_view piece)
{
    constexpr std::uint64_t even = 0x5555555555555555ull;
    const std::uint64_t inside = below(end) & from(first);
    const std::uint64_t pairs = inside & below(end - 1);  // bytes with the next one in the piece
    if ((w.single & inside) || (w.hanja & (w.extension >> 1) & pairs)) return has_extension_character(piece);
    const std::uint64_t high = w.high & inside;
    const std::uint64_t run_starts = high & ~(high << 1);
    // The runs that begin at an even place: adding their first bits clears them.
    const std::uint64_t even_runs = high & ~(high + (run_starts & even));
    const std::uint64_t leads = (even_runs & even) | (high & ~even_runs & ~even);
    // 0x81-0xA0 before 0x41-0xFE, or 0xA1-0xC6 before 0x41-0xA0.
    const std::uint64_t extension =
        (w.extension & ((w.letter | w.high) >> 1)) | (w.lift & ~w.extension & ((w.letter | w.extension) >> 1));
    return (leads & pairs & extension) != 0;
}

// The cut on the first window of the text, w, which holds its first
// kWindow bytes (or all of it). The work text is the text with its
// references decoded; here each byte of it is a bit of `units` at the byte
// of the text it comes from (a reference gives its first two bytes), so the
// cut points are found by their place among the units, and the piece is the
// text's own bytes between them whenever encoding it again gives them back.
// start is at least 0 and length at least 1.
template <class W, unsigned kWindow>
VELMAR_INLINE QuickCut cp949_mask_cut(std::string_view text, const Cp949Window& w, std::size_t start,
                                      std::size_t length, std::string_view* piece)
{
    const u8* const b = reinterpret_cast<const u8*>(text.data());
    const std::size_t n = text.size();
    const unsigned seen = static_cast<unsigned>(n < kWindow ? n : kWindow);
    // Every "&#" begins a reference. Those to extension syllables are
    // taken; from any other on, the work text is left to the walk.
    std::uint64_t units = below(seen);
    std::uint64_t refs = 0;  // the first bytes of the references taken
    unsigned known = seen;   // the work text is known from the bytes before this
    for (std::uint64_t amp = w.amp & below(seen); amp; amp &= amp - 1) {
        const unsigned m = static_cast<unsigned>(__builtin_ctzll(amp));
        if (m + 1 >= n || b[m + 1] != '#') continue;
        if (m + 8 > seen || !extension_reference(b + m)) {
            known = m;
            break;
        }
        units &= ~(0xFCull << m);
        refs |= 1ull << m;
    }
    const std::uint64_t material = ((w.high | (w.letter & (w.lift << 1))) & units) | refs | refs << 1;
    units &= below(known);
    const std::uint64_t counts = W::ranks(units);
    const std::size_t total = W::total(units, counts);
    // The trail test at work byte `at` (less than total): material there,
    // and an odd count of material from there to the space. -1 where the
    // window cannot tell.
    const auto trail_at = [&](std::size_t at) -> int {
        const unsigned q = W::select(units, counts, static_cast<unsigned>(at));
        const std::uint64_t spaces = w.space & below(known) & from(q);
        unsigned word_end;
        if (spaces) word_end = static_cast<unsigned>(__builtin_ctzll(spaces));
        else if (known == n) word_end = known;
        else return -1;
        const std::uint64_t word = from(q) & below(word_end);
        // A letter right after a reference is material by the trail byte
        // of the reference's character.
        if (refs << 8 & w.letter & word) return -1;
        return static_cast<int>((material >> q) & W::count(material & word) & 1);
    };
    // Where work byte `at` (at most total) comes from; -1 inside a
    // reference's character.
    const auto place = [&](std::size_t at) -> int {
        if (at >= total) return static_cast<int>(known);
        const unsigned q = W::select(units, counts, static_cast<unsigned>(at));
        return (refs << 1 >> q) & 1 ? -1 : static_cast<int>(q);
    };
    unsigned first = 0;  // the piece is the text from this
    std::size_t end_point = start + length;
    if (start > 0) {
        if (start >= total) return known == n ? QuickCut::none : QuickCut::full;
        // A start on a trail byte moves to the next character; the end stays.
        const int trail = trail_at(start);
        if (trail < 0) return QuickCut::full;
        const int at = place(start + static_cast<std::size_t>(trail));
        if (at < 0) return QuickCut::full;
        first = static_cast<unsigned>(at);
    }
    unsigned end;  // ... and before this
    if (end_point < total) {
        const int trail = trail_at(end_point);
        if (trail < 0) return QuickCut::full;
        const int at = place(end_point + static_cast<std::size_t>(trail));
        if (at < 0) return QuickCut::full;
        end = static_cast<unsigned>(at);
    } else {
        // The work text ends before the end point.
        if (known != n) return QuickCut::full;
        end = known;
    }
    *piece = text.substr(first, end - first);
    // Extension characters of the text itself go back as references (the
    // hint of first_extension_hint, on the piece).
    const std::uint64_t inside = below(end) & from(first);
    const std::uint64_t hints =
        (w.extension & inside) | (w.lift & ~w.extension & (w.letter >> 1) & inside & below(end - 1));
    const std::uint64_t taken = refs & inside;
    const bool extension = hints && window_has_extension(w, first, end, *piece);
    if (!taken) return extension ? QuickCut::encode : QuickCut::piece;
    if (extension) return QuickCut::full;
    // Encoding walks the high bytes in pairs from the piece's start: each
    // reference must follow a run of them that pairs up whole (of even
    // length, and every pair a code).
    for (std::uint64_t r = taken; r; r &= r - 1) {
        const unsigned m = static_cast<unsigned>(__builtin_ctzll(r));
        const std::uint64_t other = ~w.high & below(m) & from(first);
        const unsigned run_start = other ? 64 - static_cast<unsigned>(__builtin_clzll(other)) : first;
        if ((m - run_start) & 1) return QuickCut::full;
        for (unsigned j = run_start; j < m; j += 2)
            if (!velmar::charset::is_cp949_code(b[j], b[j + 1])) return QuickCut::full;
    }
    return QuickCut::piece;
}

// The window of 48 bytes first for cuts from the start, then one of 64,
// whose first 48 bytes are already known.
template <class W>
VELMAR_INLINE QuickCut cp949_mask_cut(std::string_view text, std::size_t start, std::size_t length,
                                      std::string_view* piece)
{
    const u8* const b = reinterpret_cast<const u8*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return QuickCut::none;
    Cp949Window w;
    if (n >= kShortWindow) {
        w = classify_cp949<W, kShortWindow>(b);
    } else {
        u8 copy[64];
        clear<typename W::V>(copy);
        std::memcpy(copy, b, n);
        w = classify_cp949<W, kShortWindow>(copy);
    }
    if (start == 0 || n <= kShortWindow) {
        const QuickCut head = cp949_mask_cut<W, kShortWindow>(text, w, start, length, piece);
        if (head != QuickCut::full || n <= kShortWindow) return head;
    }
    // The vector that ends where the window or the text does.
    classify_cp949_at<W>(b, static_cast<unsigned>(n < kLongWindow ? n : kLongWindow) - W::kWidth, w);
    return cp949_mask_cut<W, kLongWindow>(text, w, start, length, piece);
}

// Out of line: they are called through the pointers below.
__attribute__((noinline)) QuickCut utf8_mask_cut_sixteen(std::string_view text, std::size_t start, std::size_t length,
                                                         std::string_view* piece)
{
    return utf8_mask_cut<SixteenBytes>(text, start, length, piece);
}
__attribute__((noinline)) QuickCut cp949_mask_cut_sixteen(std::string_view text, std::size_t start, std::size_t length,
                                                          std::string_view* piece)
{
    return cp949_mask_cut<SixteenBytes>(text, start, length, piece);
}

#if VELMAR_MODERN_X86
VELMAR_TARGET_MODERN __attribute__((noinline)) QuickCut utf8_mask_cut_modern(std::string_view text, std::size_t start,
                                                                             std::size_t length,
                                                                             std::string_view* piece)
{
    return utf8_mask_cut<ThirtyTwoBytes>(text, start, length, piece);
}
VELMAR_TARGET_MODERN __attribute__((noinline)) QuickCut cp949_mask_cut_modern(std::string_view text, std::size_t start,
                                                                              std::size_t length,
                                                                              std::string_view* piece)
{
    return cp949_mask_cut<ThirtyTwoBytes>(text, start, length, piece);
}
VELMAR_TARGET_MODERN __attribute__((noinline)) QuickCut utf8_mask_cut_deposit(std::string_view text, std::size_t start,
                                                                              std::size_t length,
                                                                              std::string_view* piece)
{
    return utf8_mask_cut<ThirtyTwoBytesDeposit>(text, start, length, piece);
}
VELMAR_TARGET_MODERN __attribute__((noinline)) QuickCut cp949_mask_cut_deposit(std::string_view text, std::size_t start,
                                                                               std::size_t length,
                                                                               std::string_view* piece)
{
    return cp949_mask_cut<ThirtyTwoBytesDeposit>(text, start, length, piece);
}
#endif

}  // namespace

namespace {

// The forms this build holds, the quickest first where the processor runs
// it: the bit deposit only where it is one quick instruction, as a
// processor that runs it in microcode pays tens of cycles a cut.
struct FormEntry {
    MaskCutForm form;
    bool (*runs)();
    bool (*quickest)();
};
bool always()
{
    return true;
}
#if VELMAR_MODERN_X86
const FormEntry kForms[] = {
    {{"avx2-pdep", utf8_mask_cut_deposit, cp949_mask_cut_deposit}, velmar::modern_x86, velmar::quick_bit_deposit},
    {{"avx2", utf8_mask_cut_modern, cp949_mask_cut_modern}, velmar::modern_x86, velmar::modern_x86},
    {{"sse2", utf8_mask_cut_sixteen, cp949_mask_cut_sixteen}, always, always},
};
#else
const FormEntry kForms[] = {
    {{"sse2", utf8_mask_cut_sixteen, cp949_mask_cut_sixteen}, always, always},
};
#endif

const MaskCutForm& choose_form()
{
    if (const char* forced = velmar::forced_form("SUBSTR")) {
        for (const FormEntry& f : kForms)
            if (std::strcmp(f.form.name, forced) == 0 && f.runs()) return f.form;
    }
    for (const FormEntry& f : kForms)
        if (f.quickest()) return f.form;
    return kForms[sizeof kForms / sizeof kForms[0] - 1].form;
}

const MaskCutForm& chosen_form()
{
    static const MaskCutForm& chosen = choose_form();
    return chosen;
}

}  // namespace

QuickCut (*const mask_cut_utf8)(std::string_view, std::size_t, std::size_t, std::string_view*) = chosen_form().utf8;
QuickCut (*const mask_cut_cp949)(std::string_view, std::size_t, std::size_t, std::string_view*) = chosen_form().cp949;

std::vector<MaskCutForm> mask_cut_forms()
{
    std::vector<MaskCutForm> forms = {chosen_form()};
    // Every processor with the modern forms runs the bit deposit, if
    // slowly on some.
    for (const FormEntry& f : kForms)
        if (f.runs() && f.form.utf8 != chosen_form().utf8) forms.push_back(f.form);
    return forms;
}

const char* substr_form()
{
    return chosen_form().name;
}

bool is_extension_reference(const unsigned char* p)
{
    return extension_reference(p);
}

#else

namespace {
QuickCut no_utf8_mask_cut(std::string_view, std::size_t, std::size_t, std::string_view*)
{
    return QuickCut::full;
}
QuickCut no_cp949_mask_cut(std::string_view, std::size_t, std::size_t, std::string_view*)
{
    return QuickCut::full;
}
}  // namespace
QuickCut (*const mask_cut_utf8)(std::string_view, std::size_t, std::size_t, std::string_view*) = no_utf8_mask_cut;
QuickCut (*const mask_cut_cp949)(std::string_view, std::size_t, std::size_t, std::string_view*) = no_cp949_mask_cut;

std::vector<MaskCutForm> mask_cut_forms()
{
    return {{"walks", mask_cut_utf8, mask_cut_cp949}};
}

const char* substr_form()
{
    return "walks";
}

bool is_extension_reference(const unsigned char*)
{
    return false;
}

#endif

}  // namespace velmar::text

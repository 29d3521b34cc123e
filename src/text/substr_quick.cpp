// The quick ways to the substring of substr_plain.cpp, which is their reference
// (the differential tests and the fuzz target hold them to it):
//
// - cuts near the start judged on windows of bit masks (substr_mask.cpp);
// - walks over the text that note, byte by byte, only what the cut looks
//   at, and give the piece as the text's own bytes where it is;
// - for everything else, a work area into which only as much of the text
//   is brought to CP949 as the cut can look at.
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "charset/encoding.h"
#include "charset/engine.h"
#include "text/substr_chars.h"
#include "text/text.h"
#include "text/substr_mask.h"
#include "text/substr_short.h"

namespace velmar::text {
namespace {

using u8 = unsigned char;
using namespace velmar::charset;

// The quick walks are kept out of line, so that the dispatch in front of
// them stays small.
#define VELMAR_WALK __attribute__((noinline))
// The named steps of one walk are folded into it, as if written inline.
#define VELMAR_STEP inline __attribute__((always_inline))

// One substring, prepared: the work text in plain CP949 (pointing into the
// caller's text when it needed no decoding) and the cut piece inside it. The
// piece is written out in the input's form with write_piece into
// piece_capacity() bytes.
//
// For a cut from a start and a length that are not negative, only as much of
// the text is brought to CP949 as the cut can look at: up to the first space
// after its end (where the trail test stops), or all of it.
class WorkArea {
public:
    WorkArea() = default;
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // Returns false when `start` lies at or beyond the end of the CP949 form.
    bool prepare(std::string_view text, long start, std::optional<long> length, bool utf8);

    std::size_t piece_capacity() const;
    std::size_t write_piece(char* out, std::size_t capacity) const;

private:
    bool cut(long start, std::optional<long> length);
    void reserve(std::size_t capacity);
    void reserve_map();
    // Appends the CP949 form of text[from, to); `from` and `to` lie where
    // the conversion of the whole text would begin a new step.
    void append_converted(std::string_view text, std::size_t from, std::size_t to);

    char small_[512];
    std::unique_ptr<char[]> heap_;
    char* buffer_ = small_;
    std::size_t capacity_ = sizeof small_;
    std::size_t size_ = 0;
    // UTF-8 mode: where each work byte's character begins in the text, so
    // that a piece of whole characters that convert back unchanged is
    // copied from the text (see substr_chars.h).
    std::uint32_t map_small_[512];
    std::unique_ptr<std::uint32_t[]> map_heap_;
    std::uint32_t* map_ = map_small_;
    std::size_t map_capacity_ = sizeof map_small_ / sizeof map_small_[0];
    bool mapped_ = false;
    std::size_t converted_to_ = 0;  // the text up to here is in the work area
    std::string_view text_;
    std::string_view work_;
    std::string_view piece_;
    bool utf8_ = false;
};

// Up to this size a UTF-8 piece is converted with its map; beyond it the
// engine's bulk routines are faster.
constexpr std::size_t kShort = 512;

void WorkArea::reserve(std::size_t capacity)
{
    if (capacity <= capacity_) return;
    std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_, size_);
    heap_ = std::move(bigger);
    buffer_ = heap_.get();
    capacity_ = grown;
    if (mapped_) reserve_map();
}

void WorkArea::reserve_map()
{
    if (map_capacity_ >= capacity_) return;
    std::unique_ptr<std::uint32_t[]> bigger(new std::uint32_t[capacity_]);
    std::memcpy(bigger.get(), map_, size_ * sizeof(std::uint32_t));
    map_heap_ = std::move(bigger);
    map_ = map_heap_.get();
    map_capacity_ = capacity_;
}

void WorkArea::append_converted(std::string_view text, std::size_t from, std::size_t to)
{
    std::string_view part = text.substr(from, to - from);
    std::size_t worst =
        utf8_ ? worst_case_size(CHARSET_UTF8, CHARSET_CP949, part.size()) : worst_case_ncr_decode(part.size());
    if (mapped_ && (part.size() > kShort || to >= kContinues)) mapped_ = false;
    reserve(size_ + worst);
    if (!utf8_) {
        size_ += ncr_decode(buffer_ + size_, worst, part);
    } else if (mapped_) {
        std::size_t consumed;
        size_ += utf8_to_cp949_mapped(buffer_ + size_, map_ + size_, part, static_cast<std::uint32_t>(from),
                                      static_cast<std::size_t>(-1), &consumed);
    } else {
        size_ += convert_charset(buffer_ + size_, worst, CHARSET_CP949, part, CHARSET_UTF8);
    }
    converted_to_ = to;
}

// The first position at or after `p` where converting text[p, ...) on its
// own reads the same steps as converting the whole text: in UTF-8 a byte
// that is not a continuation byte, or one with five continuation bytes
// before it (no sequence is longer than six); for references a position
// with no "&" in the seven bytes before it (a reference is eight bytes).
std::size_t next_step_boundary(std::string_view text, std::size_t p, bool utf8)
{
    const u8* b = reinterpret_cast<const u8*>(text.data());
    const std::size_t n = text.size();
    if (utf8) {
        std::size_t run = 0;  // continuation bytes just before p
        for (std::size_t i = p; i > 0 && i + 5 >= p && (b[i - 1] & 0xC0) == 0x80; --i) ++run;
        while (p < n && (b[p] & 0xC0) == 0x80 && run < 5) {
            ++run;
            ++p;
        }
        return p;
    }
    for (;;) {
        std::size_t from = p >= 7 ? p - 7 : 0;
        const void* amp = std::memchr(b + from, '&', p - from);
        if (!amp || p >= n) return p < n ? p : n;
        p = static_cast<std::size_t>(static_cast<const u8*>(amp) - b) + 8;
        if (p >= n) return n;
    }
}

bool WorkArea::prepare(std::string_view text, long start, std::optional<long> length, bool utf8)
{
    utf8_ = utf8;
    size_ = 0;
    text_ = text;
    mapped_ = utf8;
    converted_to_ = 0;
    if (mapped_) reserve_map();
    const std::size_t n = text.size();
    const bool bounded = start >= 0 && length && *length >= 0 && static_cast<unsigned long>(start) < n * 2 &&
                         static_cast<unsigned long>(*length) < n * 2;
    if (!bounded) {
        if (utf8 || std::memchr(text.data(), '&', n)) {
            append_converted(text, 0, n);
            work_ = std::string_view(buffer_, size_);
        } else {
            work_ = text;  // nothing to decode: cut the caller's text where it lies
        }
    } else {
        // The cut judges bytes up to start + length and scans from there to
        // the first space; only that much of the text is brought to CP949.
        const std::size_t need = static_cast<std::size_t>(start) + static_cast<std::size_t>(*length);
        std::size_t limit = n;
        if (!utf8) {
            if (need < n) {
                const void* space = std::memchr(text.data() + need, ' ', n - need);
                if (space) limit = static_cast<std::size_t>(static_cast<const char*>(space) - text.data()) + 1;
            }
            // Before the first "&" the text is its own CP949 form.
            if (!std::memchr(text.data(), '&', limit)) {
                work_ = text.substr(0, limit);
                return cut(start, length);
            }
        }
        std::size_t from = 0;
        if (utf8 && n < kContinues) {
            // Character by character, in slices, up to the space the cut
            // needs.
            std::size_t slice = need * 2 + 64;
            while (from < n) {
                if (slice > kShort) slice = kShort;
                std::size_t to = from + slice < n ? next_step_boundary(text, from + slice, utf8) : n;
                slice *= 2;
                std::string_view part = text.substr(from, to - from);
                std::size_t stop = need > size_ ? need - size_ : 0;
                std::size_t consumed;
                reserve(size_ + 2 * part.size());
                size_ += utf8_to_cp949_mapped(buffer_ + size_, map_ + size_, part, static_cast<std::uint32_t>(from),
                                              stop, &consumed);
                from += consumed;
                converted_to_ = from;
                if (consumed < part.size()) break;
            }
            work_ = std::string_view(buffer_, size_);
            return cut(start, length);
        }
        mapped_ = false;
        std::size_t chunk = need + 32;
        while (from < n) {
            std::size_t to = next_step_boundary(text, from + chunk < n ? from + chunk : n, utf8);
            std::size_t old_size = size_;
            append_converted(text, from, to);
            from = to;
            std::size_t look = old_size > need ? old_size : need;
            if (look < size_ && std::memchr(buffer_ + look, ' ', size_ - look)) break;
            chunk *= 2;
        }
        // A prefix that holds a space at or after start + length serves every
        // judgement of the cut; start lies inside it.
        work_ = std::string_view(buffer_, size_);
    }
    return cut(start, length);
}

bool WorkArea::cut(long start, std::optional<long> length)
{
    std::optional<Cut> c = cut_points(work_, start, length);
    if (!c) return false;
    piece_ = work_.substr(c->start, c->length);
    return true;
}

std::size_t WorkArea::piece_capacity() const
{
    return utf8_ ? worst_case_size(CHARSET_CP949, CHARSET_UTF8, piece_.size()) : worst_case_ncr_encode(piece_.size());
}

std::size_t WorkArea::write_piece(char* out, std::size_t capacity) const
{
    if (piece_.empty()) return 0;
    const bool fits = capacity >= piece_capacity();
    if (utf8_) {
        if (fits && mapped_) {
            // Whole characters that convert back unchanged are the text's
            // own bytes.
            const std::size_t s = static_cast<std::size_t>(piece_.data() - buffer_);
            const std::size_t e = s + piece_.size();
            bool whole = !(map_[s] & kContinues) && (e == size_ || !(map_[e] & kContinues));
            for (std::size_t k = s; whole && k < e; ++k) whole = !(map_[k] & kNoRoundTrip);
            if (whole) {
                const std::size_t a = map_[s] & kOffsetMask;
                const std::size_t b = e == size_ ? converted_to_ : (map_[e] & kOffsetMask);
                std::memcpy(out, text_.data() + a, b - a);
                return b - a;
            }
        }
        return convert_charset(out, capacity, CHARSET_UTF8, piece_, CHARSET_CP949);
    }
    return ncr_encode(out, capacity, piece_, NCR_EXTENSIONS);
}

// The quick UTF-8 cut keeps notes on this many CP949 bytes at most.
constexpr std::size_t kWalkNotes = 1024;

// Notes on one byte of the CP949 form.
constexpr u8 kMaterial = 1;   // double-byte material for the trail test
constexpr u8 kCharStart = 2;  // a character begins here
constexpr u8 kSpace = 4;      // the space that ends a word

inline bool is_continuation(u8 b)
{
    return (b & 0xC0) == 0x80;
}

// How far the cut can look for a start and a length that are not negative:
// up to start + length and on to the first space (where the trail test stops).
// SIZE_MAX for the rest, whose cut needs the whole text.
std::size_t cut_reach(long start, std::optional<long> length)
{
    if (start < 0 || !length || *length < 0) return static_cast<std::size_t>(-1);
    constexpr unsigned long kFar = 1ul << 40;  // beyond any text
    const unsigned long s = static_cast<unsigned long>(start);
    const unsigned long l = static_cast<unsigned long>(*length);
    return s < kFar && l < kFar ? s + l : static_cast<std::size_t>(-1);
}

// A UTF-8 piece whose CP949 form begins with the second byte of its first
// character (a cut the trail test let start inside a character): from that
// byte on, the conversion back pairs the bytes afresh, until a pair ends
// where a character of the text ends; from there on the piece is the text's
// own bytes. The CP949 bytes up to that place are gathered in `head`, and
// *rest is where the text's bytes take over. False when that place does not
// come within the head's room, or, for a piece that ends in a lone lead byte
// (`mark`), not before the piece's end.
constexpr std::size_t kShiftedHead = 64;
bool shifted_head(std::string_view piece, bool mark, u8 (&head)[kShiftedHead], std::size_t* size, std::size_t* rest)
{
    const u8* const b = reinterpret_cast<const u8*>(piece.data());
    const std::size_t n = piece.size();
    const std::uint16_t* const codes = cp949_codes();
    std::size_t len;
    std::size_t k = 0;
    head[k++] = static_cast<u8>(codes[utf8_char_decode(b, n, &len)]);  // the first character's trail byte
    std::size_t i = len;                                               // the text after the bytes in head
    // Where each of the text's characters after the first begins in head,
    // and in the piece (0: none begins there).
    std::size_t begins[kShiftedHead + 1] = {};
    begins[k] = i;
    std::size_t q = 0;  // where the conversion reads its next character
    for (;;) {
        while (k < q + 2 && i < n) {
            if (k + 2 > kShiftedHead) return false;
            const unsigned c = b[i];
            if (c < 0x80) {
                head[k++] = static_cast<u8>(c);
                ++i;
            } else {
                const std::uint16_t code = codes[utf8_char_decode(b + i, n - i, &len)];
                head[k++] = static_cast<u8>(code >> 8);
                head[k++] = static_cast<u8>(code);
                i += len;
            }
            begins[k] = i;
        }
        if (q >= k) {
            // The piece ends before the pairs meet the text's characters.
            if (mark) return false;  // its lone lead byte would be read with them
            *size = k;
            *rest = n;
            return true;
        }
        const unsigned c = head[q];
        const unsigned t = q + 1 < k ? head[q + 1] : 0;
        q += c >= 0x80 && is_cp949_code(c, t) ? 2 : 1;
        if (q <= k && begins[q]) {
            if (mark && begins[q] == n) return false;  // the same, at the very end
            *size = q;
            *rest = begins[q];
            return true;
        }
    }
}

// Writes a shifted piece (see shifted_head); false when it cannot.
VELMAR_WALK bool write_shifted(std::string_view piece, bool mark, PieceSink& out)
{
    u8 head[kShiftedHead];
    std::size_t size;
    std::size_t rest;
    if (!shifted_head(piece, mark, head, &size, &rest)) return false;
    const std::string_view cp949(reinterpret_cast<const char*>(head), size);
    const std::size_t converted = worst_case_size(CHARSET_CP949, CHARSET_UTF8, size);
    const std::size_t capacity = converted + (piece.size() - rest) + (mark ? 1 : 0);
    out.build(capacity, [&](char* o) {
        std::size_t m = convert_charset(o, converted, CHARSET_UTF8, cp949, CHARSET_CP949);
        std::memcpy(o + m, piece.data() + rest, piece.size() - rest);
        m += piece.size() - rest;
        if (mark) o[m++] = '?';
        return m;
    });
    return true;
}

// Where walk_cp949 decodes the references of a short text.
struct ReferenceArea {
    char bytes[512];
};

VELMAR_WALK QuickCut walk_cp949(std::string_view text, long start, std::optional<long> length, ReferenceArea& area,
                                std::string_view* piece)
{
    const char* const b = text.data();
    const std::size_t n = text.size();
    std::size_t limit = n;
    const std::size_t need = cut_reach(start, length);
    if (need < n) {
        // The word the cut ends in is short: no need for memchr's set-up.
        std::size_t q = need;
        while (q < n && b[q] != ' ') ++q;
        if (q < n) limit = q + 1;
    }
    // Without "&#" before the limit no reference begins there, and that
    // much of the text is its own CP949 form.
    bool references = false;
    for (const char* p = b; (p = static_cast<const char*>(std::memchr(p, '&', limit - (p - b)))); ++p) {
        if (p + 1 < b + n && p[1] == '#') {
            references = true;
            break;
        }
    }
    std::string_view work = text.substr(0, limit);
    if (references) {
        // A short text is decoded into the area.
        if (n > sizeof area.bytes) return QuickCut::full;
        work = std::string_view(area.bytes, ncr_decode(area.bytes, sizeof area.bytes, text));
    }
    if (start == 0 && need != static_cast<std::size_t>(-1)) {
        // From the start (a title cut to fit a column) only the end point
        // is judged.
        if (work.empty()) return QuickCut::none;
        std::size_t len = need < work.size() ? need : work.size();
        if (is_trail_byte(work, len)) ++len;
        *piece = work.substr(0, len);
    } else {
        std::optional<Cut> c = cut_points(work, start, length);
        if (!c) return QuickCut::none;
        *piece = work.substr(c->start, c->length);
    }
    return has_extension_character(*piece) ? QuickCut::encode : QuickCut::piece;
}

// UTF-8: the CP949 form is never written out. Each character's CP949 size
// and what the trail test sees in it are noted, byte by byte, up to where the
// cut can look; a piece of whole characters that convert back unchanged is
// then the text's own bytes. Anything else is left to the full steps.
#ifdef __SSE2__
// Bytes of x within [lo, lo + span].
inline __m128i bytes_within(__m128i x, unsigned char lo, unsigned char span)
{
    __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(span))), d);
}

// The 16 bytes at p (two more must be readable), their UTF-8 lead bytes as a
// vector and as a mask, continuation bytes, and the starts of Hangul
// syllables (U+AC00-U+D7A3: EA B0 80 to ED 9E A3) with both continuations.
struct Utf8Block {
    __m128i bytes;
    __m128i leadv;
    unsigned lead, cont, syllable;
};

inline Utf8Block classify_block(const u8* p)
{
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    Utf8Block block;
    block.bytes = x0;
    block.leadv = bytes_within(x0, 0xC0, 0x3F);
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(x0));
    block.lead = static_cast<unsigned>(_mm_movemask_epi8(block.leadv));
    block.cont = high & ~block.lead;
    const __m128i c1 = bytes_within(x1, 0x80, 0x3F);
    const __m128i c2 = bytes_within(x2, 0x80, 0x3F);
    const __m128i eb_ec = bytes_within(x0, 0xEB, 0x01);
    const __m128i ea =
        _mm_and_si128(_mm_cmpeq_epi8(x0, _mm_set1_epi8(static_cast<char>(0xEA))), bytes_within(x1, 0xB0, 0x0F));
    const __m128i ed =
        _mm_and_si128(_mm_cmpeq_epi8(x0, _mm_set1_epi8(static_cast<char>(0xED))),
                      _mm_or_si128(bytes_within(x1, 0x80, 0x1D),
                                   _mm_and_si128(_mm_cmpeq_epi8(x1, _mm_set1_epi8(static_cast<char>(0x9E))),
                                                 bytes_within(x2, 0x80, 0x23))));
    block.syllable = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_or_si128(eb_ec, _mm_or_si128(ea, ed)), _mm_and_si128(c1, c2))));
    return block;
}
#endif

// Moves *i and *k (UTF-8 offset and CP949 size so far) over whole blocks of
// ASCII and well-formed Hangul syllables, while the CP949 size stays below
// `before`. Returns true when it stopped at a character of another kind.
// Every stop lies at the start of a character.
bool skip_ascii_and_hangul(const u8* b, std::size_t n, std::size_t before, std::size_t* i, std::size_t* k)
{
    bool stuck = false;  // stopped at a character it does not count
#ifdef __SSE2__
    std::size_t j = *i;
    std::size_t pos = *k;
    while (j + 18 <= n && pos + 2 < before) {
        const Utf8Block block = classify_block(b + j);
        const __m128i x0 = block.bytes;
        const unsigned lead = block.lead, cont = block.cont, syllable = block.syllable;
        // Only whole characters: a syllable begun in the last two bytes is
        // left for the next block.
        unsigned take = lead & 0x8000u ? 15 : lead & 0x4000u ? 14 : 16;
        unsigned mask = (1u << take) - 1;
        unsigned leads = lead & mask;
        // Anything else ends the block where it begins: a lead byte of
        // something other than a syllable, or a stray continuation byte.
        const unsigned other = (leads & ~syllable) | ((cont & mask) ^ ((leads << 1 | leads << 2) & mask));
        const bool last = other != 0;
        if (last) {
            take = static_cast<unsigned>(__builtin_ctz(other));
            mask = (1u << take) - 1;
            leads &= mask;
        }
        // CP949 bytes before each byte of the block: 1 per ASCII byte, 2 per
        // syllable, summed along the block.
        const __m128i w = _mm_add_epi8(_mm_andnot_si128(_mm_cmplt_epi8(x0, _mm_setzero_si128()), _mm_set1_epi8(1)),
                                       _mm_and_si128(bytes_within(x0, 0xC0, 0x3F), _mm_set1_epi8(2)));
        __m128i sum = _mm_add_epi8(w, _mm_slli_si128(w, 1));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 2));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
        alignas(16) u8 before_byte[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(before_byte), _mm_sub_epi8(sum, w));
        const std::size_t room = before - pos;  // more than 2
        // The block's CP949 size, and the last character start that keeps
        // the count below `before`.
        std::size_t total = static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sum, 15)) & 0xFF);
        if (take < 16) total = before_byte[take];
        if (total < room) {
            pos += total;
            j += take;
            if (last) {
                stuck = true;
                break;
            }
            continue;
        }
        unsigned stop = 0;
        for (unsigned m = take; m-- > 1;) {
            if (!((cont >> m) & 1) && before_byte[m] < room) {
                stop = m;
                break;
            }
        }
        pos += before_byte[stop];
        j += stop;
        break;
    }
    *i = j;
    *k = pos;
#else
    (void)b;
    (void)n;
    (void)before;
    (void)i;
    (void)k;
#endif
    return stuck;
}

// A Hangul syllable U+AC00-U+D7A3 written in three bytes at p (with at
// least three bytes left): its code point, else 0.
inline unsigned hangul_at(const u8* p)
{
    // Without branches: titles mix letters and syllables at random, and a
    // mispredicted branch per character costs more than the arithmetic.
    const unsigned c = p[0];
    const unsigned c1 = p[1];
    const unsigned c2 = p[2];
    const unsigned u = (c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
    const unsigned ok = static_cast<unsigned>(c - 0xEAu <= 3u) & static_cast<unsigned>((c1 & 0xC0) == 0x80) &
                        static_cast<unsigned>((c2 & 0xC0) == 0x80) & static_cast<unsigned>(u - 0xAC00u <= 0x2BA3u);
    return u & (0u - ok);
}

// The state of the walk just before b[i]: whether a letter there would be
// double-byte material (the CP949 byte before it lies in 0x81-0xC6). After a
// Hangul syllable its trail byte is looked up only when a letter follows.
struct Lift {
    unsigned syllable = 0;  // the syllable just before, if one is
    bool known = false;     // otherwise: the byte before lifts a letter
    bool lifts() const { return syllable ? takes_next_letter(cp949_codes()[syllable] & 0xFF) : known; }
};

// One character at b[i] that is not ASCII, as the quick walk takes it: a
// Hangul syllable, or another character with a two-byte code that comes
// back as the same bytes. Its UTF-8 length, or 0 for anything else.
inline std::size_t two_byte_char(const u8* b, std::size_t n, std::size_t i, Lift* lift)
{
    if (n - i >= 3) {
        if (const unsigned u = hangul_at(b + i)) {
            lift->syllable = u;
            return 3;
        }
    }
    unsigned trail;
    if (n - i >= 3) {
        const unsigned c = b[i];
        if (c - 0xE1u <= 0xBu || c - 0xEEu <= 1u) {
            trail = three_byte_round_trip(b + i);
            if (!trail) return 0;
            lift->syllable = 0;
            lift->known = takes_next_letter(trail);
            return 3;
        }
    }
    std::size_t len;
    if (!two_byte_round_trip(b + i, n - i, &len, &trail)) return 0;
    lift->syllable = 0;
    lift->known = takes_next_letter(trail);
    return len;
}

// Moves *i and *k (UTF-8 offset and CP949 size so far) over whole blocks of
// ASCII, well-formed Hangul syllables and other three-byte characters that
// come back as the same bytes (hanja), as long as the CP949 size stays
// below `before`, and stops at the first block of any other kind. Every stop
// lies at the start of a character.
void count_blocks(const u8* b, std::size_t n, std::size_t before, std::size_t* i, std::size_t* k)
{
#ifdef __SSE2__
    alignas(16) static const u8 kTake[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t j = *i;
    std::size_t pos = *k;
    while (j + 18 <= n) {
        const Utf8Block block = classify_block(b + j);
        const __m128i x0 = block.bytes;
        const __m128i leadv = block.leadv;
        const unsigned lead = block.lead, cont = block.cont, syllable = block.syllable;
        // Only whole characters: a syllable begun in the last two bytes is
        // left for the next block.
        const unsigned take = lead & 0x8000u ? 15 : lead & 0x4000u ? 14 : 16;
        const unsigned mask = (1u << take) - 1;
        const unsigned leads = lead & mask;
        if ((cont & mask) ^ ((leads << 1 | leads << 2) & mask)) break;
        // Every lead has two continuation bytes; those of other characters
        // than syllables are looked up one by one.
        bool taken = true;
        for (unsigned odd = leads & ~syllable; odd; odd &= odd - 1) {
            if (!three_byte_round_trip(b + j + static_cast<unsigned>(__builtin_ctz(odd)))) {
                taken = false;
                break;
            }
        }
        if (!taken) break;
        // One CP949 byte per ASCII byte, two per syllable.
        const __m128i w =
            _mm_and_si128(_mm_add_epi8(_mm_andnot_si128(_mm_cmplt_epi8(x0, _mm_setzero_si128()), _mm_set1_epi8(1)),
                                       _mm_and_si128(leadv, _mm_set1_epi8(2))),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTake + 16 - take)));
        const __m128i sums = _mm_sad_epu8(w, _mm_setzero_si128());
        const std::size_t total = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if (pos + total >= before) {
            // Short of the end point, the first half of the block may still
            // be taken whole.
            const unsigned half = lead & 0x80u ? 7 : lead & 0x40u ? 6 : 8;
            const __m128i hw = _mm_and_si128(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTake + 16 - half)));
            const std::size_t part = static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_sad_epu8(hw, _mm_setzero_si128())));
            if (pos + part < before) {
                pos += part;
                j += half;
            }
            break;
        }
        pos += total;
        j += take;
    }
    *i = j;
    *k = pos;
#else
    (void)b;
    (void)n;
    (void)before;
    (void)i;
    (void)k;
#endif
}

// What the trail test counts from the character at b[i] to the end of its
// word: the parity of the double-byte material, the character at i
// included. -1 at a character the quick walk does not take.
int word_parity(const u8* b, std::size_t n, std::size_t i, Lift lift)
{
    unsigned count = 0;
    while (i < n) {
        const unsigned c = b[i];
        if (c < 0x80) {
            if (c == ' ') break;
            if (c >= 0x41) count += lift.lifts();
            lift = Lift();
            ++i;
            continue;
        }
        const std::size_t len = two_byte_char(b, n, i, &lift);
        if (!len) return -1;
        i += len;  // two material bytes leave the parity as it was
    }
    return static_cast<int>(count & 1);
}

// The cut from the start of a UTF-8 text, the commonest of all (a title cut
// to fit a column): only the CP949 size is counted up to the end point, and
// only the end point's word is judged. QuickCut::full wherever the text or
// the cut is of a kind this walk does not take.
VELMAR_WALK QuickCut walk_utf8_from_start(std::string_view text, std::size_t length, std::string_view* piece)
{
    const u8* const b = reinterpret_cast<const u8*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) return QuickCut::none;
    std::size_t k = 0;  // CP949 bytes before b[i]
    std::size_t i = 0;
    Lift lift;
    if (length > 8) {
        // Blocks of letters, syllables and hanja are counted sixteen bytes
        // at a time. They stop short of the end point, so the walk below
        // takes at least one more character and knows what lies before it.
        count_blocks(b, n, length, &i, &k);
    }
    while (k < length) {
        if (n - i >= 4) {
            // Four bytes read at once: a letter, or a syllable checked in
            // a few operations on the word.
            std::uint32_t v;
            std::memcpy(&v, b + i, 4);
            if (!(v & 0x80)) {
                ++k;
                ++i;
                lift = Lift();
                continue;
            }
            if ((v & 0xC0C0F0u) == 0x8080E0u) {
                const unsigned u = (v & 0x0Fu) << 12 | (v >> 2 & 0xFC0u) | (v >> 16 & 0x3Fu);
                if (u - 0xAC00u <= 0x2BA3u) {
                    k += 2;
                    i += 3;
                    lift.syllable = u;
                    continue;
                }
            }
        } else if (i >= n) {
            break;
        } else if (b[i] < 0x80) {
            ++k;
            ++i;
            lift = Lift();
            continue;
        }
        const std::size_t len = two_byte_char(b, n, i, &lift);
        if (!len) return QuickCut::full;
        k += 2;
        i += len;
    }
    if (i >= n) {
        // The end lies at or beyond the end of the text: all of it.
        *piece = text;
        return QuickCut::piece;
    }
    if (k == length) {
        // The end falls before the character at i: a trail byte only when
        // that character is material and an odd count remains.
        const unsigned c = b[i];
        if (c < 0x80) {
            if (c < 0x41 || !lift.lifts()) {
                *piece = text.substr(0, i);
                return QuickCut::piece;
            }
            return QuickCut::full;
        }
    }
    // Before a double-byte character the count from there must be even; on
    // the second byte of the one before i it must be odd (1 + an even rest),
    // and the piece takes that character. Anything else would leave a lone
    // lead byte or a trail byte at the end, and is left to the full steps.
    if (word_parity(b, n, i, lift) != 0) return QuickCut::full;
    *piece = text.substr(0, i);
    return QuickCut::piece;
}

// What walk_utf8 notes on the CP949 form of its text, from CP949 byte
// `first` on: each byte's notes and where its character begins in the text,
// and the state of the walk at b[i], CP949 byte k. (Its steps are inlined
// into the one walk.)
struct Utf8Walk {
    const u8* b;
    std::size_t n;
    // The notes live in the caller's frame: the walk's own state never has
    // its address taken, and stays in registers.
    u8* notes;
    std::uint32_t* at;  // where the byte's character begins in the text
    std::size_t first = 0;
    std::size_t k = 0;
    std::size_t i = 0;
    bool lifts = false;     // the CP949 byte before k lies in 0x81-0xC6
    unsigned syllable = 0;  // the Hangul syllable that ends before k, if one does
    const std::uint16_t* codes = nullptr;

    Utf8Walk(std::string_view text, u8* notes_room, std::uint32_t* at_room)
        : b(reinterpret_cast<const u8*>(text.data())), n(text.size()), notes(notes_room), at(at_room)
    {}

    // Text well before the first cut point needs no notes, only its CP949
    // size: ASCII and Hangul syllables are counted sixteen bytes at a time;
    // other characters between the blocks (hanja, symbols) one at a time, as
    // long as they come back as the same bytes. Stops before CP949 byte
    // `before`.
    VELMAR_STEP void count_up_to(std::size_t before)
    {
        for (;;) {
            const std::size_t from = i;
            const bool stuck = skip_ascii_and_hangul(b, n, before, &i, &k);
            if (i != from) {
                lifts = false;
                syllable = i >= 3 && is_continuation(b[i - 1])
                               ? (b[i - 3] & 0x0Fu) << 12 | (b[i - 2] & 0x3Fu) << 6 | (b[i - 1] & 0x3Fu)
                               : 0;
            }
            if (!stuck || k + 2 >= before || i >= n || b[i] < 0x80) break;
            std::size_t len;
            unsigned trail;
            if (!two_byte_round_trip(b + i, n - i, &len, &trail)) break;
            k += 2;
            i += len;
            lifts = takes_next_letter(trail);
            syllable = 0;
        }
    }

    // One character of any kind, by the converter's reading; false where the
    // piece could not be the text's own bytes.
    VELMAR_STEP bool note_any_character()
    {
        const unsigned c = b[i];
        if (c < 0x80) {
            u8 note = kCharStart;
            if (c >= 0x41 && k > 0) {
                // A letter after a trail byte of 0x81-0xC6 is material.
                if (syllable) {
                    if (!codes) codes = cp949_codes();
                    const unsigned trail = codes[syllable] & 0xFF;
                    lifts = takes_next_letter(trail);
                }
                if (lifts) note |= kMaterial;
            }
            if (c == ' ') note |= kSpace;
            notes[k - first] = note;
            at[k - first] = static_cast<std::uint32_t>(i);
            ++k;
            ++i;
            lifts = false;
            syllable = 0;
            return true;
        }
        std::size_t len;
        unsigned trail;
        unsigned u;
        if (!two_byte_round_trip(b + i, n - i, &len, &trail, &u)) return false;
        if (u >= 0xAC00 && u <= 0xD7A3) {
            syllable = u;
            lifts = false;
        } else {
            lifts = takes_next_letter(trail);
            syllable = 0;
        }
        notes[k - first] = kMaterial | kCharStart;
        notes[k - first + 1] = kMaterial;
        at[k - first] = at[k - first + 1] = static_cast<std::uint32_t>(i);
        k += 2;
        i += len;
        return true;
    }

    // Notes every character up to the first space after CP949 byte `need`,
    // or to the end; false when the text holds a character that does not
    // convert back unchanged, or more than the notes can hold.
    VELMAR_STEP bool note_up_to(std::size_t need)
    {
        while (i < n) {
            if (k - first + 2 > kWalkNotes) return false;
            const unsigned c = b[i];
            if (c >= 0x80 && c <= 0xEF && c >= 0xE1 && n - i >= 3) {
                // A Hangul syllable read inline: every one has a two-byte code
                // whose bytes are both material; its trail byte is looked up
                // only when a letter follows.
                const unsigned c1 = b[i + 1];
                const unsigned c2 = b[i + 2];
                const unsigned u = (c & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
                if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && u - 0xAC00u <= 0x2BA3u) {
                    notes[k - first] = kMaterial | kCharStart;
                    notes[k - first + 1] = kMaterial;
                    at[k - first] = at[k - first + 1] = static_cast<std::uint32_t>(i);
                    k += 2;
                    i += 3;
                    syllable = u;
                    lifts = false;
                    continue;
                }
            } else if (c < 0x41 || (c < 0x80 && !syllable && !lifts)) {
                notes[k - first] = static_cast<u8>(kCharStart | (c == ' ' ? kSpace : 0));
                at[k - first] = static_cast<std::uint32_t>(i);
                ++k;
                ++i;
                syllable = 0;
                lifts = false;
                if (c == ' ' && k > need) break;
                continue;
            }
            if (!note_any_character()) return false;
        }
        return true;
    }

    // The cut, judged on the notes, and its piece as the text's own bytes;
    // QuickCut::full when a cut point falls before the notes or inside a
    // character.
    VELMAR_STEP QuickCut cut(std::string_view text, long start, std::optional<long> length,
                             std::string_view* piece) const
    {
        const std::size_t size = k;  // the work text as far as the cut looks
        bool unnoted = false;        // a judgement fell before the notes (never expected)
        // The trail test reaches the cut points through a pointer: it takes
        // copies of what it reads, so that the walk itself never escapes.
        const auto trail = [&unnoted, notes = this->notes, first = this->first, size](std::size_t position) {
            if (position == 0 || position >= size) return 0;
            if (position <= first) {
                unnoted = true;
                return 0;
            }
            if (!(notes[position - first] & kMaterial)) return 0;
            unsigned count = 0;
            for (std::size_t q = position; q < size && !(notes[q - first] & kSpace); ++q)
                count += notes[q - first] & kMaterial;
            return static_cast<int>(count & 1);
        };
        std::optional<Cut> c = cut_points(
            size, start, length,
            [](const void* t, std::size_t position) { return (*static_cast<decltype(&trail)>(t))(position); }, &trail);
        if (unnoted) return QuickCut::full;
        if (!c) return QuickCut::none;
        if (c->length == 0) {
            *piece = std::string_view();
            return QuickCut::piece;
        }
        const std::size_t s = c->start;
        const std::size_t e = s + c->length;
        if ((s != 0 && s < first) || e <= first) return QuickCut::full;
        if ((s != 0 && !(notes[s - first] & kCharStart)) || (e < size && !(notes[e - first] & kCharStart)))
            return QuickCut::full;
        const std::size_t from = s == 0 ? 0 : at[s - first];
        const std::size_t to = e < size ? at[e - first] : i;
        *piece = text.substr(from, to - from);
        return QuickCut::piece;
    }
};

VELMAR_WALK QuickCut walk_utf8(std::string_view text, long start, std::optional<long> length, std::string_view* piece)
{
    const std::size_t need = cut_reach(start, length);
    u8 notes[kWalkNotes + 1];
    std::uint32_t at[kWalkNotes + 1];
    Utf8Walk walk(text, notes, at);
    const std::size_t first_cut = start > 0 ? static_cast<std::size_t>(start) : need;
    if (need != static_cast<std::size_t>(-1) && first_cut > 8) walk.count_up_to(first_cut - 2);
    walk.first = walk.k;  // notes begin here
    if (!walk.note_up_to(need)) return QuickCut::full;
    return walk.cut(text, start, length, piece);
}

// The common substrings without a work area: a text whose cut needs no
// decoding and whose piece needs no writing out. `piece` is the answer as
// it stands (a view into `text`, or into `area` for a short text whose
// references were decoded) for QuickCut::piece, the CP949 piece to be
// written with its extension characters as references for QuickCut::encode;
// QuickCut::full leaves the cut to a WorkArea. (The length comes by
// reference: a caller that builds it just before the call would otherwise
// have it read back whole from its flag's separate store, a forwarding
// stall.)
// The rest: through a work area (out of line, so that the quick ways run
// in a small frame).
VELMAR_WALK bool substr_in_work_area(std::string_view text, long start, std::optional<long> length, bool utf8,
                                     PieceSink& out)
{
    WorkArea sub;
    if (!sub.prepare(text, start, length, utf8)) return false;
    const std::size_t capacity = sub.piece_capacity();
    out.build(capacity, [&](char* o) { return sub.write_piece(o, capacity); });
    return true;
}

// A CP949 cut that begins further on than the window reaches from the
// text's start, judged on the window moved up to it. The trail test and the
// piece look only rightwards from the byte before the start, so the cut made
// on the text from a place at or before that byte, with the start moved back
// by the CP949 size of what lies before the place, is the same cut, when the
// place begins a step of the decoding (it lies inside no reference) and that
// size is known: up to there the text is plain bytes, "&" not followed by
// "#", and references to extension syllables as the encoder writes them (two
// bytes each). Any other reference leaves the cut to the walks. (UTF-8
// windows go on window by window from the start, counting the CP949 size as
// they go.)
constexpr std::size_t kMovedWindowFrom = 16;  // nearer the start the window reaches it

VELMAR_STEP QuickCut moved_window_cp949(std::string_view text, std::size_t from, std::size_t count,
                                        std::string_view* piece)
{
    // References only shorten the text: a start at or past its size lies
    // past the end of its CP949 form.
    const std::size_t n = text.size();
    if (from >= n) return QuickCut::none;
    const u8* const b = reinterpret_cast<const u8*>(text.data());
    const std::size_t want = from - 1;  // the CP949 byte the place should hold
    std::size_t raw = 0;                // the text before here is taken
    std::size_t size = 0;               // and has this CP949 size
    for (;;) {
        const std::size_t plain_to = raw + (want - size);  // where `want` lies if no "&" comes first
        const void* amp = std::memchr(b + raw, '&', (plain_to < n ? plain_to : n) - raw);
        if (!amp) {
            raw = plain_to;
            size = want;
            break;
        }
        const std::size_t a = static_cast<std::size_t>(static_cast<const u8*>(amp) - b);
        size += a - raw;
        raw = a;
        if (a + 1 < n && b[a + 1] != '#') {
            // A plain "&".
            ++size;
            ++raw;
            if (size == want) break;
            continue;
        }
        if (a + 8 > n || !is_extension_reference(b + a)) return QuickCut::full;
        if (size + 2 > want) break;  // `want` lies inside it: the place is the reference itself
        size += 2;
        raw += 8;
        if (size == want) break;
    }
    if (raw == 0 || raw >= n) return QuickCut::full;
    return mask_cut_cp949(text.substr(raw), from - size, count, piece);
}

QuickCut quick_cut(std::string_view text, long start, const std::optional<long>& length, bool utf8, ReferenceArea& area,
                   std::string_view* piece)
{
    if (start >= 0 && length && *length > 0 && cut_reach(start, length) != static_cast<std::size_t>(-1)) {
        const std::size_t from = static_cast<std::size_t>(start);
        const std::size_t count = static_cast<std::size_t>(*length);
        if (!utf8) {
            if (text.size() <= kShortText) {
                const QuickCut cut = short_cut_cp949(text, from, count, piece);
                if (cut != QuickCut::full) return cut;
            }
            if (from >= kMovedWindowFrom) {
                const QuickCut moved = moved_window_cp949(text, from, count, piece);
                if (moved != QuickCut::full) return moved;
            }
            const QuickCut cut = mask_cut_cp949(text, from, count, piece);
            if (cut != QuickCut::full) return cut;
        } else {
            const QuickCut cut = mask_cut_utf8(text, from, count, piece);
            if (cut != QuickCut::full) return cut;
            if (from == 0) {
                const QuickCut head = walk_utf8_from_start(text, count, piece);
                if (head != QuickCut::full) return head;
            }
        }
    }
    return utf8 ? walk_utf8(text, start, length, piece) : walk_cp949(text, start, length, area, piece);
}

}  // namespace

bool substr(std::string_view text, long start, const std::optional<long>& length, bool utf8, PieceSink& out)
{
    // The windows read the first 65 bytes, the host has read the string's
    // header just before them: asked for here, the memory line after the
    // header's comes in while the dispatch runs, instead of stalling the
    // windows' first loads. (Measured: a tenth more calls per second on
    // titles that are not in the cache.) Asked for without a branch: on
    // texts of mixed sizes a test of the size is as good as random, and a
    // line asked for twice costs next to nothing.
    const std::size_t last_byte = text.empty() ? 0 : text.size() - 1;
    __builtin_prefetch(text.data() + (last_byte < 63 ? last_byte : 63));
    // A UTF-8 cut that ends past some 26 bytes of its CP949 form often reads
    // on past the first window (a syllable is three bytes there, two in the
    // CP949 form, and the word goes on to its space, in long words some 20
    // bytes further). Each further window's place is known only once the one
    // before is judged, so the lines of the windows the cut will most likely
    // read are asked for now, all at once, rather than one after another.
    // (Measured on titles not in the cache: from byte 10, a third more calls
    // per second; from byte 0 to 30 bytes, a tenth more on long words.)
    // Nothing here tests the text's size: for a shorter text the line of its
    // last byte is asked for again.
    // Window k begins near byte 64 * k, and the end point lies near reach
    // when every character is a syllable; the word it ends may run on some
    // 16 bytes.
    if (utf8 && start >= 0 && length && static_cast<unsigned long>(start) < 1024 &&
        static_cast<unsigned long>(*length) < 1024) {
        // Past the fifth window, the processor's own prefetching has caught on.
        const std::size_t reach = (static_cast<std::size_t>(start) + static_cast<std::size_t>(*length)) * 3 / 2;
        for (std::size_t at = 127; at - 72 < reach + 16 && at < 320; at += 64)
            __builtin_prefetch(text.data() + (at < last_byte ? at : last_byte));
    }
    std::string_view piece;
    ReferenceArea area;
    const QuickCut how = quick_cut(text, start, length, utf8, area, &piece);
    switch (how) {
    case QuickCut::none:
        return false;
    case QuickCut::piece:
        out.put(piece);
        return true;
    case QuickCut::mark:
        out.build(piece.size() + 1, [&](char* o) {
            std::memcpy(o, piece.data(), piece.size());
            o[piece.size()] = '?';
            return piece.size() + 1;
        });
        return true;
    case QuickCut::shifted:
    case QuickCut::shifted_mark:
        if (write_shifted(piece, how == QuickCut::shifted_mark, out)) return true;
        break;
    case QuickCut::encode: {
        const std::size_t capacity = worst_case_ncr_encode(piece.size());
        out.build(capacity, [&](char* o) { return ncr_encode(o, capacity, piece, NCR_EXTENSIONS); });
        return true;
    }
    case QuickCut::full:
        break;
    }
    return substr_in_work_area(text, start, length, utf8, out);
}

}  // namespace velmar::text

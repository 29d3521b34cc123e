// The Hangul test and the substring that never splits a double-byte
// character.
#include <cstring>


#include "charset/engine.h"
#include "text/pieces.h"
#include "text/text.h"

namespace velmar::text {
namespace {

using u8 = unsigned char;

// Up to this size a piece is converted by the short-text forms; beyond it
// the engine's bulk routines are faster.
constexpr std::size_t kShort = 512;

// A byte at i >= 1 that a double-byte character may own: any high byte, or a
// byte that can be the low trail of an extension character after a lead of
// 0x81-0xC6.
inline bool is_double_byte_material(const u8* b, std::size_t i) {
    u8 c = b[i];
    if (c >= 0x80) return true;
    u8 before = b[i - 1];
    return c >= 0x41 && before >= 0x81 && before <= 0xC6;
}

}  // namespace

int is_hangul(std::string_view text) {
    if (text.empty()) return 0;
    u8 c = static_cast<u8>(text[0]);
    return c >= 0xA1 && c <= 0xFE ? 1 : 0;
}

int is_trail_byte(std::string_view buffer, std::size_t position) {
    const u8* b = reinterpret_cast<const u8*>(buffer.data());
    const std::size_t n = buffer.size();
    if (position == 0 || position >= n) return 0;
    if (!is_double_byte_material(b, position)) return 0;
    const void* space = std::memchr(b + position, ' ', n - position);
    const std::size_t end = space ? static_cast<std::size_t>(static_cast<const u8*>(space) - b) : n;
    std::size_t count = 0;
    for (std::size_t i = position; i < end; ++i) count += is_double_byte_material(b, i);
    return static_cast<int>(count & 1);
}

std::optional<Cut> cut_points(std::string_view work, long start, std::optional<long> length) {
    const long n = static_cast<long>(work.size());
    long len = length ? *length : n;
    if (start < 0) {
        start += n;
        if (start < 0) start = 0;
    }
    if (len < 0) {
        len += n - start;
        if (len < 0) len = 0;
    }
    if (start >= n) return std::nullopt;
    if (len > n - start) len = n - start;
    // A start on a trail byte moves to the next character; the end stays.
    if (is_trail_byte(work, static_cast<std::size_t>(start))) {
        ++start;
        --len;
    }
    // An end on a trail byte takes the whole character it falls into. (After
    // the start moved from a trail byte with nothing to take, this judges
    // that same byte again and brings the length back to 0.)
    if (is_trail_byte(work, static_cast<std::size_t>(start + len))) ++len;
    if (len < 0) len = 0;
    return Cut{static_cast<std::size_t>(start), static_cast<std::size_t>(len)};
}

void Substring::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_, size_);
    heap_ = std::move(bigger);
    buffer_ = heap_.get();
    capacity_ = grown;
    if (mapped_) reserve_map();
}

void Substring::reserve_map() {
    if (map_capacity_ >= capacity_) return;
    std::unique_ptr<std::uint32_t[]> bigger(new std::uint32_t[capacity_]);
    std::memcpy(bigger.get(), map_, size_ * sizeof(std::uint32_t));
    map_heap_ = std::move(bigger);
    map_ = map_heap_.get();
    map_capacity_ = capacity_;
}

void Substring::append_converted(std::string_view text, std::size_t from, std::size_t to) {
    using namespace velmar::charset;
    std::string_view part = text.substr(from, to - from);
    std::size_t worst = utf8_ ? worst_case_size(CHARSET_UTF8, CHARSET_CP949, part.size())
                              : worst_case_ncr_decode(part.size());
    if (mapped_ && (part.size() > kShort || to >= kContinues)) mapped_ = false;
    reserve(size_ + worst);
    if (!utf8_) {
        size_ += ncr_decode(buffer_ + size_, worst, part);
    } else if (mapped_) {
        std::size_t consumed;
        size_ += utf8_to_cp949_mapped(buffer_ + size_, map_ + size_, part, static_cast<std::uint32_t>(from),
                                      static_cast<std::size_t>(-1), &consumed);
    } else if (part.size() <= kShort)
        size_ += utf8_to_cp949(buffer_ + size_, part);
    else
        size_ += convert_charset(buffer_ + size_, worst, CHARSET_CP949, part, CHARSET_UTF8);
    converted_to_ = to;
}

namespace {

// The first position at or after `p` where converting text[p, ...) on its
// own reads the same steps as converting the whole text: in UTF-8 a byte
// that is not a continuation byte, or one with five continuation bytes
// before it (no sequence is longer than six); for references a position
// with no "&" in the seven bytes before it (a reference is eight bytes).
std::size_t next_step_boundary(std::string_view text, std::size_t p, bool utf8) {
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

}  // namespace

bool Substring::prepare(std::string_view text, long start, std::optional<long> length, bool utf8) {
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
        if (n < kContinues) {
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
                reserve(size_ + (utf8 ? 2 * part.size() : part.size()));
                size_ += utf8 ? utf8_to_cp949_mapped(buffer_ + size_, map_ + size_, part,
                                                     static_cast<std::uint32_t>(from), stop, &consumed)
                              : decode_references(buffer_ + size_, part, stop, &consumed);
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

bool Substring::cut(long start, std::optional<long> length) {
    std::optional<Cut> c = cut_points(work_, start, length);
    if (!c) return false;
    piece_ = work_.substr(c->start, c->length);
    return true;
}

std::size_t Substring::piece_capacity() const {
    using namespace velmar::charset;
    return utf8_ ? worst_case_size(CHARSET_CP949, CHARSET_UTF8, piece_.size())
                 : worst_case_ncr_encode(piece_.size());
}

bool is_plain_euc_kr(std::string_view text) { return first_extension_hint(text) == text.size(); }

std::size_t Substring::write_piece(char* out, std::size_t capacity) const {
    using namespace velmar::charset;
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
        if (fits && piece_.size() <= kShort) return cp949_to_utf8(out, piece_);
        return convert_charset(out, capacity, CHARSET_UTF8, piece_, CHARSET_CP949);
    }
    if (fits && piece_.size() <= kShort) return encode_extensions(out, piece_);
    return ncr_encode(out, capacity, piece_, NCR_EXTENSIONS);
}

std::optional<std::string> substr(std::string_view text, long start, std::optional<long> length,
                                  bool utf8) {
    Substring sub;
    if (!sub.prepare(text, start, length, utf8)) return std::nullopt;
    std::string out(sub.piece_capacity(), '\0');
    out.resize(sub.write_piece(&out[0], out.size()));
    return out;
}

}  // namespace velmar::text

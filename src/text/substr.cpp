// The Hangul test and the substring that never splits a double-byte
// character.
#include <cstring>

#include "charset/engine.h"
#include "text/text.h"

namespace velmar::text {
namespace {

using u8 = unsigned char;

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

bool Substring::prepare(std::string_view text, long start, std::optional<long> length, bool utf8) {
    using namespace velmar::charset;
    utf8_ = utf8;
    if (utf8) {
        storage_.resize(worst_case_size(CHARSET_UTF8, CHARSET_CP949, text.size()));
        std::size_t k = convert_charset(&storage_[0], storage_.size(), CHARSET_CP949, text, CHARSET_UTF8);
        work_ = std::string_view(storage_.data(), k);
    } else if (std::memchr(text.data(), '&', text.size())) {
        storage_.resize(worst_case_ncr_decode(text.size()));
        std::size_t k = ncr_decode(&storage_[0], storage_.size(), text);
        work_ = std::string_view(storage_.data(), k);
    } else {
        // Nothing to decode: cut the caller's text where it lies.
        work_ = text;
    }
    std::optional<Cut> cut = cut_points(work_, start, length);
    if (!cut) return false;
    piece_ = work_.substr(cut->start, cut->length);
    return true;
}

std::size_t Substring::piece_capacity() const {
    using namespace velmar::charset;
    return utf8_ ? worst_case_size(CHARSET_CP949, CHARSET_UTF8, piece_.size())
                 : worst_case_ncr_encode(piece_.size());
}

std::size_t Substring::write_piece(char* out, std::size_t capacity) const {
    using namespace velmar::charset;
    if (piece_.empty()) return 0;
    return utf8_ ? convert_charset(out, capacity, CHARSET_UTF8, piece_, CHARSET_CP949)
                 : ncr_encode(out, capacity, piece_, NCR_EXTENSIONS);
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

// The Hangul test and the substring that never splits a double-byte
// character, step by step. The quicker ways to the same answers are in
// substr_quick.cpp and substr_mask.cpp.
#include <string>

#include "charset/engine.h"
#include "text/text.h"

namespace velmar::text {

using u8 = unsigned char;

int is_hangul(std::string_view text)
{
    if (text.empty()) return 0;
    const u8 c = static_cast<u8>(text[0]);
    return c >= 0xA1 && c <= 0xFE ? 1 : 0;
}

int is_trail_byte(std::string_view buffer, std::size_t position)
{
    const u8* b = reinterpret_cast<const u8*>(buffer.data());
    const std::size_t n = buffer.size();
    if (position == 0 || position >= n) return 0;
    if (!is_double_byte_material(b[position - 1], b[position])) return 0;
    unsigned count = 0;
    for (std::size_t i = position; i < n && b[i] != ' '; ++i) count += is_double_byte_material(b[i - 1], b[i]);
    return static_cast<int>(count & 1);
}

std::optional<Cut> cut_points(std::size_t size, long start, std::optional<long> length, TrailTest trail,
                              const void* context)
{
    const long n = static_cast<long>(size);
    long len = length ? *length : n;
    if (start < 0) {
        start += n;
        if (start < 0) start = 0;
    }
    if (start >= n) return std::nullopt;
    if (len < 0) {
        len += n - start;
        if (len < 0) len = 0;
    }
    if (len > n - start) len = n - start;
    // A start on a trail byte moves to the next character; the end stays.
    if (trail(context, static_cast<std::size_t>(start))) {
        ++start;
        --len;
    }
    // An end on a trail byte takes the whole character it falls into. (After
    // the start moved from a trail byte with nothing to take, this judges
    // that same byte again and brings the length back to 0.)
    if (trail(context, static_cast<std::size_t>(start + len))) ++len;
    if (len < 0) len = 0;
    return Cut{static_cast<std::size_t>(start), static_cast<std::size_t>(len)};
}

std::optional<Cut> cut_points(std::string_view work, long start, std::optional<long> length)
{
    return cut_points(
        work.size(), start, length,
        [](const void* w, std::size_t position) {
            return is_trail_byte(*static_cast<const std::string_view*>(w), position);
        },
        &work);
}

namespace {

// The whole text in plain CP949: converted from UTF-8, or with its
// references decoded.
std::string work_text(std::string_view text, bool utf8)
{
    using namespace velmar::charset;
    std::string work(
        utf8 ? worst_case_size(CHARSET_UTF8, CHARSET_CP949, text.size()) : worst_case_ncr_decode(text.size()), '\0');
    work.resize(utf8 ? convert_charset(work.data(), work.size(), CHARSET_CP949, text, CHARSET_UTF8)
                     : ncr_decode(work.data(), work.size(), text));
    return work;
}

}  // namespace

bool substr_plain(std::string_view text, long start, std::optional<long> length, bool utf8, PieceSink& out)
{
    using namespace velmar::charset;
    const std::string work = work_text(text, utf8);
    const std::optional<Cut> cut = cut_points(work, start, length);
    if (!cut) return false;
    const std::string_view piece = std::string_view(work).substr(cut->start, cut->length);
    if (utf8) {
        const std::size_t capacity = worst_case_size(CHARSET_CP949, CHARSET_UTF8, piece.size());
        out.build(capacity, [&](char* o) { return convert_charset(o, capacity, CHARSET_UTF8, piece, CHARSET_CP949); });
    } else {
        const std::size_t capacity = worst_case_ncr_encode(piece.size());
        out.build(capacity, [&](char* o) { return ncr_encode(o, capacity, piece, NCR_EXTENSIONS); });
    }
    return true;
}

namespace {

class StringSink final : public PieceSink {
public:
    void put(std::string_view piece) override { bytes.assign(piece); }
    void build(std::size_t capacity, const PieceWriter& write) override
    {
        bytes.resize(capacity);
        bytes.resize(write(&bytes[0]));
    }
    std::string bytes;
};

}  // namespace

std::optional<std::string> substr(std::string_view text, long start, std::optional<long> length, bool utf8)
{
    StringSink sink;
    if (!substr(text, start, length, utf8, sink)) return std::nullopt;
    return std::move(sink.bytes);
}

std::optional<std::string> substr_plain(std::string_view text, long start, std::optional<long> length, bool utf8)
{
    StringSink sink;
    if (!substr_plain(text, start, length, utf8, sink)) return std::nullopt;
    return std::move(sink.bytes);
}

}  // namespace velmar::text

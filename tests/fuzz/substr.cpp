// The substring as the script function calls it (its quick ways: head
// windows, walks, partial conversion) against its plain steps, both through
// a sink that gives a piece written in place exactly the room it asks for,
// so that a write past it is caught. The first four bytes choose the mode
// and the cut: byte 0 bit 0 is the UTF-8 flag and bit 1 a negative start,
// byte 1 the start, bytes 2-3 the length (0xFFFF: none); the rest is the text.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace {

class ExactSink final : public velmar::text::PieceSink {
public:
    void put(std::string_view piece) override
    {
        ++answers;
        bytes.assign(piece);
    }
    void build(std::size_t capacity, const velmar::text::PieceWriter& write) override
    {
        ++answers;
        std::unique_ptr<char[]> room(new char[capacity ? capacity : 1]);
        const std::size_t size = write(room.get());
        if (size > capacity) {
            std::fprintf(stderr, "a piece of %zu bytes in room for %zu\n", size, capacity);
            __builtin_trap();
        }
        bytes.assign(room.get(), size);
    }
    int answers = 0;
    std::string bytes;
};

std::optional<std::string> answer(bool given, const ExactSink& sink)
{
    if (sink.answers != (given ? 1 : 0)) {
        std::fprintf(stderr, "%d answers for a result of %s\n", sink.answers, given ? "a piece" : "false");
        __builtin_trap();
    }
    if (!given) return std::nullopt;
    return sink.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const bool utf8 = data[0] & 1;
    long start = data[1];
    if (data[0] & 2) start = -start;
    const unsigned raw_length = data[2] | data[3] << 8;
    std::optional<long> length;
    if (raw_length != 0xFFFF) length = static_cast<long>(static_cast<std::int16_t>(raw_length));
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    ExactSink shipped;
    ExactSink steps;
    const std::optional<std::string> quick = answer(velmar::text::substr(text, start, length, utf8, shipped), shipped);
    const std::optional<std::string> plain =
        answer(velmar::text::substr_plain(text, start, length, utf8, steps), steps);
    if (quick != plain) {
        std::fprintf(stderr, "substr differs from its steps (utf8 %d, start %ld, length %ld)\n", utf8, start,
                     length ? *length : -99999L);
        __builtin_trap();
    }
    return 0;
}

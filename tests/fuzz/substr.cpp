// The substring's quick ways (head windows, walks) against its plain steps.
// The first four bytes choose the mode and the cut: byte 0 bit 0 is the
// UTF-8 flag and bit 1 a negative start, byte 1 the start, bytes 2-3 the
// length (0xFFFF: none); the rest is the text.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const bool utf8 = data[0] & 1;
    long start = data[1];
    if (data[0] & 2) start = -start;
    const unsigned raw_length = data[2] | data[3] << 8;
    std::optional<long> length;
    if (raw_length != 0xFFFF) length = static_cast<long>(static_cast<std::int16_t>(raw_length));
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::optional<std::string> quick = velmar::text::substr(text, start, length, utf8);
    const std::optional<std::string> steps = velmar::text::substr_steps(text, start, length, utf8);
    if (quick != steps) {
        std::fprintf(stderr, "substr differs from its steps (utf8 %d, start %ld, length %ld)\n", utf8, start,
                     length ? *length : -99999L);
        __builtin_trap();
    }
    return 0;
}

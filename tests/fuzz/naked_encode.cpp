// The first byte picks start and end strings (0 to 10 bytes each) from the
// input's head, the rest is the text.
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    std::string_view all = fuzz::text_of(data + 1, size - 1);
    std::size_t s = data[0] % 11, e = (data[0] / 11) % 11;
    if (s + e > all.size()) return 0;
    std::string_view start = all.substr(0, s), end = all.substr(s, e), in = all.substr(s + e);
    fuzz::expect_same(velmar::charset::whole::naked_unicode_convert(in, 0, false, start, end),
                      reference::naked_encode(in, start, end), "naked_unicode_encode");
    return 0;
}

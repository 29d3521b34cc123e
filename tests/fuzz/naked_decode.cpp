// The first byte picks the references flag and start and end strings (0 to
// 10 bytes each) from the input's head, the rest is the text.
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar::charset;
    if (size < 1) return 0;
    std::string_view all = fuzz::text_of(data + 1, size - 1);
    bool refs = data[0] & 0x80;
    std::size_t s = (data[0] & 0x7F) % 11, e = ((data[0] & 0x7F) / 11) % 11;
    if (s + e > all.size()) return 0;
    std::string_view start = all.substr(0, s), end = all.substr(s, e), in = all.substr(s + e);
    std::string fast = fuzz::run_exact(worst_case_naked_decode(in.size(), refs, start, end),
                                       [&](char* out, std::size_t cap) {
                                           return naked_unicode_decode(out, cap, in, refs, start, end);
                                       });
    fuzz::expect_same(fast, reference::naked_decode(in, refs, start, end), "naked_unicode_decode");
    return 0;
}

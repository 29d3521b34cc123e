#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar::charset;
    std::string_view in = fuzz::text_of(data, size);
    std::string fast = fuzz::run_exact(worst_case_ncr_decode(in.size()),
                                       [&](char* out, std::size_t cap) { return ncr_decode(out, cap, in); });
    fuzz::expect_same(fast, reference::ncr_decode(in), "ncr_decode");
    return 0;
}

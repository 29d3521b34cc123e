/*
 * Checks NCR_EXTENSIONS encoding by calling the engine directly.
 */
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar::charset;
    std::string_view in = fuzz::text_of(data, size);
    // The capacity is the worst case for this input length, so a bound set too low shows up here.
    std::string fast = fuzz::run_exact(worst_case_ncr_encode(in.size()), [&](char* out, std::size_t cap) {
        return ncr_encode(out, cap, in, NCR_EXTENSIONS);
    });
    fuzz::expect_same(fast, reference::ncr_encode(in, NCR_EXTENSIONS), "ncr_encode");
    return 0;
}

/*
 * Holds the shipped ncr_decode to the reference decoder, taking the whole input as text.
 */
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view in = fuzz::text_of(data, size);
    fuzz::expect_same(velmar::charset::whole::ncr_decode(in), reference::ncr_decode(in), "ncr_decode");
    return 0;
}

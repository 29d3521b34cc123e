/*
 * Hands the whole input to the shared NCR encoding check with NCR_ALL.
 */
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fuzz_ncr_encode(data, size, velmar::charset::NCR_ALL);
    return 0;
}

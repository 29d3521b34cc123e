#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmar::charset;
    std::string_view in = fuzz::text_of(data, size);
    fuzz::expect_same(whole::ncr_encode(in, NCR_ALL), reference::ncr_encode(in, NCR_ALL), "ncr_encode");
    return 0;
}

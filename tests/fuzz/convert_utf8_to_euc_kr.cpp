// UTF-8 to CP949 with extension characters as references, in one pass.
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmar::charset;
    std::string_view in = fuzz::text_of(data, size);
    fuzz::expect_same(whole::utf8_to_euc_kr(in),
                      reference::ncr_encode(reference::convert(CHARSET_CP949, in, CHARSET_UTF8), 1), "utf8_to_euc_kr");
    return 0;
}

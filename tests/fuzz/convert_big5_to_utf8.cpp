/*
 * Hands each fuzz input whole to fuzz_convert, with Big5 and UTF-8 as the charsets.
 */
#include "fuzz_charset.h"
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::fuzz_convert(data, size, velmar::charset::CHARSET_BIG5, velmar::charset::CHARSET_UTF8);
    return 0;
}

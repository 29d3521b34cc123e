// Shared by the charset fuzz targets: run each direction, in every compiled
// form this processor runs, into a buffer of exactly its worst-case size
// (AddressSanitizer reports any byte past it), and compare the bytes with
// the plain rendering of the rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "charset/engine.h"
#include "reference.h"
#include "whole.h"

namespace fuzz {

inline void expect_same(const std::string& fast, const std::string& plain, const char* what)
{
    if (fast != plain) {
        std::fprintf(stderr, "%s: engine gives %zu bytes, the rules %zu bytes\n", what, fast.size(), plain.size());
        std::abort();
    }
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Every form this processor runs, each against the plain rules.
inline void fuzz_convert(const std::uint8_t* data, std::size_t size, velmar::charset::Charset from,
                         velmar::charset::Charset to)
{
    std::string_view in = text_of(data, size);
    const std::string plain = reference::convert(to, in, from);
    for (velmar::charset::ConversionForm form : velmar::charset::whole::forms_that_run())
        expect_same(velmar::charset::whole::convert_charset(to, in, from, form), plain,
                    velmar::charset::form_name(form));
}

inline void fuzz_ncr_encode(const std::uint8_t* data, std::size_t size, velmar::charset::NcrMode mode)
{
    std::string_view in = text_of(data, size);
    const std::string plain = reference::ncr_encode(in, mode);
    for (velmar::charset::ConversionForm form : velmar::charset::whole::forms_that_run())
        expect_same(velmar::charset::whole::ncr_encode(in, mode, form), plain, velmar::charset::form_name(form));
}

}  // namespace fuzz

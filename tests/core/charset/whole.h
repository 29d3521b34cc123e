// Whole results of the engine's directions, for tests. Each direction is
// called as the script functions call it: into a heap buffer of exactly the
// room its worst case asks for, so that the sanitizer build reports any byte
// written past it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset/engine.h"

namespace velmar::charset::whole {

template <class Write> std::string at_worst_case(std::size_t capacity, Write&& write)
{
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    const std::size_t n = write(buffer.get(), capacity);
    if (n > capacity) {
        std::fprintf(stderr, "wrote %zu bytes into %zu\n", n, capacity);
        std::abort();
    }
    return std::string(buffer.get(), n);
}

// The forms this build and processor run, plainest first.
inline std::vector<ConversionForm> forms_that_run()
{
    std::vector<ConversionForm> forms;
    for (ConversionForm form :
         {ConversionForm::portable, ConversionForm::sse2, ConversionForm::avx2, ConversionForm::avx512})
        if (conversion_form_runs(form)) forms.push_back(form);
    return forms;
}

inline std::string convert_charset(Charset to, std::string_view in, Charset from,
                                   ConversionForm form = chosen_conversion_form())
{
    return at_worst_case(worst_case_size(from, to, in.size()), [&](char* out, std::size_t capacity) {
        return velmar::charset::convert_charset(out, capacity, to, in, from, form);
    });
}

inline std::string utf8_to_euc_kr(std::string_view in)
{
    return at_worst_case(worst_case_euc_kr(in.size()), [&](char* out, std::size_t capacity) {
        return velmar::charset::utf8_to_euc_kr(out, capacity, in);
    });
}

inline std::string ncr_encode(std::string_view in, NcrMode mode, ConversionForm form = chosen_conversion_form())
{
    return at_worst_case(worst_case_ncr_encode(in.size()), [&](char* out, std::size_t capacity) {
        return velmar::charset::ncr_encode(out, capacity, in, mode, form);
    });
}

inline std::string ncr_decode(std::string_view in)
{
    return at_worst_case(worst_case_ncr_decode(in.size()), [&](char* out, std::size_t capacity) {
        return velmar::charset::ncr_decode(out, capacity, in);
    });
}

// direction 0 encodes, 1 decodes; affixes over ten bytes throw velmar::Fatal
// before any room is asked for, as in the script functions.
inline std::string naked_unicode_convert(std::string_view in, int direction, bool references, std::string_view start,
                                         std::string_view end)
{
    check_naked_affixes(start, end);
    if (direction == 0) {
        return at_worst_case(worst_case_naked_encode(in.size(), start, end), [&](char* out, std::size_t capacity) {
            return naked_unicode_encode(out, capacity, in, start, end);
        });
    }
    return at_worst_case(worst_case_naked_decode(in.size(), references, start, end),
                         [&](char* out, std::size_t capacity) {
                             return naked_unicode_decode(out, capacity, in, references, start, end);
                         });
}

}  // namespace velmar::charset::whole

// Shared by the charset fuzz targets: run the fast engine into a buffer of
// exactly its worst-case size (AddressSanitizer reports any byte past it),
// and compare the bytes with the plain rendering of the rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "charset/engine.h"
#include "reference.h"

namespace fuzz {

template <typename Fill>
std::string run_exact(std::size_t capacity, Fill&& fill) {
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    std::size_t n = fill(buffer.get(), capacity);
    if (n > capacity) {
        std::fprintf(stderr, "wrote %zu bytes into %zu\n", n, capacity);
        std::abort();
    }
    return std::string(buffer.get(), n);
}

inline void expect_same(const std::string& fast, const std::string& plain, const char* what) {
    if (fast != plain) {
        std::fprintf(stderr, "%s: engine gives %zu bytes, the rules %zu bytes\n", what, fast.size(), plain.size());
        std::abort();
    }
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline void fuzz_convert(const std::uint8_t* data, std::size_t size, int from, int to) {
    std::string_view in = text_of(data, size);
    using namespace velmar::charset;
    std::string fast = run_exact(worst_case_size(from, to, in.size()),
                                 [&](char* out, std::size_t cap) { return convert_charset(out, cap, to, in, from); });
    expect_same(fast, reference::convert(to, in, from), "convert_charset");
}

}  // namespace fuzz

// Shared by the fuzz targets that hold a routine to what it promises: a
// broken promise prints what was expected and what came, and aborts, so
// that libFuzzer keeps the input that shows it. The report's first line
// begins "FUZZ", which the run script shows with the verdict.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void fail(const char* format, ...)
{
    va_list args;
    std::fputs("FUZZ ", stderr);
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// The bytes as a C string literal would show them, cut after `limit` bytes,
// so that a report names the bytes that differ.
inline std::string shown(std::string_view bytes, std::size_t limit = 300)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += '"';
    if (bytes.size() > limit) out += "...";
    return out;
}

inline void expect_same(std::string_view got, std::string_view want, const char* what, std::string_view input)
{
    if (got == want) return;
    fail("%s: %s\n  gives %s\n  where %s was wanted", what, shown(input).c_str(), shown(got).c_str(),
         shown(want).c_str());
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz

// Small text tools of the tests, written apart from the code under test so
// that what it writes is read back by other hands: a Base64 decoder that
// skips every byte outside the alphabet (line breaks, padding), a reader of
// Base64 encoded words, and a split on a separator. Shared by the core tests and the fuzz targets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::test {

inline std::string decode_base64(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The pieces between the separators, empty ones included.
inline std::vector<std::string> split(std::string_view text, std::string_view sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

// The decoded text of every "=?label?B?...?=" word of a header value, in
// order; none when a word has no end.
inline std::optional<std::string> decode_words(std::string_view value, std::string_view label)
{
    std::string out;
    const std::string open = "=?" + std::string(label) + "?B?";
    size_t at = 0;
    while ((at = value.find(open, at)) != std::string_view::npos) {
        const size_t begin = at + open.size();
        const size_t end = value.find("?=", begin);
        if (end == std::string_view::npos) return std::nullopt;
        out += decode_base64(value.substr(begin, end - begin));
        at = end + 2;
    }
    return out;
}

}  // namespace velmar::test

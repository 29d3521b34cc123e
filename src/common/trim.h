// White space stripped from both ends of a text, as every group trims
// script arguments: space, tab, line feed, vertical tab, form feed and
// carriage return (what "\s" of the Perl-compatible patterns matches).
// Inner white space stays; other bytes (NUL, 0xA0) are no white space.
#pragma once

#include <string_view>

namespace velmar::common {

inline bool is_trim_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::string_view trim_space(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && is_trim_space(text[start])) ++start;
    while (end > start && is_trim_space(text[end - 1])) --end;
    return text.substr(start, end - start);
}

}  // namespace velmar::common

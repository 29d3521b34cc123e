/*
 * Byte-wise text helpers whose case folding covers only A to Z, whatever the process locale.
 */
#include "common/strings.h"

#include "common/ascii.h"

namespace velmar::common {

std::string trim_space(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && is_ascii_space(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && is_ascii_space(static_cast<unsigned char>(text[end - 1]))) --end;
    // Text that is all space leaves begin equal to end, which gives an empty string.
    return std::string(text.substr(begin, end - begin));
}

bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Bytes outside A to Z, those above 0x7F included, must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_http_url(std::string_view path)
{
    constexpr std::string_view scheme = "http://";
    return path.size() >= scheme.size() && ascii_iequal(path.substr(0, scheme.size()), scheme);
}

}  // namespace velmar::common

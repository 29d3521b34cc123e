#include "files/sizes.h"

#include <cmath>

#include "common/numbers.h"

namespace velmar::files {

using common::format_fixed;
using common::format_number;

std::string human_fsize(double size, bool exact)
{
    std::string count = format_number(size, 0, '.', ',');
    if (size < 1024.0) return count + " Bytes";

    const char* unit;
    double scaled;
    if (size < 1048576.0) {
        unit = "KB";
        // ldexp only shifts the exponent, so rounding is left to format_fixed: 1536 becomes 1.5
        // and prints as "1.50 KB".
        scaled = std::ldexp(size, -10);
    } else if (size < 1073741824.0) {
        unit = "MB";
        scaled = std::ldexp(size, -20);
    } else if (size < 1099511627776.0) {
        unit = "GB";
        scaled = std::ldexp(size, -30);
    } else {
        unit = "TB";
        scaled = std::ldexp(size, -40);
    }
    std::string out = format_fixed(scaled, 2);
    out += ' ';
    out += unit;
    if (exact) {
        out += " (";
        out += count;
        out += " Bytes)";
    }
    return out;
}

std::optional<std::string> getfiletype(std::string_view name)
{
    if (name.empty()) return std::nullopt;
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // A trailing dot gives an empty string rather than nothing, since substr accepts a start equal
    // to the length.
    return std::string(name.substr(dot + 1));
}

}  // namespace velmar::files

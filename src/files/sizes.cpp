/*
 * Turns numbers into readable text and takes the extension from a file name. human_fsize relies on
 * both formatters: format_number writes the whole count with separators, format_fixed the scaled
 * value. format_number in turn lets format_fixed do the rounding and then only rearranges the
 * printed digits. No state is kept between calls.
 */
#include "files/sizes.h"

#include <charconv>
#include <cmath>

namespace velmar::files {

std::string format_fixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    // Sign, the 309 integer digits of the largest double, the point and
    // the decimals; "-inf" and "-nan" are shorter.
    std::string out(312 + static_cast<size_t>(decimals), '\0');
    auto res = std::to_chars(out.data(), out.data() + out.size(), value,
                             std::chars_format::fixed, decimals);
    // to_chars writes no terminating NUL; res.ptr stands just past the last character, so the
    // spare room is cut off here.
    out.resize(static_cast<size_t>(res.ptr - out.data()));
    return out;
}

std::string format_number(double value, int decimals, char point, char separator)
{
    if (decimals < 0) decimals = 0;
    const bool negative = std::signbit(value) && !std::isnan(value);
    const std::string printed = format_fixed(std::fabs(value), decimals);
    if (printed.empty() || printed[0] < '0' || printed[0] > '9') {
        return negative ? "-" + printed : printed;
    }

    const size_t dot = printed.find('.');
    const size_t int_digits = dot == std::string::npos ? printed.size() : dot;
    std::string out;
    out.reserve(printed.size() + int_digits / 3 + 2);
    // A value that rounds to zero is written without a sign: "-0" is no
    // count anyone has.
    if (negative && printed.find_first_not_of("0.") != std::string::npos) out += '-';
    for (size_t i = 0; i < int_digits; ++i) {
        // For "1234567" separators go in at i = 1 and i = 4, where 6 and 3 digits remain. The test
        // for i > 0 keeps "123456" from starting with one.
        if (i > 0 && (int_digits - i) % 3 == 0) out += separator;
        out += printed[i];
    }
    if (decimals > 0 && dot != std::string::npos) {
        out += point;
        out.append(printed, dot + 1, std::string::npos);
    }
    return out;
}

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

#include "common/numbers.h"

#include <charconv>
#include <cmath>

namespace velmar::common {

std::string format_fixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    // Sign, the 309 integer digits of the largest double, the point and
    // the decimals; "-inf" and "-nan" are shorter.
    std::string out(312 + static_cast<size_t>(decimals), '\0');
    auto res = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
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
        if (i > 0 && (int_digits - i) % 3 == 0) out += separator;
        out += printed[i];
    }
    if (decimals > 0 && dot != std::string::npos) {
        out += point;
        out.append(printed, dot + 1, std::string::npos);
    }
    return out;
}

}  // namespace velmar::common

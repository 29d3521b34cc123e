#include "client/microtime.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <locale.h>

#include "common/numbers.h"

namespace velmar::client {

namespace {

// atof's reading (leading white space skipped, the longest prefix that is
// a number, 0 when there is none) with "." as the point in every locale.
double read_leading_double(std::string_view text)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, c_locale);
}

}  // namespace

std::optional<double> stamp_value(std::string_view stamp)
{
    if (stamp.empty()) return std::nullopt;
    size_t blank = stamp.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return read_leading_double(stamp.substr(0, blank)) + read_leading_double(stamp.substr(blank + 1));
}

std::optional<std::string> elapsed_time(std::string_view start, std::string_view end)
{
    if (start.empty() || end.empty()) return std::nullopt;
    std::optional<double> from = stamp_value(start);
    if (!from) return std::nullopt;
    std::optional<double> to = stamp_value(end);
    if (!to) return std::nullopt;
    return common::format_fixed(*to - *from, 2);
}

}  // namespace velmar::client

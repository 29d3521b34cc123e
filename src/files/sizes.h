// Byte counts written for people: "1,023 Bytes", "1.50 KB (1,536 Bytes)";
// numbers with thousands separators; the extension of a file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::files {

// "%.*f" as the C locale writes it, whatever locale the process is in, at
// any length (1e308 has 309 integer digits). A negative precision counts
// as 0.
std::string format_fixed(double value, int decimals);

// The value with `decimals` decimals, `point` between the integer and the
// fraction, and `separator` before every third integer digit from the
// right: format_number(-1234567, 0, '.', ',') is "-1,234,567". A value that
// does not print as digits (inf, nan) keeps the platform's text and sign.
std::string format_number(double value, int decimals, char point, char separator);

// human_fsize_lib: below 1024 the count and "Bytes"; above, two decimals
// and KB, MB, GB or TB in powers of 1024, with the exact count after it
// when `exact` is set.
std::string human_fsize(double size, bool exact);

// getfiletype_lib: everything after the last dot, letter case kept;
// nothing for an empty name or a name without a dot.
std::optional<std::string> getfiletype(std::string_view name);

}  // namespace velmar::files

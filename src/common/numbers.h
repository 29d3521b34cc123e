// Numbers written as the C locale writes them, whatever locale a script
// switched the process to: "%.*f" at any length, and counts with thousands
// separators.
#pragma once

#include <string>

namespace velmar::common {

// "%.*f" as the C locale writes it, whatever locale the process is in, at
// any length (1e308 has 309 integer digits). A negative precision counts
// as 0.
std::string format_fixed(double value, int decimals);

// The value with `decimals` decimals, `point` between the integer and the
// fraction, and `separator` before every third integer digit from the
// right: format_number(-1234567, 0, '.', ',') is "-1,234,567". A value that
// does not print as digits (inf, nan) keeps the platform's text and sign.
std::string format_number(double value, int decimals, char point, char separator);

}  // namespace velmar::common

// Elapsed time between two stamps in the host's microtime text form
// ("0.25000000 101": the fraction, a blank, the whole seconds).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::client {

// The value of a stamp: the number read from before its first blank plus
// the number read from after it, each read the way atof reads a prefix.
// Nothing for an empty stamp or one without a blank.
std::optional<double> stamp_value(std::string_view stamp);

// end - start with two decimals ("0.75", "-1.00"), or nothing when either
// stamp is not of the expected form.
std::optional<std::string> elapsed_time(std::string_view start, std::string_view end);

}  // namespace velmar::client

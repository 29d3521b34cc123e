// Byte counts written for people: "1,023 Bytes", "1.50 KB (1,536 Bytes)";
// the extension of a file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::files {

// human_fsize_lib: below 1024 the count and "Bytes"; above, two decimals
// and KB, MB, GB or TB in powers of 1024, with the exact count after it
// when `exact` is set.
std::string human_fsize(double size, bool exact);

// getfiletype_lib: everything after the last dot, letter case kept;
// nothing for an empty name or a name without a dot.
std::optional<std::string> getfiletype(std::string_view name);

}  // namespace velmar::files

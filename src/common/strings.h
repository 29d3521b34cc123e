// String helpers shared by every group.
#pragma once

#include <string_view>

namespace velmar::common {

// Equal when compared without regard to ASCII letter case (other bytes as
// they are, whatever the process locale).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace velmar::common

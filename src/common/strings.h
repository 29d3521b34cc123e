// String helpers shared by every group: white-space trimming and
// comparison without regard to ASCII letter case. (Base64 is in base64.h.)
#pragma once

#include <string>
#include <string_view>

namespace velmar::common {

// Leading and trailing white space removed: the bytes the host's
// Perl-compatible \s matches outside UTF-8 mode, i.e. space, \t, \n, \v
// (0x0B), \f and \r. Inner white space stays.
std::string trim_space(std::string_view text);

// Equal when compared without regard to ASCII letter case (other bytes as
// they are, whatever the process locale).
bool ascii_iequal(std::string_view a, std::string_view b);

// Whether a path names a web address rather than a file: it starts with
// "http://" in any letter case. Only the plain scheme counts; "https://"
// and the rest are paths like any other.
bool is_http_url(std::string_view path);

}  // namespace velmar::common

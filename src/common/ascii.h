// Classes of ASCII bytes, the same whatever the process locale.
#pragma once

namespace velmar::common {

// Space, \t, \n, \v (0x0B), \f and \r: C's isspace in the C locale, and
// what the host's Perl-compatible \s matches outside UTF-8 mode.
inline bool is_ascii_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace velmar::common

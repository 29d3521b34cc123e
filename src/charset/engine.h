// The conversion engine: multibyte charsets <-> UTF-8 through 16-bit Unicode,
// CP949 <-> decimal numeric character references, and CP949 <-> "naked"
// Unicode escapes such as \uAC00.
//
// Every routine has two forms. The buffer form writes into memory the caller
// sized with the matching worst_case_*() and returns the bytes written; it
// never writes more than the capacity it is given (a smaller capacity is
// handled, only more slowly). The std::string form is for callers that do
// not care about the one allocation.
//
// Input is a byte range; a NUL byte inside it is an ordinary character.
// Callers that stop at the first NUL (the script functions do) cut the input
// before calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset/tables.h"

namespace velmar::charset {

// ---- Per-character rules -------------------------------------------------

// Value and length of the first character at p (remaining > 0 bytes), by the
// decoding rules of `charset`. A UTF-8 sequence of four to six bytes is one
// character whose value is '?': it has no 16-bit form.
std::uint16_t mb_char_to_ucs2(const unsigned char* p, std::size_t remaining, int charset);
std::size_t mb_char_len(const unsigned char* p, std::size_t remaining, int charset);
// Both at once.
std::uint16_t mb_char_decode(const unsigned char* p, std::size_t remaining, int charset,
                             std::size_t* length);

// Writes the encoding of u in `charset` (1 to 3 bytes, "?" when it has no
// code) to out, which has room for 3 bytes; returns the length.
std::size_t ucs2_char_to_mb(unsigned char* out, std::uint16_t u, int charset);

// ---- Conversion between charsets ------------------------------------------

// Largest output convert_charset can produce from n input bytes.
std::size_t worst_case_size(int from, int to, std::size_t n);
// Converts `in` from charset `from` to charset `to`; returns the bytes written.
std::size_t convert_charset(char* out, std::size_t capacity, int to, std::string_view in, int from);
std::string convert_charset(int to, std::string_view in, int from);

// UTF-8 to EUC-KR: CP949, with every extension character written as "&#%d;"
// (what convert_charset to CP949 followed by ncr_encode mode 1 gives).
std::size_t worst_case_euc_kr(std::size_t n);
std::size_t utf8_to_euc_kr(char* out, std::size_t capacity, std::string_view in);
std::string utf8_to_euc_kr(std::string_view in);

// ---- Numeric character references -----------------------------------------

enum : int { NCR_ALL = 0, NCR_EXTENSIONS = 1 };

// CP949 to references: mode NCR_EXTENSIONS writes only the extension
// characters as references, any other mode every two-byte character.
std::size_t worst_case_ncr_encode(std::size_t n);
std::size_t ncr_encode(char* out, std::size_t capacity, std::string_view in, int mode);
std::string ncr_encode(std::string_view in, int mode);

// Five-character references ("&#44032;") with a CP949 code become that code;
// everything else is copied. Never grows the text.
std::size_t worst_case_ncr_decode(std::size_t n);
std::size_t ncr_decode(char* out, std::size_t capacity, std::string_view in);
std::string ncr_decode(std::string_view in);

// ---- Naked Unicode ----------------------------------------------------------

// Start and end strings longer than this are refused by naked_unicode_convert.
constexpr std::size_t kNakedAffixMax = 10;

// CP949 to start + upper-case hexadecimal value + end per two-byte character.
std::size_t worst_case_naked_encode(std::size_t n, std::string_view start, std::string_view end);
std::size_t naked_unicode_encode(char* out, std::size_t capacity, std::string_view in,
                                 std::string_view start, std::string_view end);

// start + four hexadecimal digits + end with a CP949 code become that code,
// or "&#%d;" for an extension character when `references` is set.
std::size_t worst_case_naked_decode(std::size_t n, bool references, std::string_view start,
                                    std::string_view end);
std::size_t naked_unicode_decode(char* out, std::size_t capacity, std::string_view in,
                                 bool references, std::string_view start, std::string_view end);

// direction 0 encodes, 1 decodes. Throws velmar::Fatal when start or end is
// longer than kNakedAffixMax bytes.
std::string naked_unicode_convert(std::string_view in, int direction, bool references,
                                  std::string_view start, std::string_view end);
// Throws velmar::Fatal as naked_unicode_convert does.
void check_naked_affixes(std::string_view start, std::string_view end);

}  // namespace velmar::charset

// The conversion engine: multibyte charsets <-> UTF-8 through 16-bit Unicode,
// CP949 <-> decimal numeric character references, and CP949 <-> "naked"
// Unicode escapes such as \uAC00.
//
// Every direction writes into memory its caller provides: the caller asks
// the matching worst_case_*() for the size, and the direction returns the
// bytes it wrote. A capacity below the worst case is a fault of the caller:
// the direction throws CapacityTooSmall before writing anything, so that no
// result is ever cut short.
//
// Input is a byte range; a NUL byte inside it is an ordinary character.
// Callers that stop at the first NUL (the script functions do) cut the input
// before calling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "charset/tables.h"

namespace velmar::charset {

// Thrown by a direction given less room than its worst case. It never
// reaches a script unless a caller is wrong.
struct CapacityTooSmall : std::logic_error {
    using std::logic_error::logic_error;
};

// ---- Charset names ----------------------------------------------------------

// The vocabulary of utf8encode_lib and utf8decode_lib, letter case ignored:
// "BIG5" and "CHI" are Big5, "SJIS" and "JPN" Shift_JIS, anything else CP949.
// "EUC-KR" is CP949 whose extension characters go out as "&#%d;".
struct NamedCharset {
    Charset charset;
    bool extensions_as_references;
};
NamedCharset charset_by_name(std::string_view name);

// The vocabulary of unidecode_lib, letter case ignored: true for "euc-kr"
// and "euc_kr" (extension characters as references), false for "cp949".
// Throws velmar::Fatal "Unknown encoding \"name\"" for any other name.
bool naked_references_by_name(std::string_view name);

// ---- Compiled forms --------------------------------------------------------

// The bulk loops between the multibyte charsets and UTF-8, and of the
// reference encoder, are compiled in several forms: "portable" (plain C++,
// where the build has no vector instructions), "sse2" (16-byte vectors),
// "avx2" (the same loops with three-operand vectors and one-instruction bit
// scans) and "avx512" (that, with UTF-8 to the multibyte charsets done 64
// bytes at a time in 64-byte vectors: compress, gather). Every form gives
// the same bytes.
enum class ConversionForm { portable, sse2, avx2, avx512 };
// Its name as conversion_form() gives it.
const char* form_name(ConversionForm form);
// True when this build has the form and this processor runs it.
bool conversion_form_runs(ConversionForm form);
// The form the directions below take unless given one: the widest that
// runs, or the one VELMAR_FORM_CHARSET names when that one runs.
ConversionForm chosen_conversion_form();
const char* conversion_form();

// ---- Per-character rules -------------------------------------------------

// Value and length of the first character at p (remaining > 0 bytes), by the
// decoding rules of `charset`. A UTF-8 sequence of four to six bytes is one
// character whose value is '?': it has no 16-bit form.
std::uint16_t mb_char_decode(const unsigned char* p, std::size_t remaining, Charset charset, std::size_t* length);

// ---- Conversion between charsets ------------------------------------------

// Largest output convert_charset can produce from n input bytes.
std::size_t worst_case_size(Charset from, Charset to, std::size_t n);
// Converts `in` from charset `from` to charset `to`; returns the bytes written.
std::size_t convert_charset(char* out, std::size_t capacity, Charset to, std::string_view in, Charset from);
// The same in a given form (one that runs, see conversion_form_runs).
std::size_t convert_charset(char* out, std::size_t capacity, Charset to, std::string_view in, Charset from,
                            ConversionForm form);

// UTF-8 to EUC-KR: CP949, with every extension character written as "&#%d;"
// (what convert_charset to CP949 followed by ncr_encode mode 1 gives).
std::size_t worst_case_euc_kr(std::size_t n);
std::size_t utf8_to_euc_kr(char* out, std::size_t capacity, std::string_view in);

// ---- Numeric character references -----------------------------------------

enum NcrMode : int { NCR_ALL = 0, NCR_EXTENSIONS = 1 };

// CP949 to references: NCR_EXTENSIONS writes only the extension characters
// as references, NCR_ALL every two-byte character.
std::size_t worst_case_ncr_encode(std::size_t n);
std::size_t ncr_encode(char* out, std::size_t capacity, std::string_view in, NcrMode mode);
std::size_t ncr_encode(char* out, std::size_t capacity, std::string_view in, NcrMode mode, ConversionForm form);

// Five-character references ("&#44032;") with a CP949 code become that code;
// everything else is copied. Never grows the text.
std::size_t worst_case_ncr_decode(std::size_t n);
std::size_t ncr_decode(char* out, std::size_t capacity, std::string_view in);

// ---- Naked Unicode ----------------------------------------------------------

// Start and end strings longer than this are refused.
constexpr std::size_t kNakedAffixMax = 10;

// Throws velmar::Fatal when start or end is longer than kNakedAffixMax
// bytes. The worst cases below assume affixes that passed it, and both
// directions check it again.
void check_naked_affixes(std::string_view start, std::string_view end);

// CP949 to start + upper-case hexadecimal value + end per two-byte character.
std::size_t worst_case_naked_encode(std::size_t n, std::string_view start, std::string_view end);
std::size_t naked_unicode_encode(char* out, std::size_t capacity, std::string_view in, std::string_view start,
                                 std::string_view end);

// start + four hexadecimal digits + end with a CP949 code become that code,
// or "&#%d;" for an extension character when `references` is set.
std::size_t worst_case_naked_decode(std::size_t n, bool references, std::string_view start, std::string_view end);
std::size_t naked_unicode_decode(char* out, std::size_t capacity, std::string_view in, bool references,
                                 std::string_view start, std::string_view end);

}  // namespace velmar::charset

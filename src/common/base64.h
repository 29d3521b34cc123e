// Base64 (RFC 4648, section 4, with padding): the one plain routine, the
// same text in lines of 60 characters for MIME bodies, and the quick forms
// of those lines (base64_fast.cpp), which finish every text with the plain
// routine so that there is one rule for the bytes and their padding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmar::common {

inline constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard Base64 with padding, no line breaks.
std::string base64_encode_buf(std::string_view data);

// The same written at `out`, which has room for (n + 2) / 3 * 4
// characters; returns the end of what it wrote.
char* base64_encode_into(const unsigned char* in, size_t n, char* out);

// Base64 in lines of 60 characters, each full line followed by CR LF; a
// text of at most 60 characters stays one line without CR LF.
std::string base64_lines(std::string_view data);

// The length of base64_lines for that many bytes.
size_t base64_lines_size(size_t bytes);

// base64_lines written into out (base64_lines_size(data.size()) bytes);
// returns the count. The quickest form this processor runs.
size_t write_base64_lines(std::string_view data, char* out);

// The forms of that loop: two characters per table read, and on x86 two
// vector forms. Tests and the fuzz target hold each that runs here to
// base64_lines.
enum class Base64Form { portable, avx2, avx512_vbmi };
bool base64_form_runs(Base64Form form);
// The form write_base64_lines(data, out) takes, by name: "portable",
// "avx2" or "avx512_vbmi". VELMAR_FORM_BASE64 forces one this processor
// runs (see common/cpu.h).
const char* base64_form_name();
// In that form (the portable one where it does not run).
size_t write_base64_lines(std::string_view data, char* out, Base64Form form);

}  // namespace velmar::common

/*
 * Encodes bytes as padded Base64, either as one run or broken into lines of 60 characters.
 * base64_encode_into does the encoding; base64_encode_buf sizes a string for it, and base64_lines
 * splits that string. base64_lines_size computes the split length without encoding, so its
 * arithmetic must change together with base64_lines.
 */
#include "common/base64.h"

#include <algorithm>

namespace velmar::common {

namespace {

constexpr const char* kAlphabet = base64_alphabet;

}  // namespace

char* base64_encode_into(const unsigned char* in, size_t n, char* o)
{
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, read as four six-bit indexes: "Man" gives 19, 22, 5, 46, hence
        // "TWFu".
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
        o += 4;
    }
    // A single leftover byte fills two characters, its missing low bits zero: "M" becomes "TQ==".
    if (n - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
        o += 4;
    } else if (n - i == 2) {
        const unsigned v = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
        o += 4;
    }
    return o;
}

std::string base64_encode_buf(std::string_view data)
{
    std::string out((data.size() + 2) / 3 * 4, '\0');
    base64_encode_into(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    return out;
}

std::string base64_lines(std::string_view data)
{
    const std::string encoded = base64_encode_buf(data);
    if (encoded.size() <= 60) return encoded;
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 60 * 2);
    for (size_t i = 0; i < encoded.size(); i += 60) {
        const size_t n = std::min<size_t>(60, encoded.size() - i);
        out.append(encoded, i, n);
        // A full last line gets CR LF too: 90 bytes give 120 characters and two line ends, 124 in
        // all.
        if (n == 60) out.append("\r\n");
    }
    return out;
}

size_t base64_lines_size(size_t bytes)
{
    const size_t encoded = (bytes + 2) / 3 * 4;
    return encoded <= 60 ? encoded : encoded + encoded / 60 * 2;
}

}  // namespace velmar::common

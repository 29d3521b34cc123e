// base64_lines written straight into the message buffer, two characters per
// table read: a table of the 4096 twelve-bit values, each as its two Base64
// characters. compose_test holds it to base64_lines over lengths and bytes.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mail/compose.h"

namespace velmar::mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct PairTable {
    std::array<char, 8192> chars{};
    constexpr PairTable()
    {
        for (int v = 0; v < 4096; ++v) {
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 63];
        }
    }
};

constexpr PairTable kPairs;

inline void put_group(const unsigned char* in, char* out)
{
    const uint32_t v = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
    std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

// Whole groups of three, then the padded rest.
char* put_run(const unsigned char* in, size_t n, char* out)
{
    size_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4) put_group(in + i, out);
    if (n - i == 1) {
        const uint32_t v = uint32_t(in[i]) << 16;
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = '=';
        out[3] = '=';
        out += 4;
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = '=';
        out += 4;
    }
    return out;
}

}  // namespace

size_t write_base64_lines(std::string_view data, char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    char* at = out;
    // 45 bytes make one line of 60 characters; a text of one line or less
    // has no line end.
    if (n <= 45) return static_cast<size_t>(put_run(in, n, at) - out);
    size_t i = 0;
    for (; i + 45 <= n; i += 45) {
        for (size_t g = 0; g < 45; g += 3, at += 4) put_group(in + i + g, at);
        at[0] = '\r';
        at[1] = '\n';
        at += 2;
    }
    // A last line of 43 or 44 bytes is padded to a whole line of 60, and
    // every whole line of a longer text ends with CR LF.
    const size_t rest = n - i;
    at = put_run(in + i, rest, at);
    if (rest >= 43) {
        at[0] = '\r';
        at[1] = '\n';
        at += 2;
    }
    return static_cast<size_t>(at - out);
}

}  // namespace velmar::mail

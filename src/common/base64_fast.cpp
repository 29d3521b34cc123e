// base64_lines written straight into the message buffer, two characters per
// table read: a table of the 4096 twelve-bit values, each as its two Base64
// characters. With AVX2 a line of 45 bytes is two vector steps of 24, with
// AVX-512 VBMI one of three instructions. Whatever is left after the whole
// lines (and a text of one line or less) goes through the plain routine, so
// the padding has one rule. base64_test holds every form to base64_lines
// over lengths and bytes, and the base64_lines fuzz target over any input.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/base64.h"
#include "common/cpu.h"

#if VELMAR_MODERN_X86
#include <immintrin.h>
#endif

namespace velmar::common {

namespace {

constexpr const char* kAlphabet = base64_alphabet;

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

// Whole lines of 45 bytes, each as 60 characters and CR LF; returns the
// bytes taken.
size_t put_lines(const unsigned char* in, size_t n, char*& at)
{
    size_t i = 0;
    for (; i + 45 <= n; i += 45) {
        for (size_t g = 0; g < 45; g += 3, at += 4) put_group(in + i + g, at);
        at[0] = '\r';
        at[1] = '\n';
        at += 2;
    }
    return i;
}

#if VELMAR_MODERN_X86
// 24 bytes as 32 characters: lane by lane, each group of three spread over
// four bytes as b1 b0 b2 b1, the six-bit fields moved into place by two
// multiplications, and each field turned into its character by adding the
// offset of its range of the alphabet.
VELMAR_TARGET_MODERN VELMAR_INLINE __m256i encode24(const unsigned char* in)
{
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
    const __m256i spread =
        _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3,
                                                    5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    const __m256i fields = _mm256_or_si256(high, low);
    // 0..25 'A'.., 26..51 'a'.., 52..61 '0'.., 62 '+', 63 '/': the range as
    // an index into a table of offsets (13 for the first, 0 for the second,
    // 1..12 for the rest).
    __m256i range = _mm256_subs_epu8(fields, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), fields);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm256_add_epi8(fields, _mm256_shuffle_epi8(offsets, range));
}

// Whole lines while 52 bytes can be read from the line's start (the second
// step reads 28 from byte 24); the two stores write 64 characters, of which
// the last two are written over by the next line, which is always there.
VELMAR_TARGET_MODERN size_t put_lines_avx2(const unsigned char* in, size_t n, char*& at)
{
    size_t i = 0;
    for (; i + 52 <= n; i += 45) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), encode24(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), encode24(in + i + 24));
        at[60] = '\r';
        at[61] = '\n';
        at += 62;
    }
    return i + put_lines(in + i, n - i, at);
}

// One line a step: the 45 bytes loaded under a mask (nothing read past
// them), each group of three spread over four bytes as b1 b0 b2 b1, the four
// six-bit fields picked out of every 32 bits by one multishift (at bit 10,
// 4, 22 and 16 of each half of a quadword), the alphabet looked up by their
// low six bits, and CR LF put in at 60 and 61 before one store of 62 bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t put_lines_vbmi(const unsigned char* in, size_t n,
                                                                             char*& at)
{
    alignas(64) unsigned char spread[64];
    for (int k = 0; k < 16; ++k) {
        spread[4 * k] = static_cast<unsigned char>(3 * k + 1);
        spread[4 * k + 1] = static_cast<unsigned char>(3 * k);
        spread[4 * k + 2] = static_cast<unsigned char>(3 * k + 2);
        spread[4 * k + 3] = static_cast<unsigned char>(3 * k + 1);
    }
    alignas(64) char line_end[64] = {};
    line_end[60] = '\r';
    line_end[61] = '\n';
    const __m512i order = _mm512_load_si512(spread);
    const __m512i fields = _mm512_set1_epi64(0x3036242a1016040aLL);
    const __m512i alphabet = _mm512_loadu_si512(kAlphabet);
    const __m512i crlf = _mm512_load_si512(line_end);
    const __mmask64 line_bytes = (1ULL << 45) - 1;
    const __mmask64 chars = (1ULL << 60) - 1;
    const __mmask64 stored = (1ULL << 62) - 1;
    const __mmask64 all = ~0ULL;
    size_t i = 0;
    for (; i + 45 <= n; i += 45) {
        __m512i v = _mm512_maskz_loadu_epi8(line_bytes, in + i);
        // (The zero-masking forms: GCC 12's plain ones start from an
        // undefined vector and warn about it.)
        v = _mm512_maskz_permutexvar_epi8(all, order, v);
        v = _mm512_maskz_multishift_epi64_epi8(all, fields, v);
        v = _mm512_maskz_permutexvar_epi8(all, v, alphabet);
        v = _mm512_mask_blend_epi8(chars, crlf, v);
        _mm512_mask_storeu_epi8(at, stored, v);
        at += 62;
    }
    return i;
}
#endif

size_t write_lines(std::string_view data, char* out, Base64Form form)
{
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    char* at = out;
    // 45 bytes make one line of 60 characters; a text of one line or less
    // has no line end.
    if (n <= 45) return static_cast<size_t>(base64_encode_into(in, n, at) - out);
    size_t i = 0;
    switch (form) {
#if VELMAR_MODERN_X86
    case Base64Form::avx512_vbmi:
        i = put_lines_vbmi(in, n, at);
        break;
    case Base64Form::avx2:
        i = put_lines_avx2(in, n, at);
        break;
#endif
    default:
        i = put_lines(in, n, at);
    }
    // A last line of 43 or 44 bytes is padded to a whole line of 60, and
    // every whole line of a longer text ends with CR LF.
    const size_t rest = n - i;
    at = base64_encode_into(in + i, rest, at);
    if (rest >= 43) {
        at[0] = '\r';
        at[1] = '\n';
        at += 2;
    }
    return static_cast<size_t>(at - out);
}

}  // namespace

bool base64_form_runs(Base64Form form)
{
    switch (form) {
    case Base64Form::portable:
        return true;
#if VELMAR_MODERN_X86
    case Base64Form::avx2:
        return modern_x86();
    case Base64Form::avx512_vbmi:
        return avx512_vbmi();
#endif
    default:
        return false;
    }
}

size_t write_base64_lines(std::string_view data, char* out, Base64Form form)
{
    return write_lines(data, out, base64_form_runs(form) ? form : Base64Form::portable);
}

namespace {

struct NamedForm {
    const char* name;
    Base64Form form;
};
// The quickest first.
constexpr NamedForm kForms[] = {
    {"avx512_vbmi", Base64Form::avx512_vbmi}, {"avx2", Base64Form::avx2}, {"portable", Base64Form::portable}};

const NamedForm& chosen_form()
{
    static const NamedForm& chosen = []() -> const NamedForm& {
        if (const char* forced = forced_form("BASE64")) {
            for (const NamedForm& f : kForms)
                if (std::strcmp(f.name, forced) == 0 && base64_form_runs(f.form)) return f;
        }
        for (const NamedForm& f : kForms)
            if (base64_form_runs(f.form)) return f;
        return kForms[2];
    }();
    return chosen;
}

}  // namespace

const char* base64_form_name()
{
    return chosen_form().name;
}

size_t write_base64_lines(std::string_view data, char* out)
{
    static const Base64Form quickest = chosen_form().form;
    return write_lines(data, out, quickest);
}

}  // namespace velmar::common

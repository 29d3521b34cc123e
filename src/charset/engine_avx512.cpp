// UTF-8 to the multibyte charsets, 64 input bytes at a time in 64-byte
// vectors. The masks that find a block's characters are those of the
// 16-byte form in engine.cpp; what differs is the rest: the values of all
// the characters are computed and packed side by side by one compress, the
// cells are looked up one by one into an array in a loop of loads and
// stores alone, and the output bytes of up to 32 characters are packed by
// one compress, so that no step waits on the length of the character
// before it.
#include "charset/engine_avx512.h"

#include <cstring>

#include "charset/encoding.h"
#include "common/cpu.h"

#if VELMAR_MODERN_X86
#include <immintrin.h>
#define VELMAR_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi,bmi2,popcnt")))
#endif

namespace velmar::charset::avx512 {

#if VELMAR_MODERN_X86

bool runs()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return modern_x86() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2");
    }();
    return yes;
}

namespace {

using u8 = unsigned char;

// Up to 32 characters' output pairs at `pairs` (a cell's two bytes; the
// second counts only where it is not zero) packed and stored at o (64 bytes
// are stored); returns the bytes that count.
VELMAR_TARGET_AVX512 inline unsigned pack(const std::uint16_t* pairs, unsigned count, u8* o)
{
    const __m512i w = _mm512_loadu_si512(pairs);
    const std::uint64_t used = count >= 32 ? ~0ULL : (1ULL << (2 * count)) - 1;
    const std::uint64_t keep = (0x5555555555555555ULL | _mm512_test_epi8_mask(w, w)) & used;
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, w));
    return static_cast<unsigned>(__builtin_popcountll(keep));
}

// The values of the 32 positions at q (34 bytes readable), each read as
// ASCII where its byte is below 0x80 and as the lead of three bytes
// otherwise; those whose bit is set in `starts` are stored side by side at
// `out` (64 bytes are stored). Returns how many.
VELMAR_TARGET_AVX512 inline unsigned values(const u8* q, std::uint32_t starts, std::uint32_t high, std::uint16_t* out)
{
    const __mmask32 all = ~0u;
    const __m512i a = _mm512_maskz_cvtepu8_epi16(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)));
    const __m512i b = _mm512_maskz_cvtepu8_epi16(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1)));
    const __m512i c = _mm512_maskz_cvtepu8_epi16(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 2)));
    const __m512i low6 = _mm512_set1_epi16(0x3F);
    const __m512i three =
        _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(a, 12), _mm512_slli_epi16(_mm512_and_si512(b, low6), 6)),
                        _mm512_and_si512(c, low6));
    const __m512i v = _mm512_mask_blend_epi16(high, a, three);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi16(starts, v));
    return static_cast<unsigned>(__builtin_popcount(starts));
}

}  // namespace

VELMAR_TARGET_AVX512 void utf8_to_mb_blocks(const u8*& p_ref, const u8* end, u8*& o_ref, const u8* o_end,
                                            const std::uint16_t* codes)
{
    const u8* p = p_ref;
    u8* o = o_ref;
    // Room for 64 values or pairs and the 32 that a store past them takes.
    // The lookups run eight at a time, past the last value into ones that
    // are zero or left from an earlier block: any 16-bit value has a cell.
    alignas(64) std::uint16_t vals[96] = {};
    alignas(64) std::uint16_t pairs[96];
    while (end - p >= 72 && o_end - o >= 160) {
        const __m512i v = _mm512_loadu_si512(p);
        const std::uint64_t high = _mm512_movepi8_mask(v);
        if (!high) {
            _mm512_storeu_si512(o, v);
            p += 64;
            o += 64;
            continue;
        }
        const std::uint64_t cont = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-64));
        const std::uint64_t lead3 =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(0xE1))), _mm512_set1_epi8(15));
        // As in the 16-byte form: E0 (overlong forms) and every other high
        // byte that is neither a continuation nor a lead end the block.
        const std::uint64_t bad = (cont ^ (lead3 << 1 | lead3 << 2)) | (high & ~(cont | lead3));
        unsigned length = bad ? static_cast<unsigned>(__builtin_ctzll(bad)) : 64;
        std::uint64_t taken = length == 64 ? ~0ULL : (1ULL << length) - 1;
        const std::uint64_t cut = lead3 & taken & ~(taken >> 2);
        if (cut) {
            length = static_cast<unsigned>(__builtin_ctzll(cut));
            taken = (1ULL << length) - 1;
        }
        const std::uint64_t starts = (~high | lead3) & taken;
        unsigned count = values(p, static_cast<std::uint32_t>(starts), static_cast<std::uint32_t>(high), vals);
        count += values(p + 32, static_cast<std::uint32_t>(starts >> 32), static_cast<std::uint32_t>(high >> 32),
                        vals + count);
        // The lookups one by one: a gather of sixteen is slower than sixteen
        // loads on the processors measured. The empty asm keeps the compiler
        // from making it one.
        for (unsigned i = 0; i < count; i += 8) {
            _Pragma("GCC unroll 8") for (unsigned k = 0; k < 8; ++k)
            {
                unsigned value = vals[i + k];
                __asm__("" : "+r"(value));
                pairs[i + k] = codes[value];
            }
        }
        o += pack(pairs, count, o);
        if (count > 32) o += pack(pairs + 32, count - 32, o);
        p += length;
        if (bad) {
            std::size_t len;
            const std::uint16_t u = utf8_char_decode(p, static_cast<std::size_t>(end - p), &len);
            p += len;
            const std::uint16_t pair = codes[u];
            std::memcpy(o, &pair, 2);
            o += pair > 0xFF ? 2 : 1;
        }
    }
    p_ref = p;
    o_ref = o;
}

#else

bool runs()
{
    return false;
}

void utf8_to_mb_blocks(const unsigned char*&, const unsigned char*, unsigned char*&, const unsigned char*,
                       const std::uint16_t*)
{}

#endif

}  // namespace velmar::charset::avx512

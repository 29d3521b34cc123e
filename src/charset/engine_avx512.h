// The 64-byte form of UTF-8 to CP949, Big5 and Shift_JIS (the "avx512"
// conversion form), for processors with AVX-512 byte, word and compress
// instructions. engine.cpp calls it for the bulk of a text and finishes the
// rest with its own loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmar::charset::avx512 {

// True when the build has this form and the processor runs it (AVX-512 F,
// BW, VL and VBMI2).
bool runs();

// Converts whole blocks of UTF-8 at p while at least 72 input bytes and 160
// bytes of room at o are left, with `pairs` the target's output for every
// 16-bit value: one or two bytes in memory order, the second zero for one.
// Moves p and o past what it did, leaving p at a character start.
void utf8_to_mb_blocks(const unsigned char*& p, const unsigned char* end, unsigned char*& o, const unsigned char* o_end,
                       const std::uint16_t* pairs);

}  // namespace velmar::charset::avx512

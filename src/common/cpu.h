// Loops that pay for a second build on newer x86 processors.
//
// Such loops are compiled twice: as they are, and with VELMAR_TARGET_MODERN
// for processors with AVX2, BMI1/2 and POPCNT, where the same code gets
// three-operand vector instructions, one-instruction bit scans and counts,
// and may use 32-byte vectors. modern_x86() makes the choice once per
// process. Defining VELMAR_BASELINE_ONLY builds the first form alone, so
// that it can be tested on such a processor.
#pragma once

// Code shared by both forms must be inlined into each, so that it is
// compiled for that form's target.
#define VELMAR_INLINE inline __attribute__((always_inline))

#if defined(__x86_64__) && defined(__GNUC__) && !defined(VELMAR_BASELINE_ONLY)
#define VELMAR_MODERN_X86 1
#define VELMAR_TARGET_MODERN __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define VELMAR_MODERN_X86 0
#endif

namespace velmar {

// True when this processor runs the VELMAR_TARGET_MODERN forms (always
// false without them).
bool modern_x86();

}  // namespace velmar

// Loops that pay for a second build on newer x86 processors, and the facts
// of the processor that choose between the builds.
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

// True when this processor deposits bits (PDEP) in one quick instruction:
// every one with BMI2 but AMD's before family 0x19 (Zen 3), which run it in
// microcode, tens of cycles or more. False where modern_x86() is.
bool quick_bit_deposit();

// True when this processor runs AVX-512 with byte and word operations and
// the byte permutes (F, BW, VBMI). False without the modern forms.
bool avx512_vbmi();

// The processor as a person would name it: its brand string, then vendor,
// family and model in hex, e.g. "AMD EPYC (AuthenticAMD family 0x1A model
// 0x02)". Read once; "unknown processor" where it cannot be asked.
const char* processor_model();

// The form a test or a bench forces on `job` through the environment: the
// value of VELMAR_FORM_<job> (job as "SUBSTR", "BASE64", "CHARSET"), read
// once per job and process; nullptr when it is unset or empty. The chooser
// of that job ignores a name it does not know or a form this processor
// cannot run.
const char* forced_form(const char* job);

}  // namespace velmar

/*
 * Reads the processor's identity and features, and turns them into the yes/no answers by which
 * callers pick a build of a loop. One cached CPUID record serves both the bit-deposit test and the
 * printable name, while the feature tests use the compiler's builtins. These facts sit in
 * function-local statics: the first call does the work and later calls reuse it. The environment
 * override stands apart, as it returns a name without checking it against the processor.
 */
#include "common/cpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VELMAR_HAS_CPUID 1
#else
#define VELMAR_HAS_CPUID 0
#endif

namespace velmar {

namespace {

#if VELMAR_HAS_CPUID
struct Identity {
    char vendor[13] = {};
    unsigned family = 0;
    unsigned model = 0;
    bool known = false;
};

Identity identify()
{
    Identity id;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return id;
    // CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX, in that order. The thirteenth
    // byte stays zero and ends the string.
    std::memcpy(id.vendor, &ebx, 4);
    std::memcpy(id.vendor + 4, &edx, 4);
    std::memcpy(id.vendor + 8, &ecx, 4);
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return id;
    // The extended fields count only where the base family says so.
    const unsigned base_family = eax >> 8 & 0xF;
    const unsigned base_model = eax >> 4 & 0xF;
    // Base family 0xF with extended family 0xA gives 0x19.
    id.family = base_family == 0xF ? base_family + (eax >> 20 & 0xFF) : base_family;
    // The shift by 12 leaves the extended model in the high four bits: extended 2 and base 1 give
    // 0x21.
    id.model = base_family == 0x6 || base_family == 0xF ? (eax >> 12 & 0xF0) | base_model : base_model;
    id.known = true;
    return id;
}

const Identity& identity()
{
    static const Identity id = identify();
    return id;
}
#endif

}  // namespace

bool modern_x86()
{
#if VELMAR_MODERN_X86
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
    }();
    return yes;
#else
    return false;
#endif
}

bool quick_bit_deposit()
{
#if VELMAR_MODERN_X86
    if (!modern_x86()) return false;
    const Identity& id = identity();
    if (!id.known) return false;
    if (std::strcmp(id.vendor, "AuthenticAMD") != 0) return true;
    return id.family >= 0x19;
#else
    return false;
#endif
}

bool avx512_vbmi()
{
#if VELMAR_MODERN_X86
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return yes;
#else
    return false;
#endif
}

const char* processor_model()
{
    static const std::string model = [] {
#if VELMAR_HAS_CPUID
        const Identity& id = identity();
        if (!id.known) return std::string("unknown processor");
        std::string brand;
        unsigned eax, ebx, ecx, edx;
        // EAX returns the highest extended leaf; the brand text needs leaves 0x80000002 to
        // 0x80000004.
        if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) && eax >= 0x80000004u) {
            // Three leaves of 16 bytes fill 48, and the last byte stays zero as the terminator.
            char text[49] = {};
            for (unsigned leaf = 0; leaf < 3; ++leaf) {
                unsigned r[4];
                __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
                std::memcpy(text + 16 * leaf, r, sizeof r);
            }
            brand = text;
            // Brand strings are padded with spaces, some at the front.
            const auto first = brand.find_first_not_of(' ');
            const auto last = brand.find_last_not_of(' ');
            // A brand of nothing but spaces becomes empty, so the facts are returned alone.
            brand = first == std::string::npos ? std::string() : brand.substr(first, last - first + 1);
        }
        char facts[64];
        std::snprintf(facts, sizeof facts, "%s family 0x%02X model 0x%02X", id.vendor, id.family, id.model);
        return brand.empty() ? std::string(facts) : brand + " (" + facts + ")";
#else
        return std::string("unknown processor");
#endif
    }();
    return model.c_str();
}

const char* forced_form(const char* job)
{
    // Asked by the choosers once each, at their first use; the values stay
    // for the process, so the pointers handed out stay valid.
    static std::mutex lock;
    static std::map<std::string, std::string> read;
    std::lock_guard<std::mutex> hold(lock);
    auto it = read.find(job);
    if (it == read.end()) {
        const char* value = std::getenv((std::string("VELMAR_FORM_") + job).c_str());
        // An unset variable is stored as an empty string, so it is not looked up again and a later
        // change to the environment goes unseen.
        it = read.emplace(job, value ? value : "").first;
    }
    return it->second.empty() ? nullptr : it->second.c_str();
}

}  // namespace velmar

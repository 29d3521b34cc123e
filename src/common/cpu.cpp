#include "common/cpu.h"

namespace velmar {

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

}  // namespace velmar

// Delimited pattern, replacement and subject from one input, split at the
// first two 0x01 bytes; the pattern limits are kept small so hostile
// patterns end quickly. Also runs the address and name checks on the
// subject.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "checks/checks.h"
#include "common/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\1');
    const size_t second = first == std::string_view::npos ? first : input.find('\1', first + 1);
    if (second == std::string_view::npos) return 0;
    const std::string_view pattern = input.substr(0, first);
    const std::string_view replacement = input.substr(first + 1, second - first - 1);
    const std::string_view subject = input.substr(second + 1);

    velmar::CallContext ctx;
    ctx.limits.backtrack_limit = 20000;
    ctx.limits.recursion_limit = 2000;
    try {
        velmar::common::preg_replace(ctx, velmar::common::Regex(pattern), velmar::common::Replacement(replacement),
                                     subject);
    } catch (const std::invalid_argument&) {
        // A rejected pattern is one of the outcomes.
    }
    velmar::checks::is_email(ctx, subject);
    velmar::checks::is_url(ctx, subject);
    velmar::checks::check_uristr(ctx, subject);
    velmar::checks::check_filename(ctx, subject);
    return 0;
}

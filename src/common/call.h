// What one script call carries through the PHP-free core: the pattern limits
// the host is configured with, and the warnings the core wants raised once it
// has finished. Errors that must end the script are thrown as velmar::Fatal.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar {

// Ends the script with exactly this message once the handler has unwound.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PatternLimits {
    long backtrack_limit = 1000000;  // pcre.backtrack_limit
    long recursion_limit = 100000;   // pcre.recursion_limit
};

struct CallContext {
    PatternLimits limits;
    // Raised in order as E_WARNING, each after the name of the function the
    // script called ("name(): "), whatever routine inside met the fault.
    std::vector<std::string> warnings;

    void warn(std::string message) { warnings.push_back(std::move(message)); }
};

// The host's reading of a path a script names, as PHP's own file functions
// read it: made absolute against the request's working directory and held
// to open_basedir. Nothing when refused, the reason warned in ctx or by the
// host itself.
using ResolveScriptPath = std::function<std::optional<std::string>(std::string_view path, CallContext& ctx)>;

}  // namespace velmar

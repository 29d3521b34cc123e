// Script functions of the client group: agentinfo_lib, get_hostname_lib,
// get_microtime_lib.
#include "module/binding.h"

#include <optional>
#include <string>

#include "client/address.h"
#include "client/agent.h"
#include "client/microtime.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

// The text examined is the one user_agent() supplies, not an argument of the script.
PHP_FUNCTION(agentinfo_lib)
{
    // Arguments are accepted and ignored.
    velmar::module::run(execute_data, return_value, 0, UINT32_MAX, [&](Args&, Result& result, CallContext& ctx) {
        result.set_array(velmar::client::agentinfo(ctx, velmar::module::user_agent()));
    });
}

PHP_FUNCTION(get_hostname_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext& ctx) {
        std::optional<std::string_view> address;
        // A missing second argument leaves address without a value, which makes get_hostname use
        // the client's address. An empty string passed explicitly is a different case: it warns
        // and yields no result.
        if (args.count() > 1) address = args.string(1);
        const bool resolve = args.integer(0) != 0;
        const velmar::client::RequestSources sources{velmar::module::request_variable, velmar::module::request_value};
        // No lookup is passed, so the default reverse_lookup asks the system resolver, and the
        // call can wait on it.
        result.set_string_or_false(velmar::client::get_hostname(ctx, sources, resolve, address));
    });
}

// Stamps "0.25000000 101" and "0.00000000 102" give the string "0.75"; the start comes first, and
// swapping them changes the sign.
PHP_FUNCTION(get_microtime_lib)
{
    velmar::module::run(execute_data, return_value, 2, 2, [&](Args& args, Result& result, CallContext&) {
        const std::string_view start = args.string(0);
        const std::string_view end = args.string(1);
        result.set_string_or_false(velmar::client::elapsed_time(start, end));
    });
}

// Script functions of the client group: agentinfo_lib, get_hostname_lib,
// get_microtime_lib.
#include "module/binding.h"

#include <optional>
#include <string>

#include "client/address.h"
#include "client/agent.h"
#include "client/microtime.h"

namespace {

std::optional<std::string> server_variable(std::string_view name)
{
    return velmar::module::server_var(name);
}

}  // namespace

PHP_FUNCTION(agentinfo_lib)
{
    // Arguments are accepted and ignored.
    velmar::module::run(execute_data, return_value, 0, UINT32_MAX,
        [&](velmar::module::Args&, velmar::module::Result& result, velmar::CallContext& ctx) {
            result.set_array(velmar::client::agentinfo(ctx, velmar::module::user_agent()));
        });
}

PHP_FUNCTION(get_hostname_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext& ctx) {
            std::optional<std::string_view> address;
            if (args.count() > 1) address = args.string(1);
            const bool resolve = args.integer(0) != 0;
            const velmar::client::RequestSources sources{velmar::module::request_variable,
                                                         velmar::module::environment_variable,
                                                         server_variable};
            std::optional<std::string> name =
                velmar::client::get_hostname(ctx, sources, resolve, address);
            if (name) {
                result.set_string(*name);
            } else {
                result.set_bool(false);
            }
        });
}

PHP_FUNCTION(get_microtime_lib)
{
    velmar::module::run(execute_data, return_value, 2, 2,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext&) {
            std::string_view start = args.string(0);
            std::string_view end = args.string(1);
            std::optional<std::string> elapsed = velmar::client::elapsed_time(start, end);
            if (elapsed) {
                result.set_string(*elapsed);
            } else {
                result.set_bool(false);
            }
        });
}

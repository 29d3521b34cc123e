// Script functions of the image group.
#include "module/binding.h"
#include "module/engine_compat.h"

extern "C" {
#include "SAPI.h"
}

#include <gd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "common/strings.h"
#include "files/fetch.h"
#include "image/image.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

namespace {

// libgd's messages outside a resize, once this module's routine has taken
// over from PHP's gd extension's: raised as that extension raises them, so
// that its own functions keep their notices and warnings. Without it nothing
// else here uses libgd, and libgd's own default is the standard error.
void gd_extension_message(int level, const char* format, va_list args)
{
    if (!zend_hash_str_exists(&module_registry, "gd", sizeof "gd" - 1)) {
        std::vfprintf(stderr, format, args);
        return;
    }
    int type = E_ERROR;
    switch (level) {
    case GD_DEBUG:
    case GD_INFO:
    case GD_NOTICE:
        type = E_NOTICE;
        break;
    case GD_WARNING:
        type = E_WARNING;
        break;
    default:
        break;
    }
    velmar::module::raise_verror(type, format, args);
}

// The host's side of a resize: response headers, the page, libgd's work
// (its messages become the call's warnings in the core), and the fetch of a
// remote source.
class ResizeHost final : public velmar::image::Host {
public:
    explicit ResizeHost(velmar::CallContext& ctx) : ctx_(ctx) {}
    void add_header(std::string_view line) override
    {
        velmar::module::host_call([&] { sapi_add_header_ex(line.data(), line.size(), true, true); });
    }
    void write(std::string_view block) override { velmar::module::write_output(block); }
    void library(void (*work)(void*), void* data) override
    {
        velmar::module::host_call([&] { work(data); });
    }
    velmar::image::RemoteCopy fetch_to_file(std::string_view url, const std::string& file_name,
                                            uint64_t max_bytes) override
    {
        using velmar::files::FileFetch;
        using velmar::image::RemoteCopy;
        velmar::files::FetchOptions options;
        options.timeout_seconds = velmar::module::default_socket_timeout();
        options.max_bytes = static_cast<size_t>(std::min<uint64_t>(max_bytes, SIZE_MAX));
        switch (velmar::files::fetch_remote_to_file(url, file_name, options, ctx_)) {
        case FileFetch::whole:
            return RemoteCopy::whole;
        case FileFetch::over_bound:
            return RemoteCopy::over_bound;
        case FileFetch::failed:
            break;
        }
        return RemoteCopy::failed;
    }

private:
    velmar::CallContext& ctx_;
};

// The request as the script gave it: paths resolved as PHP's file functions
// resolve them, and the settings the core needs. None when a path is
// refused (warned).
std::optional<velmar::image::Request> read_request(Args& args, CallContext& ctx)
{
    velmar::image::Request rq;
    rq.source = args.string(0);
    rq.type = args.string_or(1, "jpeg");
    rq.width = args.integer_or(2, 0);
    rq.height = args.integer_or(3, 0);
    const std::string_view output = args.string_or(4, std::string_view());

    if (!output.empty()) {
        rq.output = velmar::module::resolve_script_path(output, ctx);
        if (!rq.output) return std::nullopt;
    }
    rq.remote = velmar::common::is_http_url(rq.source);
    // An empty source is no path to refuse: it is one that cannot be
    // opened, as the fatal error says.
    if (!rq.remote && !rq.source.empty()) {
        std::optional<std::string> source = velmar::module::resolve_script_path(rq.source, ctx);
        if (!source) return std::nullopt;
        rq.source_path = std::move(*source);
    }
    rq.temp_dir = velmar::module::temporary_directory();
    rq.memory_limit = velmar::module::memory_limit_bytes();
    return rq;
}

}  // namespace

PHP_FUNCTION(imgresize_lib)
{
    velmar::module::run(execute_data, return_value, 1, 5, [&](Args& args, Result& result, CallContext& ctx) {
        std::optional<velmar::image::Request> rq = read_request(args, ctx);
        if (!rq) return result.set_false();
        static std::once_flag fallback_once;
        std::call_once(fallback_once, [] { velmar::image::set_library_fallback(gd_extension_message); });
        ResizeHost host(ctx);
        result.set_bool(velmar::image::imgresize(*rq, host, ctx));
    });
}

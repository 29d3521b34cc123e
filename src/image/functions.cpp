// Script functions of the image group.
#include "module/binding.h"

extern "C" {
#include "SAPI.h"
#include "main/fopen_wrappers.h"
#include "main/php_open_temporary_file.h"
#include "ext/standard/file.h"
}

#include <cstring>
#include <optional>
#include <string>

#include "files/fetch.h"
#include "image/image.h"

namespace {

// The host's side of a resize: response headers, the page, libgd's work
// (PHP's gd extension, when loaded, turns libgd's messages into PHP errors,
// which may end the script), and the fetch of a remote source.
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
    bool fetch_to_file(std::string_view url, const std::string& file_name) override
    {
        velmar::files::FetchOptions options;
        options.timeout_seconds = FG(default_socket_timeout);
        return velmar::files::fetch_remote_to_file(url, file_name, options, ctx_);
    }

private:
    velmar::CallContext& ctx_;
};

// A path the script names, resolved against its working directory and held
// to open_basedir; none (after a warning) when refused, empty when it
// cannot be resolved (so that opening it fails).
std::optional<std::string> script_path(std::string_view path, velmar::CallContext& ctx)
{
    if (std::memchr(path.data(), '\0', path.size())) {
        ctx.warn("Path must not contain any null bytes");
        return std::nullopt;
    }
    std::string given(path);
    char resolved[MAXPATHLEN];
    bool expanded = false, allowed = false;
    velmar::module::host_call([&] {
        expanded = expand_filepath(given.c_str(), resolved) != nullptr;
        allowed = expanded && php_check_open_basedir(resolved) == 0;
    });
    if (!expanded) return std::string();
    if (!allowed) return std::nullopt;
    return std::string(resolved);
}

uint64_t memory_limit()
{
    const zend_long limit = PG(memory_limit);
    return limit > 0 ? static_cast<uint64_t>(limit) : 0;
}

}  // namespace

PHP_FUNCTION(imgresize_lib)
{
    velmar::module::run(execute_data, return_value, 1, 5,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext& ctx) {
            velmar::image::Request rq;
            rq.source = args.string(0);
            rq.type = args.count() > 1 ? args.string(1) : std::string_view("jpeg");
            rq.width = args.count() > 2 ? args.integer(2) : 0;
            rq.height = args.count() > 3 ? args.integer(3) : 0;
            const std::string_view output = args.count() > 4 ? args.string(4) : std::string_view();

            if (!output.empty()) {
                rq.output = script_path(output, ctx);
                if (!rq.output) return result.set_bool(false);
            }
            rq.remote = velmar::image::is_http_url(rq.source);
            if (!rq.remote) {
                std::optional<std::string> source = script_path(rq.source, ctx);
                if (!source) return result.set_bool(false);
                rq.source_path = std::move(*source);
            }
            rq.temp_dir = php_get_temporary_directory();
            rq.memory_limit = memory_limit();

            ResizeHost host(ctx);
            result.set_bool(velmar::image::imgresize(rq, host, ctx));
        });
}

// Script functions of the files group.
#include "module/binding.h"

#include <optional>
#include <string>

#include "common/strings.h"
#include "files/fetch.h"
#include "files/sizes.h"
#include "files/whole.h"

namespace {

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

// A file's content, at most `limit` bytes by getfile_lib's rule; only the
// bytes actually read reach the result.
void read_into_result(const std::string& resolved, long limit, Result& result)
{
    velmar::files::ReadFile file(resolved);
    const size_t length = velmar::files::limited_length(file.size(), limit);
    result.fill_string(length, [&](char* out) { return file.read_into(out, length); });
}

bool is_http_url(std::string_view path)
{
    return path.size() >= 7 && velmar::common::ascii_iequal(path.substr(0, 7), "http://");
}

}  // namespace

PHP_FUNCTION(human_fsize_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext&) {
            const bool exact = args.count() > 1 && args.integer(1) != 0;
            const double size = args.number(0);
            result.set_string(velmar::files::human_fsize(size, exact));
        });
}

PHP_FUNCTION(getfiletype_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext&) {
            std::optional<std::string> type = velmar::files::getfiletype(args.string(0));
            if (type) {
                result.set_string(*type);
            } else {
                result.set_bool(false);
            }
        });
}

PHP_FUNCTION(getfile_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext& ctx) {
        const long limit = args.count() > 1 ? args.integer(1) : 0;
        const std::string_view path = args.string(0);
        if (path.empty()) return result.set_bool(false);
        const std::optional<std::string> resolved = velmar::module::resolve_script_path(path, ctx);
        if (!resolved) return result.set_bool(false);
        read_into_result(*resolved, limit, result);
    });
}

PHP_FUNCTION(putfile_lib)
{
    velmar::module::run(execute_data, return_value, 2, 3, [&](Args& args, Result& result, CallContext& ctx) {
        const long append = args.count() > 2 ? args.integer(2) : 0;
        const std::string_view path = args.string(0);
        const std::string_view text = args.string(1);
        if (path.empty()) return result.set_bool(false);
        const std::optional<std::string> resolved = velmar::module::resolve_script_path(path, ctx);
        if (!resolved) return result.set_bool(false);
        velmar::files::write_text_file(*resolved, text, append);
    });
}

PHP_FUNCTION(readfile_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext& ctx) {
        const long use_include_path = args.count() > 1 ? args.integer(1) : 0;
        const std::string path = velmar::common::trim_space(args.string(0));

        if (is_http_url(path)) {
            velmar::files::FetchOptions options;
            options.timeout_seconds = velmar::module::default_socket_timeout();
            options.max_bytes = velmar::module::memory_limit_bytes();
            std::optional<velmar::files::Reply> reply = velmar::files::fetch_remote(path, options, ctx);
            if (!reply) return;  // null; any failure is warned
            const size_t length = reply->size();
            result.fill_string(length, [&](char* out) {
                reply->drain_into(out);
                return length;
            });
            return;
        }

        if (path.find('\0') != std::string_view::npos) {
            ctx.warn("Path must not contain any null bytes");
            return result.set_bool(false);
        }
        std::string name(path);
        if (name.empty()) {
            ctx.warn("File/URL  is not found \n");
            return result.set_string("");
        }
        if (use_include_path != 0 && name[0] != '/')
            name = velmar::files::find_in_include_path(velmar::module::include_path(), name,
                                                       velmar::module::script_path_exists);
        const std::optional<std::string> resolved = velmar::module::resolve_script_path(name, ctx);
        if (!resolved) return result.set_bool(false);
        if (!velmar::module::script_path_exists(*resolved)) {
            ctx.warn("File/URL " + name + " is not found \n");
            return result.set_string("");
        }
        read_into_result(*resolved, 0, result);
    });
}

PHP_FUNCTION(filelist_lib)
{
    velmar::module::run(execute_data, return_value, 1, 3, [&](Args& args, Result& result, CallContext& ctx) {
        const std::string_view directory = args.string(0);
        const std::string_view selector = args.count() > 1 ? args.string(1) : std::string_view();
        const std::string_view pattern = args.count() > 2 ? args.string(2) : std::string_view();
        if (directory.empty()) return result.set_bool(false);
        const std::optional<std::string> resolved = velmar::module::resolve_script_path(directory, ctx);
        if (!resolved) return result.set_bool(false);
        std::optional<std::vector<std::string>> names =
            velmar::files::list_directory(*resolved, directory, selector, pattern, ctx);
        if (!names) return result.set_bool(false);
        result.set_list(*names);
    });
}

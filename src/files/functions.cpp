// Script functions of the files group.
#include "module/binding.h"

#include <optional>
#include <string>

#include "files/fetch.h"
#include "files/readfile.h"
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
    // The length is fixed before any byte is read: for a file of 10 bytes, a limit of 4 gives 4,
    // while 0 or 20 gives 10.
    const size_t length = velmar::files::limited_length(file.size(), limit);
    result.fill_string(length, [&](char* out) { return file.read_into(out, length); });
}

// The reply's body, or null when the fetch failed (warned in ctx).
void fetch_into_result(std::string_view url, Result& result, CallContext& ctx)
{
    velmar::files::FetchOptions options;
    options.timeout_seconds = velmar::module::default_socket_timeout();
    options.max_bytes = velmar::module::memory_limit_bytes();
    std::optional<velmar::files::Reply> reply = velmar::files::fetch_remote(url, options, ctx);
    if (!reply) return;
    const size_t length = reply->size();
    result.fill_string(length, [&](char* out) {
        reply->drain_into(out);
        return length;
    });
}

// A path a script names, resolved; nothing for an empty one (no warning)
// or one PHP's rules refuse (warned).
std::optional<std::string> script_path(std::string_view path, CallContext& ctx)
{
    if (path.empty()) return std::nullopt;
    return velmar::module::resolve_script_path(path, ctx);
}

}  // namespace

PHP_FUNCTION(human_fsize_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        const bool exact = args.integer_or(1, 0) != 0;
        const double size = args.number(0);
        result.set_string(velmar::files::human_fsize(size, exact));
    });
}

PHP_FUNCTION(getfiletype_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext&) {
        result.set_string_or_false(velmar::files::getfiletype(args.string(0)));
    });
}

PHP_FUNCTION(getfile_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext& ctx) {
        const long limit = args.integer_or(1, 0);
        const std::optional<std::string> resolved = script_path(args.string(0), ctx);
        if (!resolved) return result.set_false();
        read_into_result(*resolved, limit, result);
    });
}

PHP_FUNCTION(putfile_lib)
{
    velmar::module::run(execute_data, return_value, 2, 3, [&](Args& args, Result& result, CallContext& ctx) {
        const long append = args.integer_or(2, 0);
        const std::string_view path = args.string(0);
        const std::string_view text = args.string(1);
        const std::optional<std::string> resolved = script_path(path, ctx);
        if (!resolved) return result.set_false();
        velmar::files::write_text_file(*resolved, text, append);
    });
}

PHP_FUNCTION(readfile_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext& ctx) {
        const bool use_include_path = args.integer_or(1, 0) != 0;
        const std::string_view given = args.string(0);
        const velmar::files::ScriptPaths paths{velmar::module::resolve_script_path, velmar::module::script_path_exists};
        const velmar::files::ReadSource source =
            velmar::files::readfile_source(ctx, given, use_include_path, velmar::module::include_path(), paths);
        switch (source.kind) {
        case velmar::files::ReadSource::Kind::remote:
            return fetch_into_result(source.path, result, ctx);
        case velmar::files::ReadSource::Kind::file:
            return read_into_result(source.path, 0, result);
        case velmar::files::ReadSource::Kind::missing:
            return result.set_string("");
        case velmar::files::ReadSource::Kind::refused:
            return result.set_false();
        }
    });
}

PHP_FUNCTION(filelist_lib)
{
    velmar::module::run(execute_data, return_value, 1, 3, [&](Args& args, Result& result, CallContext& ctx) {
        const std::string_view directory = args.string(0);
        const std::string_view selector = args.string_or(1, {});
        const std::string_view pattern = args.string_or(2, {});
        const std::optional<std::string> resolved = script_path(directory, ctx);
        if (!resolved) return result.set_false();
        std::optional<std::vector<std::string>> names =
            velmar::files::list_directory(*resolved, directory, selector, pattern, ctx);
        if (!names) return result.set_false();
        result.set_list(*names);
    });
}

#include "files/readfile.h"

#include "common/strings.h"
#include "files/whole.h"

namespace velmar::files {

ReadSource readfile_source(CallContext& ctx, std::string_view given, bool use_include_path,
                           std::string_view include_path, const ScriptPaths& paths)
{
    std::string name = common::trim_space(given);
    if (common::is_http_url(name)) return {ReadSource::Kind::remote, std::move(name)};
    // No separate test for NUL bytes: the include-path search finds no file
    // of such a name, and resolving refuses it with PHP's own warning.
    if (name.empty()) {
        ctx.warn("File/URL  is not found \n");
        return {ReadSource::Kind::missing, {}};
    }
    if (use_include_path && name[0] != '/') name = find_in_include_path(include_path, name, paths.exists);
    std::optional<std::string> resolved = paths.resolve(name, ctx);
    if (!resolved) return {ReadSource::Kind::refused, {}};
    if (!paths.exists(*resolved)) {
        ctx.warn("File/URL " + name + " is not found \n");
        return {ReadSource::Kind::missing, {}};
    }
    return {ReadSource::Kind::file, std::move(*resolved)};
}

}  // namespace velmar::files

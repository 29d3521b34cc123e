// Where readfile_lib takes its text from. The host's part (resolving a path
// as PHP's file functions do, asking whether something is there) comes in
// as callbacks, the include path as a plain value, so every rule of the
// choice runs the same inside the host and in a test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::files {

struct ScriptPaths {
    ResolveScriptPath resolve;
    // Whether something exists at the path, as the file system says now.
    std::function<bool(const std::string& path)> exists;
};

struct ReadSource {
    enum class Kind {
        remote,   // fetch `path`, an "http://" URL
        file,     // read `path`, resolved, which existed when asked
        missing,  // nothing there (warned): the result is ""
        refused,  // the path may not be used (warned): the result is false
    };
    Kind kind;
    std::string path;
};

// readfile_lib's choice for the text a script gave. The text is trimmed of
// white space first. An "http://" URL in any letter case is fetched;
// anything else is a local path: with `use_include_path`, a relative one is
// searched for along `include_path` (find_in_include_path), then resolved
// and checked for existence. A missing file warns "File/URL <name> is not
// found \n" with the name as searched, not as resolved.
ReadSource readfile_source(CallContext& ctx, std::string_view given, bool use_include_path,
                           std::string_view include_path, const ScriptPaths& paths);

}  // namespace velmar::files

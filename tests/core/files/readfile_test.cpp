#include "files/readfile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using velmar::CallContext;
using velmar::files::readfile_source;
using velmar::files::ReadSource;
using velmar::files::ScriptPaths;
using Kind = ReadSource::Kind;

// A host whose working directory is /cwd, which refuses NUL bytes as PHP
// does and refuses /secret silently (as open_basedir warns on its own), and
// whose file system holds `present`. Every question it is asked is kept.
struct FakeHost {
    std::set<std::string> present{"/cwd/a.txt", "/lib/inc.txt", "/cwd/lib/rel.txt", "/secret/key"};
    std::vector<std::string> resolved, stat;

    ScriptPaths paths()
    {
        return {[this](std::string_view path, CallContext& ctx) -> std::optional<std::string> {
                    resolved.emplace_back(path);
                    if (path.find('\0') != std::string_view::npos) {
                        ctx.warn("Path must not contain any null bytes");
                        return std::nullopt;
                    }
                    std::string absolute = path[0] == '/' ? std::string(path) : "/cwd/" + std::string(path);
                    if (absolute.rfind("/secret/", 0) == 0) return std::nullopt;
                    return absolute;
                },
                [this](const std::string& path) {
                    stat.push_back(path);
                    return path.find('\0') == std::string::npos && present.count(path) > 0;
                }};
    }
};

TEST(ReadfileSource, ChoosesUrlFileMissingOrRefused)
{
    const std::string not_found = "File/URL  is not found \n";
    struct Case {
        std::string given;
        bool use_include_path;
        std::string include_path;
        Kind kind;
        std::string path;
        std::vector<std::string> warnings;
    } const cases[] = {
        {"http://example.com/x", false, "", Kind::remote, "http://example.com/x", {}},
        {" \tHTTP://Example.COM/x\r\n", false, "", Kind::remote, "HTTP://Example.COM/x", {}},
        {"https://example.com/x", false, "", Kind::missing, "", {"File/URL https://example.com/x is not found \n"}},
        {"http:/a.txt", false, "", Kind::missing, "", {"File/URL http:/a.txt is not found \n"}},
        {"a.txt", false, "", Kind::file, "/cwd/a.txt", {}},
        {"  /cwd/a.txt\n", false, "", Kind::file, "/cwd/a.txt", {}},
        {"", false, "", Kind::missing, "", {not_found}},
        {" \r\n\t", true, "/lib", Kind::missing, "", {not_found}},
        {"none.txt", false, "", Kind::missing, "", {"File/URL none.txt is not found \n"}},
        // The name in the warning is the one searched for, not the resolved one.
        {"none.txt", true, ".", Kind::missing, "", {"File/URL ./none.txt is not found \n"}},
        {"inc.txt", true, ".:/lib", Kind::file, "/lib/inc.txt", {}},
        {"inc.txt", false, ".:/lib", Kind::missing, "", {"File/URL inc.txt is not found \n"}},
        {"rel.txt", true, "lib", Kind::file, "/cwd/lib/rel.txt", {}},
        {"/cwd/a.txt", true, "/lib:/other", Kind::file, "/cwd/a.txt", {}},  // absolute: no search
        {"/secret/key", false, "", Kind::refused, "", {}},
        {"key", true, "/secret", Kind::refused, "", {}},
        {"a.txt\0.jpg"s, false, "", Kind::refused, "", {"Path must not contain any null bytes"}},
        {"a.txt\0.jpg"s, true, ".:/lib", Kind::refused, "", {"Path must not contain any null bytes"}},
        {"a.txt\0.jpg"s, true, "/lib", Kind::refused, "", {"Path must not contain any null bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + " | " + c.include_path);
        FakeHost host;
        CallContext ctx;
        const ReadSource source = readfile_source(ctx, c.given, c.use_include_path, c.include_path, host.paths());
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.path, c.path);
        EXPECT_EQ(ctx.warnings, c.warnings);
    }
}

TEST(ReadfileSource, AsksTheHostOnlyWhatItNeeds)
{
    {
        // A URL is neither resolved nor looked for on disk.
        FakeHost host;
        CallContext ctx;
        readfile_source(ctx, "http://example.com/", true, ".:/lib", host.paths());
        EXPECT_TRUE(host.resolved.empty());
        EXPECT_TRUE(host.stat.empty());
    }
    {
        // The search asks for each candidate, the file is resolved once and
        // asked for again as resolved.
        FakeHost host;
        CallContext ctx;
        readfile_source(ctx, "inc.txt", true, "/none:.:/lib", host.paths());
        EXPECT_EQ(host.stat, (std::vector<std::string>{"/none/inc.txt", "/lib/inc.txt", "/lib/inc.txt"}));
        EXPECT_EQ(host.resolved, std::vector<std::string>{"/lib/inc.txt"});
    }
    {
        // A refused path is never looked for.
        FakeHost host;
        CallContext ctx;
        readfile_source(ctx, "/secret/key", false, "", host.paths());
        EXPECT_TRUE(host.stat.empty());
    }
}

}  // namespace

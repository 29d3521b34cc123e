// Differential check against the host itself: the PHP command line runs
// host_cases.php, which prints preg_replace results for pattern,
// replacement and subject combinations (empty matches, UTF-8 and broken
// UTF-8, NUL bytes, references), and each must come out the same here.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/patterns.h"

namespace {

std::string unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        out.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) return out;
        start = space + 1;
    }
}

TEST(HostReplace, SameResultsAsThePhpCommandLine)
{
    const std::string here = __FILE__;
    const std::string script = here.substr(0, here.rfind('/')) + "/host_cases.php";
    const std::string command = "php -n " + script + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) GTEST_SKIP() << "cannot run php";

    std::string output;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
    if (output.empty()) GTEST_SKIP() << "no php command line on this machine";

    size_t cases = 0, start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::vector<std::string> f = fields(output.substr(start, end - start));
        start = end + 1;
        ASSERT_EQ(f.size(), 4u);
        velmar::CallContext ctx;
        const std::string pattern = unhex(f[0]), replacement = unhex(f[1]), subject = unhex(f[2]);
        std::optional<std::string> got;
        bool rejected = false;
        try {
            got = velmar::common::preg_replace(ctx, velmar::common::Regex(pattern),
                                               velmar::common::Replacement(replacement), subject);
        } catch (const std::invalid_argument&) {
            rejected = true;
        }
        if (f[3] == "-") {
            // The host warns and gives null: the pattern is rejected, or a
            // run fails with a warning.
            EXPECT_TRUE(rejected || (!got.has_value() && ctx.warnings.size() == 1u))
                << pattern << " | " << replacement << " | " << f[2];
        } else {
            ASSERT_FALSE(rejected) << pattern << " | " << replacement << " | " << f[2];
            ASSERT_TRUE(got.has_value()) << pattern << " | " << replacement << " | " << f[2];
            EXPECT_EQ(*got, unhex(f[3].substr(1))) << pattern << " | " << replacement << " | " << f[2];
        }
        ++cases;
    }
    EXPECT_GT(cases, 1000u);
}

}  // namespace

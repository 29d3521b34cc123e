// The processor facts the choosers go by, and the forcing of a form through
// the environment, which the benches race the forms with.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/cpu.h"
#include "text/substr_mask.h"
#include "text/text.h"

extern char** environ;

namespace {

// Run as a child by the tests below (before any test starts): prints the
// forms this process chose and leaves.
struct ChildReport {
    ChildReport()
    {
        if (!std::getenv("VELMAR_CPU_TEST_CHILD")) return;
        std::printf("forms: substr=%s base64=%s\n", velmar::text::substr_form(), velmar::common::base64_form_name());
        std::fflush(stdout);
        _exit(0);
    }
} child_report;

// The forms a copy of this program chooses with `env` added to its
// environment: the "forms:" line it prints.
std::string forms_chosen_with(const std::vector<std::string>& env)
{
    std::vector<std::string> owned = {"VELMAR_CPU_TEST_CHILD=1"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VELMAR_FORM_", 12) != 0) owned.emplace_back(*e);
    owned.insert(owned.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : owned) envp.push_back(s.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[256];
        ssize_t got;
        while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (child failed)";
    } else {
        out = "spawn failed";
    }
    close(pipe_fds[0]);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

TEST(Processor, ModelNamesVendorFamilyAndModel)
{
    const std::string model = velmar::processor_model();
#if defined(__x86_64__)
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(model, m, std::regex(R"((.*\()?(\w{12}) family 0x([0-9A-F]{2}) model 0x([0-9A-F]{2})\)?)")))
        << model;
    // The kernel reads the same registers: its vendor and family (decimal)
    // must agree.
    std::ifstream info("/proc/cpuinfo");
    std::string line, vendor, family;
    while (std::getline(info, line) && (vendor.empty() || family.empty())) {
        if (line.rfind("vendor_id", 0) == 0) vendor = line.substr(line.find(':') + 2);
        if (line.rfind("cpu family", 0) == 0) family = line.substr(line.find(':') + 2);
    }
    if (vendor.empty() || family.empty()) GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    EXPECT_EQ(m[2].str(), vendor);
    EXPECT_EQ(std::stoul(m[3].str(), nullptr, 16), std::stoul(family));
#else
    EXPECT_FALSE(model.empty());
#endif
}

TEST(Processor, BitDepositIsQuickOnlyWithTheModernForms)
{
    // The deposit form runs inside the modern one; a processor without it
    // never takes the deposit, whatever its vendor.
    if (!velmar::modern_x86()) {
        EXPECT_FALSE(velmar::quick_bit_deposit());
    }
    const std::string model = velmar::processor_model();
    std::smatch m;
    if (velmar::modern_x86() && std::regex_search(model, m, std::regex("AuthenticAMD family 0x([0-9A-F]{2})"))) {
        EXPECT_EQ(velmar::quick_bit_deposit(), std::stoul(m[1].str(), nullptr, 16) >= 0x19) << model;
    }
}

TEST(Processor, ForcedFormIsReadOncePerJob)
{
    setenv("VELMAR_FORM_CPUTESTJOB", "first", 1);
    setenv("VELMAR_FORM_CPUTESTEMPTY", "", 1);
    unsetenv("VELMAR_FORM_CPUTESTUNSET");
    const char* first = velmar::forced_form("CPUTESTJOB");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "first");
    setenv("VELMAR_FORM_CPUTESTJOB", "second", 1);
    EXPECT_STREQ(velmar::forced_form("CPUTESTJOB"), "first");
    EXPECT_EQ(velmar::forced_form("CPUTESTEMPTY"), nullptr);
    EXPECT_EQ(velmar::forced_form("CPUTESTUNSET"), nullptr);
    // A job asked for before its variable is set stays unforced.
    setenv("VELMAR_FORM_CPUTESTUNSET", "late", 1);
    EXPECT_EQ(velmar::forced_form("CPUTESTUNSET"), nullptr);
}

TEST(Processor, EveryFormThatRunsCanBeForcedAndNoOtherIs)
{
    const std::string unforced = forms_chosen_with({});
    ASSERT_EQ(unforced, std::string("forms: substr=") + velmar::text::substr_form() +
                            " base64=" + velmar::common::base64_form_name());
    for (const velmar::text::MaskCutForm& form : velmar::text::mask_cut_forms()) {
        const std::string got = forms_chosen_with({std::string("VELMAR_FORM_SUBSTR=") + form.name});
        EXPECT_EQ(got, std::string("forms: substr=") + form.name + " base64=" + velmar::common::base64_form_name());
    }
    using velmar::common::Base64Form;
    for (auto [name, form] : {std::pair{"portable", Base64Form::portable}, std::pair{"avx2", Base64Form::avx2},
                              std::pair{"avx512_vbmi", Base64Form::avx512_vbmi}}) {
        const std::string got = forms_chosen_with({std::string("VELMAR_FORM_BASE64=") + name});
        const std::string expect = velmar::common::base64_form_runs(form) ? name : velmar::common::base64_form_name();
        EXPECT_EQ(got, std::string("forms: substr=") + velmar::text::substr_form() + " base64=" + expect) << name;
    }
    // Names that are not forms, or not in this case, change nothing.
    for (const char* wrong : {"VELMAR_FORM_SUBSTR=SSE2", "VELMAR_FORM_SUBSTR=avx512", "VELMAR_FORM_BASE64=avx2 ",
                              "VELMAR_FORM_BASE64=", "VELMAR_FORM_SUBSTR=portable"})
        EXPECT_EQ(forms_chosen_with({wrong}), unforced) << wrong;
}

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

// The facts at the end of processor_model(): "VENDOR family 0xFF model
// 0xFF", alone or in brackets after the brand string.
struct ModelFacts {
    bool read = false;
    std::string vendor;
    unsigned family = 0;
    unsigned model = 0;
};

ModelFacts read_model(const std::string& text)
{
    ModelFacts f;
    const std::size_t at = text.rfind(" family 0x");
    if (at == std::string::npos || at < 12) return f;
    const bool bracketed = text.back() == ')';
    const std::size_t vendor_at = at - 12;
    if (bracketed && (vendor_at < 2 || text.compare(vendor_at - 2, 2, " (") != 0)) return f;
    if (!bracketed && vendor_at != 0) return f;
    f.vendor = text.substr(vendor_at, 12);
    char family[3] = {}, model[3] = {};
    int used = 0;
    if (std::sscanf(text.c_str() + at, " family 0x%2[0-9A-F] model 0x%2[0-9A-F]%n", family, model, &used) != 2)
        return f;
    if (std::strlen(family) != 2 || std::strlen(model) != 2) return f;
    if (text.size() - at - static_cast<std::size_t>(used) != (bracketed ? 1u : 0u)) return f;
    f.family = static_cast<unsigned>(std::stoul(family, nullptr, 16));
    f.model = static_cast<unsigned>(std::stoul(model, nullptr, 16));
    f.read = true;
    return f;
}

}  // namespace

TEST(Processor, ModelNamesVendorFamilyAndModel)
{
    const std::string model = velmar::processor_model();
#if defined(__x86_64__)
    const ModelFacts facts = read_model(model);
    ASSERT_TRUE(facts.read) << model;
    // The kernel reads the same registers: its vendor and family (decimal)
    // must agree.
    std::ifstream info("/proc/cpuinfo");
    std::string line, vendor, family;
    while (std::getline(info, line) && (vendor.empty() || family.empty())) {
        if (line.rfind("vendor_id", 0) == 0) vendor = line.substr(line.find(':') + 2);
        if (line.rfind("cpu family", 0) == 0) family = line.substr(line.find(':') + 2);
    }
    if (vendor.empty() || family.empty()) GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    EXPECT_EQ(facts.vendor, vendor);
    EXPECT_EQ(facts.family, std::stoul(family));
#else
    EXPECT_FALSE(model.empty());
#endif
}

TEST(Processor, ModelFactsAreReadOnlyInTheirOneShape)
{
    // The reader above, on the shapes it must take and refuse.
    struct Case {
        const char* text;
        bool read;
        unsigned family, model;
    };
    const Case cases[] = {
        {"AMD EPYC (AuthenticAMD family 0x1A model 0x02)", true, 0x1A, 0x02},
        {"GenuineIntel family 0x06 model 0x8F", true, 0x06, 0x8F},
        {"AMD EPYC (AuthenticAMD family 0x1A model 0x02", false, 0, 0},
        {"AMD EPYC AuthenticAMD family 0x1A model 0x02)", false, 0, 0},
        {"AuthenticAMD family 0x1a model 0x02", false, 0, 0},
        {"AuthenticAMD family 0x1A model 0x2", false, 0, 0},
        {"unknown processor", false, 0, 0},
    };
    for (const Case& c : cases) {
        const ModelFacts f = read_model(c.text);
        EXPECT_EQ(f.read, c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(f.family, c.family) << c.text;
            EXPECT_EQ(f.model, c.model) << c.text;
        }
    }
}

TEST(Processor, BitDepositIsQuickOnlyWithTheModernForms)
{
    // The deposit form runs inside the modern one; a processor without it
    // never takes the deposit, whatever its vendor.
    if (!velmar::modern_x86()) {
        EXPECT_FALSE(velmar::quick_bit_deposit());
    }
    const ModelFacts facts = read_model(velmar::processor_model());
    if (velmar::modern_x86() && facts.read && facts.vendor == "AuthenticAMD") {
        EXPECT_EQ(velmar::quick_bit_deposit(), facts.family >= 0x19) << velmar::processor_model();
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

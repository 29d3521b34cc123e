/*
 * Runs table-driven checks on three helpers: finding a name along a colon-separated search path,
 * turning a selector text into a filter on entry kinds, and capping a length. The path search
 * takes its existence check as a callback, so a fixed set of strings stands in for the disk.
 */
#include "files/whole.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using velmar::files::EntryKind;
using velmar::files::find_in_include_path;
using velmar::files::limited_length;
using velmar::files::parse_selector;

TEST(IncludePath, CandidatesInOrder)
{
    const std::set<std::string> present = {"/lib/a.php", "./b.php", "rel/c.php", "/x/" + std::string(3000, 'n')};
    // Matches exact spelling, with no path clean-up: "::/lib" yields "/a.php", which is absent
    // from the set, so the search goes on to "/lib/a.php".
    auto exists = [&](const std::string& p) { return present.count(p) > 0; };
    struct Case {
        std::string setting, name, expected;
    } cases[] = {
        {"", "a.php", "a.php"},                                           // empty setting: the name
        {".", "zz.php", "./zz.php"},                                      // single piece: unchecked
        {"/nowhere", "a.php", "/nowhere/a.php"},                          // single piece: unchecked
        {".:/lib", "a.php", "/lib/a.php"},                                // "." skipped
        {"./:/lib", "b.php", "b.php"},                                    // "./" skipped, nothing found: the name
        {"rel:/lib", "c.php", "rel/c.php"},                               // relative pieces as they are
        {"/lib:rel", "c.php", "rel/c.php"},                               // the first that exists
        {"::/lib", "a.php", "/lib/a.php"},                                // empty pieces give "/name"
        {":/x", std::string(3000, 'n'), "/x/" + std::string(3000, 'n')},  // no length cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(find_in_include_path(c.setting, c.name, exists), c.expected);
    }
}

TEST(Selector, TheSixAndEverythingElse)
{
    struct Case {
        const char* text;
        bool file, directory, link;
    } known[] = {
        {"f", true, false, false}, {"d", false, true, false}, {"l", false, false, true},
        {"fd", true, true, false}, {"fl", true, false, true}, {"dl", false, true, true},
    };
    for (const Case& c : known) {
        SCOPED_TRACE(c.text);
        const auto s = parse_selector(c.text);
        EXPECT_FALSE(s.any);
        EXPECT_EQ(s.keeps(EntryKind::file), c.file);
        EXPECT_EQ(s.keeps(EntryKind::directory), c.directory);
        EXPECT_EQ(s.keeps(EntryKind::link), c.link);
        // A recognised selector drops the kinds that are not file, directory or link; only `any`
        // lets them through.
        EXPECT_FALSE(s.keeps(EntryKind::other));
    }
    // The whole text must match, including case and letter order: "fd" narrows to two kinds, but
    // "df" keeps everything.
    for (const char* other : {"", "F", "df", "ld", "fdl", "f ", "x"}) {
        SCOPED_TRACE(other);
        const auto s = parse_selector(other);
        EXPECT_TRUE(s.any);
        EXPECT_TRUE(s.keeps(EntryKind::other));
    }
}

TEST(LimitedLength, ComparedAsUnsigned)
{
    // Zero means no limit; a plain minimum would give 0 here.
    EXPECT_EQ(limited_length(100, 0), 100u);
    EXPECT_EQ(limited_length(100, 10), 10u);
    EXPECT_EQ(limited_length(100, 100), 100u);
    EXPECT_EQ(limited_length(100, 101), 100u);
    // As unsigned, -1 is the largest value, so the length wins.
    EXPECT_EQ(limited_length(100, -1), 100u);
    EXPECT_EQ(limited_length(0, 5), 0u);
    // Cut to 32 bits, this limit would become 0 and lift the cap.
    EXPECT_EQ(limited_length(5000000000u, 4294967296L), 4294967296u);  // no 32-bit wrap
}

}  // namespace

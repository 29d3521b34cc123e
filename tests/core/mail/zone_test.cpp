#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mail/compose.h"
#include "mail/zone.h"

using namespace std::string_view_literals;
using namespace velmar::mail;

namespace {

// The C library's reading of TZ, for comparison: set, read, and put back.
class LibcZone {
public:
    explicit LibcZone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~LibcZone()
    {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static std::tm local(std::time_t t)
    {
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm;
    }

private:
    bool had_ = false;
    std::string old_;
};

bool zone_file_exists(const std::string& name)
{
    struct stat st;
    return stat(("/usr/share/zoneinfo/" + name).c_str(), &st) == 0;
}

// Every field of the local time against the C library's, at t.
::testing::AssertionResult same_as_libc(const TimeZone& zone, std::time_t t)
{
    const std::tm want = LibcZone::local(t);
    const LocalTime got = zone.local(t);
    if (got.utc_offset == want.tm_gmtoff && got.year == want.tm_year + 1900 && got.month == want.tm_mon + 1 &&
        got.day == want.tm_mday && got.hour == want.tm_hour && got.minute == want.tm_min && got.second == want.tm_sec &&
        got.weekday == want.tm_wday)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << t << ": offset " << got.utc_offset << " vs " << want.tm_gmtoff
                                         << ", " << got.year << "-" << got.month << "-" << got.day << " " << got.hour
                                         << ":" << got.minute << " vs " << want.tm_year + 1900 << "-" << want.tm_mon + 1
                                         << "-" << want.tm_mday << " " << want.tm_hour << ":" << want.tm_min;
}

// From `from` to 2100, every 25 hours and 7 seconds (so every hour of the
// day comes round), and a second either side of each change of offset
// found on the way.
int differences_from_libc(const TimeZone& zone, std::string& first, std::time_t from)
{
    int bad = 0;
    auto check = [&](std::time_t t) {
        const ::testing::AssertionResult r = same_as_libc(zone, t);
        if (!r && bad++ == 0) first = r.message();
    };
    const std::time_t to = 4102444800;
    long last_offset = zone.offset_at(from);
    std::time_t last = from;
    for (std::time_t t = from; t < to; t += 25 * 3600 + 7) {
        check(t);
        const long offset = zone.offset_at(t);
        if (offset != last_offset) {
            // Narrow down to the second of the change.
            std::time_t lo = last, hi = t;
            while (hi - lo > 1) {
                const std::time_t mid = lo + (hi - lo) / 2;
                (zone.offset_at(mid) == last_offset ? lo : hi) = mid;
            }
            check(lo);
            check(hi);
            last_offset = offset;
        }
        last = t;
    }
    return bad;
}

TEST(TimeZone, ZoneFilesReadAsTheCLibraryReadsThem)
{
    // Zones without summer time, with it in either hemisphere, with half
    // and quarter hours, with a summer of 30 minutes, with "negative" summer
    // time, and with rules after the last transition that start before
    // midnight or past it.
    const char* const zones[] = {"Asia/Seoul",        "Asia/Tokyo",          "America/New_York",
                                 "Europe/London",     "Europe/Dublin",       "Europe/Berlin",
                                 "Australia/Sydney",  "Australia/Lord_Howe", "Pacific/Chatham",
                                 "America/St_Johns",  "Asia/Kolkata",        "Asia/Kathmandu",
                                 "America/Sao_Paulo", "America/Santiago",    "Africa/Casablanca",
                                 "America/Nuuk",      "Antarctica/Troll",    "UTC"};
    int tested = 0;
    for (const char* name : zones) {
        if (!zone_file_exists(name)) continue;
        ++tested;
        const TimeZone zone = TimeZone::from_tz(name);
        LibcZone libc(name);
        std::string first;
        EXPECT_EQ(differences_from_libc(zone, first, -2145916800), 0) << name << ": " << first;  // 1902
    }
    if (tested == 0) GTEST_SKIP() << "no zone files under /usr/share/zoneinfo";
}

TEST(TimeZone, PosixRulesReadAsTheCLibraryReadsThem)
{
    const char* const rules[] = {
        "KST-9",
        "UTC0",
        "<+0330>-3:30",
        "NST+3:30",
        "XST-13:45",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",          // summer across the new year
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",      // times before midnight
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // a summer of half an hour
        "XXX3YYY,J60/2,J300/2",                  // Julian days without 29 February
        "XXX3YYY,59,300/25",                     // zero-based days, a time past midnight
        "IST-1GMT0,M10.5.0,M3.5.0/1",            // "negative" summer time
        "WGT3WGST,M3.5.0/-2,M10.5.0/-1",
        "XXX-2YYY-3,M3.5.5/167,M10.5.0/-167",  // the longest transition times
    };
    for (const char* rule : rules) {
        const std::optional<TimeZone> zone = TimeZone::from_rule(rule);
        ASSERT_TRUE(zone.has_value()) << rule;
        LibcZone libc(rule);
        std::string first;
        // The C library reckons a rule's dates in years before 1971 as in
        // 1970; mail is dated now.
        EXPECT_EQ(differences_from_libc(*zone, first, 31536000), 0) << rule << ": " << first;
    }
}

TEST(TimeZone, WhatCannotBeReadIsUtcOrNothing)
{
    struct Case {
        const char* tz;
    } const unreadable[] = {{""}, {":"}, {"Nowhere/Atlantis"}, {"K9"}, {"KST"}, {"<KS>-9"}};
    for (const Case& c : unreadable) {
        const TimeZone zone = TimeZone::from_tz(c.tz);
        EXPECT_EQ(zone.offset_at(1046505900), 0) << c.tz;
        EXPECT_EQ(zone.offset_at(1720000000), 0) << c.tz;
    }
    for (std::string_view rule : {"KST"sv, "KST-"sv, "KST-9KDT,"sv, "KST-9KDT,M3.2.0"sv, "KST-9KDT,M13.1.0,M10.1.0"sv,
                                  "KST-9KDT,M3.6.0,M10.1.0"sv, "KST-9KDT,M3.1.7,M10.1.0"sv, "KST-9KDT,J0,J100"sv,
                                  "KST-9KDT,366,100"sv, "KST-9KDT,M3.1.0/168,M10.1.0"sv, "KST-9 "sv, ""sv})
        EXPECT_FALSE(TimeZone::from_rule(rule).has_value()) << rule;
}

// A compiled zone file of one transition, for the reader's checks.
std::string tzif(char version, std::int64_t transition, unsigned char kind, std::string_view footer)
{
    auto be = [](std::string& out, std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto header = [&](std::string& out) {
        out += "TZif";
        out.push_back(version);
        out.append(15, '\0');
        for (std::uint64_t count : {0u, 0u, 0u, 1u, 2u, 4u}) be(out, count, 4);
    };
    auto block = [&](std::string& out, int time_size) {
        be(out, static_cast<std::uint64_t>(transition), time_size);
        out.push_back(static_cast<char>(kind));
        be(out, static_cast<std::uint32_t>(30600), 4);  // +0830
        out += '\0';
        out += '\0';
        be(out, static_cast<std::uint32_t>(32400), 4);  // +0900
        out += '\0';
        out += '\0';
        out += "XST";
        out += '\0';
    };
    std::string out;
    header(out);
    block(out, 4);
    if (version >= '2') {
        header(out);
        block(out, 8);
        out += footer;
    }
    return out;
}

TEST(TimeZone, CompiledZoneFiles)
{
    const std::int64_t change = 1000000000;
    {
        const std::optional<TimeZone> zone = TimeZone::from_tzif(tzif('2', change, 1, "\nXST-10\n"));
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->offset_at(change - 1), 30600);  // the first type, before any transition
        EXPECT_EQ(zone->offset_at(change), 36000);      // from the last transition on, the footer
        EXPECT_EQ(zone->offset_at(change + 86400 * 365), 36000);
    }
    {
        // An empty footer: the last type goes on.
        const std::optional<TimeZone> zone = TimeZone::from_tzif(tzif('3', change, 1, "\n\n"));
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->offset_at(change + 86400 * 365), 32400);
    }
    {
        // Version 1: 32-bit times and no footer.
        const std::optional<TimeZone> zone = TimeZone::from_tzif(tzif('\0', change, 1, ""));
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->offset_at(change - 1), 30600);
        EXPECT_EQ(zone->offset_at(change), 32400);
    }
    // Damaged files are no zone: a type that does not exist, a wrong
    // magic, any cut.
    EXPECT_FALSE(TimeZone::from_tzif(tzif('2', change, 2, "\n\n")).has_value());
    std::string wrong = tzif('2', change, 1, "\n\n");
    wrong[0] = 'X';
    EXPECT_FALSE(TimeZone::from_tzif(wrong).has_value());
    const std::string whole = tzif('2', change, 1, "");
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(TimeZone::from_tzif(std::string_view(whole).substr(0, cut)).has_value()) << cut;
    if (zone_file_exists("Asia/Seoul")) {
        std::ifstream in("/usr/share/zoneinfo/Asia/Seoul", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::optional<TimeZone> seoul = TimeZone::from_tzif(bytes.str());
        ASSERT_TRUE(seoul.has_value());
        EXPECT_EQ(seoul->offset_at(1046505900), 9 * 3600);
    }
}

TEST(TimeZone, CivilTimeFarFromTheEpoch)
{
    struct Case {
        std::int64_t t;
        long offset;
        int year, month, day, hour, minute, second, weekday;
    } const cases[] = {
        {0, 0, 1970, 1, 1, 0, 0, 0, 4},
        {-1, 0, 1969, 12, 31, 23, 59, 59, 3},
        {951782400, 0, 2000, 2, 29, 0, 0, 0, 2},
        {4107542400, 0, 2100, 3, 1, 0, 0, 0, 1},  // 2100 is no leap year
        {-2208988800, 32400, 1900, 1, 1, 9, 0, 0, 1},
        {253402300799, 0, 9999, 12, 31, 23, 59, 59, 5},
        {1046505900, -37800, 2003, 2, 28, 21, 35, 0, 5},
    };
    for (const Case& c : cases) {
        const LocalTime tm = civil_time(c.t, c.offset);
        EXPECT_EQ(tm.year, c.year) << c.t;
        EXPECT_EQ(tm.month, c.month) << c.t;
        EXPECT_EQ(tm.day, c.day) << c.t;
        EXPECT_EQ(tm.hour, c.hour) << c.t;
        EXPECT_EQ(tm.minute, c.minute) << c.t;
        EXPECT_EQ(tm.second, c.second) << c.t;
        EXPECT_EQ(tm.weekday, c.weekday) << c.t;
        EXPECT_EQ(tm.utc_offset, c.offset) << c.t;
    }
}

// ---- the process's zone, shared by threads -------------------------------------

// The zone is read by whichever thread asks first; every thread sees the
// one zone.
TEST(ProcessZone, BuiltOnceWhicheverThreadAsksFirst)
{
    std::atomic<bool> go{false};
    std::vector<const TimeZone*> seen(8, nullptr);
    std::vector<long> offsets(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!go.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            seen[i] = &process_zone();
            offsets[i] = seen[i]->offset_at(1046505900);
        });
    }
    go = true;
    for (std::thread& th : threads) th.join();
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]) << i;
        EXPECT_EQ(offsets[i], offsets[0]) << i;
    }
}

// A script's putenv("TZ=...") re-reads the C library's zone for the whole
// process; mail dates made on other threads at the same time keep the
// zone the process started in.
TEST(ProcessZone, MailDatesIgnoreLaterChangesOfTz)
{
    const TimeZone& zone = process_zone();
    const std::time_t t = 1046505900;
    const std::string date = make_date(t, zone);
    const std::string digits = id_time_digits(t, zone);
    // Zones whose offset differs from the process's at t.
    const char* const others[] = {zone.offset_at(t) == 5 * 3600 ? "XST-4" : "XST-5", "YST+7", "UTC0"};

    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; i < 3000 && !stop.load(); ++i) {
            setenv("TZ", others[i % 3], 1);
            tzset();
        }
    });
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> mailers;
    for (int m = 0; m < 4; ++m) {
        mailers.emplace_back([&, m] {
            ClockStamps stamps;
            for (int i = 0; i < 3000; ++i) {
                if (make_date(t, process_zone()) != date || id_time_digits(t, process_zone()) != digits) ++wrong[m];
                // The offset at the end is the process zone's.
                const std::string now = stamps.date();
                const std::string expected = make_date(std::time(nullptr), zone);
                if (now.size() != expected.size() || now.substr(now.size() - 5) != expected.substr(expected.size() - 5))
                    ++wrong[m];
            }
        });
    }
    for (std::thread& th : mailers) th.join();
    stop = true;
    changer.join();
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    for (int m = 0; m < 4; ++m) EXPECT_EQ(wrong[m], 0) << "thread " << m;
}

// Ids made on many threads at once, the first of them drawing the process's
// random part, are all different.
TEST(MessageIdNumber, UniqueAcrossThreads)
{
    std::vector<std::vector<std::string>> made(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 2000; ++n) made[i].push_back(message_id_number());
        });
    }
    for (std::thread& th : threads) th.join();
    std::set<std::string> all;
    for (const auto& ids : made)
        for (const std::string& id : ids) all.insert(id);
    EXPECT_EQ(all.size(), 8u * 2000u);
}

}  // namespace

// Local time for mail dates without the C library's process-wide zone.
//
// localtime_r follows the zone libc last read from TZ, and PHP's putenv()
// re-reads it (tzset) for the whole process: on a thread-safe PHP one
// request's putenv("TZ=...") would move the dates of every other request's
// mail. So the zone's rules are read into a value of our own, once, and
// every conversion is a pure function of that value and the time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::mail {

// A local time as a mail header writes it.
struct LocalTime {
    int year = 1970;  // e.g. 2003
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;      // 0 = Sunday
    long utc_offset = 0;  // seconds east of UTC
};

// A zone rule in the POSIX TZ form ("KST-9", "CET-1CEST,M3.5.0,M10.5.0/3").
struct PosixRule {
    struct Date {
        enum Kind { julian_no_leap, zero_based, month_week_day } kind = month_week_day;
        int day = 0;           // Jn: 1-365; n: 0-365; Mm.w.d: d, 0 = Sunday
        int month = 0;         // Mm.w.d: 1-12
        int week = 0;          // Mm.w.d: 1-5, 5 the last
        long time = 2 * 3600;  // seconds after local midnight, may be negative
    };
    long standard = 0;  // seconds east of UTC
    bool has_summer = false;
    long summer = 0;
    Date start, end;  // the summer's start (in standard time) and end (in summer time)

    long offset_at(std::int64_t t) const;
};

class TimeZone {
public:
    TimeZone() = default;  // UTC

    // The zone as the C library reads the value of TZ: none (unset) for
    // /etc/localtime, "" for UTC, ":name" or "name" for a zone file under
    // $TZDIR or /usr/share/zoneinfo (or an absolute path), else a POSIX
    // rule. What cannot be read at all is UTC, as the C library takes it.
    static TimeZone from_tz(const char* tz);
    // The rules of a compiled zone file (TZif, versions 1 to 4).
    static std::optional<TimeZone> from_tzif(std::string_view bytes);
    static std::optional<TimeZone> from_rule(std::string_view rule);

    // Seconds east of UTC at t.
    long offset_at(std::int64_t t) const;
    LocalTime local(std::int64_t t) const;

private:
    std::vector<std::int64_t> transitions_;  // ascending
    std::vector<unsigned char> kind_after_;  // index into offsets_ per transition
    std::vector<long> offsets_;              // per local time type
    long before_first_ = 0;                  // the offset before any transition
    std::optional<PosixRule> after_last_;    // the rule after the last transition
};

// The zone the process runs in, as TZ named it when first asked (the module
// asks at start-up); read once, never changed afterwards.
const TimeZone& process_zone();

// The civil date and time of t + offset seconds, with the offset kept.
LocalTime civil_time(std::int64_t t, long utc_offset);

}  // namespace velmar::mail

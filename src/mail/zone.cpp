#include "mail/zone.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velmar::mail {

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = floor_div(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month, day;
};

CivilDate civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = floor_div(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool is_leap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned month_length(std::int64_t y, unsigned m)
{
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : lengths[m - 1];
}

// ---- the POSIX form -----------------------------------------------------------

class RuleReader {
public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }
    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
    bool take(char c)
    {
        if (!peek(c)) return false;
        ++at_;
        return true;
    }

    // "KST", or "<+0330>": three or more letters, or anything but '>' in
    // angle brackets.
    bool name()
    {
        if (take('<')) {
            const size_t close = text_.find('>', at_);
            if (close == std::string_view::npos || close - at_ < 3) return false;
            at_ = close + 1;
            return true;
        }
        const size_t begin = at_;
        while (at_ < text_.size() && is_letter(text_[at_])) ++at_;
        return at_ - begin >= 3;
    }

    // [+-]hh[:mm[:ss]] in seconds; hours up to max_hours.
    bool clock(long& seconds, long max_hours)
    {
        long sign = 1;
        if (take('-')) {
            sign = -1;
        } else {
            take('+');
        }
        long hours = 0, minutes = 0, secs = 0;
        if (!number(hours, max_hours)) return false;
        if (take(':')) {
            if (!number(minutes, 59)) return false;
            if (take(':') && !number(secs, 59)) return false;
        }
        seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    bool number(long& value, long max)
    {
        const size_t begin = at_;
        value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + (text_[at_] - '0');
            if (value > max) return false;
            ++at_;
        }
        return at_ > begin;
    }

    bool date(PosixRule::Date& date)
    {
        long value = 0;
        if (take('J')) {
            if (!number(value, 365) || value < 1) return false;
            date.kind = PosixRule::Date::julian_no_leap;
            date.day = static_cast<int>(value);
        } else if (take('M')) {
            long month = 0, week = 0, weekday = 0;
            if (!number(month, 12) || month < 1 || !take('.') || !number(week, 5) || week < 1 || !take('.') ||
                !number(weekday, 6))
                return false;
            date.kind = PosixRule::Date::month_week_day;
            date.month = static_cast<int>(month);
            date.week = static_cast<int>(week);
            date.day = static_cast<int>(weekday);
        } else {
            if (!number(value, 365)) return false;
            date.kind = PosixRule::Date::zero_based;
            date.day = static_cast<int>(value);
        }
        date.time = 2 * 3600;
        // The extension of RFC 8536: transition times from -167 to 167 hours.
        if (take('/') && !clock(date.time, 167)) return false;
        return true;
    }

private:
    static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    std::string_view text_;
    size_t at_ = 0;
};

std::optional<PosixRule> parse_rule(std::string_view text)
{
    RuleReader in(text);
    PosixRule rule;
    long west = 0;
    if (!in.name() || !in.clock(west, 24)) return std::nullopt;
    rule.standard = -west;
    if (in.done()) return rule;
    if (!in.name()) return std::nullopt;
    rule.has_summer = true;
    rule.summer = rule.standard + 3600;
    if (!in.done() && !in.peek(',')) {
        if (!in.clock(west, 24)) return std::nullopt;
        rule.summer = -west;
    }
    if (in.done()) {
        // No dates given: the rule the C library falls back on.
        rule.start = {PosixRule::Date::month_week_day, 0, 3, 2, 2 * 3600};
        rule.end = {PosixRule::Date::month_week_day, 0, 11, 1, 2 * 3600};
        return rule;
    }
    if (!in.take(',') || !in.date(rule.start) || !in.take(',') || !in.date(rule.end) || !in.done()) return std::nullopt;
    return rule;
}

// The day of the year (0 = 1 January) a rule's date falls on in year y.
std::int64_t day_of_year(const PosixRule::Date& date, std::int64_t y)
{
    switch (date.kind) {
    case PosixRule::Date::julian_no_leap:
        return date.day - 1 + (is_leap(y) && date.day >= 60 ? 1 : 0);
    case PosixRule::Date::zero_based:
        return date.day;
    case PosixRule::Date::month_week_day:
        break;
    }
    const std::int64_t first = days_from_civil(y, static_cast<unsigned>(date.month), 1);
    const int first_weekday = static_cast<int>(((first + 4) % 7 + 7) % 7);
    int day = (date.day - first_weekday + 7) % 7 + 1 + (date.week - 1) * 7;
    const int length = static_cast<int>(month_length(y, static_cast<unsigned>(date.month)));
    while (day > length) day -= 7;
    return first + day - 1 - days_from_civil(y, 1, 1);
}

// The moment (UTC) of a rule's date in year y, given the offset in force
// just before it.
std::int64_t transition(const PosixRule::Date& date, std::int64_t y, long offset_before)
{
    return (days_from_civil(y, 1, 1) + day_of_year(date, y)) * kDay + date.time - offset_before;
}

// ---- compiled zone files --------------------------------------------------------

class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    size_t left() const { return data_.size() - at_; }
    bool skip(size_t n)
    {
        if (n > left()) return false;
        at_ += n;
        return true;
    }
    std::uint64_t big_endian(size_t n)
    {
        std::uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data_[at_ + i]);
        at_ += n;
        return v;
    }
    std::string_view rest() const { return data_.substr(at_); }

private:
    std::string_view data_;
    size_t at_ = 0;
};

struct Counts {
    std::uint64_t isut, isstd, leap, time, type, chars;
};

bool read_header(Bytes& in, char& version, Counts& c)
{
    if (in.left() < 44) return false;
    if (in.rest().substr(0, 4) != "TZif") return false;
    version = in.rest()[4];
    in.skip(20);
    c.isut = in.big_endian(4);
    c.isstd = in.big_endian(4);
    c.leap = in.big_endian(4);
    c.time = in.big_endian(4);
    c.type = in.big_endian(4);
    c.chars = in.big_endian(4);
    return c.type >= 1 && c.type <= 256 && c.time <= 100000 && c.chars <= 100000 && c.leap <= 100000 && c.isut <= 256 &&
           c.isstd <= 256;
}

std::uint64_t data_size(const Counts& c, size_t time_size)
{
    return c.time * time_size + c.time + c.type * 6 + c.chars + c.leap * (time_size + 4) + c.isstd + c.isut;
}

std::optional<std::string> read_small_file(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::nullopt;
    std::string content;
    char block[4096];
    // Zone files are a few kilobytes; anything near a megabyte is no zone.
    while (content.size() < (1u << 20)) {
        const size_t got = std::fread(block, 1, sizeof block, file.get());
        if (got == 0) break;
        content.append(block, got);
    }
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

}  // namespace

long PosixRule::offset_at(std::int64_t t) const
{
    if (!has_summer) return standard;
    const std::int64_t y = civil_from_days(floor_div(t + standard, kDay)).year;
    const std::int64_t begins = transition(start, y, standard);
    const std::int64_t ends = transition(end, y, summer);
    if (begins < ends) return t >= begins && t < ends ? summer : standard;
    // A southern summer spans the new year.
    return t >= ends && t < begins ? standard : summer;
}

std::optional<TimeZone> TimeZone::from_rule(std::string_view rule)
{
    std::optional<PosixRule> parsed = parse_rule(rule);
    if (!parsed) return std::nullopt;
    TimeZone zone;
    zone.before_first_ = parsed->standard;
    zone.after_last_ = *parsed;
    return zone;
}

std::optional<TimeZone> TimeZone::from_tzif(std::string_view bytes)
{
    Bytes in(bytes);
    char version = 0;
    Counts c{};
    if (!read_header(in, version, c)) return std::nullopt;
    size_t time_size = 4;
    if (version >= '2') {
        // The first block is for readers of 32-bit times only.
        if (!in.skip(static_cast<size_t>(data_size(c, 4))) || !read_header(in, version, c)) return std::nullopt;
        time_size = 8;
    }
    if (data_size(c, time_size) > in.left()) return std::nullopt;

    TimeZone zone;
    zone.transitions_.reserve(c.time);
    for (std::uint64_t i = 0; i < c.time; ++i) {
        const std::uint64_t raw = in.big_endian(time_size);
        const std::int64_t t =
            time_size == 8 ? static_cast<std::int64_t>(raw) : static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
        if (!zone.transitions_.empty() && t <= zone.transitions_.back()) return std::nullopt;
        zone.transitions_.push_back(t);
    }
    zone.kind_after_.reserve(c.time);
    for (std::uint64_t i = 0; i < c.time; ++i) {
        const auto kind = static_cast<unsigned char>(in.big_endian(1));
        if (kind >= c.type) return std::nullopt;
        zone.kind_after_.push_back(kind);
    }
    for (std::uint64_t i = 0; i < c.type; ++i) {
        const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.big_endian(4)));
        in.skip(2);  // whether it is summer time, and its abbreviation
        zone.offsets_.push_back(offset);
    }
    zone.before_first_ = zone.offsets_[0];
    in.skip(static_cast<size_t>(c.chars + c.leap * (time_size + 4) + c.isstd + c.isut));

    if (time_size == 8) {
        // The footer: "\n" rule "\n", the rule for times after the last
        // transition (empty: the last type goes on).
        const std::string_view rest = in.rest();
        if (rest.size() >= 2 && rest[0] == '\n') {
            const size_t close = rest.find('\n', 1);
            if (close != std::string_view::npos && close > 1) {
                std::optional<PosixRule> rule = parse_rule(rest.substr(1, close - 1));
                if (rule) zone.after_last_ = *rule;
            }
        }
    }
    return zone;
}

TimeZone TimeZone::from_tz(const char* tz)
{
    std::string name;
    if (!tz) {
        name = "/etc/localtime";
    } else {
        std::string_view setting(tz);
        if (!setting.empty() && setting[0] == ':') setting.remove_prefix(1);
        if (setting.empty()) return TimeZone();
        if (setting[0] == '/') {
            name = std::string(setting);
        } else {
            const char* dir = std::getenv("TZDIR");
            name = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + std::string(setting);
        }
    }
    if (std::optional<std::string> content = read_small_file(name)) {
        if (std::optional<TimeZone> zone = from_tzif(*content)) return std::move(*zone);
    }
    if (tz) {
        std::string_view setting(tz);
        if (!setting.empty() && setting[0] == ':') return TimeZone();
        if (std::optional<TimeZone> zone = from_rule(setting)) return std::move(*zone);
    }
    return TimeZone();
}

long TimeZone::offset_at(std::int64_t t) const
{
    if (transitions_.empty() || t < transitions_.front()) {
        if (transitions_.empty() && after_last_) return after_last_->offset_at(t);
        return before_first_;
    }
    if (t >= transitions_.back() && after_last_) return after_last_->offset_at(t);
    const auto after = std::upper_bound(transitions_.begin(), transitions_.end(), t);
    return offsets_[kind_after_[static_cast<size_t>(after - transitions_.begin()) - 1]];
}

LocalTime TimeZone::local(std::int64_t t) const
{
    return civil_time(t, offset_at(t));
}

LocalTime civil_time(std::int64_t t, long utc_offset)
{
    const std::int64_t local = t + utc_offset;
    const std::int64_t days = floor_div(local, kDay);
    const std::int64_t seconds = local - days * kDay;
    const CivilDate date = civil_from_days(days);
    LocalTime out;
    out.year = static_cast<int>(date.year);
    out.month = static_cast<int>(date.month);
    out.day = static_cast<int>(date.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    out.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
    out.utc_offset = utc_offset;
    return out;
}

const TimeZone& process_zone()
{
    // Built by whichever thread asks first, once; C++ makes the others wait.
    static const TimeZone zone = [] {
        try {
            return TimeZone::from_tz(std::getenv("TZ"));
        } catch (...) {
            return TimeZone();  // no memory for the rules: UTC, as the C library falls back
        }
    }();
    return zone;
}

}  // namespace velmar::mail

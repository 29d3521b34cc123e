// POSIX extended matching on libc's regcomp/regexec. Every compile and run
// happens under the C locale, so the byte ranges in the address patterns
// (\241-\376, the EUC-KR lead and trail bytes) mean bytes whatever locale
// the process runs in, and each run covers the whole text by its length so
// a NUL byte cannot end it early.
#include <locale.h>
#include <regex.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/patterns.h"

namespace velmar::common {

namespace {

locale_t c_locale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale and back on every path.
class CLocaleScope {
public:
    CLocaleScope()
    {
        const locale_t c = c_locale();
        if (c) previous_ = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

class PosixPattern {
public:
    PosixPattern(const char* pattern, int flags)
    {
        CLocaleScope scope;
        ok_ = regcomp(&re_, pattern, flags) == 0;
    }
    ~PosixPattern()
    {
        if (ok_) regfree(&re_);
    }
    PosixPattern(const PosixPattern&) = delete;
    PosixPattern& operator=(const PosixPattern&) = delete;

    bool ok() const { return ok_; }

    // libc's regexec locks the compiled pattern itself, so one instance may
    // serve several threads.
    bool search(std::string_view text) const
    {
        // REG_STARTEND bounds the run by the length, but regexec's callers
        // in sanitizer runtimes (and older libcs) still look for a NUL:
        // give it a terminated copy, on the stack for the usual short text.
        char small[256];
        std::string large;
        char* copy = small;
        if (text.size() >= sizeof small) {
            large.assign(text.data(), text.size());
            copy = large.data();
        } else {
            if (!text.empty()) std::memcpy(small, text.data(), text.size());
            small[text.size()] = '\0';
        }
        CLocaleScope scope;
        regmatch_t range[1];
        range[0].rm_so = 0;
        range[0].rm_eo = static_cast<regoff_t>(text.size());
        return regexec(&re_, copy, 0, range, REG_STARTEND) == 0;
    }

private:
    regex_t re_;
    bool ok_ = false;
};

// regoff_t is an int in glibc: longer texts cannot be described to regexec.
bool too_long(std::string_view text)
{
    return text.size() > static_cast<size_t>(INT_MAX);
}

constexpr int kBuiltinFlags = REG_EXTENDED | REG_ICASE | REG_NOSUB;

const PosixPattern& url_pattern()
{
    static const PosixPattern re(
        "^(http|https|ftp|telnet|news)://[[:alnum:]\241-\376_-]+\\.[[:alnum:]\241-\376:&#@=_~%?/.+-]+$",
        kBuiltinFlags);
    return re;
}

const PosixPattern& email_pattern()
{
    static const PosixPattern re(
        "^[[:alnum:]\241-\376._-]+@[[:alnum:]\241-\376_-]+\\.[[:alnum:]._-]+$", kBuiltinFlags);
    return re;
}

const PosixPattern& file_name_pattern()
{
    static const PosixPattern re("[^[:alnum:]\241-\376 \\._%-]|\\.\\.", kBuiltinFlags);
    return re;
}

const PosixPattern& uri_string_pattern()
{
    static const PosixPattern re("[^[:alnum:]\241-\376_-]", kBuiltinFlags);
    return re;
}

}  // namespace

int regex_match(CallContext& ctx, std::string_view subject, std::string_view pattern)
{
    // regcomp reads a NUL-terminated text; a pattern with a NUL inside would
    // silently lose its tail, so it is refused like any pattern that does
    // not compile.
    if (pattern.find('\0') != std::string_view::npos) {
        ctx.warn(" Problem REGEX compile in PHP");
        return 0;
    }
    const std::string text(pattern);
    const PosixPattern re(text.c_str(), REG_EXTENDED);
    if (!re.ok()) {
        ctx.warn(" Problem REGEX compile in PHP");
        return 0;
    }
    if (too_long(subject)) return 0;
    return re.search(subject) ? 1 : 0;
}

int match_address(CallContext& ctx, std::string_view text, long mode)
{
    const PosixPattern& re = mode == 1 ? url_pattern() : email_pattern();
    if (!re.ok()) {
        ctx.warn("Problem REGEX compile in PHP");
        return 0;
    }
    if (too_long(text)) return 0;
    return re.search(text) ? 1 : 0;
}

int has_bad_char(CallContext& ctx, std::string_view text, long mode)
{
    const PosixPattern& re = mode == 1 ? file_name_pattern() : uri_string_pattern();
    if (!re.ok()) {
        ctx.warn("Problem REGEX compile in PHP");
        return 0;
    }
    // Too long to examine: report it as bad rather than vouch for it.
    if (too_long(text)) return 1;
    return re.search(text) ? 1 : 0;
}

}  // namespace velmar::common

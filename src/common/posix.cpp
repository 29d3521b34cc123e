// POSIX extended patterns on libc's regcomp/regexec. Every compile and run
// happens under the C locale, so byte ranges such as \241-\376 (the EUC-KR
// lead and trail bytes) mean bytes whatever locale the process runs in, and
// each run covers the whole text by its length so a NUL byte cannot end it
// early.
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

}  // namespace

struct PosixPattern::Impl {
    regex_t re;
    bool ok = false;
};

PosixPattern::PosixPattern(std::string_view pattern, bool ignore_case) : impl_(std::make_unique<Impl>())
{
    if (pattern.find('\0') != std::string_view::npos) return;
    const std::string text(pattern);
    CLocaleScope scope;
    impl_->ok = regcomp(&impl_->re, text.c_str(), REG_EXTENDED | REG_NOSUB | (ignore_case ? REG_ICASE : 0)) == 0;
}

PosixPattern::~PosixPattern()
{
    if (impl_->ok) regfree(&impl_->re);
}

bool PosixPattern::ok() const
{
    return impl_->ok;
}

// libc's regexec locks the compiled pattern itself, so one instance may
// serve several threads.
std::optional<bool> PosixPattern::search(std::string_view text) const
{
    // regoff_t is an int in glibc: longer texts cannot be described to regexec.
    if (text.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    if (!impl_->ok) return false;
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
    return regexec(&impl_->re, copy, 0, range, REG_STARTEND) == 0;
}

}  // namespace velmar::common

#include "checks/checks.h"

#include "common/patterns.h"
#include "common/strings.h"

namespace velmar::checks {

namespace {

using common::PosixPattern;

// The built-in patterns, all extended and case-insensitive. \241-\376 are
// the EUC-KR lead and trail bytes, so any double-byte Korean character
// passes where they stand.
const PosixPattern& url_pattern()
{
    static const PosixPattern re(
        "^(http|https|ftp|telnet|news)://[[:alnum:]\241-\376_-]+\\.[[:alnum:]\241-\376:&#@=_~%?/.+-]+$", true);
    return re;
}

const PosixPattern& email_pattern()
{
    static const PosixPattern re("^[[:alnum:]\241-\376._-]+@[[:alnum:]\241-\376_-]+\\.[[:alnum:]._-]+$", true);
    return re;
}

// Inside the brackets the backslash is an ordinary member (POSIX bracket
// rules): file names may hold one.
const PosixPattern& file_name_pattern()
{
    static const PosixPattern re("[^[:alnum:]\241-\376 \\._%-]|\\.\\.", true);
    return re;
}

const PosixPattern& uri_string_pattern()
{
    static const PosixPattern re("[^[:alnum:]\241-\376_-]", true);
    return re;
}

// mode 1: the text holds a byte not allowed in file names, or "..";
// any other mode: a byte not allowed in URI strings.
int has_bad_char(CallContext& ctx, std::string_view text, long mode)
{
    const PosixPattern& re = mode == 1 ? file_name_pattern() : uri_string_pattern();
    if (!re.ok()) {
        ctx.warn("Problem REGEX compile in PHP");
        return 0;
    }
    // Too long to examine: report it as bad rather than vouch for it.
    return re.search(text).value_or(true) ? 1 : 0;
}

// The patterns stop nowhere short of the end, so a NUL is judged like any
// other byte: it belongs to no allowed set.
bool holds_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

std::string address_or_empty(CallContext& ctx, std::string_view text, long mode)
{
    if (text.empty() || holds_nul(text)) return std::string();
    if (match_address(ctx, text, mode) != 1) return std::string();
    return std::string(text);
}

long bad_name(CallContext& ctx, std::string_view text, long mode)
{
    if (text.empty()) return 0;
    if (holds_nul(text)) return 1;
    return has_bad_char(ctx, text, mode) == 1 ? 1 : 0;
}

}  // namespace

int match_address(CallContext& ctx, std::string_view text, long mode)
{
    const PosixPattern& re = mode == 1 ? url_pattern() : email_pattern();
    if (!re.ok()) {
        ctx.warn("Problem REGEX compile in PHP");
        return 0;
    }
    return re.search(text).value_or(false) ? 1 : 0;
}

std::string is_email(CallContext& ctx, std::string_view text)
{
    return address_or_empty(ctx, text, 0);
}

std::string is_url(CallContext& ctx, std::string_view text)
{
    return address_or_empty(ctx, text, 1);
}

long check_uristr(CallContext& ctx, std::string_view text)
{
    return bad_name(ctx, text, 0);
}

long check_filename(CallContext& ctx, std::string_view text)
{
    return bad_name(ctx, text, 1);
}

long is_iis(std::string_view sapi_name)
{
    return common::ascii_iequal(sapi_name, "isapi") ? 1 : 0;
}

long is_windows()
{
#ifdef _WIN32
    return 1;
#else
    return 0;
#endif
}

}  // namespace velmar::checks

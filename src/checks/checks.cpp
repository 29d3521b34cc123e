#include "checks/checks.h"

#include "common/patterns.h"

namespace velmar::checks {

namespace {

// The patterns stop nowhere short of the end, so a NUL is judged like any
// other byte: it belongs to no allowed set.
bool holds_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

std::string address_or_empty(CallContext& ctx, std::string_view text, long mode)
{
    if (text.empty() || holds_nul(text)) return std::string();
    if (common::match_address(ctx, text, mode) != 1) return std::string();
    return std::string(text);
}

long bad_name(CallContext& ctx, std::string_view text, long mode)
{
    if (text.empty()) return 0;
    if (holds_nul(text)) return 1;
    return common::has_bad_char(ctx, text, mode) == 1 ? 1 : 0;
}

}  // namespace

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

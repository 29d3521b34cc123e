// The address and name checks against their rules in words, each written
// here as a plain walk over the bytes: e-mail address, web address, URI
// string and file name. "Letters" are ASCII letters in either case; Korean
// bytes are 0xA1 to 0xFE; a NUL byte belongs to no allowed set.
// Byte 0 picks the mode handed to match_address; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checks/checks.h"
#include "common/strings.h"
#include "fuzz_check.h"

namespace {

bool is_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_korean(unsigned char c)
{
    return c >= 0xA1 && c <= 0xFE;
}

// Every byte is a letter, a digit, a Korean byte when `korean`, or one of
// `others`; a NUL never is.
bool all_of(std::string_view text, bool korean, std::string_view others)
{
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (is_alnum(c) || (korean && is_korean(c))) continue;
        if (c == 0 || others.find(ch) == std::string_view::npos) return false;
    }
    return true;
}

// Local part of letters, digits, Korean bytes, ".", "_" and "-"; one "@";
// a first label of letters, digits, Korean bytes, "_" and "-"; a dot; then
// letters, digits, ".", "_" and "-" to the end. No class holds "@" and the
// label's holds no ".", so the first of each is where the parts meet.
bool email_by_rule(std::string_view s)
{
    const std::size_t at = s.find('@');
    if (at == std::string_view::npos || at == 0 || !all_of(s.substr(0, at), true, "._-")) return false;
    const std::string_view domain = s.substr(at + 1);
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos || dot == 0 || !all_of(domain.substr(0, dot), true, "_-")) return false;
    const std::string_view rest = domain.substr(dot + 1);
    return !rest.empty() && all_of(rest, false, "._-");
}

// A scheme of five in any letter case, "://", a first host label of
// letters, digits, Korean bytes, "_" and "-", a dot, then letters, digits,
// Korean bytes and ":&#@=_~%?/.+-" to the end.
bool url_by_rule(std::string_view s)
{
    const std::size_t sep = s.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string_view scheme = s.substr(0, sep);
    if (!velmar::common::ascii_iequal(scheme, "http") && !velmar::common::ascii_iequal(scheme, "https") &&
        !velmar::common::ascii_iequal(scheme, "ftp") && !velmar::common::ascii_iequal(scheme, "telnet") &&
        !velmar::common::ascii_iequal(scheme, "news"))
        return false;
    const std::string_view host = s.substr(sep + 3);
    const std::size_t dot = host.find('.');
    if (dot == std::string_view::npos || dot == 0 || !all_of(host.substr(0, dot), true, "_-")) return false;
    const std::string_view rest = host.substr(dot + 1);
    return !rest.empty() && all_of(rest, true, ":&#@=_~%?/.+-");
}

// Bad: a byte other than letters, digits, Korean bytes, "_" and "-".
long uri_string_by_rule(std::string_view s)
{
    return !s.empty() && !all_of(s, true, "_-");
}

// Bad: a byte other than letters, digits, Korean bytes, space, backslash,
// ".", "_", "%" and "-", or two dots in a row.
long file_name_by_rule(std::string_view s)
{
    return !s.empty() && (!all_of(s, true, " \\._%-") || s.find("..") != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const long mode = static_cast<long>(static_cast<std::int8_t>(data[0]));
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    velmar::CallContext ctx;

    const bool url_rule = url_by_rule(text), email_rule = email_by_rule(text);
    const int matched = velmar::checks::match_address(ctx, text, mode);
    if (matched != ((mode == 1 ? url_rule : email_rule) ? 1 : 0)) {
        fuzz::fail("match_address(%s, %ld) is %d", fuzz::shown(text).c_str(), mode, matched);
    }
    fuzz::expect_same(velmar::checks::is_email(ctx, text), email_rule ? text : std::string_view(), "is_email", text);
    fuzz::expect_same(velmar::checks::is_url(ctx, text), url_rule ? text : std::string_view(), "is_url", text);
    const long uri = velmar::checks::check_uristr(ctx, text);
    if (uri != uri_string_by_rule(text)) fuzz::fail("check_uristr(%s) is %ld", fuzz::shown(text).c_str(), uri);
    const long file = velmar::checks::check_filename(ctx, text);
    if (file != file_name_by_rule(text)) fuzz::fail("check_filename(%s) is %ld", fuzz::shown(text).c_str(), file);
    if (!ctx.warnings.empty()) fuzz::fail("a check warned: %s", ctx.warnings.front().c_str());
    return 0;
}

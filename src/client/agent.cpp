/*
 * Classifies a User-Agent text by substring tests and extracts a version from it with patterns.
 * agentinfo tries its browser rules from top to bottom; the first that holds picks which platform,
 * language and version helpers run. The platform and language helpers go through first_found, the
 * version helpers through cut, which replaces a match by its captured group. The patterns are
 * function-local statics, built on first use and shared by later calls.
 */
#include "client/agent.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "common/patterns.h"

namespace velmar::client {

namespace {

using common::Regex;
using common::Replacement;

bool has(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

struct Choice {
    std::string_view needle;
    const char* value;
};

// The value of the first needle found in the text, else the fallback.
const char* first_found(std::string_view text, std::initializer_list<Choice> choices, const char* fallback)
{
    // The order of the choices is their priority, so a needle contained in more general texts has
    // to stand before the general one.
    for (const Choice& c : choices) {
        if (has(text, c.needle)) return c.value;
    }
    return fallback;
}

const char* platform_p1(std::string_view a)
{
    // "Windows NT 5.1" contains both needles; testing "NT" first reports it as NT and leaves WIN
    // for the other Windows names.
    return first_found(a, {{"NT", "NT"}, {"Win", "WIN"}}, "OTHER");
}

const char* platform_p2(std::string_view a)
{
    // "NT" itself is not tested here: "Windows NT 5.1" gives WIN, while "Windows 2000" and
    // "Windows XP" give NT. Both must stay before "Win", which they also contain.
    return first_found(a, {{"Linux", "LINUX"}, {"2000", "NT"}, {"XP", "NT"}, {"Win", "WIN"}}, "OTHER");
}

const char* platform_p3(std::string_view a)
{
    return first_found(a, {{"NT", "NT"}, {"Win", "WIN"}, {"Linux", "LINUX"}}, "OTHER");
}

const char* platform_p4(std::string_view a)
{
    return first_found(a, {{"Linux", "LINUX"}, {"FreeBSD", "FreeBSD"}}, "OTHER");
}

const char* language_l1(std::string_view a)
{
    return first_found(a, {{"[ko]", "ko"}, {"[en]", "en"}}, "other");
}

const char* language_l2(std::string_view a)
{
    return first_found(a, {{"en-US", "en"}, {"ko-KR", "ko"}}, "other");
}

// Replaces the pattern's match by its first group, which leaves only the
// captured version where the pattern spans the rest of the text. A run
// that fails (its warning is in ctx) leaves the text as it is, the same as
// a pattern that does not match.
std::string cut(CallContext& ctx, const Regex& re, const Replacement& rep, std::string_view text)
{
    std::optional<std::string> out = common::preg_replace(ctx, re, rep, text);
    return out ? std::move(*out) : std::string(text);
}

const Replacement& first_group()
{
    static const Replacement rep("\\1");
    return rep;
}

std::string msie_version(CallContext& ctx, std::string_view a)
{
    static const Regex re("/Mo.+MSIE ([^;]+);.+/i");
    // "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)" is cut to "6.0". Where the pattern does
    // not match, the whole text comes back and loses its lower-case letters below.
    std::string v = cut(ctx, re, first_group(), a);
    // "5.5b1" is reported as "5.51": build letters are dropped.
    v.erase(std::remove_if(v.begin(), v.end(), [](char c) { return c >= 'a' && c <= 'z'; }), v.end());
    return v;
}

std::string opera_version(CallContext& ctx, std::string_view a)
{
    // The match starts at "Opera/", so "Opera/9.80 (X11; Linux)" becomes "9.80", but any text
    // before the name would stay in front of the version.
    static const Regex re("/Opera\\/([0-9.]+).*/i");
    return cut(ctx, re, first_group(), a);
}

std::string gecko_version(CallContext& ctx, std::string_view a)
{
    // The fifth field inside the first parentheses holds "rv:x.y".
    static const Regex re("/Mozi[^(]+\\([^;]+;[^;]+;[^;]+;[^;]+;([^)]+)\\).*/i");
    static const Regex rv_and_blanks("/rv:| /i");
    static const Replacement nothing("");
    // For "Mozilla/5.0 (X11; U; Linux i686; en-US; rv:1.7) Gecko" the inner cut leaves " rv:1.7"
    // and the outer one "1.7". The order matters: the blanks can go only after the field has been
    // isolated.
    return cut(ctx, rv_and_blanks, nothing, cut(ctx, re, first_group(), a));
}

std::string konqueror_version(CallContext& ctx, std::string_view a)
{
    // The leading ".*" takes in what stands before the name, so "Mozilla/5.0 (compatible;
    // Konqueror/3.5; Linux)" is reduced to "3.5".
    static const Regex re("/.*Konqueror\\/([0-9.]+).*/i");
    return cut(ctx, re, first_group(), a);
}

std::string lynx_version(CallContext& ctx, std::string_view a)
{
    static const Regex re("/Lynx\\/([^ ]+).*/i");
    return cut(ctx, re, first_group(), a);
}

std::string w3m_version(CallContext& ctx, std::string_view a)
{
    static const Regex re("/w3m\\/([0-9.]+).*/i");
    return cut(ctx, re, first_group(), a);
}

std::string links_version(CallContext& ctx, std::string_view a)
{
    // The version is the first field in the parentheses: "Links (2.1; Linux; 80x25)" gives "2.1".
    static const Regex re("/Links \\(([^;]+);.*/i");
    return cut(ctx, re, first_group(), a);
}

}  // namespace

AssocList agentinfo(CallContext& ctx, std::string_view a)
{
    if (has(a, "MSIE")) {
        return {{"br", "MSIE"}, {"co", "msie"}, {"os", platform_p1(a)}, {"vr", msie_version(ctx, a)}};
    }
    if (has(a, "Opera")) {
        return {{"br", "OPERA"},
                {"co", "msie"},
                {"os", platform_p2(a)},
                {"vr", opera_version(ctx, a)},
                {"ln", language_l1(a)}};
    }
    // A text that names Netscape is kept out of this rule so that it can reach the "Mozilla" rule
    // further down.
    if ((has(a, "Gecko") || has(a, "Galeon")) && !has(a, "Netscape")) {
        return {{"br", "MOZL"},
                {"co", "mozilla"},
                {"os", platform_p3(a)},
                {"vr", gecko_version(ctx, a)},
                {"ln", language_l2(a)}};
    }
    if (has(a, "Konqueror")) {
        return {{"br", "KONQ"}, {"co", "mozilla"}, {"os", platform_p4(a)}, {"vr", konqueror_version(ctx, a)}};
    }
    if (has(a, "Lynx")) {
        return {{"br", "LYNX"}, {"co", "TextBR"}, {"vr", lynx_version(ctx, a)}};
    }
    if (has(a, "w3m")) {
        return {{"br", "W3M"}, {"co", "TextBR"}, {"vr", w3m_version(ctx, a)}};
    }
    if (has(a, "Links")) {
        return {{"br", "LINKS"}, {"co", "TextBR"}, {"os", platform_p4(a)}, {"vr", links_version(ctx, a)}};
    }
    // This rule must come late, since many other browsers' texts also contain "Mozilla". "Gecko"
    // can appear here only together with "Netscape", as the rule above takes it otherwise; that
    // case is version 6.
    if (has(a, "Mozilla")) {
        return {{"br", "NS"},
                {"co", "mozilla"},
                {"os", platform_p3(a)},
                {"ln", language_l1(a)},
                {"vr", has(a, "Gecko") ? "6" : "4"}};
    }
    // An empty text ends here too. Only "br" and "co" are set, so readers of the array cannot
    // count on "os", "vr" or "ln".
    return {{"br", "OTHER"}, {"co", "OTHER"}};
}

}  // namespace velmar::client

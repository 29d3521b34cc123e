// The replacements hide parts of the text under marks so that the linking
// steps pass over them, and take the marks out again afterwards; their order
// is what makes the result right. Every pattern is fixed, so each is
// compiled once per process.
//
// Here are the steps as they are, each run over the whole text in turn
// (autolink_every_step). The quick form, autolink() in autolink_quick.cpp,
// runs each only over the stretches where it can match and must give the
// same text.
#include "html/autolink.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "html/autolink_steps.h"

namespace velmar::html {

namespace {

using common::Regex;
using common::Replacement;
using detail::Step;

// A web address: scheme, "://", a host label, a dot, and the rest up to a
// slash, letter, digit or bracket (or "=" and Korean bytes), so that a full
// stop or comma after the address stays outside the link. A parenthesis
// belongs to the address only with its partner inside it
// (".../wiki/Foo_(bar)"), so one around the whole address stays outside;
// a pair at the end right after a full stop, comma, colon or semicolon is
// the text's own, as in "see http://example.com/a.(1)".
// Groups: scheme; all after "://"; host and path; tail.
#define VELMAR_URL_BYTES "[[:alnum:]\241-\376,:;&#=_~%\\[\\]?\\/.,+\\-]"
#define VELMAR_URL_PART                                                                                                \
    "(http|https|ftp|telnet|news|mms):\\/\\/(([[:alnum:]\241-\376:_\\-]+\\." VELMAR_URL_BYTES                          \
    "+(?:\\(" VELMAR_URL_BYTES "*\\)" VELMAR_URL_BYTES "*)*)"                                                          \
    "([.]*[\\/a-z0-9\\[\\]]|(?<![.,:;])\\(" VELMAR_URL_BYTES "*\\)|=[\241-\376]+))"
constexpr const char* url_part = VELMAR_URL_PART;

// The steps after the hiding one see the "@" of a user part as "_HTTPAT_",
// made of address bytes so that the address runs on through it. An address
// must not end inside that mark, as it would where no letter or digit
// follows the "@" ("http://example.com/@ now" would end at the mark's last
// "T"): the piece left outside is never put back as "@", and the link
// points to a page the text never named. Such an address ends before the
// mark instead, as it ends before any "@" it cannot end on. The mark is
// written in capitals and put back case-sensitively, so this test is too.
// It adds no group, and it looks only at the mark's own bytes next to the
// end, address bytes all, which lie in the stretches the steps run over.
constexpr const char* url_part_past_hiding =
    VELMAR_URL_PART "(?!(?-i:(?<=_H)TTPAT_|(?<=_HT)TPAT_|(?<=_HTT)PAT_|(?<=_HTTP)AT_|(?<=_HTTPA)T_|(?<=_HTTPAT)_))";
#undef VELMAR_URL_PART
#undef VELMAR_URL_BYTES

// An e-mail address whose domain ends in two or three letters, with
// optional "?" query pieces. Groups: local part; domain and query; last
// query piece. The local part is the whole run of address characters
// before the "@": a run that holds a character of an address other than
// letters, digits, Korean bytes, "_", ".", "-" and "+" ("=", "/", "'", ...)
// is left unlinked, as is any address that such a character stands right
// before, for a link to the rest would go to someone else.
constexpr const char* mail_part =
    "(?<![[:alnum:]\241-\376_.+!#$%&'*\\/=?^`{|}~-])"
    "([[:alnum:]\241-\376_.+-]+)@([[:alnum:]\241-\376_-]+\\.[[:alnum:]\241-\376._-]*[a-z]{2,3}(\\?[[:alnum:]\241-\376=&\\?]+)*)";

// A link to a file that is downloaded rather than shown. Group: the dot,
// the extension and the closing quote.
constexpr const char* extension_part =
    "(\\.(gz|tgz|tar|gzip|zip|rar|mpeg|mpg|exe|rpm|dep|rm|ram|asf|ace|viv|avi|mid|gif|jpg|png|bmp|eps|mov)\") TARGET=\"_blank\"";

// Fills each "%s" of the format in turn.
std::string fill(std::string_view format, std::initializer_list<const char*> parts)
{
    std::string out;
    size_t from = 0;
    for (const char* part : parts) {
        size_t at = format.find("%s", from);
        out.append(format.substr(from, at - from));
        out.append(part);
        from = at + 2;
    }
    out.append(format.substr(from));
    return out;
}

// Steps 1-3: tags broken over lines are joined, and an A or IMG tag that
// points to an address is cut down to that one attribute.
void add_tag_repairs(std::vector<Step>& s)
{
    // 1. A tag over three lines whose middle line is one character and
    //    a plus sign is joined.
    s.push_back({Regex("/<([^<>\n]*)\n([^<>\n]\\+)\n([^<>\n]*)>/i"), Replacement("<\\1\\2\\3>")});
    // 2. A tag holding one line feed is joined.
    s.push_back({Regex("/<([^<>\n]*)\n([^\n<>]*)>/i"), Replacement("<\\1\\2>")});
    // 3. An A or IMG tag pointing to an address keeps that one attribute.
    s.push_back({Regex(fill("/<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*(%s|mailto:%s)[^>]*>/i", {url_part, mail_part})),
                 Replacement("<\\1 \\2=\"\\3\">")});
}

// Steps 4-8: what the linking steps must not take is hidden or marked: the
// "@" of user parts and of mailto links, the entities an address would run
// into, and the addresses that are linked or used already.
void add_hiding(std::vector<Step>& s)
{
    // 4. The "@" of a user part in a web address is hidden from the
    //    e-mail step.
    s.push_back({Regex("/(http|https|ftp|telnet|news|mms):\\/\\/([^ \n@]+)@/i"), Replacement("\\1://\\2_HTTPAT_\\3")});
    // 5. The entities quot, gt and lt are hidden, so addresses end
    //    before them.
    s.push_back({Regex("/&(quot|gt|lt)/i"), Replacement("!\\1")});
    // 6. Existing anchors to web addresses open a new window and are
    //    marked as linked.
    s.push_back({Regex(fill("/<a([^>]*)href=[\"' ]*(%s)[\"']*[^>]*>/i", {url_part_past_hiding})),
                 Replacement("<A\\1HREF=\"\\3_orig://\\4\" TARGET=\"_blank\">")});
    // 7. The "@" of existing mailto links is hidden.
    s.push_back(
        {Regex(fill("/href=[\"' ]*mailto:(%s)[\"']*>/i", {mail_part})), Replacement("HREF=\"mailto:\\2#-#\\3\">")});
    // 8. Addresses in background, codebase and src attributes are marked.
    s.push_back({Regex(fill("/<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(%s)[\"']*/i", {url_part_past_hiding})),
                 Replacement("<\\1\\2=\"\\4_orig://\\5\"")});
}

// Steps 9-10: the links themselves.
void add_linking(std::vector<Step>& s)
{
    // 9. Every unmarked web address not standing right after a query's
    //    "=" becomes a link.
    s.push_back({Regex(fill("/((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(%s)/i", {url_part_past_hiding})),
                 Replacement("\\1<A HREF=\"\\3\" TARGET=\"_blank\">\\3</a>")});
    // 10. Every e-mail address becomes a mailto link.
    s.push_back({Regex(fill("/(%s)/i", {mail_part})), Replacement("<A HREF=\"mailto:\\1\">\\1</a>")});
}

// Steps 11-18: doubled anchors are tidied, what was hidden comes back, and
// downloads and bare images are dealt with.
void add_restoring(std::vector<Step>& s)
{
    // 11. Of two opening anchors in a row the inner one stays.
    s.push_back({Regex("/<A HREF=[^>]+>(<A HREF=[^>]+>)/i"), Replacement("\\1")});
    // 12. Two closing anchors in a row become one.
    s.push_back({Regex("/<\\/A><\\/A>/i"), Replacement("</A>")});
    // 13. The hidden entities come back.
    s.push_back({Regex("/!(quot|gt|lt)/i"), Replacement("&\\1")});
    // 14. The marks of linked addresses go.
    s.push_back({Regex("/(http|https|ftp|telnet|news|mms)_orig/i"), Replacement("\\1")});
    // 15. The "@" of mailto links comes back.
    s.push_back({Regex("'#-#'"), Replacement("@")});
    // 16. Links to downloads open in the same window.
    s.push_back({Regex(fill("/%s/i", {extension_part})), Replacement("\\1")});
    // 17. The "@" of user parts comes back.
    s.push_back({Regex("/_HTTPAT_/"), Replacement("@")});
    // 18. Images that hold only their address get no border.
    s.push_back({Regex("/<(IMG SRC=\"[^\"]+\")>/i"), Replacement("<\\1 BORDER=0>")});
}

}  // namespace

namespace detail {

const std::vector<Step>& steps_before_last()
{
    static const std::vector<Step> steps = [] {
        std::vector<Step> s;
        s.reserve(18);
        add_tag_repairs(s);
        add_hiding(s);
        add_linking(s);
        add_restoring(s);
        return s;
    }();
    return steps;
}

// 19. Internet Explorer gets the marker word removed; every other browser
// sees embed tags as text instead of running them.
const Step& last_step(bool msie)
{
    static const Step for_msie{Regex("/velmar_no_action/i"), Replacement("")};
    static const Step for_others{Regex("/<(embed[^>]*)>/i"), Replacement("&lt;\\1&gt;")};
    return msie ? for_msie : for_others;
}

}  // namespace detail

bool is_msie(std::string_view user_agent)
{
    return user_agent.find("MSIE") != std::string_view::npos;
}

std::optional<std::string> autolink_every_step(CallContext& ctx, std::string_view text, bool msie)
{
    std::string current(text);
    auto apply = [&](const Step& step) {
        std::optional<std::string> next = common::preg_replace(ctx, step.regex, step.replacement, current);
        if (next) current = std::move(*next);
        return next.has_value();
    };
    for (const Step& step : detail::steps_before_last()) {
        if (!apply(step)) return std::nullopt;
    }
    if (!apply(detail::last_step(msie))) return std::nullopt;
    return current;
}

}  // namespace velmar::html

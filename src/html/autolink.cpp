// The replacements hide parts of the text under marks so that the linking
// steps pass over them, and take the marks out again afterwards; their order
// is what makes the result right. Every pattern is fixed, so each is
// compiled once per process.
//
// Each step is one pattern and its replacement, with what the quick form
// needs beside them: a step whose pattern needs a byte or a word the text
// does not hold cannot change it, so it is skipped after a cheap search, and
// some steps run only over the stretches where a match can lie; the output
// is the same as running every step over the whole text, which
// autolink_every_step() does.
#include "html/autolink.h"

#include <cstring>
#include <vector>

#include "common/patterns.h"

namespace velmar::html {

namespace {

using common::Regex;
using common::Replacement;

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

bool has(std::string_view text, std::string_view part)
{
    if (part.size() == 1) return std::memchr(text.data(), part[0], text.size()) != nullptr;
    return text.find(part) != std::string_view::npos;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `part` is written in lower case; letters in the text match in any case.
bool has_nocase(std::string_view text, std::string_view part)
{
    const char first = part[0];
    const char first_upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const size_t last_start = text.size() >= part.size() ? text.size() - part.size() : 0;
    if (text.size() < part.size()) return false;
    const char* base = text.data();
    for (size_t i = 0; i <= last_start;) {
        const char* p1 = static_cast<const char*>(std::memchr(base + i, first, last_start - i + 1));
        const char* p2 = first_upper == first
                             ? nullptr
                             : static_cast<const char*>(std::memchr(base + i, first_upper, last_start - i + 1));
        const char* p = p1 == nullptr ? p2 : (p2 == nullptr || p1 < p2 ? p1 : p2);
        if (p == nullptr) return false;
        size_t at = static_cast<size_t>(p - base);
        size_t k = 1;
        while (k < part.size() && lower(base[at + k]) == part[k]) ++k;
        if (k == part.size()) return true;
        i = at + 1;
    }
    return false;
}

// Stretches [begin, end) of a text, in order and apart.
using Spans = std::vector<std::pair<size_t, size_t>>;

struct Step {
    Regex regex;
    Replacement replacement;
    // False when the pattern cannot match the text.
    bool (*may_match)(std::string_view text);
    // Where a pattern can only match inside stretches that are easy to find,
    // and matches inside one stretch alone exactly as inside the whole text,
    // only those stretches are run. Null: the whole text is run.
    Spans (*spans)(std::string_view text) = nullptr;
};

// Byte classes of the address patterns.
struct ByteClass {
    bool member[256] = {};
    ByteClass(const char* extra, bool high)
    {
        for (int c = '0'; c <= '9'; ++c) member[c] = true;
        for (int c = 'a'; c <= 'z'; ++c) member[c] = member[c - 'a' + 'A'] = true;
        if (high) {
            for (int c = 0xA1; c <= 0xFE; ++c) member[c] = true;
        }
        for (const char* p = extra; *p != '\0'; ++p) member[static_cast<unsigned char>(*p)] = true;
    }
    bool operator()(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// Every byte a web address can hold.
const ByteClass url_bytes(",:;&#=_~%[]?/.+-()", true);
// Every byte an e-mail address with its query can hold, and every byte
// that keeps an address from starting right after it.
const ByteClass mail_bytes("_.-@?=&+!#$%'*/^`{|}~", true);

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where `mark` stands next, from `from` on; `nocase`: letters of the
// lower-case mark match in any case.
size_t find_mark(std::string_view text, std::string_view mark, size_t from, bool nocase)
{
    if (!nocase || !is_letter(mark[0])) {
        // the first byte is found fast; letters after it are compared below
        for (size_t at = from; at + mark.size() <= text.size(); ++at) {
            const void* hit = std::memchr(text.data() + at, mark[0], text.size() - at);
            if (hit == nullptr) return std::string_view::npos;
            at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
            if (at + mark.size() > text.size()) return std::string_view::npos;
            size_t k = 1;
            while (k < mark.size() && (nocase ? lower(text[at + k]) : text[at + k]) == mark[k]) ++k;
            if (k == mark.size()) return at;
        }
        return std::string_view::npos;
    }
    for (size_t at = from; at + mark.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < mark.size() && lower(text[at + k]) == mark[k]) ++k;
        if (k == mark.size()) return at;
    }
    return std::string_view::npos;
}

// For each place the mark stands, the stretch around it that reaches left
// and right while `inside` holds, and one byte further on each side that
// `extra` names. Stretches that touch are joined.
enum Extra { no_extra = 0, extra_left = 1, extra_right = 2 };

template <class Inside>
Spans spans_around(std::string_view text, std::string_view mark, const Inside& inside, int extra, bool nocase = false)
{
    Spans spans;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = find_mark(text, mark, from, nocase);
        if (at == std::string_view::npos) break;
        size_t begin = at;
        size_t floor = spans.empty() ? 0 : spans.back().second;
        while (begin > floor && inside(text[begin - 1])) --begin;
        if ((extra & extra_left) && begin > floor) --begin;
        size_t end = at + mark.size();
        while (end < text.size() && inside(text[end])) ++end;
        if ((extra & extra_right) && end < text.size()) ++end;
        if (!spans.empty() && begin <= spans.back().second) {
            spans.back().second = end;
        } else {
            spans.emplace_back(begin, end);
        }
        from = end;
    }
    return spans;
}

bool has_scheme(std::string_view t)
{
    return has(t, "://");
}

// A tag that steps 1 and 2 join runs from a "<" to the next ">" with a line
// feed and neither "<" nor ">" between; each such tag is a stretch of its
// own.
Spans tag_spans(std::string_view t)
{
    Spans spans;
    const char* base = t.data();
    size_t at = 0;
    while (at < t.size()) {
        const void* open = std::memchr(base + at, '<', t.size() - at);
        if (open == nullptr) break;
        size_t begin = static_cast<size_t>(static_cast<const char*>(open) - base);
        size_t end = begin + 1;
        bool line_feed = false;
        while (end < t.size() && t[end] != '<' && t[end] != '>') {
            line_feed = line_feed || t[end] == '\n';
            ++end;
        }
        if (end < t.size() && t[end] == '>' && line_feed) spans.emplace_back(begin, end + 1);
        at = end;
    }
    return spans;
}

// "&" or "!" (`lead`) before quot, gt or lt in any letter case.
bool has_entity_name(std::string_view t, char lead)
{
    const char* base = t.data();
    size_t at = 0;
    while (at < t.size()) {
        const void* hit = std::memchr(base + at, lead, t.size() - at);
        if (hit == nullptr) return false;
        at = static_cast<size_t>(static_cast<const char*>(hit) - base) + 1;
        std::string_view rest = t.substr(at, 4);
        auto starts = [&](std::string_view name) {
            if (rest.size() < name.size()) return false;
            for (size_t k = 0; k < name.size(); ++k) {
                if (lower(rest[k]) != name[k]) return false;
            }
            return true;
        };
        if (starts("quot") || starts("gt") || starts("lt")) return true;
    }
    return false;
}

// Steps 1-3: tags broken over lines are joined, and an A or IMG tag that
// points to an address is cut down to that one attribute.
void add_tag_repairs(std::vector<Step>& s)
{
    // 1. A tag over three lines whose middle line is one character and
    //    a plus sign is joined.
    s.push_back({Regex("/<([^<>\n]*)\n([^<>\n]\\+)\n([^<>\n]*)>/i"), Replacement("<\\1\\2\\3>"),
                 [](std::string_view t) { return has(t, "\n") && has(t, "+") && has(t, "<"); }, tag_spans});
    // 2. A tag holding one line feed is joined.
    s.push_back({Regex("/<([^<>\n]*)\n([^\n<>]*)>/i"), Replacement("<\\1\\2>"),
                 [](std::string_view t) { return has(t, "\n") && has(t, "<"); }, tag_spans});
    // 3. An A or IMG tag pointing to an address keeps that one attribute.
    s.push_back({Regex(fill("/<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*(%s|mailto:%s)[^>]*>/i", {url_part, mail_part})),
                 Replacement("<\\1 \\2=\"\\3\">"), [](std::string_view t) {
                     return has(t, "=") && (has_nocase(t, "<a") || has_nocase(t, "<img")) &&
                            (has_scheme(t) || has(t, "@"));
                 }});
}

// Steps 4-8: what the linking steps must not take is hidden or marked: the
// "@" of user parts and of mailto links, the entities an address would run
// into, and the addresses that are linked or used already.
void add_hiding(std::vector<Step>& s)
{
    // 4. The "@" of a user part in a web address is hidden from the
    //    e-mail step.
    s.push_back({Regex("/(http|https|ftp|telnet|news|mms):\\/\\/([^ \n@]+)@/i"), Replacement("\\1://\\2_HTTPAT_\\3"),
                 [](std::string_view t) { return has_scheme(t) && has(t, "@"); },
                 // a match holds no space or line feed
                 [](std::string_view t) {
                     return spans_around(
                         t, "://", [](char c) { return c != ' ' && c != '\n'; }, no_extra);
                 }});
    // 5. The entities quot, gt and lt are hidden, so addresses end
    //    before them.
    s.push_back(
        {Regex("/&(quot|gt|lt)/i"), Replacement("!\\1"), [](std::string_view t) { return has_entity_name(t, '&'); }});
    // 6. Existing anchors to web addresses open a new window and are
    //    marked as linked.
    s.push_back({Regex(fill("/<a([^>]*)href=[\"' ]*(%s)[\"']*[^>]*>/i", {url_part_past_hiding})),
                 Replacement("<A\\1HREF=\"\\3_orig://\\4\" TARGET=\"_blank\">"),
                 [](std::string_view t) { return has_scheme(t) && has_nocase(t, "<a") && has_nocase(t, "href="); }});
    // 7. The "@" of existing mailto links is hidden.
    s.push_back({Regex(fill("/href=[\"' ]*mailto:(%s)[\"']*>/i", {mail_part})),
                 Replacement("HREF=\"mailto:\\2#-#\\3\">"),
                 [](std::string_view t) { return has(t, "@") && has_nocase(t, "mailto:") && has_nocase(t, "href="); }});
    // 8. Addresses in background, codebase and src attributes are marked.
    s.push_back({Regex(fill("/<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(%s)[\"']*/i", {url_part_past_hiding})),
                 Replacement("<\\1\\2=\"\\4_orig://\\5\""),
                 [](std::string_view t) {
                     return has(t, "<") && has(t, "=") && has_scheme(t) &&
                            (has_nocase(t, "src") || has_nocase(t, "background") || has_nocase(t, "codebase"));
                 },
                 // a match holds no ">"
                 [](std::string_view t) {
                     return spans_around(
                         t, "://", [](char c) { return c != '>'; }, no_extra);
                 }});
}

// Steps 9-10: the links themselves.
void add_linking(std::vector<Step>& s)
{
    // 9. Every unmarked web address not standing right after a query's
    //    "=" becomes a link.
    s.push_back({Regex(fill("/((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(%s)/i", {url_part_past_hiding})),
                 Replacement("\\1<A HREF=\"\\3\" TARGET=\"_blank\">\\3</a>"), has_scheme,
                 // After its first byte a match holds only address bytes and
                 // spaces; a stretch starting at another byte cannot be
                 // taken for the start of the text, as no scheme begins
                 // with it.
                 [](std::string_view t) {
                     return spans_around(
                         t, "://", [](char c) { return c == ' ' || url_bytes(c); }, extra_left);
                 }});
    // 10. Every e-mail address becomes a mailto link.
    s.push_back({Regex(fill("/(%s)/i", {mail_part})), Replacement("<A HREF=\"mailto:\\1\">\\1</a>"),
                 [](std::string_view t) { return has(t, "@"); },
                 [](std::string_view t) { return spans_around(t, "@", mail_bytes, no_extra); }});
}

// Steps 11-18: doubled anchors are tidied, what was hidden comes back, and
// downloads and bare images are dealt with.
void add_restoring(std::vector<Step>& s)
{
    // 11. Of two opening anchors in a row the inner one stays.
    s.push_back({Regex("/<A HREF=[^>]+>(<A HREF=[^>]+>)/i"), Replacement("\\1"),
                 [](std::string_view t) { return has_nocase(t, "<a href="); }});
    // 12. Two closing anchors in a row become one.
    s.push_back(
        {Regex("/<\\/A><\\/A>/i"), Replacement("</A>"), [](std::string_view t) { return has_nocase(t, "</a></a>"); }});
    // 13. The hidden entities come back.
    s.push_back(
        {Regex("/!(quot|gt|lt)/i"), Replacement("&\\1"), [](std::string_view t) { return has_entity_name(t, '!'); }});
    // 14. The marks of linked addresses go.
    s.push_back({Regex("/(http|https|ftp|telnet|news|mms)_orig/i"), Replacement("\\1"),
                 [](std::string_view t) { return has_nocase(t, "_orig"); },
                 [](std::string_view t) { return spans_around(t, "_orig", is_letter, no_extra, true); }});
    // 15. The "@" of mailto links comes back.
    s.push_back({Regex("'#-#'"), Replacement("@"), [](std::string_view t) { return has(t, "#-#"); }});
    // 16. Links to downloads open in the same window.
    s.push_back({Regex(fill("/%s/i", {extension_part})), Replacement("\\1"),
                 [](std::string_view t) { return has_nocase(t, "\" target=\"_blank\""); },
                 // a match is a dot, letters and this text
                 [](std::string_view t) {
                     return spans_around(
                         t, "\" target=\"_blank\"", [](char c) { return c == '.' || is_letter(c); }, no_extra, true);
                 }});
    // 17. The "@" of user parts comes back.
    s.push_back({Regex("/_HTTPAT_/"), Replacement("@"), [](std::string_view t) { return has(t, "_HTTPAT_"); }});
    // 18. Images that hold only their address get no border.
    s.push_back({Regex("/<(IMG SRC=\"[^\"]+\")>/i"), Replacement("<\\1 BORDER=0>"),
                 [](std::string_view t) { return has_nocase(t, "<img src=\""); }});
}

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
    static const Step for_msie{Regex("/velmar_no_action/i"), Replacement(""),
                               [](std::string_view t) { return has_nocase(t, "velmar_no_action"); }};
    static const Step for_others{Regex("/<(embed[^>]*)>/i"), Replacement("&lt;\\1&gt;"),
                                 [](std::string_view t) { return has_nocase(t, "<embed"); }};
    return msie ? for_msie : for_others;
}

}  // namespace

bool is_msie(std::string_view user_agent)
{
    return user_agent.find("MSIE") != std::string_view::npos;
}

std::optional<std::string> autolink(CallContext& ctx, std::string_view text, bool msie)
{
    std::string current(text);
    auto apply = [&](const Step& step) {
        if (!step.may_match(current)) return true;
        if (step.spans == nullptr) {
            std::optional<std::string> next = common::preg_replace(ctx, step.regex, step.replacement, current);
            if (!next) return false;
            current = std::move(*next);
            return true;
        }
        Spans spans = step.spans(current);
        if (spans.empty()) return true;
        std::string next;
        next.reserve(current.size() + current.size() / 8);
        size_t copied = 0;
        std::string_view whole(current);
        for (const auto& [begin, end] : spans) {
            next.append(whole.substr(copied, begin - copied));
            std::optional<std::string> part =
                common::preg_replace(ctx, step.regex, step.replacement, whole.substr(begin, end - begin));
            if (!part) return false;
            next.append(*part);
            copied = end;
        }
        next.append(whole.substr(copied));
        current = std::move(next);
        return true;
    };
    for (const Step& step : steps_before_last()) {
        if (!apply(step)) return std::nullopt;
    }
    if (!apply(last_step(msie))) return std::nullopt;
    return current;
}

std::optional<std::string> autolink_every_step(CallContext& ctx, std::string_view text, bool msie)
{
    std::string current(text);
    auto apply = [&](const Step& step) {
        std::optional<std::string> next = common::preg_replace(ctx, step.regex, step.replacement, current);
        if (next) current = std::move(*next);
        return next.has_value();
    };
    for (const Step& step : steps_before_last()) {
        if (!apply(step)) return std::nullopt;
    }
    if (!apply(last_step(msie))) return std::nullopt;
    return current;
}

}  // namespace velmar::html

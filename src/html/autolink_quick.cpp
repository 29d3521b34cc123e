// The quick form of automatic linking: each of the 19 steps runs only over
// the stretches of the text where its pattern can match, and the text is
// built anew only when a step changed something. Most of a post is words
// and markup that no step touches; running the patterns over them, copying
// the text after each step and searching it afresh for every step was most
// of the work.
//
// A stretch list is right for a step when every match the step's pattern
// can make in the whole text lies inside one stretch, and the pattern finds
// the same matches inside a stretch as in the whole text: nothing in it
// looks past a stretch's edges in a way the edges could change. Stretches
// that overlap or touch are joined, which keeps both true. Each finder
// below says why they hold for its step. The output is the same as
// autolink_every_step()'s.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html/autolink.h"
#include "html/autolink_steps.h"

namespace velmar::html {

namespace {

// Stretches [begin, end) of a text.
using Spans = std::vector<std::pair<size_t, size_t>>;

constexpr size_t npos = std::string_view::npos;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where byte `c` stands next at or after `from`.
size_t next_byte(std::string_view text, char c, size_t from)
{
    if (from >= text.size()) return npos;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(hit) - text.data());
}

bool holds(std::string_view text, std::string_view part)
{
    return text.find(part) != npos;
}

bool holds_byte(std::string_view text, char c)
{
    return std::memchr(text.data(), c, text.size()) != nullptr;
}

// Does the mark stand at `at`? Letters of the lower-case mark match in any
// case when `nocase` holds.
bool mark_at(std::string_view text, size_t at, std::string_view mark, bool nocase)
{
    if (at > text.size() || mark.size() > text.size() - at) return false;
    for (size_t k = 0; k < mark.size(); ++k) {
        const char c = nocase ? lower(text[at + k]) : text[at + k];
        if (c != mark[k]) return false;
    }
    return true;
}

// The text of one step with the places of its "<" bytes, where most
// finders start: markup holds one every fifty bytes or so, and a walk
// through this list costs less than a search of the text for each. The
// list follows the text as the steps change it.
struct Text {
    std::string_view t;
    const std::vector<size_t>& opens;  // every "<", in order
    // Every "://", in order, for steps 4 to 9, which all start from them:
    // the list made for step 4 follows the text up to step 9.
    const std::vector<size_t>& separators;

    size_t size() const { return t.size(); }
    // The first ">" at or after `from`: a tag's end is near.
    size_t close_from(size_t from) const { return next_byte(t, '>', from); }
    // The last ">" before `at`.
    size_t close_before(size_t at) const
    {
        const void* hit = memrchr(t.data(), '>', at);
        return hit == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(hit) - t.data());
    }
};

// Calls `each(at)` for every place the mark stands, left to right; stops
// when `each` returns false. The search runs on the mark's first byte that
// is not a letter, which every mark here holds, and compares the rest
// around each hit.
template <class Each>
void for_each_mark(std::string_view text, std::string_view mark, bool nocase, const Each& each, size_t anchor = npos)
{
    if (anchor == npos) {
        anchor = 0;
        if (nocase) {
            while (anchor + 1 < mark.size() && is_letter(mark[anchor])) ++anchor;
        }
    }
    for (size_t hit = next_byte(text, mark[anchor], anchor); hit != npos;
         hit = next_byte(text, mark[anchor], hit + 1)) {
        if (mark_at(text, hit - anchor, mark, nocase) && !each(hit - anchor)) return;
    }
}

// The same for a mark that starts with "<" (letters in any case), from the
// list of them.
template <class Each> void for_each_tag_mark(const Text& text, std::string_view mark, const Each& each)
{
    for (size_t at : text.opens) {
        if (mark_at(text.t, at, mark, true) && !each(at)) return;
    }
}

// Calls `each(at)` for every "://" from the list; stops when `each` returns
// false.
template <class Each> void for_each_separator(const Text& text, const Each& each)
{
    for (size_t at : text.separators) {
        if (!each(at)) return;
    }
}

// Each place a mark that starts with "<" stands, up to the first ">"
// after it, which ends every match of the steps that use this: no part of
// those matches is a ">" but the last byte. Without such a ">" no later
// place has one either.
void to_tag_end_spans(const Text& text, std::string_view mark, Spans& spans, bool (*keep)(std::string_view) = nullptr)
{
    for_each_tag_mark(text, mark, [&](size_t at) {
        const size_t close = text.close_from(at + mark.size());
        if (close == npos) return false;
        if (keep == nullptr || keep(text.t.substr(at, close + 1 - at))) spans.emplace_back(at, close + 1);
        return true;
    });
}

// For each place the mark stands, the stretch around it that reaches left
// and right while `inside` holds. Stretches that touch are joined.
template <class Inside>
void spans_around(std::string_view text, std::string_view mark, const Inside& inside, bool nocase, Spans& spans,
                  size_t anchor = npos)
{
    size_t floor = 0;
    for_each_mark(
        text, mark, nocase,
        [&](size_t at) {
            if (at < floor) return true;  // inside the stretch before
            size_t begin = at;
            while (begin > floor && inside(text[begin - 1])) --begin;
            size_t end = at + mark.size();
            while (end < text.size() && inside(text[end])) ++end;
            if (!spans.empty() && begin <= spans.back().second) {
                spans.back().second = end;
            } else {
                spans.emplace_back(begin, end);
            }
            floor = end;
            return true;
        },
        anchor);
}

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
// Every byte of an e-mail address's local part.
const ByteClass local_part_bytes("_.+-", true);

// Where the run of web address bytes that starts at `from` ends.
size_t url_run_end(std::string_view t, size_t from)
{
    while (from < t.size() && url_bytes(t[from])) ++from;
    return from;
}

// The longest scheme, "telnet": a web address starts at most this far
// before its "://".
constexpr size_t longest_scheme = 6;

// The length of the scheme of a web address that ends at `at`, in any
// letter case, or 0; does one end there? A
// match's address starts with one right before its first "://"; other
// "://" ("http_orig://" of a linked address, say) start none, and a later
// one inside an address lies in the stretch of the first.
size_t scheme_before(std::string_view t, size_t at)
{
    for (std::string_view scheme : {"http", "https", "ftp", "telnet", "news", "mms"}) {
        if (at >= scheme.size() && mark_at(t, at - scheme.size(), scheme, true)) return scheme.size();
    }
    return 0;  // no two schemes end alike
}

bool after_scheme(std::string_view t, size_t at)
{
    return scheme_before(t, at) != 0;
}

// Does the stretch hold one of the attribute words of step 8?
bool holds_attribute_word(std::string_view t)
{
    for (size_t p = 0; p < t.size(); ++p) {
        if (mark_at(t, p, "src", true) || mark_at(t, p, "background", true) || mark_at(t, p, "codebase", true))
            return true;
    }
    return false;
}

// Steps 1 and 2 join a tag that runs from a "<" to the next ">" with a line
// feed and neither "<" nor ">" between; each such tag is a stretch of its
// own.
void tag_spans(const Text& text, Spans& spans)
{
    const std::vector<size_t>& opens = text.opens;
    for (size_t k = 0; k < opens.size(); ++k) {
        const size_t at = opens[k];
        const size_t close = text.close_from(at + 1);
        if (close == npos) return;                                   // no tag ends after this "<"
        if (k + 1 < opens.size() && opens[k + 1] < close) continue;  // it starts again at the next one
        const std::string_view inner = text.t.substr(at + 1, close - at - 1);
        if (holds_byte(inner, '\n')) spans.emplace_back(at, close + 1);
    }
}

// Step 3: "<(A|IMG)[^>]*(HREF|SRC)[^=]*=...(address)[^>]*>". A match
// starts at "<a" or "<img"; its HREF or SRC lies before the first ">"
// after the start, and its "=" is the first one after that word. No part
// of an address is a ">", so the match ends at the first ">" after its
// "=": the tag's own ">" when an "=" follows the tag's last HREF or SRC
// inside the tag, else the first ">" after the first "=" past the tag.
void a_or_img_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    for (size_t at : text.opens) {
        if (!mark_at(t, at + 1, "a", true) && !mark_at(t, at + 1, "img", true)) continue;
        const size_t close = text.close_from(at + 1);
        if (close == npos) return;
        size_t word_end = 0;
        for (size_t p = at + 2; p < close; ++p) {
            if (mark_at(t, p, "href", true)) word_end = std::max(word_end, p + 4);
            if (mark_at(t, p, "src", true)) word_end = std::max(word_end, p + 3);
        }
        if (word_end == 0) continue;  // no match starts here
        size_t end = close + 1;
        if (!holds_byte(t.substr(word_end, close - word_end), '=')) {
            const size_t equals = next_byte(t, '=', close);
            const size_t far_close = equals == npos ? npos : text.close_from(equals);
            if (far_close != npos) end = far_close + 1;
        }
        const std::string_view tag = t.substr(at, end - at);
        if (holds(tag, "://") || holds_byte(tag, '@')) spans.emplace_back(at, end);
    }
}

// Step 4: "scheme://([^ \n@]+)@": from the scheme, at most six bytes before
// the "://", to the first "@" after it, with no space or line feed between.
void user_part_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    size_t at_sign = next_byte(t, '@', 0);
    for_each_separator(text, [&](size_t at) {
        if (at_sign < at + 3) at_sign = next_byte(t, '@', at + 3);
        if (at_sign == npos) return false;  // no "@" after this "://"
        if (!after_scheme(t, at)) return true;
        const std::string_view between = t.substr(at + 3, at_sign - at - 3);
        if (!holds_byte(between, ' ') && !holds_byte(between, '\n'))
            spans.emplace_back(at >= longest_scheme ? at - longest_scheme : 0, at_sign + 1);
        return true;
    });
}

// The entities quot, gt and lt after `lead` ("&" or "!"), in any letter
// case: each is a stretch of its own.
void entity_spans(std::string_view t, char lead, Spans& spans)
{
    for (size_t at = next_byte(t, lead, 0); at != npos; at = next_byte(t, lead, at + 1)) {
        for (std::string_view name : {"quot", "gt", "lt"}) {
            if (mark_at(t, at + 1, name, true)) {
                spans.emplace_back(at, at + 1 + name.size());
                break;
            }
        }
    }
}

// Step 5 hides the entities quot, gt and lt as "!quot", "!gt" and "!lt" so
// that an address ends before them, and step 13 turns every such word back
// into an entity. Between the two, only the body of a web or e-mail address
// tells "&" from "!": every other part of the patterns of steps 6 to 12 takes
// both or neither. An address lies inside one run of address bytes (or "@")
// that holds its "://" or "@", and the steps between rewrite text only in
// such runs or inside tags, whose "<" and ">" end every run, so no run
// grows into another before step 13. An entity in a run without "://" or
// "@" is then passed by steps 6 to 12 the same, hidden or not, and step 13
// gives the same text: step 5 leaves it. Most entities of a post stand
// among words, far from its addresses.
bool address_run_byte(char c)
{
    return url_bytes(c) || mail_bytes(c);  // mail_bytes holds "@"
}

void hidden_entity_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    entity_spans(t, '&', spans);
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&](const std::pair<size_t, size_t>& entity) {
                                   size_t begin = entity.first, end = entity.second;
                                   while (begin > 0 && address_run_byte(t[begin - 1])) --begin;
                                   while (end < t.size() && address_run_byte(t[end])) ++end;
                                   const std::string_view run = t.substr(begin, end - begin);
                                   return !holds(run, "://") && !holds_byte(run, '@');
                               }),
                spans.end());
}

// Step 7: "href=[\"' ]*mailto:(local@domain...)[\"']*>". Every match holds
// one "@", which no other part can hold, and the local part before it runs
// back to "mailto:" (whose ":" it cannot hold). From the "href=" to the
// first ">" after the "@".
void mailto_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    for (size_t at = next_byte(t, '@', 0); at != npos; at = next_byte(t, '@', at + 1)) {
        size_t local = at;
        while (local > 0 && local_part_bytes(t[local - 1])) --local;
        if (local < 7 || !mark_at(t, local - 7, "mailto:", true)) continue;
        size_t begin = local - 7;
        while (begin > 0 && (t[begin - 1] == '"' || t[begin - 1] == '\'' || t[begin - 1] == ' ')) --begin;
        if (begin < 5 || !mark_at(t, begin - 5, "href=", true)) continue;
        const size_t close = text.close_from(at + 1);
        if (close == npos) return;
        spans.emplace_back(begin - 5, close + 1);
    }
}

// Step 8: "<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(address)[\"']*".
// No part of a match is a ">", so it starts at a "<" after the last ">"
// before its "://", at the earliest the first such "<", and it ends where
// the address bytes after the "://" end, with the quotes after them. The
// attribute's greedy run can reach the last address between two ">", so
// the stretches of all addresses there share their start and are joined.
// The attribute's word lies between that "<" and the address.
void attribute_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    if (text.opens.empty()) return;
    for_each_separator(text, [&](size_t at) {
        if (!after_scheme(t, at)) return true;
        const size_t close = text.close_before(at);
        const size_t open = next_byte(t.substr(0, at), '<', close == npos ? 0 : close + 1);
        if (open == npos || !holds_attribute_word(t.substr(open, at - open))) return true;
        size_t end = url_run_end(t, at + 3);
        while (end < t.size() && (t[end] == '"' || t[end] == '\'')) ++end;
        spans.emplace_back(open, end);
        return true;
    });
}

// Step 9: "((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(address)". The address
// starts with its scheme, at most six bytes before the "://", and runs over
// address bytes only. Before it stands one byte, or a word, spaces, "=" and
// spaces; the stretch takes in the whole word and one byte more. It starts
// more than six bytes before the "://", where no scheme can start, so the
// start of a stretch is never taken for the start of the text (only a
// stretch at the text's start is).
void address_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    for_each_separator(text, [&](size_t at) {
        if (!after_scheme(t, at)) return true;
        size_t begin = at > longest_scheme ? at - longest_scheme - 1 : 0;
        for (size_t scheme = at >= 3 ? at - 3 : 0; scheme + longest_scheme + 1 > at && scheme > 0; --scheme) {
            size_t p = scheme;
            while (p > 0 && t[p - 1] == ' ') --p;
            if (p == 0 || t[p - 1] != '=') continue;
            --p;
            while (p > 0 && t[p - 1] == ' ') --p;
            while (p > 0 && is_letter(t[p - 1])) --p;
            begin = std::min(begin, p > 0 ? p - 1 : 0);
        }
        spans.emplace_back(begin, url_run_end(t, at + 3));
        return true;
    });
}

// Step 11: "<A HREF=[^>]+>(<A HREF=[^>]+>)": an anchor and one right after
// it.
void doubled_anchor_spans(const Text& text, Spans& spans)
{
    for_each_tag_mark(text, "<a href=", [&](size_t at) {
        const size_t first_close = text.close_from(at + 9);
        if (first_close == npos) return false;
        if (!mark_at(text.t, first_close + 1, "<a href=", true)) return true;
        const size_t second_close = text.close_from(first_close + 10);
        if (second_close == npos) return false;
        spans.emplace_back(at, second_close + 1);
        return true;
    });
}

using FindSpans = void (*)(const Text& text, Spans& spans);

// Where each of steps 1 to 18 can match, in step order.
const FindSpans where_before_last[18] = {
    // 1, 2: direct_before_last.
    nullptr,
    nullptr,
    // 3.
    a_or_img_spans,
    // 4.
    user_part_spans,
    // 5: direct_before_last.
    nullptr,
    // 6. "<a([^>]*)href=...(address)...[^>]*>": the address's look past its
    //    end meets the tag's ">" or the stretch's end, and fails on either.
    [](const Text& x, Spans& s) {
        to_tag_end_spans(x, "<a", s, [](std::string_view tag) { return holds(tag, "://"); });
    },
    // 7.
    mailto_spans,
    // 8.
    attribute_spans,
    // 9.
    address_spans,
    // 10. A match and the byte its look behind reads are e-mail bytes; a
    //    stretch starts after a byte that is none.
    [](const Text& x, Spans& s) { spans_around(x.t, "@", mail_bytes, false, s); },
    // 11.
    doubled_anchor_spans,
    // 12 to 15: direct_before_last.
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 16 to 18: direct_before_last.
    nullptr,
    nullptr,
    nullptr,
};

// The replacement of each stretch, or nothing where it stays as it is.
using Parts = std::vector<std::optional<std::string>>;

// Steps whose match is a fixed word, or an entity, and whose replacement a
// fixed text or the match with its first byte changed, are done here
// without their pattern: each match becomes an edit of the text. A pattern
// searched left to right takes the first of two matches that overlap and
// goes on after it (`free_from`); so do these.
struct Edits {
    Spans& spans;
    Parts& parts;
    size_t free_from = 0;

    // The match that starts at `match` becomes `with` over [begin, end).
    void replace(size_t match, size_t begin, size_t end, std::string_view with, size_t match_end)
    {
        if (match < free_from) return;
        spans.emplace_back(begin, end);
        parts.emplace_back(std::string(with));
        free_from = match_end;
    }
    void replace(size_t begin, size_t end, std::string_view with) { replace(begin, begin, end, with, end); }
};

using Direct = void (*)(const Text& text, Edits& edits);

// The extensions of step 16, as its pattern lists them.
constexpr std::string_view download_extensions[] = {"gz",  "tgz", "tar", "gzip", "zip", "rar", "mpeg", "mpg",
                                                    "exe", "rpm", "dep", "rm",   "ram", "asf", "ace",  "viv",
                                                    "avi", "mid", "gif", "jpg",  "png", "bmp", "eps",  "mov"};

// Steps 5 and 13: "&(quot|gt|lt)" becomes "!\1" and back: the lead byte
// alone changes.
void swap_entity_lead(Edits& edits, const Spans& entities, char to)
{
    for (const auto& [begin, end] : entities) edits.replace(begin, begin + 1, std::string_view(&to, 1));
}

void mark_edits(const Text& text, std::string_view mark, bool nocase, std::string_view with, Edits& edits)
{
    for_each_mark(text.t, mark, nocase, [&](size_t at) {
        edits.replace(at, at + mark.size(), with);
        return true;
    });
}

// Steps 1 and 2 in a tag of tag_spans(), whose only "<" is its first byte
// and only ">" its last, so a match is the whole tag or nothing: step 2
// ("<([^<>\n]*)\n([^\n<>]*)>") matches a tag that holds one line feed,
// step 1 ("<([^<>\n]*)\n([^<>\n]\+)\n([^<>\n]*)>") one that holds two
// with one byte and a "+" between them. Both join the tag's lines. Step 1
// only takes line feeds out of tags, and leaves no line feed in a tag it
// joins: step 2 then finds the same tags less those, and both are done in
// one pass over the text as step 1 finds it.
void join_tag_edits(const Text& text, Edits& edits)
{
    Spans tags;
    tag_spans(text, tags);
    for (const auto& [begin, end] : tags) {
        const std::string_view tag = text.t.substr(begin, end - begin);
        const size_t first = tag.find('\n');
        const size_t second = tag.find('\n', first + 1);
        std::string joined(tag.substr(0, first));
        if (second == npos) {  // step 2
            joined.append(tag.substr(first + 1));
        } else if (second == first + 3 && tag[first + 2] == '+' && tag.find('\n', second + 1) == npos) {  // step 1
            joined.append(tag.substr(first + 1, 2));
            joined.append(tag.substr(second + 1));
        } else {
            continue;
        }
        edits.replace(begin, end, joined);
    }
}

// Which steps are done without their pattern, in step order.
const Direct direct_before_last[18] = {
    // 1 and 2, done together.
    join_tag_edits,
    nullptr,
    nullptr,
    nullptr,
    // 5.
    [](const Text& x, Edits& e) {
        Spans entities;
        hidden_entity_spans(x, entities);
        swap_entity_lead(e, entities, '!');
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 12. "</A></A>" in any letter case becomes "</A>".
    [](const Text& x, Edits& e) {
        for_each_tag_mark(x, "</a></a>", [&](size_t at) {
            e.replace(at, at + 8, "</A>");
            return true;
        });
    },
    // 13.
    [](const Text& x, Edits& e) {
        Spans entities;
        entity_spans(x.t, '!', entities);
        swap_entity_lead(e, entities, '&');
    },
    // 14. "(scheme)_orig" becomes the scheme: the mark goes.
    [](const Text& x, Edits& e) {
        for_each_mark(x.t, "_orig", true, [&](size_t at) {
            const size_t scheme = scheme_before(x.t, at);
            if (scheme != 0) e.replace(at - scheme, at, at + 5, "", at + 5);
            return true;
        });
    },
    // 15.
    [](const Text& x, Edits& e) { mark_edits(x, "#-#", false, "@", e); },
    // 16. "(\.(extension)\") TARGET=\"_blank\"" becomes the extension and
    //     its quote: the attribute goes. Found by its "_", rarer in a post
    //     than its quotes.
    [](const Text& x, Edits& e) {
        const std::string_view t = x.t;
        constexpr std::string_view mark = "\" target=\"_blank\"";
        for_each_mark(
            t, mark, true,
            [&](size_t at) {
                for (std::string_view ext : download_extensions) {
                    // no two extensions fit before one quote: neither holds a "."
                    if (at > ext.size() && t[at - ext.size() - 1] == '.' && mark_at(t, at - ext.size(), ext, true)) {
                        e.replace(at - ext.size() - 1, at + 1, at + mark.size(), "", at + mark.size());
                        break;
                    }
                }
                return true;
            },
            10);
    },
    // 17.
    [](const Text& x, Edits& e) { mark_edits(x, "_HTTPAT_", false, "@", e); },
    // 18. "<(IMG SRC=\"[^\"]+\")>" becomes the tag with " BORDER=0" before
    //     its ">": the first quote after "<img src=\"", past at least one
    //     byte, must stand right before that ">".
    [](const Text& x, Edits& e) {
        const std::string_view t = x.t;
        constexpr std::string_view mark = "<img src=\"";
        for_each_tag_mark(x, mark, [&](size_t at) {
            const size_t quote = next_byte(t, '"', at + mark.size());
            if (quote == npos) return false;
            if (quote > at + mark.size() && quote + 1 < t.size() && t[quote + 1] == '>')
                e.replace(at, quote + 1, quote + 2, " BORDER=0>", quote + 2);
            return true;
        });
    },
};

// Step 19 for Internet Explorer: the marker word goes.
void remove_marker_word(const Text& text, Edits& edits)
{
    mark_edits(text, "velmar_no_action", true, "", edits);
}

// Step 19 for every other browser: "<(embed[^>]*)>" up to the first ">".
void where_last(const Text& text, Spans& s)
{
    to_tag_end_spans(text, "<embed", s);
}

// The stretches in order, joined where they overlap or touch: a list that
// holds every match still does, and a joined stretch starts where its first
// one did. Stretches apart stay apart: a run of a pattern over a stretch
// costs less than its pass over the bytes between two (measured on forum
// posts, even for the patterns that start with a fixed byte).
void join_touching(Spans& spans)
{
    if (!std::is_sorted(spans.begin(), spans.end())) std::sort(spans.begin(), spans.end());
    size_t kept = 0;
    for (size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first <= spans[kept].second) {
            spans[kept].second = std::max(spans[kept].second, spans[k].second);
        } else {
            spans[++kept] = spans[k];
        }
    }
    spans.resize(spans.empty() ? 0 : kept + 1);
}

// The places of byte `c` in text[from, to), appended to `places`.
void add_places(std::string_view text, char c, size_t from, size_t to, std::vector<size_t>& places)
{
    const std::string_view part = text.substr(0, to);
    for (size_t at = next_byte(part, c, from); at != npos; at = next_byte(part, c, at + 1)) places.push_back(at);
}

// A stretch [old_begin, old_end) of the text before a step that the step
// rewrote into [new_begin, new_end).
struct Edit {
    size_t old_begin, old_end, new_begin, new_end;
};

// The places of `c` in the text after a step, from those before it: the
// places outside the rewritten stretches move with them, and those inside
// are found afresh.
void follow_edits(const std::vector<size_t>& before, const std::vector<Edit>& edits, std::string_view after, char c,
                  std::vector<size_t>& places)
{
    places.clear();
    size_t k = 0;
    size_t old_at = 0, new_at = 0;  // the same place before and after
    for (const Edit& edit : edits) {
        for (; k < before.size() && before[k] < edit.old_begin; ++k) places.push_back(before[k] - old_at + new_at);
        while (k < before.size() && before[k] < edit.old_end) ++k;
        add_places(after, c, edit.new_begin, edit.new_end, places);
        old_at = edit.old_end;
        new_at = edit.new_end;
    }
    for (; k < before.size(); ++k) places.push_back(before[k] - old_at + new_at);
}

// The places where `mark` starts in the text after a step, from those
// before it: places clear of the rewritten stretches move with them, and
// those in or across one are found afresh.
void follow_edits(const std::vector<size_t>& before, const std::vector<Edit>& edits, std::string_view after,
                  std::string_view mark, std::vector<size_t>& places)
{
    places.clear();
    const size_t reach = mark.size() - 1;  // how far a mark reaches past its start
    size_t k = 0;
    size_t old_at = 0, new_at = 0;  // the same place before and after
    for (const Edit& edit : edits) {
        for (; k < before.size() && before[k] + mark.size() <= edit.old_begin; ++k)
            places.push_back(before[k] - old_at + new_at);
        while (k < before.size() && before[k] < edit.old_end) ++k;
        size_t from = edit.new_begin >= reach ? edit.new_begin - reach : 0;
        if (!places.empty()) from = std::max(from, places.back() + 1);
        // Only a mark that starts inside the stretch is new: the search
        // stops where one no longer can, not at the next mark of the text.
        const std::string_view window = after.substr(0, std::min(after.size(), edit.new_end + reach));
        for (size_t at = window.find(mark, from); at != npos; at = window.find(mark, at + 1)) places.push_back(at);
        old_at = edit.old_end;
        new_at = edit.new_end;
    }
    for (; k < before.size(); ++k) {
        const size_t at = before[k] - old_at + new_at;
        if (places.empty() || at > places.back()) places.push_back(at);
    }
}

// The places where `mark` starts in the text.
void find_all(std::string_view text, std::string_view mark, std::vector<size_t>& places)
{
    places.clear();
    for (size_t at = text.find(mark); at != npos; at = text.find(mark, at + 1)) places.push_back(at);
}

// Steps 4 to 9 start from each "://".
constexpr size_t first_from_separators = 3, last_from_separators = 8;

// A text without "://" or "@" when step 5 comes holds no run that an
// address could lie in: step 5 is left out without a look at its entities.
// Most posts hold no address.
constexpr size_t hiding_entities = 4;  // step 5

// Step 2 is done with step 1.
constexpr size_t joined_with_first = 1;

}  // namespace

std::optional<std::string> autolink(CallContext& ctx, std::string_view text, bool msie)
{
    std::string current(text);
    std::string next, replaced;
    std::vector<size_t> opens, next_opens, separators, next_separators;
    add_places(current, '<', 0, current.size(), opens);
    Spans spans;
    Parts parts;
    std::vector<Edit> edits;
    const std::vector<detail::Step>& steps = detail::steps_before_last();
    for (size_t k = 0; k <= steps.size(); ++k) {
        const detail::Step& step = k < steps.size() ? steps[k] : detail::last_step(msie);
        if (k == joined_with_first) continue;
        if (k == hiding_entities && !holds(current, "://") && !holds_byte(current, '@')) continue;
        if (k == first_from_separators) find_all(current, "://", separators);
        const bool keep_separators = k >= first_from_separators && k < last_from_separators;
        const Text view{current, opens, separators};
        spans.clear();
        parts.clear();
        const Direct direct = k < steps.size() ? direct_before_last[k] : msie ? remove_marker_word : nullptr;
        if (direct != nullptr) {
            Edits found{spans, parts};
            direct(view, found);
        } else if (k < steps.size()) {
            where_before_last[k](view, spans);
        } else {
            where_last(view, spans);
        }
        if (spans.empty()) continue;
        if (direct == nullptr) {
            join_touching(spans);
            parts.resize(spans.size());
            // Most stretches hold no match: those are not copied.
            for (size_t s = 0; s < spans.size(); ++s) {
                const std::string_view span =
                    std::string_view(current).substr(spans[s].first, spans[s].second - spans[s].first);
                replaced.clear();
                switch (common::preg_replace_append(ctx, step.regex, step.replacement, span, replaced)) {
                case common::ReplaceOutcome::replaced:
                    if (replaced != span) parts[s] = replaced;
                    break;
                case common::ReplaceOutcome::unchanged:
                    break;
                case common::ReplaceOutcome::failed:
                    return std::nullopt;
                }
            }
        }

        // Most stretches stay as they are, and most of the rest keep their
        // length ("&quot" hidden as "!quot").
        bool changed = false, same_lengths = true, tags_moved = false, separators_moved = false;
        for (size_t s = 0; s < spans.size(); ++s) {
            const auto [begin, end] = spans[s];
            const std::string_view span = std::string_view(current).substr(begin, end - begin);
            if (!parts[s] || *parts[s] == span) {
                parts[s].reset();
                continue;
            }
            changed = true;
            same_lengths = same_lengths && parts[s]->size() == span.size();
            tags_moved = tags_moved || holds_byte(span, '<') || holds_byte(*parts[s], '<');
            separators_moved = separators_moved || holds_byte(span, ':') || holds_byte(*parts[s], ':');
        }
        if (!changed) continue;
        if (same_lengths) {
            // In place; the places outside the rewritten stretches stay.
            edits.clear();
            for (size_t s = 0; s < spans.size(); ++s) {
                if (!parts[s]) continue;
                const auto [begin, end] = spans[s];
                current.replace(begin, parts[s]->size(), *parts[s]);
                edits.push_back({begin, end, begin, end});
            }
            if (tags_moved) {
                follow_edits(opens, edits, current, '<', next_opens);
                opens.swap(next_opens);
            }
            if (keep_separators && separators_moved) {
                follow_edits(separators, edits, current, "://", next_separators);
                separators.swap(next_separators);
            }
            continue;
        }

        const std::string_view whole(current);
        next.clear();
        next.reserve(whole.size() + whole.size() / 8);
        edits.clear();
        size_t copied = 0;
        for (size_t s = 0; s < spans.size(); ++s) {
            if (!parts[s]) continue;
            const auto [begin, end] = spans[s];
            next.append(whole.substr(copied, begin - copied));
            edits.push_back({begin, end, next.size(), next.size() + parts[s]->size()});
            next.append(*parts[s]);
            copied = end;
        }
        next.append(whole.substr(copied));
        follow_edits(opens, edits, next, '<', next_opens);
        opens.swap(next_opens);
        if (keep_separators) {
            follow_edits(separators, edits, next, "://", next_separators);
            separators.swap(next_separators);
        }
        current.swap(next);
    }
    return current;
}

}  // namespace velmar::html

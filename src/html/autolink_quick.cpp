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
// below says why they hold for its step. Steps with a fixed word are
// done as edits without their pattern, and the address steps (3, 6, 8, 9)
// by scanners that take the matches their patterns would take. The output
// is the same as autolink_every_step()'s.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// case when `nocase` holds: a text byte with bit 5 set is a lower-case
// letter where the mark has one, and without it the same letter in upper
// case. Asked at every "<" of a post by several steps.
inline bool mark_at(std::string_view text, size_t at, std::string_view mark, bool nocase)
{
    if (at > text.size() || mark.size() > text.size() - at) return false;
    const char* p = text.data() + at;
    for (size_t k = 0; k < mark.size(); ++k) {
        const char m = mark[k];
        const char c = nocase && m >= 'a' && m <= 'z' ? static_cast<char>(p[k] | 0x20) : p[k];
        if (c != m) return false;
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

// Where byte `first` stands next at or after `from` with `second` right
// after it, `second` in either case when it is a lower-case letter and
// `nocase` holds. The marks searched this way start with a byte that the
// text's links hold too ("_" of every new-window attribute), and a search
// for it alone stopped at each of those.
size_t next_pair(std::string_view text, char first, char second, bool nocase, size_t from)
{
    const char fold = nocase && second >= 'a' && second <= 'z' ? 0x20 : 0;
    const char* data = text.data();
    const size_t size = text.size();
    size_t p = from;
#if defined(__SSE2__)
    const __m128i vfirst = _mm_set1_epi8(first), vsecond = _mm_set1_epi8(second), vfold = _mm_set1_epi8(fold);
    for (; p + 17 <= size; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1)), vfold);
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vfirst), _mm_cmpeq_epi8(b, vsecond))));
        if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; p + 1 < size; ++p) {
        if (data[p] == first && static_cast<char>(data[p + 1] | fold) == second) return p;
    }
    return npos;
}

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
    if (anchor + 1 < mark.size()) {
        for (size_t hit = next_pair(text, mark[anchor], mark[anchor + 1], nocase, anchor); hit != npos;
             hit = next_pair(text, mark[anchor], mark[anchor + 1], nocase, hit + 1)) {
            if (mark_at(text, hit - anchor, mark, nocase) && !each(hit - anchor)) return;
        }
        return;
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
    // Most "<" are followed by another byte than the mark's second: that
    // one is looked at first, in the one letter case or the other (a
    // letter's bit 5 set, a "/" as it is).
    const char second = mark[1];
    const char fold = second >= 'a' && second <= 'z' ? 0x20 : 0;
    const char* data = text.t.data();
    const size_t size = text.t.size();
    for (size_t at : text.opens) {
        if (at + 1 < size && static_cast<char>(data[at + 1] | fold) != second) continue;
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
    // Every byte of either.
    ByteClass(const ByteClass& a, const ByteClass& b)
    {
        for (int c = 0; c < 256; ++c) member[c] = a.member[c] || b.member[c];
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
// The bytes of its host before the first dot, of the rest of its domain,
// and of its query pieces.
const ByteClass mail_host_bytes("_-", true);
const ByteClass mail_domain_bytes("._-", true);
const ByteClass mail_query_bytes("=&?", true);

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
    // Told apart by their last letter first: most places asked about end
    // none, and no two schemes end alike.
    auto ends = [&](std::string_view scheme) {
        return at >= scheme.size() && mark_at(t, at - scheme.size(), scheme, true);
    };
    if (at == 0 || at > t.size()) return 0;
    switch (lower(t[at - 1])) {
    case 'p':
        return ends("http") ? 4 : ends("ftp") ? 3 : 0;
    case 's':
        return ends("https") ? 5 : ends("news") ? 4 : ends("mms") ? 3 : 0;
    case 't':
        return ends("telnet") ? 6 : 0;
    default:
        return 0;
    }
}

bool after_scheme(std::string_view t, size_t at)
{
    return scheme_before(t, at) != 0;
}

// Does the stretch hold one of the attribute words of step 8?
bool holds_attribute_word(std::string_view t)
{
    for (size_t p = 0; p < t.size(); ++p) {
        switch (lower(t[p])) {
        case 's':
            if (mark_at(t, p, "src", true)) return true;
            break;
        case 'b':
            if (mark_at(t, p, "background", true)) return true;
            break;
        case 'c':
            if (mark_at(t, p, "codebase", true)) return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// The first of the bytes a, b and c at or after `from`. The stretches asked
// about are short (a tag, an address up to its space) and there are many of
// them: one call of the library's search per byte wanted, each paying its
// start-up for a few dozen bytes, cost more than one pass for all three.
size_t first_of(std::string_view text, size_t from, char a, char b, char c)
{
    const char* data = text.data();
    const size_t size = text.size();
    size_t p = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    for (; p + 16 <= size; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)), _mm_cmpeq_epi8(block, vc));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return p + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; p < size; ++p) {
        if (data[p] == a || data[p] == b || data[p] == c) return p;
    }
    return npos;
}

// Steps 1 and 2 join a tag that runs from a "<" to the next ">" with a line
// feed and neither "<" nor ">" between; each such tag is a stretch of its
// own. A walk from each "<" stops at the first "<", ">" or line feed; after
// a line feed, at the next "<" or ">". A "<" first means the tag starts
// again there, at the next place of the list; no ">" at all, that no later
// tag ends either.
void tag_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    for (size_t at : text.opens) {
        size_t stop = first_of(t, at + 1, '<', '>', '\n');
        if (stop == npos) return;
        if (t[stop] != '\n') continue;  // ends or starts again with no line feed
        stop = first_of(t, stop + 1, '<', '>', '>');
        if (stop == npos) return;
        if (t[stop] == '>') spans.emplace_back(at, stop + 1);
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
    const char* data = t.data();
    const size_t size = t.size();
    for (size_t at : text.opens) {
        if (!mark_at(t, at + 1, "a", true) && !mark_at(t, at + 1, "img", true)) continue;
        // One walk to the tag's ">" finds its last HREF or SRC, its last
        // "=" and whether it holds a "://" or "@".
        size_t word_end = 0, last_equals = 0;
        bool address = false;
        size_t p = at + 2;
        for (; p < size && data[p] != '>'; ++p) {
            switch (data[p]) {
            case 'h':
            case 'H':
                if (mark_at(t, p, "href", true)) word_end = std::max(word_end, p + 4);
                break;
            case 's':
            case 'S':
                if (mark_at(t, p, "src", true)) word_end = std::max(word_end, p + 3);
                break;
            case '=':
                last_equals = p;
                break;
            case '@':
                address = true;
                break;
            case ':':
                address = address || (p + 2 < size && data[p + 1] == '/' && data[p + 2] == '/');
                break;
            default:
                break;
            }
        }
        if (p == size) return;        // no tag ends after this "<"
        if (word_end == 0) continue;  // no match starts here
        const size_t close = p;
        size_t end = close + 1;
        if (last_equals < word_end) {
            const size_t equals = next_byte(t, '=', close);
            const size_t far_close = equals == npos ? npos : text.close_from(equals);
            if (far_close != npos) {
                end = far_close + 1;
                const std::string_view tag = t.substr(at, end - at);
                address = holds(tag, "://") || holds_byte(tag, '@');
            }
        }
        if (address) spans.emplace_back(at, end);
    }
}

// Step 4: "scheme://([^ \n@]+)@": from the scheme, at most six bytes before
// the "://", to the first "@" after it, with no space or line feed between.
void user_part_spans(const Text& text, Spans& spans)
{
    // The user part ends at the first space, line feed or "@" after the
    // "://": an "@" first closes a stretch. A later "://" before that stop
    // (inside the same address) stops at the same byte.
    const std::string_view t = text.t;
    size_t stop = 0;
    for_each_separator(text, [&](size_t at) {
        if (stop < at + 3) {
            stop = first_of(t, at + 3, ' ', '\n', '@');
            if (stop == npos) return false;  // no "@" after this "://"
        }
        if (t[stop] != '@' || !after_scheme(t, at)) return true;
        spans.emplace_back(at >= longest_scheme ? at - longest_scheme : 0, stop + 1);
        return true;
    });
}

// The entities quot, gt and lt after `lead` ("&" or "!"), in any letter
// case, that start in [from, to): each is a stretch of its own.
void entity_spans(std::string_view t, char lead, Spans& spans, size_t from = 0, size_t to = npos)
{
    const std::string_view part = t.substr(0, to);
    for (size_t at = next_byte(part, lead, from); at != npos; at = next_byte(part, lead, at + 1)) {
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
// The bytes of both, "@" among them, in one table: the runs are walked
// byte by byte.
const ByteClass address_run_bytes(url_bytes, mail_bytes);

bool address_run_byte(char c)
{
    return address_run_bytes(c);
}

// The runs are found from their "://" (from the list) and "@", and only
// they are searched. Every byte of an entity is an address byte, so an
// entity whose "&" lies in a run lies in it whole.
void hidden_entity_spans(const Text& text, Spans& spans)
{
    const std::string_view t = text.t;
    size_t floor = 0;  // the end of the run before: a place before it is in it
    auto run_around = [&](size_t at) {
        if (at < floor) return;
        size_t begin = at, end = at;
        while (begin > floor && address_run_byte(t[begin - 1])) --begin;
        while (end < t.size() && address_run_byte(t[end])) ++end;
        entity_spans(t, '&', spans, begin, end);
        floor = end;
    };
    size_t at_sign = next_byte(t, '@', 0);
    for (size_t separator : text.separators) {
        for (; at_sign != npos && at_sign < separator; at_sign = next_byte(t, '@', std::max(at_sign + 1, floor)))
            run_around(at_sign);
        run_around(separator);
    }
    for (; at_sign != npos; at_sign = next_byte(t, '@', std::max(at_sign + 1, floor))) run_around(at_sign);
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

// Steps 3, 6, 8 and 9 without their patterns, on their stretches: nearly
// every stretch holds a match, and the pattern's run over one cost more
// than all the rest of its step. What the pattern would match is worked
// out here the way it tries: each greedy part as far as it runs, then
// shorter, each alternative in its order, so the first match it would
// take is the one taken here. Only short stretches are done so, where a
// run of the pattern cannot come near the limits that stop a long one, and
// only where the limits are the host's defaults or looser; the rest go to
// the pattern. A stretch whose address has more parenthesised parts than
// are kept goes to it too.

// The bytes of the pattern's parts: the host before its dot, the body,
// and the last byte of the plain ending.
const ByteClass host_bytes(":_-", true);
const ByteClass body_bytes(",:;&#=_~%[]?/.+-", true);
const ByteClass ending_bytes("/[]", false);

bool high_byte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xA1 && b <= 0xFE;
}

// Does the address that ends at `end` end inside a mark "_HTTPAT_" (at
// its third to eighth byte)? Such an end is refused.
bool ends_in_mark(std::string_view s, size_t end)
{
    constexpr std::string_view mark = "_HTTPAT_";
    for (size_t back = 2; back <= 7; ++back) {
        if (end >= back && end - back + mark.size() <= s.size() && s.substr(end - back, mark.size()) == mark)
            return true;
    }
    return false;
}

// The ending of an address tried at `y`: dots and a letter, digit, "/",
// "[" or "]"; a parenthesised part not after ".", ",", ":" or ";"; or "="
// and Korean bytes. Its end, or npos.
size_t ending_at(std::string_view s, size_t y, bool past_hiding)
{
    const size_t n = s.size();
    size_t d = y;
    while (d < n && s[d] == '.') ++d;
    if (d < n && ending_bytes(s[d]) && !(past_hiding && ends_in_mark(s, d + 1))) return d + 1;
    if (y >= n) return npos;
    if (s[y] == '(' && y > 0 && s[y - 1] != '.' && s[y - 1] != ',' && s[y - 1] != ':' && s[y - 1] != ';') {
        size_t z = y + 1;
        while (z < n && body_bytes(s[z])) ++z;
        if (z < n && s[z] == ')') return z + 1;  // an end after ")" is in no mark
    }
    if (s[y] == '=') {
        size_t h = y + 1;
        while (h < n && high_byte(s[h])) ++h;
        if (h > y + 1) return h;  // nor one after a Korean byte
    }
    return npos;
}

// Where the address of the pattern that starts at `x` ends, or npos when
// none starts there. A scheme and "://", the host up to its first dot, then
// the body: its run of body bytes and each parenthesised part with the
// body bytes after it, as many as follow, and the ending. Where no ending
// follows, the body gives back a byte at a time from its end, a part at a
// time, to the first place where one does. `unsure` is set where the
// parts are too many to keep. Past the hiding of user parts (steps 6 to 9)
// an ending in their mark is refused.
size_t address_end(std::string_view s, size_t x, bool& unsure, size_t* scheme_length = nullptr, bool past_hiding = true)
{
    const size_t n = s.size();
    const size_t separator = x + [&]() -> size_t {
        if (x >= n) return 0;
        switch (lower(s[x])) {
        case 'h':
            return mark_at(s, x, "http://", true) ? 4 : mark_at(s, x, "https://", true) ? 5 : 0;
        case 'f':
            return mark_at(s, x, "ftp://", true) ? 3 : 0;
        case 't':
            return mark_at(s, x, "telnet://", true) ? 6 : 0;
        case 'n':
            return mark_at(s, x, "news://", true) ? 4 : 0;
        case 'm':
            return mark_at(s, x, "mms://", true) ? 3 : 0;
        default:
            return 0;
        }
    }();
    if (separator == x) return npos;
    if (scheme_length != nullptr) *scheme_length = separator - x;
    const size_t host = separator + 3;
    size_t dot = host;
    while (dot < n && host_bytes(s[dot])) ++dot;
    if (dot == host || dot >= n || s[dot] != '.') return npos;
    const size_t body = dot + 1;
    size_t run_end = body;
    while (run_end < n && body_bytes(s[run_end])) ++run_end;
    if (run_end == body) return npos;
    // Each part: where its ")" stands and where the body bytes after it end.
    constexpr size_t most_parts = 16;
    std::pair<size_t, size_t> parts[most_parts];
    size_t count = 0;
    for (size_t m = run_end; m < n && s[m] == '(';) {
        size_t close = m + 1;
        while (close < n && body_bytes(s[close])) ++close;
        if (close >= n || s[close] != ')') break;
        if (count == most_parts) {
            unsure = true;
            return npos;
        }
        size_t after = close + 1;
        while (after < n && body_bytes(s[after])) ++after;
        parts[count++] = {close, after};
        m = after;
    }
    for (size_t i = count + 1; i-- > 0;) {
        const size_t top = i == 0 ? run_end : parts[i - 1].second;
        const size_t bottom = i == 0 ? body + 1 : parts[i - 1].first + 1;
        for (size_t y = top + 1; y-- > bottom;) {
            const size_t end = ending_at(s, y, past_hiding);
            if (end != npos) return end;
        }
    }
    return npos;
}

constexpr size_t longest_scanned_stretch = 128;

bool default_limits_or_looser(const CallContext& ctx)
{
    const PatternLimits defaults;
    auto at_least = [](long value, long floor) { return value < 0 || value >= floor; };
    return at_least(ctx.limits.backtrack_limit, defaults.backtrack_limit) &&
           at_least(ctx.limits.recursion_limit, defaults.recursion_limit);
}

// The end of a scanner's pass: nothing copied is no match; otherwise the
// text after the last match follows what was written.
common::ReplaceOutcome finish_scan(std::string_view s, size_t copied, std::string& out)
{
    if (copied == 0) return common::ReplaceOutcome::unchanged;
    out.append(s.substr(copied));
    return common::ReplaceOutcome::replaced;
}

// Step 9: "((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(address)", the address
// becoming a link. What the step's run over the stretch gives is appended
// to `out`: replaced, unchanged (nothing appended), or failed where this
// cannot tell (nothing appended; the pattern is run instead), as for the
// other steps done here.
common::ReplaceOutcome link_addresses(std::string_view s, std::string& out)
{
    const size_t n = s.size();
    if (n > longest_scanned_stretch) return common::ReplaceOutcome::failed;
    // Every address starts at a scheme right before a "://"; a match starts
    // at the address, one byte before it, or at an attribute word, spaces,
    // "=" and spaces before it.
    size_t starts[longest_scanned_stretch];
    size_t count = 0;
    for (size_t c = next_byte(s, ':', 0); c != npos; c = next_byte(s, ':', c + 1)) {
        if (!mark_at(s, c, "://", false)) continue;
        const size_t scheme = scheme_before(s, c);
        if (scheme == 0) continue;
        const size_t x = c - scheme;
        size_t p = x;
        while (p > 0 && s[p - 1] == ' ') --p;
        if (p > 0 && s[p - 1] == '=') {
            --p;
            while (p > 0 && s[p - 1] == ' ') --p;
            for (std::string_view word : {"src", "href", "base", "ground"}) {
                if (p >= word.size() && mark_at(s, p - word.size(), word, true)) {
                    starts[count++] = p - word.size();
                    break;
                }
            }
        }
        if (x > 0) starts[count++] = x - 1;
        else starts[count++] = 0;
    }
    if (count == 0) return common::ReplaceOutcome::unchanged;
    std::sort(starts, starts + count);
    const size_t had = out.size();
    size_t copied = 0;
    bool unsure = false;
    for (size_t k = 0; k < count; ++k) {
        const size_t p = starts[k];
        if (p < copied || (k > 0 && p == starts[k - 1])) continue;
        size_t x = npos, end = npos;
        // The word, spaces, "=" and spaces.
        for (std::string_view word : {"src", "href", "base", "ground"}) {
            if (!mark_at(s, p, word, true)) continue;
            size_t q = p + word.size();
            while (q < n && s[q] == ' ') ++q;
            if (q >= n || s[q] != '=') break;
            ++q;
            while (q < n && s[q] == ' ') ++q;
            end = address_end(s, q, unsure);
            if (end != npos) x = q;
            break;
        }
        // One byte other than "=".
        if (end == npos && s[p] != '=') {
            end = address_end(s, p + 1, unsure);
            if (end != npos) x = p + 1;
        }
        // The start of the stretch.
        if (end == npos && p == 0) {
            end = address_end(s, 0, unsure);
            if (end != npos) x = 0;
        }
        if (unsure) {
            out.resize(had);
            return common::ReplaceOutcome::failed;
        }
        if (end == npos) continue;
        const std::string_view address = s.substr(x, end - x);
        out.append(s.substr(copied, x - copied));  // the text before and the match's own bytes before the address
        out.append("<A HREF=\"");
        out.append(address);
        out.append("\" TARGET=\"_blank\">");
        out.append(address);
        out.append("</a>");
        copied = end;
    }
    return finish_scan(s, copied, out);
}

// Steps 6 and 8 without their patterns, on their stretches, where step 9
// is done so (link_addresses). Both rewrite an address in a tag as its
// scheme, "_orig://" and the rest.
void append_marked_address(std::string_view s, size_t x, size_t scheme, size_t end, std::string& out)
{
    out.append(s.substr(x, scheme));
    out.append("_orig://");
    out.append(s.substr(x + scheme + 3, end - x - scheme - 3));
}

// Step 6: "<a([^>]*)href=[\"' ]*(address)[\"']*[^>]*>". From each "<a",
// the greedy run before "href=" gives back from the first ">" after it, so
// the last "href=" there whose address matches is taken; the match runs on
// to that ">".
common::ReplaceOutcome mark_anchors(std::string_view s, std::string& out)
{
    const size_t n = s.size();
    const size_t had = out.size();
    size_t copied = 0;
    bool unsure = false;
    for (size_t p = next_byte(s, '<', 0); p != npos; p = next_byte(s, '<', p + 1)) {
        if (!mark_at(s, p, "<a", true)) continue;
        const size_t close = next_byte(s, '>', p + 2);
        if (close == npos) break;  // and no later "<a" has one either
        size_t x = npos, end = npos, scheme = 0, word = npos;
        for (size_t w = close; w-- > p + 2;) {
            if ((s[w] | 0x20) != 'h' || !mark_at(s, w, "href=", true)) continue;
            size_t q = w + 5;
            while (q < n && (s[q] == '"' || s[q] == '\'' || s[q] == ' ')) ++q;
            end = address_end(s, q, unsure, &scheme);
            if (unsure) {
                out.resize(had);
                return common::ReplaceOutcome::failed;
            }
            if (end != npos) {
                x = q;
                word = w;
                break;
            }
        }
        if (x == npos) continue;
        out.append(s.substr(copied, p - copied));
        out.append("<A");
        out.append(s.substr(p + 2, word - p - 2));
        out.append("HREF=\"");
        append_marked_address(s, x, scheme, end, out);
        out.append("\" TARGET=\"_blank\">");
        copied = close + 1;
        p = close;
    }
    return finish_scan(s, copied, out);
}

// Step 8: "<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(address)[\"']*".
// From each "<", the greedy run before the word gives back from the first
// ">" after it (or the stretch's end), so the last word there whose address
// matches is taken; the match ends after the quotes that follow the address.
common::ReplaceOutcome mark_attributes(std::string_view s, std::string& out)
{
    const size_t n = s.size();
    const size_t had = out.size();
    size_t copied = 0;
    bool unsure = false;
    for (size_t p = next_byte(s, '<', 0); p != npos; p = next_byte(s, '<', std::max(p + 1, copied))) {
        if (p < copied) continue;
        size_t limit = next_byte(s, '>', p + 1);
        if (limit == npos) limit = n;
        size_t x = npos, end = npos, scheme = 0, word = npos, word_length = 0;
        for (size_t w = limit; w-- > p + 1;) {
            size_t length = 0;
            switch (s[w] | 0x20) {
            case 'b':
                length = mark_at(s, w, "background", true) ? 10 : 0;
                break;
            case 'c':
                length = mark_at(s, w, "codebase", true) ? 8 : 0;
                break;
            case 's':
                length = mark_at(s, w, "src", true) ? 3 : 0;
                break;
            default:
                break;
            }
            if (length == 0) continue;
            size_t q = w + length;
            while (q < n && (s[q] == ' ' || s[q] == '\n')) ++q;
            if (q >= n || s[q] != '=') continue;
            ++q;
            while (q < n && (s[q] == '\n' || s[q] == '"' || s[q] == '\'' || s[q] == ' ')) ++q;
            end = address_end(s, q, unsure, &scheme);
            if (unsure) {
                out.resize(had);
                return common::ReplaceOutcome::failed;
            }
            if (end != npos) {
                x = q;
                word = w;
                word_length = length;
                break;
            }
        }
        if (x == npos) continue;
        size_t match_end = end;
        while (match_end < n && (s[match_end] == '"' || s[match_end] == '\'')) ++match_end;
        out.append(s.substr(copied, p + 1 - copied));
        out.append(s.substr(p + 1, word - p - 1));
        out.append(s.substr(word, word_length));
        out.append("=\"");
        append_marked_address(s, x, scheme, end, out);
        out.append("\"");
        copied = match_end;
    }
    return finish_scan(s, copied, out);
}

// Where the e-mail address of step 3's "mailto:" that starts at `m` ends,
// or npos. Its local part runs to the "@", its host to the first dot; the
// rest gives back from its end to the last place where two or three
// letters fit (three tried first), and "?" query pieces follow. The byte
// before, the ":" of "mailto:", lets it start.
size_t mail_end(std::string_view s, size_t m)
{
    const size_t n = s.size();
    size_t at = m;
    while (at < n && local_part_bytes(s[at])) ++at;
    if (at == m || at >= n || s[at] != '@') return npos;
    const size_t host = at + 1;
    size_t dot = host;
    while (dot < n && mail_host_bytes(s[dot])) ++dot;
    if (dot == host || dot >= n || s[dot] != '.') return npos;
    size_t rest_end = dot + 1;
    while (rest_end < n && mail_domain_bytes(s[rest_end])) ++rest_end;
    size_t end = npos;
    for (size_t y = rest_end + 1; y-- > dot + 1;) {
        if (y + 3 <= rest_end && is_letter(s[y]) && is_letter(s[y + 1]) && is_letter(s[y + 2])) {
            end = y + 3;
        } else if (y + 2 <= rest_end && is_letter(s[y]) && is_letter(s[y + 1])) {
            end = y + 2;
        } else {
            continue;
        }
        break;
    }
    if (end == npos) return npos;
    if (end + 1 < n && s[end] == '?' && mail_query_bytes(s[end + 1])) {
        ++end;
        while (end < n && mail_query_bytes(s[end])) ++end;
    }
    return end;
}

// Step 3: "<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*(address|mailto:mail)[^>]*>".
// From each "<a" or "<img", the greedy run before the word gives back from
// the first ">" after it, so the last HREF or SRC there whose "=" (the
// first after the word, wherever it stands) is followed by an address is
// taken; the match runs on to the first ">" after the address.
common::ReplaceOutcome cut_tags(std::string_view s, std::string& out)
{
    const size_t n = s.size();
    const size_t had = out.size();
    size_t copied = 0;
    bool unsure = false;
    for (size_t p = next_byte(s, '<', 0); p != npos; p = next_byte(s, '<', std::max(p + 1, copied))) {
        if (p < copied) continue;
        const size_t name = mark_at(s, p + 1, "a", true) ? 1 : mark_at(s, p + 1, "img", true) ? 3 : 0;
        if (name == 0) continue;
        const size_t after_name = p + 1 + name;
        size_t limit = next_byte(s, '>', after_name);
        if (limit == npos) limit = n;
        size_t word = npos, word_length = 0, x = npos, end = npos, close = npos;
        for (size_t w = limit + 1; w-- > after_name;) {
            const char first = static_cast<char>(s[w] | 0x20);  // most bytes start no word
            if (first != 'h' && first != 's') continue;
            const size_t length = mark_at(s, w, "href", true) ? 4 : mark_at(s, w, "src", true) ? 3 : 0;
            if (length == 0) continue;
            const size_t equals = next_byte(s, '=', w + length);
            if (equals == npos) continue;
            size_t q = equals + 1;
            while (q < n && (s[q] == ' ' || s[q] == '\'' || s[q] == '"' || s[q] == '\n')) ++q;
            size_t e = address_end(s, q, unsure, nullptr, false);
            if (unsure) {
                out.resize(had);
                return common::ReplaceOutcome::failed;
            }
            if (e == npos && mark_at(s, q, "mailto:", true)) e = mail_end(s, q + 7);
            if (e == npos) continue;
            const size_t tag_end = next_byte(s, '>', e);
            if (tag_end == npos) continue;
            word = w;
            word_length = length;
            x = q;
            end = e;
            close = tag_end;
            break;
        }
        if (word == npos) continue;
        out.append(s.substr(copied, p + 1 - copied));
        out.append(s.substr(p + 1, name));
        out.append(" ");
        out.append(s.substr(word, word_length));
        out.append("=\"");
        out.append(s.substr(x, end - x));
        out.append("\">");
        copied = close + 1;
    }
    return finish_scan(s, copied, out);
}

// Step 10: "(mail)", the e-mail address becoming a link. Its local part
// runs back from the "@" over local-part bytes; a match starts there only
// where the byte before is none of those that keep an address from
// starting (the local-part bytes among them), so no later start before the
// "@" is tried either. An "@" whose local part reaches back into the match
// before has no start left.
common::ReplaceOutcome link_mail(std::string_view s, std::string& out)
{
    size_t copied = 0;
    for (size_t at = next_byte(s, '@', 0); at != npos; at = next_byte(s, '@', at + 1)) {
        size_t local = at;
        while (local > copied && local_part_bytes(s[local - 1])) --local;
        if (local == at || (local > 0 && mail_bytes(s[local - 1]) && s[local - 1] != '@')) continue;
        const size_t end = mail_end(s, local);
        if (end == npos) continue;
        const std::string_view mail = s.substr(local, end - local);
        out.append(s.substr(copied, local - copied));
        out.append("<A HREF=\"mailto:");
        out.append(mail);
        out.append("\">");
        out.append(mail);
        out.append("</a>");
        copied = end;
        at = end - 1;
    }
    return finish_scan(s, copied, out);
}

// Step 11: "<A HREF=[^>]+>(<A HREF=[^>]+>)": of two anchors in a row the
// second stays. Each run up to a ">" holds at least one byte.
common::ReplaceOutcome drop_doubled_anchors(std::string_view s, std::string& out)
{
    constexpr std::string_view anchor = "<a href=";
    size_t copied = 0;
    for (size_t p = next_byte(s, '<', 0); p != npos; p = next_byte(s, '<', p + 1)) {
        if (!mark_at(s, p, anchor, true)) continue;
        const size_t first_close = next_byte(s, '>', p + anchor.size());
        if (first_close == npos) break;
        if (first_close == p + anchor.size() || !mark_at(s, first_close + 1, anchor, true)) continue;
        const size_t second = first_close + 1;
        const size_t second_close = next_byte(s, '>', second + anchor.size());
        if (second_close == npos) break;
        if (second_close == second + anchor.size()) continue;
        out.append(s.substr(copied, p - copied));
        out.append(s.substr(second, second_close + 1 - second));
        copied = second_close + 1;
        p = second_close;
    }
    return finish_scan(s, copied, out);
}

// Step 19 for browsers other than Internet Explorer: "<(embed[^>]*)>"
// becomes "&lt;\1&gt;".
common::ReplaceOutcome show_embed_tags(std::string_view s, std::string& out)
{
    size_t copied = 0;
    for (size_t p = next_byte(s, '<', 0); p != npos; p = next_byte(s, '<', p + 1)) {
        if (!mark_at(s, p, "<embed", true)) continue;
        const size_t close = next_byte(s, '>', p + 6);
        if (close == npos) break;
        out.append(s.substr(copied, p - copied));
        out.append("&lt;");
        out.append(s.substr(p + 1, close - p - 1));
        out.append("&gt;");
        copied = close + 1;
        p = close;
    }
    return finish_scan(s, copied, out);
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
// The replacements of a step lie one after another in one buffer: a step
// makes hundreds on a post full of links, and a text of its own for each
// cost more in allocation than in use.
class Parts {
public:
    void clear()
    {
        text_.clear();
        places_.clear();
    }
    size_t size() const { return places_.size(); }
    size_t capacity() const { return text_.capacity() + places_.capacity() * sizeof(places_[0]); }
    void add(std::string_view with)
    {
        places_.emplace_back(text_.size(), with.size());
        text_.append(with);
    }
    // The next stretch's replacement is made by appending to this buffer;
    // `begin` is its size before.
    std::string& buffer() { return text_; }
    void added_since(size_t begin) { places_.emplace_back(begin, text_.size() - begin); }
    void none() { places_.emplace_back(npos, 0); }
    void drop(size_t s) { places_[s].first = npos; }
    bool has(size_t s) const { return places_[s].first != npos; }
    std::string_view operator[](size_t s) const
    {
        return std::string_view(text_).substr(places_[s].first, places_[s].second);
    }

private:
    std::string text_;
    std::vector<std::pair<size_t, size_t>> places_;
};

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
        parts.add(with);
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
    to = std::min(to, text.size());
#if defined(__SSE2__)
    if (to > from && to - from >= 256) {
        const char* data = text.data();
        const __m128i needle = _mm_set1_epi8(c);
        size_t p = from;
        for (; p + 16 <= to; p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
            for (; mask != 0; mask &= mask - 1) places.push_back(p + static_cast<size_t>(__builtin_ctz(mask)));
        }
        for (; p < to; ++p) {
            if (data[p] == c) places.push_back(p);
        }
        return;
    }
#endif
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

// Steps 3, 6, 8, 9, 10, 11 and 19 (for browsers other than Internet
// Explorer, whose step 19 is an edit) are done by scanners where they can.
constexpr size_t cutting_tags = 2, marking_anchors = 5, marking_attributes = 7, linking_addresses = 8, linking_mail = 9,
                 dropping_doubled_anchors = 10;

// Step 2 is done with step 1.
constexpr size_t joined_with_first = 1;

}  // namespace

namespace {

// What one call works in besides its text, kept by the thread for the next
// call: grown afresh on every call, these took a dozen allocations or more
// on a post with links. Storage past a bound is let go after the call, so
// that one huge post leaves no huge buffers behind.
struct Scratch {
    std::string next;
    std::vector<size_t> opens, next_opens, separators, next_separators;
    Spans spans;
    Parts parts;
    std::vector<Edit> edits;

    void clear()
    {
        next.clear();
        opens.clear();
        next_opens.clear();
        separators.clear();
        next_separators.clear();
        spans.clear();
        parts.clear();
        edits.clear();
    }
};

class BorrowedScratch {
public:
    BorrowedScratch() : scratch_(free_ != nullptr ? free_ : &own_) { free_ = nullptr; }
    ~BorrowedScratch()
    {
        constexpr size_t kept = 1024 * 1024;  // bytes kept between calls at most
        const Scratch& s = *scratch_;
        const size_t bytes = s.next.capacity() + s.parts.capacity() +
                             sizeof(size_t) * (s.opens.capacity() + s.next_opens.capacity() + s.separators.capacity() +
                                               s.next_separators.capacity()) +
                             sizeof(s.spans[0]) * s.spans.capacity() + sizeof(Edit) * s.edits.capacity();
        if (bytes > kept) {
            *scratch_ = Scratch();
        } else {
            scratch_->clear();
        }
        if (scratch_ != &own_) free_ = scratch_;
    }
    BorrowedScratch(const BorrowedScratch&) = delete;
    BorrowedScratch& operator=(const BorrowedScratch&) = delete;
    Scratch& operator*() { return *scratch_; }

private:
    static thread_local Scratch kept_;
    static thread_local Scratch* free_;
    Scratch own_;
    Scratch* scratch_;
};

thread_local Scratch BorrowedScratch::kept_;
thread_local Scratch* BorrowedScratch::free_ = &BorrowedScratch::kept_;

}  // namespace

std::optional<std::string> autolink(CallContext& ctx, std::string_view text, bool msie)
{
    // Room for what the links add, so that the text grows in place.
    std::string current;
    current.reserve(text.size() + text.size() / 8);
    current.assign(text);
    BorrowedScratch borrowed;
    Scratch& scratch = *borrowed;
    std::string& next = scratch.next;
    std::vector<size_t>&opens = scratch.opens, &next_opens = scratch.next_opens, &separators = scratch.separators,
    &next_separators = scratch.next_separators;
    add_places(current, '<', 0, current.size(), opens);
    Spans& spans = scratch.spans;
    Parts& parts = scratch.parts;
    std::vector<Edit>& edits = scratch.edits;
    const std::vector<detail::Step>& steps = detail::steps_before_last();
    const bool scan_addresses = default_limits_or_looser(ctx);
    for (size_t k = 0; k <= steps.size(); ++k) {
        const detail::Step& step = k < steps.size() ? steps[k] : detail::last_step(msie);
        if (k == joined_with_first) continue;
        if (k == hiding_entities && separators.empty() && !holds_byte(current, '@')) continue;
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
            // Most stretches hold no match: those are not copied.
            for (size_t s = 0; s < spans.size(); ++s) {
                const std::string_view span =
                    std::string_view(current).substr(spans[s].first, spans[s].second - spans[s].first);
                std::string& buffer = parts.buffer();
                const size_t begin = buffer.size();
                common::ReplaceOutcome outcome = common::ReplaceOutcome::failed;
                if (span.size() <= longest_scanned_stretch && scan_addresses) {
                    if (k == linking_addresses) outcome = link_addresses(span, buffer);
                    else if (k == cutting_tags) outcome = cut_tags(span, buffer);
                    else if (k == linking_mail) outcome = link_mail(span, buffer);
                    else if (k == dropping_doubled_anchors) outcome = drop_doubled_anchors(span, buffer);
                    else if (k == steps.size()) outcome = show_embed_tags(span, buffer);
                    else if (k == marking_anchors) outcome = mark_anchors(span, buffer);
                    else if (k == marking_attributes) outcome = mark_attributes(span, buffer);
                }
                if (outcome == common::ReplaceOutcome::failed)
                    outcome = common::preg_replace_append(ctx, step.regex, step.replacement, span, buffer);
                switch (outcome) {
                case common::ReplaceOutcome::replaced:
                    if (std::string_view(buffer).substr(begin) != span) {
                        parts.added_since(begin);
                    } else {
                        buffer.resize(begin);
                        parts.none();
                    }
                    break;
                case common::ReplaceOutcome::unchanged:
                    parts.none();
                    break;
                case common::ReplaceOutcome::failed:
                    return std::nullopt;
                }
            }
        }

        // Most stretches stay as they are, and most of the rest keep their
        // length ("&quot" hidden as "!quot").
        bool changed = false, grows = false, shrinks = false, tags_moved = false, separators_moved = false;
        for (size_t s = 0; s < spans.size(); ++s) {
            const auto [begin, end] = spans[s];
            const std::string_view span = std::string_view(current).substr(begin, end - begin);
            if (!parts.has(s) || parts[s] == span) {
                parts.drop(s);
                continue;
            }
            changed = true;
            grows = grows || parts[s].size() > span.size();
            shrinks = shrinks || parts[s].size() < span.size();
            tags_moved = tags_moved || holds_byte(span, '<') || holds_byte(parts[s], '<');
            separators_moved = separators_moved || holds_byte(span, ':') || holds_byte(parts[s], ':');
        }
        if (!changed) continue;
        if (!grows && !shrinks) {
            // In place; the places outside the rewritten stretches stay.
            edits.clear();
            for (size_t s = 0; s < spans.size(); ++s) {
                if (!parts.has(s)) continue;
                const auto [begin, end] = spans[s];
                const std::string_view part = parts[s];
                current.replace(begin, part.size(), part.data(), part.size());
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

        if (!grows || !shrinks) {
            // Every rewritten stretch grows, or every one shrinks: the text
            // moves in place from the first of them on, and what stands
            // before it is not copied. Growing, the text is moved from its
            // end down; shrinking, from the first stretch up, so that no
            // byte is written over before it is moved.
            edits.clear();
            size_t added = 0, removed = 0;
            for (size_t s = 0; s < spans.size(); ++s) {
                if (!parts.has(s)) continue;
                const auto [begin, end] = spans[s];
                const size_t new_begin = begin + added - removed;
                edits.push_back({begin, end, new_begin, new_begin + parts[s].size()});
                added += parts[s].size();
                removed += end - begin;
            }
            const size_t old_size = current.size(), new_size = old_size + added - removed;
            if (shrinks) {
                char* data = current.data();
                size_t from = edits.front().old_begin, to = from;
                for (size_t s = 0; s < spans.size(); ++s) {
                    if (!parts.has(s)) continue;
                    const auto [begin, end] = spans[s];
                    const std::string_view part = parts[s];
                    std::memmove(data + to, data + from, begin - from);
                    to += begin - from;
                    std::memcpy(data + to, part.data(), part.size());
                    to += part.size();
                    from = end;
                }
                std::memmove(data + to, data + from, old_size - from);
                current.resize(new_size);
            } else {
                current.resize(new_size);
                char* data = current.data();
                size_t from = old_size, to = new_size;
                for (size_t s = spans.size(); s-- > 0;) {
                    if (!parts.has(s)) continue;
                    const auto [begin, end] = spans[s];
                    const std::string_view part = parts[s];
                    to -= from - end;
                    std::memmove(data + to, data + end, from - end);
                    to -= part.size();
                    std::memcpy(data + to, part.data(), part.size());
                    from = begin;
                }
            }
            follow_edits(opens, edits, current, '<', next_opens);
            opens.swap(next_opens);
            if (keep_separators) {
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
            if (!parts.has(s)) continue;
            const auto [begin, end] = spans[s];
            next.append(whole.substr(copied, begin - copied));
            edits.push_back({begin, end, next.size(), next.size() + parts[s].size()});
            next.append(parts[s]);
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

// Perl-compatible replacement on PCRE2, reading patterns in the host's
// delimited form and replacements in its reference syntax, with the host's
// rules for references, empty matches and run limits.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/ascii.h"
#include "common/patterns.h"

namespace velmar::common {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    bool utf = false;
    bool jit = false;    // JIT-compiled for complete matches
    uint32_t pairs = 1;  // offset pairs of a match: the whole and each group
    ~Impl() { pcre2_code_free(code); }
};

namespace {

bool is_c_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[noreturn]] void reject(std::string message)
{
    throw std::invalid_argument(std::move(message));
}

// Per-thread match context, JIT stack and match data: the limits are set
// afresh on every run, and the stack is larger than PCRE2's 32 KiB default so
// that most deep matches stay on the JIT. The match data is made once and
// grown for a pattern with more groups than it holds: a short subject, as
// the stretches of automatic linking are, cost more in its allocation than
// in its match. No run of a replacement starts another, so one is enough.
struct ThreadMatchState {
    pcre2_match_context* mctx = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    pcre2_match_data* md = nullptr;
    uint32_t md_pairs = 0;

    ThreadMatchState()
    {
        mctx = pcre2_match_context_create(nullptr);
        jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (mctx && jit_stack) pcre2_jit_stack_assign(mctx, nullptr, jit_stack);
    }
    ~ThreadMatchState()
    {
        pcre2_match_data_free(md);
        pcre2_match_context_free(mctx);
        pcre2_jit_stack_free(jit_stack);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;
};

uint32_t to_limit(long value)
{
    // A negative or oversized setting means "no practical limit", as the
    // host's unsigned conversion of its INI value does for -1.
    if (value < 0 || static_cast<unsigned long>(value) > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

ThreadMatchState& thread_state()
{
    thread_local ThreadMatchState state;
    return state;
}

pcre2_match_context* match_context(CallContext& ctx)
{
    ThreadMatchState& state = thread_state();
    if (!state.mctx) return nullptr;
    pcre2_set_match_limit(state.mctx, to_limit(ctx.limits.backtrack_limit));
    pcre2_set_depth_limit(state.mctx, to_limit(ctx.limits.recursion_limit));
    return state.mctx;
}

// Match data with room for every group of the pattern, or none when memory
// runs out.
pcre2_match_data* match_data(const Regex::Impl& re)
{
    ThreadMatchState& state = thread_state();
    if (state.md_pairs < re.pairs) {
        pcre2_match_data_free(state.md);
        state.md = pcre2_match_data_create(re.pairs, nullptr);
        state.md_pairs = state.md ? re.pairs : 0;
    }
    return state.md;
}

void warn_run_error(CallContext& ctx, int rc)
{
    const char* what;
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
        what = "Backtrack limit exhausted";
        break;
    case PCRE2_ERROR_DEPTHLIMIT:
        what = "Recursion limit exhausted";
        break;
    case PCRE2_ERROR_HEAPLIMIT:
        what = "Heap limit exhausted";
        break;
    case PCRE2_ERROR_JIT_STACKLIMIT:
        what = "JIT stack limit exhausted";
        break;
    case PCRE2_ERROR_BADUTFOFFSET:
        what = "The offset did not correspond to the beginning of a valid UTF-8 code point";
        break;
    case PCRE2_ERROR_NOMEMORY:
        what = "Out of memory";
        break;
    default:
        if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
            what = "Malformed UTF-8 characters, possibly incorrectly encoded";
        else what = "Internal error";
        break;
    }
    ctx.warn(what);
}

// A run that outgrows the JIT stack is repeated by the interpreter, which is
// bounded by the depth limit instead, so a deep but legitimate match fails
// only where the host without JIT would fail too. A run that needs no check
// of its subject's UTF-8 and no match-time anchoring goes straight to the
// compiled code, past pcre2_match's checks of what this file already knows.
int run(const Regex::Impl& re, PCRE2_SPTR subject, size_t length, size_t start, uint32_t options, pcre2_match_data* md,
        pcre2_match_context* mctx)
{
    int rc = re.jit && options == PCRE2_NO_UTF_CHECK ? pcre2_jit_match(re.code, subject, length, start, 0, md, mctx)
                                                     : pcre2_match(re.code, subject, length, start, options, md, mctx);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(re.code, subject, length, start, options | PCRE2_NO_JIT, md, mctx);
    return rc;
}

enum class Outcome { replaced, no_match, failed };

void append_replacement(std::string& out, const Replacement& rep, const char* subject, int count, const PCRE2_SIZE* ov)
{
    for (const Replacement::Piece& piece : rep.pieces()) {
        out.append(piece.literal);
        if (piece.group >= 0 && piece.group < count) {
            PCRE2_SIZE from = ov[2 * piece.group], to = ov[2 * piece.group + 1];
            if (from != PCRE2_UNSET && to >= from) out.append(subject + from, to - from);
        }
    }
}

// Appends the subject with every match replaced to `out`, which must not
// hold the subject. On no_match `out` is left untouched so a chain of
// replacements can skip the copy; on failed it holds a part of the result.
Outcome replace_all(CallContext& ctx, const Regex::Impl& re, const Replacement& rep, std::string_view subject,
                    std::string& out)
{
    pcre2_match_context* mctx = match_context(ctx);
    pcre2_match_data* md = mctx ? match_data(re) : nullptr;
    if (!md) {
        ctx.warn("Out of memory");
        return Outcome::failed;
    }
    // An empty view may carry no pointer at all; PCRE2 wants one.
    const char* base = subject.data() ? subject.data() : "";
    const auto* s = reinterpret_cast<PCRE2_SPTR>(base);
    const size_t len = subject.size();
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    const int pairs = static_cast<int>(pcre2_get_ovector_count(md));

    // The first run checks the subject's UTF-8 once; later runs need not.
    int rc = run(re, s, len, 0, re.utf ? 0 : PCRE2_NO_UTF_CHECK, md, mctx);
    if (rc == PCRE2_ERROR_NOMATCH) return Outcome::no_match;
    if (rc < 0) {
        warn_run_error(ctx, rc);
        return Outcome::failed;
    }

    out.reserve(out.size() + len + len / 4 + 16);
    size_t last_end = 0;  // end of the text already copied or replaced
    size_t start = 0;     // where the next run begins
    for (;;) {
        if (rc >= 0) {
            if (rc == 0) rc = pairs;
            if (ov[1] < ov[0] || ov[0] < last_end || ov[1] > len) {
                ctx.warn("Internal error");
                return Outcome::failed;
            }
            out.append(base + last_end, ov[0] - last_end);
            append_replacement(out, rep, base, rc, ov);
            start = last_end = ov[1];
            if (ov[0] == ov[1]) {
                // After an empty match, look for a non-empty one at the same
                // place; failing that, step over one character.
                rc = run(re, s, len, start, PCRE2_NO_UTF_CHECK | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED, md, mctx);
                if (rc >= 0) continue;
                if (rc != PCRE2_ERROR_NOMATCH) {
                    warn_run_error(ctx, rc);
                    return Outcome::failed;
                }
                if (start >= len) break;
                size_t unit = 1;
                if (re.utf)
                    while (start + unit < len && (s[start + unit] & 0xC0) == 0x80) ++unit;
                start += unit;
            }
        } else if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        } else {
            warn_run_error(ctx, rc);
            return Outcome::failed;
        }
        rc = run(re, s, len, start, PCRE2_NO_UTF_CHECK, md, mctx);
    }
    out.append(base + last_end, len - last_end);
    return Outcome::replaced;
}

// The host's lookahead for a reference: at most two digits, braces only
// after '$'. A NUL byte ends the lookahead as the end of the text does.
bool parse_reference(std::string_view text, size_t pos, int& group, size_t& next)
{
    auto at = [&](size_t k) -> char { return k < text.size() ? text[k] : '\0'; };
    size_t walk = pos;
    if (at(walk + 1) == '\0') return false;
    bool in_brace = false;
    if (text[walk] == '$' && at(walk + 1) == '{') {
        in_brace = true;
        ++walk;
    }
    ++walk;
    char c = at(walk);
    if (c < '0' || c > '9') return false;
    group = c - '0';
    ++walk;
    c = at(walk);
    if (c >= '0' && c <= '9') {
        group = group * 10 + (c - '0');
        ++walk;
    }
    if (in_brace) {
        if (at(walk) != '}') return false;
        ++walk;
    }
    next = walk;
    return true;
}

}  // namespace

Regex::Regex(std::string_view delimited) : impl_(std::make_unique<Impl>())
{
    size_t p = 0;
    const size_t end = delimited.size();
    while (p < end && is_ascii_space(static_cast<unsigned char>(delimited[p]))) ++p;
    if (p >= end) reject("Empty regular expression");

    const char start_delimiter = delimited[p++];
    if (is_c_alnum(static_cast<unsigned char>(start_delimiter)) || start_delimiter == '\\' || start_delimiter == '\0')
        reject("Delimiter must not be alphanumeric, backslash, or NUL");

    char end_delimiter = start_delimiter;
    switch (start_delimiter) {
    case '(':
        end_delimiter = ')';
        break;
    case '[':
        end_delimiter = ']';
        break;
    case '{':
        end_delimiter = '}';
        break;
    case '<':
        end_delimiter = '>';
        break;
    default:
        break;
    }

    const size_t expr_begin = p;
    size_t q = p;
    if (start_delimiter == end_delimiter) {
        while (q < end) {
            if (delimited[q] == '\\' && q + 1 < end) ++q;
            else if (delimited[q] == end_delimiter) break;
            ++q;
        }
    } else {
        int depth = 1;
        while (q < end) {
            if (delimited[q] == '\\' && q + 1 < end) ++q;
            else if (delimited[q] == end_delimiter && --depth <= 0) break;
            else if (delimited[q] == start_delimiter) ++depth;
            ++q;
        }
    }
    if (q >= end) {
        if (start_delimiter == end_delimiter) reject(std::string("No ending delimiter '") + end_delimiter + "' found");
        reject(std::string("No ending matching delimiter '") + end_delimiter + "' found");
    }
    const std::string_view expr = delimited.substr(expr_begin, q - expr_begin);

    uint32_t options = 0;
    for (size_t m = q + 1; m < end; ++m) {
        const char c = delimited[m];
        switch (c) {
        case 'i':
            options |= PCRE2_CASELESS;
            break;
        case 'm':
            options |= PCRE2_MULTILINE;
            break;
        case 's':
            options |= PCRE2_DOTALL;
            break;
        case 'x':
            options |= PCRE2_EXTENDED;
            break;
        case 'A':
            options |= PCRE2_ANCHORED;
            break;
        case 'D':
            options |= PCRE2_DOLLAR_ENDONLY;
            break;
        case 'S':
        case 'X':
            break;  // accepted, no effect, as on the host
        case 'U':
            options |= PCRE2_UNGREEDY;
            break;
        case 'u':
            options |= PCRE2_UTF | PCRE2_UCP;
            impl_->utf = true;
            break;
        case 'J':
            options |= PCRE2_DUPNAMES;
            break;
        case 'n':
            options |= PCRE2_NO_AUTO_CAPTURE;
            break;
        case ' ':
        case '\n':
        case '\r':
            break;
        case 'e':
            reject("The /e modifier is no longer supported, use preg_replace_callback instead");
        case '\0':
            reject("NUL is not a valid modifier");
        default:
            reject(std::string("Unknown modifier '") + c + "'");
        }
    }

    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expr.data()), expr.size(), options, &error, &offset, nullptr);
    if (!impl_->code) {
        PCRE2_UCHAR text[256];
        if (pcre2_get_error_message(error, text, sizeof text) < 0) text[0] = '\0';
        reject("Compilation failed: " + std::string(reinterpret_cast<const char*>(text)) + " at offset " +
               std::to_string(offset));
    }
    // Without JIT support on this CPU the interpreter does the same work.
    impl_->jit = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
    uint32_t groups = 0;
    if (pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups) == 0) impl_->pairs = groups + 1;
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;

Replacement::Replacement(std::string_view text)
{
    std::string literal;
    char last = '\0';  // the last byte copied literally, as the host tracks it
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' || c == '$') {
            if (last == '\\') {
                // "\\" and "\$" put the second character in place of the first.
                literal.back() = c;
                ++i;
                last = '\0';
                continue;
            }
            int group = 0;
            size_t next = 0;
            if (parse_reference(text, i, group, next)) {
                pieces_.push_back(Piece{std::move(literal), group});
                literal.clear();
                i = next;
                continue;
            }
        }
        literal.push_back(c);
        last = c;
        ++i;
    }
    if (!literal.empty() || pieces_.empty()) pieces_.push_back(Piece{std::move(literal), -1});
}

Replacement::~Replacement() = default;
Replacement::Replacement(Replacement&&) noexcept = default;

std::optional<std::string> preg_replace(CallContext& ctx, const Regex& re, const Replacement& rep,
                                        std::string_view subject)
{
    std::string out;
    switch (replace_all(ctx, re.impl(), rep, subject, out)) {
    case Outcome::replaced:
        return out;
    case Outcome::no_match:
        return std::string(subject);
    case Outcome::failed:
        break;
    }
    return std::nullopt;
}

ReplaceOutcome preg_replace_append(CallContext& ctx, const Regex& re, const Replacement& rep, std::string_view subject,
                                   std::string& out)
{
    const size_t had = out.size();
    switch (replace_all(ctx, re.impl(), rep, subject, out)) {
    case Outcome::replaced:
        return ReplaceOutcome::replaced;
    case Outcome::no_match:
        return ReplaceOutcome::unchanged;
    case Outcome::failed:
        break;
    }
    out.resize(had);
    return ReplaceOutcome::failed;
}

std::optional<std::string> preg_replace_list(CallContext& ctx, const std::vector<ReplaceStep>& steps,
                                             std::string_view subject)
{
    if (steps.size() > 100) {
        ctx.warn("A replacement list holds at most 100 patterns");
        return std::nullopt;
    }
    std::string current, next;
    bool from_subject = true;  // no step has replaced anything yet
    for (const ReplaceStep& step : steps) {
        if (!step.regex || !step.replacement) {
            ctx.warn("Missing pattern or replacement in a replacement list");
            return std::nullopt;
        }
        const std::string_view input = from_subject ? subject : std::string_view(current);
        next.clear();
        switch (replace_all(ctx, step.regex->impl(), *step.replacement, input, next)) {
        case Outcome::replaced:
            current.swap(next);
            from_subject = false;
            break;
        case Outcome::no_match:
            break;
        case Outcome::failed:
            return std::nullopt;
        }
    }
    if (from_subject) return std::string(subject);
    return current;
}

}  // namespace velmar::common

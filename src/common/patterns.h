// Pattern helpers shared by every group: Perl-compatible replacement on
// PCRE2 in the host's delimited form and reference syntax, and POSIX
// extended patterns under the C locale.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"

namespace velmar::common {

// A compiled delimited pattern ("/expr/i", "{expr}", "#expr#s", ...).
// Immutable after construction, so one instance may be shared by threads;
// match data is kept per thread. Fixed patterns are meant to live in a
// function-local static:  static const Regex re("/^[\\s]+/");
class Regex {
public:
    // Throws std::invalid_argument with the host's wording when the pattern
    // is rejected (bad delimiter, unknown modifier, compile error), e.g.
    // "Unknown modifier 'c'". Modifiers: i m s x A D S X U u J n, and space
    // or line breaks between them.
    explicit Regex(std::string_view delimited);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A replacement text with its \0-\99, $n, ${n} references parsed once.
class Replacement {
public:
    explicit Replacement(std::string_view text);
    ~Replacement();
    Replacement(Replacement&&) noexcept;

    struct Piece {
        std::string literal;  // emitted before the group
        int group = -1;       // -1: no group after the literal
    };
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
};

// Replace every match, left to right, as the host's preg_replace does.
// No result (and a warning in ctx such as "Backtrack limit exhausted" or
// "Recursion limit exhausted") when a run hits ctx.limits or fails
// otherwise (malformed UTF-8 under /u).
std::optional<std::string> preg_replace(CallContext& ctx, const Regex& re, const Replacement& rep,
                                        std::string_view subject);

// What preg_replace_append did with its subject.
enum class ReplaceOutcome {
    replaced,   // the subject with its matches replaced is appended
    unchanged,  // nothing matched: nothing is appended
    failed,     // as preg_replace without a result: nothing is appended
};

// preg_replace for a caller that keeps its own buffer: the result goes on
// the end of `out`, which must not hold the subject, and a subject without
// a match is not copied.
ReplaceOutcome preg_replace_append(CallContext& ctx, const Regex& re, const Replacement& rep, std::string_view subject,
                                   std::string& out);

struct ReplaceStep {
    const Regex* regex;
    const Replacement* replacement;
};

// Applies the steps in turn; stops with no result at a step that yields
// none. At most 100 steps: a longer list warns and gives no result.
std::optional<std::string> preg_replace_list(CallContext& ctx, const std::vector<ReplaceStep>& steps,
                                             std::string_view subject);

// A POSIX extended pattern, compiled by libc under the C locale, so that
// byte ranges such as \241-\376 mean bytes whatever locale the process runs
// in. Immutable once built: one instance may serve several threads.
class PosixPattern {
public:
    // A pattern holding a NUL byte does not compile: regcomp would silently
    // lose its tail.
    PosixPattern(std::string_view pattern, bool ignore_case);
    ~PosixPattern();
    PosixPattern(const PosixPattern&) = delete;
    PosixPattern& operator=(const PosixPattern&) = delete;

    // False when the pattern did not compile; it then matches nothing.
    bool ok() const;
    // Does the pattern match somewhere in the text, NUL bytes included? No
    // answer for a text longer than regexec can describe (INT_MAX bytes).
    std::optional<bool> search(std::string_view text) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmar::common

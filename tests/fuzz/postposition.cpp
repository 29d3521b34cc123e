// The form of a Korean postposition. In either mode the answer is one of
// the two forms of the particle's pair and no other text; the word's last
// two CP949 bytes alone decide it (the tail's ending, as ending_of reads
// it, picks the form); the three fatal errors come in their order. UTF-8
// mode, which converts only the characters it needs and answers the common
// case without converting at all, must answer as the whole word and
// particle brought to CP949 do, the answer brought back to UTF-8, fatal
// messages included. The quick steps answer as the plain steps do.
// Byte 0, bit 0: UTF-8 mode. Byte 1 below 0xC0: the particle is one of the
// twelve forms (byte 1 % 12), written in the mode's encoding, followed by
// byte 1 / 12 % 4 bytes of the input; from 0xC0: the next byte 1 - 0xC0
// bytes are the particle. The rest is the word.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "whole.h"
#include "common/call.h"
#include "fuzz_check.h"
#include "text/postposition.h"
#include "text/text.h"

namespace {

using velmar::charset::CHARSET_CP949;
using velmar::charset::CHARSET_UTF8;
using velmar::text::Ending;

struct Pair {
    std::string_view consonant, vowel;  // CP949
    std::string_view consonant_utf8, vowel_utf8;
    bool rieul_takes_vowel_form;
};
constexpr Pair kPairs[] = {
    {"\xC0\xCC", "\xB0\xA1", "이", "가", false}, {"\xC0\xBA", "\xB4\xC2", "은", "는", false},
    {"\xC0\xBB", "\xB8\xA6", "을", "를", false}, {"\xB0\xFA", "\xBF\xCD", "과", "와", false},
    {"\xBE\xC6", "\xBE\xDF", "아", "야", false}, {"\xC0\xB8\xB7\xCE", "\xB7\xCE", "으로", "로", true},
};

bool begins_with(std::string_view text, std::string_view form)
{
    return text.substr(0, form.size()) == form;
}

// The pair a particle's CP949 form selects.
const Pair* pair_of(std::string_view particle)
{
    for (const Pair& p : kPairs) {
        if (begins_with(particle, p.consonant) || begins_with(particle, p.vowel)) return &p;
    }
    return nullptr;
}

struct Answer {
    std::optional<std::string> form;
    std::string fatal;
    bool operator==(const Answer& o) const { return form == o.form && fatal == o.fatal; }
};

Answer ask(std::string_view word, std::string_view particle, bool utf8)
{
    try {
        return {std::string(velmar::text::postposition(word, particle, utf8)), {}};
    } catch (const velmar::Fatal& e) {
        return {std::nullopt, e.what()};
    }
}

Answer ask_plain(std::string_view word, std::string_view particle, bool utf8)
{
    try {
        return {std::string(
                    velmar::text::postposition_form_text(velmar::text::postposition_form_plain(word, particle, utf8))),
                {}};
    } catch (const velmar::Fatal& e) {
        return {std::nullopt, e.what()};
    }
}

std::string describe(const Answer& a)
{
    return a.form ? "form " + fuzz::shown(*a.form) : "fatal " + fuzz::shown(a.fatal);
}

// CP949 mode by the rules: fatal errors in their order, then the form the
// tail's ending picks.
void check_cp949(std::string_view word, std::string_view particle, const Answer& got)
{
    const Pair* pair = pair_of(particle);
    std::string want_fatal;
    if (particle.empty()) {
        want_fatal = "Don't exists postposition\n";
    } else if (pair == nullptr) {
        // The message shows the particle's beginning, up to a NUL (the
        // host prints it as a C string), before the text.
        static constexpr std::string_view kUnknown = " is not korean postposition\n";
        const std::string_view fatal = got.fatal;
        const bool whole = fatal.size() >= kUnknown.size() && fatal.substr(fatal.size() - kUnknown.size()) == kUnknown;
        if (got.form || !whole || fatal.find('\0') != std::string_view::npos)
            fuzz::fail("postposition(%s, %s): %s where the particle is unknown", fuzz::shown(word).c_str(),
                       fuzz::shown(particle).c_str(), describe(got).c_str());
        if (!begins_with(particle, fatal.substr(0, fatal.size() - kUnknown.size())))
            fuzz::fail("the message %s shows no beginning of %s", fuzz::shown(fatal).c_str(),
                       fuzz::shown(particle).c_str());
        return;
    } else if (word.empty()) {
        want_fatal = "String is too short\n";
    }
    if (!want_fatal.empty()) {
        if (got.form || got.fatal != want_fatal)
            fuzz::fail("postposition(%s, %s): %s where %s was wanted", fuzz::shown(word).c_str(),
                       fuzz::shown(particle).c_str(), describe(got).c_str(), fuzz::shown(want_fatal).c_str());
        return;
    }
    const std::string_view tail = word.substr(word.size() >= 2 ? word.size() - 2 : 0);
    const Ending ending = velmar::text::ending_of(tail);
    const bool vowel = ending == Ending::vowel || (ending == Ending::rieul && pair->rieul_takes_vowel_form);
    const std::string_view want = vowel ? pair->vowel : pair->consonant;
    if (!got.form || *got.form != want)
        fuzz::fail("postposition(%s, %s): %s where the tail's form %s was wanted", fuzz::shown(word).c_str(),
                   fuzz::shown(particle).c_str(), describe(got).c_str(), fuzz::shown(want).c_str());
    if (velmar::text::ends_in_vowel(tail) != (ending == Ending::vowel ? 1 : 0))
        fuzz::fail("ends_in_vowel(%s) disagrees with ending_of", fuzz::shown(tail).c_str());
    // Only the tail counts: the tail alone as the word gives the same form.
    const Answer alone = ask(tail, particle, false);
    if (!(alone == got)) fuzz::fail("the word %s and its tail alone differ", fuzz::shown(word).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const bool utf8 = data[0] & 1;
    std::string_view rest = fuzz::text_of(data + 2, size - 2);
    std::string particle;
    if (data[1] < 0xC0) {
        const Pair& p = kPairs[data[1] % 12 / 2];
        particle = std::string(data[1] % 2 ? (utf8 ? p.vowel_utf8 : p.vowel) : (utf8 ? p.consonant_utf8 : p.consonant));
        const std::size_t more = std::min<std::size_t>(data[1] / 12 % 4, rest.size());
        particle += rest.substr(0, more);
        rest.remove_prefix(more);
    } else {
        const std::size_t n = std::min<std::size_t>(data[1] - 0xC0, rest.size());
        particle = std::string(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    const std::string_view word = rest;
    const Answer got = ask(word, particle, utf8);
    const Answer by_plain_steps = ask_plain(word, particle, utf8);
    if (!(got == by_plain_steps))
        fuzz::fail("postposition(%s, %s) in %s: %s where the plain steps give %s", fuzz::shown(word).c_str(),
                   fuzz::shown(particle).c_str(), utf8 ? "UTF-8" : "CP949", describe(got).c_str(),
                   describe(by_plain_steps).c_str());

    if (!utf8) {
        check_cp949(word, particle, got);
        return 0;
    }
    const std::string word949 = velmar::charset::whole::convert_charset(CHARSET_CP949, word, CHARSET_UTF8);
    const std::string particle949 = velmar::charset::whole::convert_charset(CHARSET_CP949, particle, CHARSET_UTF8);
    Answer plain = ask(word949, particle949, false);
    check_cp949(word949, particle949, plain);
    if (plain.form) plain.form = velmar::charset::whole::convert_charset(CHARSET_UTF8, *plain.form, CHARSET_CP949);
    if (!(got == plain)) {
        fuzz::fail("postposition(%s, %s) in UTF-8: %s where the whole text in CP949 gives %s",
                   fuzz::shown(word).c_str(), fuzz::shown(particle).c_str(), describe(got).c_str(),
                   describe(plain).c_str());
    }
    return 0;
}

// Automatic linking. The quick form skips a step whose pattern cannot
// match, runs others only over the stretches where a match can lie, and
// does the steps that replace a fixed word without their pattern; it must
// give what the 19 steps give run each over the whole text. No mark
// that a step hides a part of the text under may reach the output unless
// the text held it. On a text without markup or the steps' marks it also
// holds to what linking means: the text outside the inserted anchors is the
// input, each anchor's address and link text are one stretch of the input,
// and the output grows by a bounded factor.
// Byte 0, bit 0: the browser is Internet Explorer; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "html/autolink.h"
#include "html/autolink_marks.h"

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holds_nocase(std::string_view text, std::string_view word)
{
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[at + k]) == word[k]) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// No tag for the tag steps to rewrite, none of the marks the hiding steps
// put in and the restoring steps take out, and no new-window attribute after
// a quote for the download step to take out (text that holds one of these
// of its own comes out changed by design). The mark of a user part's "@" is
// put back case-sensitively, and the text's own letters of it can join the
// one put in ("_HTTPAT@" comes back as "@HTTPAT_"), so those letters alone
// make a text not plain.
bool is_plain(std::string_view text, bool msie)
{
    if (text.find_first_of("<>") != std::string_view::npos) return false;
    for (std::string_view mark : {"!quot", "!gt", "!lt", "_orig", "#-#", "\" target=\"_blank\""}) {
        if (holds_nocase(text, mark)) return false;
    }
    if (text.find("HTTPAT") != std::string_view::npos) return false;
    if (msie && holds_nocase(text, "velmar_no_action")) return false;
    return true;
}

// No mark of the hiding steps, nor a piece that a mark cut by a link would
// leave, reaches the output unless the text held it itself.
void expect_no_mark_made(std::string_view text, std::string_view out, bool msie)
{
    const std::string mark = velmar::test::leaked_mark(text, out, msie);
    if (!mark.empty())
        fuzz::fail("autolink left the mark %s in %s of %s", mark.c_str(), fuzz::shown(out).c_str(),
                   fuzz::shown(text).c_str());
}

bool starts(std::string_view text, std::size_t at, std::string_view part)
{
    return text.substr(at, part.size()) == part;
}

// Takes the anchors the linking steps insert out of `out` and checks each;
// returns the text outside them with each link text in its place.
std::string without_anchors(std::string_view out, std::string_view input)
{
    static constexpr std::string_view open = "<A HREF=\"", new_window = "\" TARGET=\"_blank\">", close = "</a>";
    std::string rest;
    std::size_t at = 0;
    while (at < out.size()) {
        if (!starts(out, at, open)) {
            rest += out[at++];
            continue;
        }
        const std::size_t href_at = at + open.size();
        const std::size_t quote = out.find('"', href_at);
        if (quote == std::string_view::npos)
            fuzz::fail("an anchor without its closing quote: %s", fuzz::shown(out).c_str());
        const std::string_view href = out.substr(href_at, quote - href_at);
        std::size_t text_at;
        if (starts(out, quote, new_window)) {
            text_at = quote + new_window.size();
        } else if (starts(out, quote, "\">")) {
            text_at = quote + 2;  // a mail link, or a download that opens in the same window
        } else {
            fuzz::fail("an anchor of another form: %s", fuzz::shown(out.substr(at)).c_str());
        }
        const bool mail = starts(href, 0, "mailto:");
        const std::string_view address = mail ? href.substr(7) : href;
        if (address.empty() || input.find(address) == std::string_view::npos) {
            fuzz::fail("the address %s is not in the input %s", fuzz::shown(href).c_str(), fuzz::shown(input).c_str());
        }
        if (!starts(out, text_at, address) || !starts(out, text_at + address.size(), close)) {
            fuzz::fail("the link text of %s is not its address: %s", fuzz::shown(href).c_str(),
                       fuzz::shown(out.substr(text_at)).c_str());
        }
        rest += address;
        at = text_at + address.size() + close.size();
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool msie = data[0] & 1;
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    velmar::CallContext quick_ctx;
    const std::optional<std::string> quick = velmar::html::autolink(quick_ctx, text, msie);
    if (!quick) {
        if (quick_ctx.warnings.empty()) fuzz::fail("autolink gave no text and no warning");
        return 0;  // a pattern limit: the plain steps are no better placed to answer
    }
    if (quick->size() > 8 * text.size() + 64) {
        fuzz::fail("autolink made %zu bytes of %zu: %s", quick->size(), text.size(), fuzz::shown(text).c_str());
    }
    velmar::CallContext whole_ctx;
    const std::optional<std::string> whole = velmar::html::autolink_every_step(whole_ctx, text, msie);
    if (whole) fuzz::expect_same(*quick, *whole, msie ? "autolink (MSIE)" : "autolink", text);
    expect_no_mark_made(text, *quick, msie);
    if (is_plain(text, msie))
        fuzz::expect_same(without_anchors(*quick, text), text, "autolink's text outside its links", text);
    return 0;
}

// Automatic linking. The quick form skips a step whose pattern cannot
// match and runs others only over the stretches where a match can lie; it
// must give what the 19 steps give run each over the whole text. On a text
// without markup or the steps' marks it also holds to what linking means:
// the text outside the inserted anchors is the input, each anchor's address
// and link text are one stretch of the input, and the output grows by a
// bounded factor.
// Byte 0, bit 0: the browser is Internet Explorer; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/patterns.h"
#include "fuzz_check.h"
#include "html/autolink.h"

namespace {

using velmar::common::Regex;
using velmar::common::Replacement;

struct WholeStep {
    Regex regex;
    Replacement replacement;
};

std::vector<WholeStep> whole_steps(bool msie)
{
    const std::string bytes = "[[:alnum:]\241-\376,:;&#=_~%\\[\\]?\\/.,+\\-]";
    const std::string url = "(http|https|ftp|telnet|news|mms):\\/\\/(([[:alnum:]\241-\376:_\\-]+\\." + bytes +
                            "+(?:\\(" + bytes + "*\\)" + bytes + "*)*)([.]*[\\/a-z0-9\\[\\]]|(?<![.,:;])\\(" + bytes +
                            "*\\)|=[\241-\376]+))";
    const std::string mail =
        "(?<![[:alnum:]\241-\376_.+!#$%&'*\\/=?^`{|}~-])([[:alnum:]\241-\376_.+-]+)@([[:alnum:]\241-\376_-]+\\.[[:"
        "alnum:]\241-\376._-]*[a-z]{2,3}(\\?[[:alnum:]\241-\376=&\\?]+)*)";
    const std::string ext =
        "(\\.(gz|tgz|tar|gzip|zip|rar|mpeg|mpg|exe|rpm|dep|rm|ram|asf|ace|viv|avi|mid|gif|jpg|png|bmp|eps|mov)\") "
        "TARGET=\"_blank\"";
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"/<([^<>\n]*)\n([^<>\n]\\+)\n([^<>\n]*)>/i", "<\\1\\2\\3>"},
        {"/<([^<>\n]*)\n([^\n<>]*)>/i", "<\\1\\2>"},
        {"/<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*(" + url + "|mailto:" + mail + ")[^>]*>/i", "<\\1 \\2=\"\\3\">"},
        {"/(http|https|ftp|telnet|news|mms):\\/\\/([^ \n@]+)@/i", "\\1://\\2_HTTPAT_\\3"},
        {"/&(quot|gt|lt)/i", "!\\1"},
        {"/<a([^>]*)href=[\"' ]*(" + url + ")[\"']*[^>]*>/i", "<A\\1HREF=\"\\3_orig://\\4\" TARGET=\"_blank\">"},
        {"/href=[\"' ]*mailto:(" + mail + ")[\"']*>/i", "HREF=\"mailto:\\2#-#\\3\">"},
        {"/<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(" + url + ")[\"']*/i", "<\\1\\2=\"\\4_orig://\\5\""},
        {"/((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(" + url + ")/i", "\\1<A HREF=\"\\3\" TARGET=\"_blank\">\\3</a>"},
        {"/(" + mail + ")/i", "<A HREF=\"mailto:\\1\">\\1</a>"},
        {"/<A HREF=[^>]+>(<A HREF=[^>]+>)/i", "\\1"},
        {"/<\\/A><\\/A>/i", "</A>"},
        {"/!(quot|gt|lt)/i", "&\\1"},
        {"/(http|https|ftp|telnet|news|mms)_orig/i", "\\1"},
        {"'#-#'", "@"},
        {"/" + ext + "/i", "\\1"},
        {"/_HTTPAT_/", "@"},
        {"/<(IMG SRC=\"[^\"]+\")>/i", "<\\1 BORDER=0>"},
        msie ? std::pair<std::string, std::string>{"/velmar_no_action/i", ""}
             : std::pair<std::string, std::string>{"/<(embed[^>]*)>/i", "&lt;\\1&gt;"},
    };
    std::vector<WholeStep> steps;
    for (const auto& [pattern, replacement] : texts) steps.push_back({Regex(pattern), Replacement(replacement)});
    return steps;
}

std::optional<std::string> linked_whole(velmar::CallContext& ctx, std::string_view text, bool msie)
{
    static const std::vector<WholeStep> for_msie = whole_steps(true);
    static const std::vector<WholeStep> for_others = whole_steps(false);
    std::string current(text);
    for (const WholeStep& step : msie ? for_msie : for_others) {
        std::optional<std::string> next = velmar::common::preg_replace(ctx, step.regex, step.replacement, current);
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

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

// No tag for the tag steps to rewrite, and none of the marks the hiding
// steps put in and the restoring steps take out (text that holds a mark of
// its own comes out changed by design).
bool is_plain(std::string_view text, bool msie)
{
    if (text.find_first_of("<>") != std::string_view::npos) return false;
    for (std::string_view mark : {"!quot", "!gt", "!lt", "_orig", "#-#", "_httpat_"}) {
        if (holds_nocase(text, mark)) return false;
    }
    if (msie && holds_nocase(text, "velmar_no_action")) return false;
    // The "@" of a user part is hidden as "_HTTPAT_", which is made of
    // address bytes: when no letter or digit follows it, the address can end
    // inside the mark, which then stays in the link ("http://a.b/@ x" links
    // "http://a.b/_HTTPAT"). That is the steps' own doing (the whole-text
    // run above gives the same), so such texts are held to that run alone.
    for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 1)) {
        const std::size_t end = text.find_first_of(" \n@", at + 3);
        if (end == std::string_view::npos || text[end] != '@' || end == at + 3) continue;
        const unsigned char next = end + 1 < text.size() ? static_cast<unsigned char>(text[end + 1]) : 0;
        const bool alnum = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (!alnum) return false;
    }
    return true;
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
    const std::optional<std::string> whole = linked_whole(whole_ctx, text, msie);
    if (whole) fuzz::expect_same(*quick, *whole, msie ? "autolink (MSIE)" : "autolink", text);
    if (is_plain(text, msie))
        fuzz::expect_same(without_anchors(*quick, text), text, "autolink's text outside its links", text);
    return 0;
}

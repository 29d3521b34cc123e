// The marks autolink's hiding steps put in and its restoring steps take
// out must never reach the output unless the text held them: the core test
// and the fuzz target ask the same question here.
#pragma once

#include <string>
#include <string_view>

namespace velmar::test {

inline std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The text with every `word` (in lower case; letters match in any case)
// taken out, left to right.
inline std::string without_word(std::string_view text, std::string_view word)
{
    const std::string low = lowered(text);
    std::string out;
    size_t from = 0;
    for (size_t at = low.find(word); at != std::string::npos; at = low.find(word, from)) {
        out.append(text.substr(from, at - from));
        from = at + word.size();
    }
    out.append(text.substr(from));
    return out;
}

// What the text spells itself: as it stands, and as the steps that take
// bytes out can leave it (the line feeds of broken tags, the "_orig" marks,
// then for Internet Explorer the marker word), one line each; the text's own
// letters can join there into a mark that no step put in.
inline std::string own_spellings(std::string_view text, bool msie)
{
    std::string form = without_word(text, "\n");
    std::string all = std::string(text) + "\n" + form;
    form = without_word(form, "_orig");
    all += "\n" + form;
    if (msie) all += "\n" + without_word(form, "velmar_no_action");
    return all;
}

// The first of the hiding steps' marks, or of the pieces a mark cut by a
// link would leave, that the output holds and the text did not; "" when
// there is none.
inline std::string leaked_mark(std::string_view text, std::string_view out, bool msie)
{
    const std::string own = own_spellings(text, msie);
    // A piece of the mark counts as the text's own when the text spells the
    // mark's letters: they can stand next to a mark the steps put in
    // ("_HTTPAT@" is hidden as "_HTTPAT_HTTPAT_" and comes back as "@HTTPAT_").
    const struct {
        std::string_view piece, own_form;
    } cased[] = {{"_HTTPAT", "HTTPAT"}, {"HTTPAT_", "HTTPAT"}, {"#-#", "#-#"}};
    for (const auto& [mark, own_form] : cased) {
        if (out.find(mark) != std::string_view::npos && own.find(own_form) == std::string::npos)
            return std::string(mark);
    }
    const std::string low_out = lowered(out), low_own = lowered(own);
    for (std::string_view mark : {"_orig", "!quot", "!gt", "!lt"}) {
        if (low_out.find(mark) != std::string::npos && low_own.find(mark) == std::string::npos)
            return std::string(mark);
    }
    return "";
}

}  // namespace velmar::test

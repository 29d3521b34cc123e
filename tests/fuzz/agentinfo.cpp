// Browser identification: whatever the User-Agent text, the array names a
// browser of the known list, chosen by the first rule whose case-sensitive
// substring test holds; its family, and which keys follow in which order,
// go with that browser; platform and language come from their lists; and
// the version is cut from the text (a stretch of it, or what is left of it
// once letters or blanks are dropped), or the whole text where the version
// pattern does not match. (A match is replaced by its group, so the text
// before the match stays in front of the version, and on a text of several
// lines, where "." stops at each line feed, what follows the line too.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/agent.h"
#include "fuzz_check.h"

namespace {

bool has(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

struct Rule {
    const char* browser;
    const char* family;
    std::vector<std::string> keys;
};

// The rule that decides, by the first test that holds.
Rule rule_for(std::string_view a)
{
    if (has(a, "MSIE")) return {"MSIE", "msie", {"br", "co", "os", "vr"}};
    if (has(a, "Opera")) return {"OPERA", "msie", {"br", "co", "os", "vr", "ln"}};
    if ((has(a, "Gecko") || has(a, "Galeon")) && !has(a, "Netscape"))
        return {"MOZL", "mozilla", {"br", "co", "os", "vr", "ln"}};
    if (has(a, "Konqueror")) return {"KONQ", "mozilla", {"br", "co", "os", "vr"}};
    if (has(a, "Lynx")) return {"LYNX", "TextBR", {"br", "co", "vr"}};
    if (has(a, "w3m")) return {"W3M", "TextBR", {"br", "co", "vr"}};
    if (has(a, "Links")) return {"LINKS", "TextBR", {"br", "co", "os", "vr"}};
    if (has(a, "Mozilla")) return {"NS", "mozilla", {"br", "co", "os", "ln", "vr"}};
    return {"OTHER", "OTHER", {"br", "co"}};
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), value) != names.end();
}

// Is `part` what is left of `whole` after some of its bytes are dropped?
bool is_subsequence(std::string_view part, std::string_view whole)
{
    std::size_t k = 0;
    for (char c : whole) {
        if (k < part.size() && part[k] == c) ++k;
    }
    return k == part.size();
}

// Is `value` a beginning of `whole` followed by a stretch found further on
// in it, as a replacement of a match by its group leaves the text?
bool is_cut_from(std::string_view value, std::string_view whole)
{
    for (std::size_t i = 0; i <= value.size() && i <= whole.size(); ++i) {
        if (i > 0 && value[i - 1] != whole[i - 1]) return false;
        if (whole.substr(i).find(value.substr(i)) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view agent = fuzz::text_of(data, size);
    velmar::CallContext ctx;
    const velmar::client::AssocList info = velmar::client::agentinfo(ctx, agent);
    const Rule rule = rule_for(agent);
    const std::string shown = fuzz::shown(agent);

    std::vector<std::string> keys;
    for (const auto& [key, value] : info) keys.push_back(key);
    if (keys != rule.keys)
        fuzz::fail("agentinfo of %s: keys for another rule (br %s)", shown.c_str(), info[0].second.c_str());
    if (info[0].second != rule.browser || info[1].second != rule.family) {
        fuzz::fail("agentinfo of %s: br %s co %s where %s %s", shown.c_str(), info[0].second.c_str(),
                   info[1].second.c_str(), rule.browser, rule.family);
    }
    const std::string_view browser = rule.browser;
    for (const auto& [key, value] : info) {
        if (key == "os" && !one_of(value, {"NT", "WIN", "LINUX", "FreeBSD", "OTHER"})) {
            fuzz::fail("agentinfo of %s: os %s", shown.c_str(), value.c_str());
        }
        if (key == "ln" && !one_of(value, {"ko", "en", "other"})) {
            fuzz::fail("agentinfo of %s: ln %s", shown.c_str(), value.c_str());
        }
        if (key != "vr") continue;
        bool fits;
        if (browser == "NS") {
            fits = value == (has(agent, "Gecko") ? "6" : "4");
        } else if (browser == "MSIE") {
            // the version's small letters are dropped
            fits = is_subsequence(value, agent) &&
                   std::none_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        } else if (browser == "MOZL") {
            // "rv:" and blanks are dropped
            fits = is_subsequence(value, agent) && value.find(' ') == std::string::npos;
        } else if (agent.find('\n') == std::string_view::npos) {
            fits = is_cut_from(value, agent);
        } else {
            // "." stops at a line feed, so a later line may hold another match
            fits = is_subsequence(value, agent);
        }
        if (!fits) fuzz::fail("agentinfo of %s: vr %s", shown.c_str(), fuzz::shown(value).c_str());
    }
    return 0;
}

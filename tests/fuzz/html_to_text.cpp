// The plain part a message derives from its HTML, against the rule it
// stands for: three pattern replacements (everything up to the last body
// start tag, everything from the first body end tag, every tag) run as the
// host runs them. Byte for byte the same text, and never longer than the
// HTML: removing markup adds nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/patterns.h"
#include "fuzz_check.h"
#include "mail/compose.h"

namespace {

std::optional<std::string> by_patterns(std::string_view html)
{
    using velmar::common::Regex;
    using velmar::common::Replacement;
    static const Regex before_body(":^.*<BODY[^>]*>:si");
    static const Regex after_body(":<\\/BODY>.*$:si");
    static const Regex any_tag(":</?[a-z][^>]*>:si");
    static const Replacement nothing("");
    static const std::vector<velmar::common::ReplaceStep> steps = {
        {&before_body, &nothing}, {&after_body, &nothing}, {&any_tag, &nothing}};
    // Runs of "<body" without ">" make the patterns scan to the end from
    // every start: room enough that the reference answers for any input the
    // fuzzer gives.
    velmar::CallContext ctx;
    ctx.limits.backtrack_limit = 1000000000;
    ctx.limits.recursion_limit = 10000000;
    return velmar::common::preg_replace_list(ctx, steps, html);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view html = fuzz::text_of(data, size);
    const std::string text = velmar::mail::html_to_text(html);
    if (text.size() > html.size()) {
        fuzz::fail("html_to_text: %zu bytes of text from %zu of HTML %s", text.size(), html.size(),
                   fuzz::shown(html).c_str());
    }
    const std::optional<std::string> plain = by_patterns(html);
    if (!plain) fuzz::fail("the patterns give no answer for %s", fuzz::shown(html).c_str());
    fuzz::expect_same(text, *plain, "html_to_text", html);
    return 0;
}

// The HTML table check against its steps as they are defined: a POSIX
// search for a TABLE tag, the tag codes, the length and frame tests as
// patterns, and the pair removal repeated literally, a pattern replacement
// a pass, for as long as a tag triple is left. The quick forms (the direct
// tag search, the frame test, the linear pair removal) must give the same
// answer.
// Byte 0, bit 0 clear: the rest is HTML for the whole check; set: the rest
// is a code string (each byte's low four bits pick a digit, the tag digits
// and "9" oftener than the others) for the pair removal alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "checks/checks.h"
#include "common/patterns.h"
#include "fuzz_check.h"

namespace {

using velmar::common::PosixPattern;
using velmar::common::Regex;
using velmar::common::Replacement;

bool reduces_by_passes(std::string codes)
{
    static const Regex tag_triple("/([1-4])9\\1/");
    static const Regex any_triple("/([\\d])9\\1/");
    static const Replacement nothing("");
    velmar::CallContext ctx;
    // Each pass removes a triple at least, so there are at most a third as
    // many passes as digits.
    const std::size_t passes = codes.size() / 3 + 1;
    for (std::size_t pass = 0; pass <= passes; ++pass) {
        const std::optional<std::string> marked = velmar::common::preg_replace(ctx, tag_triple, nothing, codes);
        if (!marked) fuzz::fail("the triple test gave no answer");
        if (*marked == codes) return codes.empty();
        std::optional<std::string> next = velmar::common::preg_replace(ctx, any_triple, nothing, codes);
        if (!next) fuzz::fail("the pair removal gave no answer");
        codes = std::move(*next);
    }
    fuzz::fail("a pass that removed nothing");
}

const PosixPattern& table_tag()
{
    static const PosixPattern pattern("</?[tT][aA][bB][lL][eE][^>]*>", false);
    return pattern;
}

long by_steps(velmar::CallContext& ctx, std::string_view text)
{
    static const PosixPattern frame("^12(3|4).+9291$", false);
    const std::optional<bool> tagged = table_tag().search(text);
    if (!tagged) fuzz::fail("the TABLE tag search gave no answer");
    if (!*tagged) return velmar::checks::table_ok;
    const std::optional<std::string> codes = velmar::checks::table_codes(ctx, text);
    if (!codes) return -1;
    if (codes->size() % 3 != 0) return velmar::checks::table_unpaired;
    if (!frame.search(*codes).value_or(false)) return velmar::checks::table_bad_frame;
    return reduces_by_passes(*codes) ? velmar::checks::table_ok : velmar::checks::table_bad_nesting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string_view rest = fuzz::text_of(data + 1, size - 1);
    if (data[0] & 1) {
        static constexpr char kDigits[] = "1234912349190578";
        std::string codes;
        for (char c : rest) codes += kDigits[static_cast<unsigned char>(c) & 15];
        if (velmar::checks::codes_reduce_to_nothing(codes) != reduces_by_passes(codes)) {
            fuzz::fail("codes_reduce_to_nothing(%s) differs from the passes", codes.c_str());
        }
        return 0;
    }
    if (velmar::checks::holds_table_tag(rest) != table_tag().search(rest).value_or(false)) {
        fuzz::fail("holds_table_tag of %s differs from the pattern", fuzz::shown(rest).c_str());
    }
    velmar::CallContext quick_ctx, steps_ctx;
    const long quick = velmar::checks::check_htmltable(quick_ctx, rest);
    const long plain = by_steps(steps_ctx, rest);
    if (plain < 0) return 0;  // the codes gave no answer: nothing to compare with
    if (quick != plain)
        fuzz::fail("check_htmltable of %s: %ld where the steps give %ld", fuzz::shown(rest).c_str(), quick, plain);
    return 0;
}

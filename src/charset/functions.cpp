// Script functions of the character-set group: UTF-8, numeric character
// references and naked Unicode. Each result is written straight into the
// returned string, at the size its direction gives as its worst case.
#include <cstring>
#include <string_view>

#include "charset/engine.h"
#include "module/binding.h"

namespace {

using velmar::CallContext;
using velmar::Fatal;
using velmar::module::Args;
using velmar::module::Result;
namespace cs = velmar::charset;

// The text up to its first NUL byte, which these functions treat as its end.
std::string_view up_to_nul(std::string_view s)
{
    // An empty view may carry a null data pointer, which memchr must not be given even for a
    // length of zero, so emptiness is tested first. For the five bytes "ab", NUL, "cd" the pointer
    // difference is 2 and the result is "ab", a view into the caller's bytes rather than a copy.
    const void* nul = s.empty() ? nullptr : std::memchr(s.data(), '\0', s.size());
    return nul ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

// The result of one direction, given the room it asked for.
template <class Write> void fill(Result& result, std::size_t capacity, Write&& write)
{
    // The writer is told the same capacity that is requested here, so its limit and the room asked
    // for cannot drift apart. Its return value is passed on as the callback's own.
    result.fill_string(capacity, [&](char* out) { return write(out, capacity); });
}

// Two characters, a backslash and a small u, used when the call gives no start text.
constexpr std::string_view kDefaultStart = "\\u";
// Also raised for empty text, which includes text whose first byte is NUL, and in unidecode_lib
// for an empty second argument.
constexpr const char* kNullArgument = "Can't use null value of argument 1";

}  // namespace

PHP_FUNCTION(ncrencode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        // Exactly 1 selects NCR_EXTENSIONS; a missing argument or any other number gives NCR_ALL.
        cs::NcrMode mode = args.integer_or(1, 0) == 1 ? cs::NCR_EXTENSIONS : cs::NCR_ALL;
        std::string_view text = up_to_nul(args.string(0));
        fill(result, cs::worst_case_ncr_encode(text.size()),
             [&](char* out, std::size_t capacity) { return cs::ncr_encode(out, capacity, text, mode); });
    });
}

PHP_FUNCTION(ncrdecode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        fill(result, cs::worst_case_ncr_decode(text.size()),
             [&](char* out, std::size_t capacity) { return cs::ncr_decode(out, capacity, text); });
    });
}

PHP_FUNCTION(uniencode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 3, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        std::string_view start = up_to_nul(args.string_or(1, kDefaultStart));
        std::string_view end = up_to_nul(args.string_or(2, {}));
        // Empty text is reported before the affixes are looked at. The affixes are then checked
        // before they enter the size calculation, and sizing and encoding must get the same cut
        // views.
        if (text.empty()) throw Fatal(kNullArgument);
        cs::check_naked_affixes(start, end);
        fill(result, cs::worst_case_naked_encode(text.size(), start, end), [&](char* out, std::size_t capacity) {
            return cs::naked_unicode_encode(out, capacity, text, start, end);
        });
    });
}

PHP_FUNCTION(unidecode_lib)
{
    velmar::module::run(execute_data, return_value, 2, 4, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        // Unlike the text and the affixes, the name is not cut at a NUL byte; the lookup gets all
        // of it.
        std::string_view name = args.string(1);
        std::string_view start = up_to_nul(args.string_or(2, kDefaultStart));
        std::string_view end = up_to_nul(args.string_or(3, {}));
        if (text.empty() || name.empty()) throw Fatal(kNullArgument);
        // The flag goes into both the worst-case size and the decoder; a different value in either
        // would size the buffer for another kind of output.
        const bool references = cs::naked_references_by_name(name);
        cs::check_naked_affixes(start, end);
        fill(result, cs::worst_case_naked_decode(text.size(), references, start, end),
             [&](char* out, std::size_t capacity) {
                 return cs::naked_unicode_decode(out, capacity, text, references, start, end);
             });
    });
}

PHP_FUNCTION(utf8encode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        // Returns before the charset argument is read, so empty text gives an empty string
        // whatever name comes with it.
        if (text.empty()) {
            result.set_string("");
            return;
        }
        // No name, like any name it does not know, means CP949.
        cs::Charset from = cs::charset_by_name(args.string_or(1, {})).charset;
        // The argument orders differ: worst_case_size takes source then target, while
        // convert_charset takes the target before the text and the source last.
        fill(result, cs::worst_case_size(from, cs::CHARSET_UTF8, text.size()), [&](char* out, std::size_t capacity) {
            return cs::convert_charset(out, capacity, cs::CHARSET_UTF8, text, from);
        });
    });
}

PHP_FUNCTION(utf8decode_lib)
{
    velmar::module::run(execute_data, return_value, 2, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        std::string_view name = args.string(1);
        // An empty name gives an empty string here, where unidecode_lib throws.
        if (text.empty() || name.empty()) {
            result.set_string("");
            return;
        }
        const cs::NamedCharset target = cs::charset_by_name(name);
        // This flag is tested before target.charset is used: such a name goes to utf8_to_euc_kr
        // with its own worst-case size, and the general conversion below is skipped.
        if (target.extensions_as_references) {
            fill(result, cs::worst_case_euc_kr(text.size()),
                 [&](char* out, std::size_t capacity) { return cs::utf8_to_euc_kr(out, capacity, text); });
            return;
        }
        fill(result, cs::worst_case_size(cs::CHARSET_UTF8, target.charset, text.size()),
             [&](char* out, std::size_t capacity) {
                 return cs::convert_charset(out, capacity, target.charset, text, cs::CHARSET_UTF8);
             });
    });
}

// Script functions of the character-set group: UTF-8, numeric character
// references and naked Unicode. Results are written straight into the
// returned string, sized from the input's worst case for the direction.
#include <cstring>
#include <string>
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
std::string_view up_to_nul(std::string_view s) {
    const void* nul = std::memchr(s.data(), '\0', s.size());
    return nul ? s.substr(0, static_cast<const char*>(nul) - s.data()) : s;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

// utf8encode_lib and utf8decode_lib: unknown names mean CP949.
int charset_by_name(std::string_view name) {
    if (same_name(name, "BIG5") || same_name(name, "CHI")) return cs::CHARSET_BIG5;
    if (same_name(name, "SJIS") || same_name(name, "JPN")) return cs::CHARSET_SJIS;
    return cs::CHARSET_CP949;
}

constexpr std::string_view kDefaultStart = "\\u";
constexpr const char* kNullArgument = "Can't use null value of argument 1";

}  // namespace

PHP_FUNCTION(ncrencode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        int mode = args.count() > 1 && args.integer(1) == 1 ? cs::NCR_EXTENSIONS : cs::NCR_ALL;
        std::string_view text = up_to_nul(args.string(0));
        result.fill_string(cs::worst_case_ncr_encode(text.size()),
                           [&](char* out) { return cs::ncr_encode(out, cs::worst_case_ncr_encode(text.size()), text, mode); });
    });
}

PHP_FUNCTION(ncrdecode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        result.fill_string(cs::worst_case_ncr_decode(text.size()),
                           [&](char* out) { return cs::ncr_decode(out, cs::worst_case_ncr_decode(text.size()), text); });
    });
}

PHP_FUNCTION(uniencode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 3, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        std::string_view start = args.count() > 1 ? up_to_nul(args.string(1)) : kDefaultStart;
        std::string_view end = args.count() > 2 ? up_to_nul(args.string(2)) : std::string_view();
        if (text.empty()) throw Fatal(kNullArgument);
        cs::check_naked_affixes(start, end);
        std::size_t capacity = cs::worst_case_naked_encode(text.size(), start, end);
        result.fill_string(capacity, [&](char* out) { return cs::naked_unicode_encode(out, capacity, text, start, end); });
    });
}

PHP_FUNCTION(unidecode_lib)
{
    velmar::module::run(execute_data, return_value, 2, 4, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        std::string_view name = args.string(1);
        std::string_view start = args.count() > 2 ? up_to_nul(args.string(2)) : kDefaultStart;
        std::string_view end = args.count() > 3 ? up_to_nul(args.string(3)) : std::string_view();
        if (text.empty() || name.empty()) throw Fatal(kNullArgument);
        bool references;
        if (same_name(name, "euc-kr") || same_name(name, "euc_kr")) {
            references = true;
        } else if (same_name(name, "cp949")) {
            references = false;
        } else {
            throw Fatal("Unknown encoding \"" + std::string(name) + "\"");
        }
        cs::check_naked_affixes(start, end);
        std::size_t capacity = cs::worst_case_naked_decode(text.size(), references, start, end);
        result.fill_string(capacity, [&](char* out) {
            return cs::naked_unicode_decode(out, capacity, text, references, start, end);
        });
    });
}

PHP_FUNCTION(utf8encode_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        int from = args.count() > 1 ? charset_by_name(args.string(1)) : cs::CHARSET_CP949;
        std::size_t capacity = cs::worst_case_size(from, cs::CHARSET_UTF8, text.size());
        result.fill_string(capacity, [&](char* out) {
            return cs::convert_charset(out, capacity, cs::CHARSET_UTF8, text, from);
        });
    });
}

PHP_FUNCTION(utf8decode_lib)
{
    velmar::module::run(execute_data, return_value, 2, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = up_to_nul(args.string(0));
        std::string_view name = args.string(1);
        if (text.empty() || name.empty()) {
            result.set_string("");
            return;
        }
        if (same_name(name, "EUC-KR")) {
            std::size_t capacity = cs::worst_case_euc_kr(text.size());
            result.fill_string(capacity, [&](char* out) { return cs::utf8_to_euc_kr(out, capacity, text); });
            return;
        }
        int to = charset_by_name(name);
        std::size_t capacity = cs::worst_case_size(cs::CHARSET_UTF8, to, text.size());
        result.fill_string(capacity, [&](char* out) {
            return cs::convert_charset(out, capacity, to, text, cs::CHARSET_UTF8);
        });
    });
}

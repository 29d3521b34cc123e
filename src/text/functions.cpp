// Script functions of the Korean text group.
#include "module/binding.h"
#include "charset/engine.h"
#include "text/pieces.h"
#include "text/text.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

PHP_FUNCTION(is_hangul_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext&) {
        result.set_integer(velmar::text::is_hangul(args.string(0)));
    });
}

PHP_FUNCTION(substr_lib)
{
    velmar::module::run(execute_data, return_value, 2, 4, [&](Args& args, Result& result, CallContext&) {
        std::string_view text = args.string(0);
        long start = args.integer(1);
        std::optional<long> length;
        // A null length is no length, as with PHP's own substr(): it is the
        // only way to reach the UTF-8 flag without cutting the text short.
        if (args.count() > 2 && !args.is_null(2)) length = args.integer(2);
        bool utf8 = args.count() > 3 && args.integer(3) == 1;
        std::string_view quick;
        velmar::text::QuickArea area;
        switch (velmar::text::quick_substr(text, start, length, utf8, area, &quick)) {
        case velmar::text::QuickCut::none:
            result.set_bool(false);
            return;
        case velmar::text::QuickCut::piece:
            result.set_string(quick);
            return;
        case velmar::text::QuickCut::encode:
            result.fill_string(velmar::charset::worst_case_ncr_encode(quick.size()),
                               [&](char* out) { return velmar::text::encode_extensions(out, quick); });
            return;
        case velmar::text::QuickCut::full:
            break;
        }
        velmar::text::Substring sub;
        if (!sub.prepare(text, start, length, utf8)) {
            result.set_bool(false);
            return;
        }
        result.fill_string(sub.piece_capacity(),
                           [&](char* out) { return sub.write_piece(out, sub.piece_capacity()); });
    });
}

PHP_FUNCTION(postposition_lib)
{
    velmar::module::run(execute_data, return_value, 2, 3, [&](Args& args, Result& result, CallContext&) {
        std::string_view word = args.string(0);
        std::string_view particle = args.string(1);
        bool utf8 = args.count() > 2 && args.integer(2) == 1;
        result.set_string(velmar::text::postposition(word, particle, utf8));
    });
}

// Script functions of the input checks.
#include "module/binding.h"

#include "checks/checks.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

PHP_FUNCTION(is_email_lib)
{
    // The text goes in whole, without a cut at NUL: is_email answers an empty string for text
    // holding one, so a valid address followed by NUL and more bytes does not pass.
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        result.set_string(velmar::checks::is_email(ctx, args.string(0)));
    });
}

PHP_FUNCTION(is_url_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        result.set_string(velmar::checks::is_url(ctx, args.string(0)));
    });
}

PHP_FUNCTION(check_uristr_lib)
{
    // The sense is the reverse of the address checks: 1 means the text is bad, and empty text
    // gives 0.
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        result.set_integer(velmar::checks::check_uristr(ctx, args.string(0)));
    });
}

PHP_FUNCTION(check_filename_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        result.set_integer(velmar::checks::check_filename(ctx, args.string(0)));
    });
}

PHP_FUNCTION(is_iis_lib)
{
    velmar::module::run(execute_data, return_value, 0, 0, [&](Args&, Result& result, CallContext&) {
        result.set_integer(velmar::checks::is_iis(velmar::module::sapi_name()));
    });
}

PHP_FUNCTION(is_windows_lib)
{
    velmar::module::run(execute_data, return_value, 0, 0,
                        [&](Args&, Result& result, CallContext&) { result.set_integer(velmar::checks::is_windows()); });
}

PHP_FUNCTION(check_htmltable_lib)
{
    // The result is a TableResult number. A table with one row and one TD cell, all closed,
    // becomes 124949291: nine digits, framed, and emptied by removing 494, 292 and 191, so 0. A
    // lone opening TABLE tag becomes 1, not a multiple of three digits, so 1.
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        result.set_integer(velmar::checks::check_htmltable(ctx, args.string(0)));
    });
}

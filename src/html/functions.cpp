// Script functions of the HTML output: messages, redirects and linking.
#include "module/binding.h"

#include "html/autolink.h"
#include "html/notice.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

// Each entry point reads its arguments by position inside module::run and has an html builder
// compose the whole text before anything is written. The perror and movepage functions then call
// exit_after, pnotice sets null, and autolink hands its text back as the result instead of
// printing it.
PHP_FUNCTION(perror_lib)
{
    velmar::module::run(execute_data, return_value, 1, 4, [&](Args& args, Result& result, CallContext&) {
        std::string_view message = args.string(0);
        long script_flag = args.integer_or(1, 0);
        std::string_view action = args.string_or(2, "1");
        // An explicit 0 also becomes 5, in perror_text. The delay counts only in the plain form:
        // after an alert box the redirect is written with 0.
        long delay = args.integer_or(3, 5);
        std::string agent = velmar::module::user_agent();
        velmar::module::write_output(velmar::html::perror_text(message, script_flag, action, delay, agent));
        result.exit_after();
    });
}

PHP_FUNCTION(pnotice_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view message = args.string(0);
        long script_flag = args.integer_or(1, 0);
        std::string agent = velmar::module::user_agent();
        // An empty message throws Fatal while the text is built, so write_output is not reached.
        velmar::module::write_output(velmar::html::pnotice_text(message, script_flag, agent));
        result.set_null();
    });
}

PHP_FUNCTION(movepage_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2, [&](Args& args, Result& result, CallContext&) {
        std::string_view url = args.string(0);
        long delay = args.integer_or(1, 0);
        // Spaces in the address stay as they are, unlike in a perror_lib action: "/a b" with delay
        // 3 gives "3;URL=/a b", not "/a%20b".
        velmar::module::write_output(velmar::html::movepage_text(url, delay));
        result.exit_after();
    });
}

PHP_FUNCTION(autolink_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result, CallContext& ctx) {
        bool msie = velmar::html::is_msie(velmar::module::user_agent());
        // False when the pattern limits stopped a replacement: the
        // warning says which, and no half-linked text is handed back.
        result.set_string_or_false(velmar::html::autolink(ctx, args.string(0), msie));
    });
}

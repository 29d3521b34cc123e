// Script functions of the mail group.
#include "module/binding.h"

#include "mail/smtp.h"

PHP_FUNCTION(sockmail_lib)
{
    velmar::module::run(execute_data, return_value, 1, 4,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext& ctx) {
            const std::string_view message = args.string(0);
            const std::string_view sender = args.count() > 1 ? args.string(1) : std::string_view();
            const std::string_view recipients = args.count() > 2 ? args.string(2) : std::string_view();
            const long debug = args.count() > 3 ? args.integer(3) : 0;
            velmar::mail::SmtpSetup setup;
            setup.timeout_seconds = double(zend_ini_long("default_socket_timeout",
                                                         sizeof "default_socket_timeout" - 1, 0));
            setup.output = [](std::string_view text) { velmar::module::write_output(text); };
            result.set_integer(velmar::mail::sockmail(ctx, message, sender, recipients, debug, setup));
        });
}

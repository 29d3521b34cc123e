// Script functions of the files group.
#include "module/binding.h"

#include <optional>
#include <string>

#include "files/sizes.h"

PHP_FUNCTION(human_fsize_lib)
{
    velmar::module::run(execute_data, return_value, 1, 2,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext&) {
            const bool exact = args.count() > 1 && args.integer(1) != 0;
            const double size = args.number(0);
            result.set_string(velmar::files::human_fsize(size, exact));
        });
}

PHP_FUNCTION(getfiletype_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext&) {
            std::optional<std::string> type = velmar::files::getfiletype(args.string(0));
            if (type) {
                result.set_string(*type);
            } else {
                result.set_bool(false);
            }
        });
}

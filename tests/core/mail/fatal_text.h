// What a core call that must end the script says: the text of the
// velmar::Fatal it throws.
#pragma once

#include <string>

#include "common/call.h"

namespace velmar::test {

// The message of the velmar::Fatal that `call` throws, or a text that names
// no message of the system's when it throws none, so that comparing it with
// the expected message fails either way.
template <typename Call> std::string fatal_text(Call&& call)
{
    try {
        call();
    } catch (const velmar::Fatal& e) {
        return e.what();
    }
    return "(no fatal error)";
}

}  // namespace velmar::test

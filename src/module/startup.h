// What a group of handlers prepares once, when the module starts (MINIT),
// for every request and thread after it.
#pragma once

namespace velmar::module {

// The postposition forms, each made once (text/functions.cpp).
void start_text_group();

}  // namespace velmar::module

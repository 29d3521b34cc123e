// Checks a page runs on what a visitor typed, and on where the page runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::checks {

// 1 when the whole text is a URL (mode 1) or an e-mail address (any other
// mode), else 0. Mail composition checks its addresses with it too.
int match_address(CallContext& ctx, std::string_view text, long mode);

// The address checks hand the text back when it is an address, "" otherwise.
std::string is_email(CallContext& ctx, std::string_view text);
std::string is_url(CallContext& ctx, std::string_view text);

// The name checks answer 1 when the text is bad, 0 when it is acceptable or
// empty.
long check_uristr(CallContext& ctx, std::string_view text);
long check_filename(CallContext& ctx, std::string_view text);

// 1 under the web server interface of IIS, whatever the letter case.
long is_iis(std::string_view sapi_name);

// 1 only in a build for Windows.
long is_windows();

// Results of check_htmltable.
enum TableResult : long {
    table_ok = 0,           // no TABLE tag, or complete and properly nested
    table_unpaired = 1,     // the code digits are not a multiple of three
    table_bad_frame = 2,    // not opened by TABLE, TR, TH/TD or not closed by /TR, /TABLE
    table_bad_nesting = 3,  // not properly nested
};

// Does the text hold an opening or closing TABLE tag, in any letter case?
bool holds_table_tag(std::string_view text);

// The table tags of the text reduced to their digit codes ("1" TABLE, "2" TR,
// "3" TH, "4" TD, "9" and the digit for the closing tags). No result when a
// pattern run fails (its warning is in ctx).
std::optional<std::string> table_codes(CallContext& ctx, std::string_view text);

// Removes digit, "9", same digit triples in passes, as long as one with a
// digit from 1 to 4 is left, and tells whether nothing is left. Each pass
// removes every non-overlapping triple from the left; the result is the same
// as repeating that literally, in time linear in the code length.
bool codes_reduce_to_nothing(std::string_view codes);

long check_htmltable(CallContext& ctx, std::string_view text);

}  // namespace velmar::checks

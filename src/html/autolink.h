// Turns the web and e-mail addresses of a text into links, tidies the links
// it already holds, and shows embed tags as text to browsers other than
// Internet Explorer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::html {

// Internet Explorer is told by "MSIE" in its user agent.
bool is_msie(std::string_view user_agent);

// The 19 replacements in their order. No result when a replacement fails
// (a pattern limit was reached); the warnings are in ctx.
std::optional<std::string> autolink(CallContext& ctx, std::string_view text, bool msie);

// The same 19 replacements, each run over the whole text with nothing
// skipped: slow, and the measure that autolink() is held to. No result on
// the same terms.
std::optional<std::string> autolink_every_step(CallContext& ctx, std::string_view text, bool msie);

}  // namespace velmar::html

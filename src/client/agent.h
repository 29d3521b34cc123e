// Browser, family, platform, version and language read from a User-Agent
// text, as the two-letter keyed array that agentinfo_lib returns.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/call.h"

namespace velmar::client {

// Key/value pairs in the order they are added to the script's array.
using AssocList = std::vector<std::pair<std::string, std::string>>;

// The first rule whose substring test holds decides every key; tests are
// case-sensitive, the version patterns are not. A version pattern that does
// not match leaves the whole text as the version.
AssocList agentinfo(CallContext& ctx, std::string_view agent);

}  // namespace velmar::client

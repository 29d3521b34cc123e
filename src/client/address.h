// Where a request comes from: the client's address as announced by proxies
// or as the connection shows it, and the reverse lookup of an IPv4 address.
// The request's variables reach this code only through the lookups below,
// so it runs the same inside the host and in a test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::client {

// A named variable, or nothing when it does not exist (an existing empty
// variable is "", which is not the same).
using VariableLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A variable from wherever the request keeps it, "" when nowhere does.
using ValueLookup = std::function<std::string(std::string_view name)>;

struct RequestSources {
    // The web server interface's own request variables: a proxy header
    // counts only when the request itself carried it, never when the
    // process environment or $_SERVER merely holds a variable of its name.
    VariableLookup request;
    // The request's variables the way every request function looks them up
    // (the interface's, then the environment's, then $_SERVER's).
    ValueLookup anywhere;
};

// The host name of an IPv4 address (four bytes in network order), or
// nothing when the resolver has none.
using ReverseLookup = std::function<std::optional<std::string>(const unsigned char (&address)[4])>;

// The nine proxy variables, in the order they are searched.
extern const std::string_view proxy_variables[9];

// REMOTE_ADDR from wherever the request keeps it; "" when nowhere does.
std::string connection_address(const RequestSources& sources);

// The first proxy variable that exists (a value reading "(null)" in any
// letter case does not), reduced to one address; else the connection's.
std::string client_address(const RequestSources& sources);

// The text read as an IPv4 address the way inet_aton reads it (short forms
// such as "127.1" and "0x7f.1" count); nothing when it is not one.
bool parse_ipv4(std::string_view text, unsigned char (&address)[4]);

// The system resolver's name for the address (getnameinfo, a name
// required), or nothing.
std::optional<std::string> reverse_lookup(const unsigned char (&address)[4]);

// The whole of get_hostname_lib: without an address argument, the client's
// address; with resolve set, its host name where the lookup finds one.
// An empty address argument warns and gives no result.
std::optional<std::string> get_hostname(CallContext& ctx, const RequestSources& sources, bool resolve,
                                        std::optional<std::string_view> address,
                                        const ReverseLookup& lookup = reverse_lookup);

}  // namespace velmar::client

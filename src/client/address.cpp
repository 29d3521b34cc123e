/*
 * Picks the address a request is attributed to and, on demand, turns it into a host name.
 * get_hostname drives the rest: it takes the caller's address or asks client_address, which
 * searches the proxy variables and falls back to connection_address. With resolve set, parse_ipv4
 * turns the text into four network-order bytes for the lookup. If parsing or the lookup fails, the
 * address text itself is the answer.
 */
#include "client/address.h"

#include "common/strings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace velmar::client {

const std::string_view proxy_variables[9] = {
    "HTTP_CLIENT_IP", "HTTP_X_FORWARDED_FOR", "HTTP_X_COMING_FROM", "HTTP_X_FORWARDED", "HTTP_FORWARDED_FOR",
    "HTTP_FORWARDED", "HTTP_COMING_FROM",     "HTTP_PROXY",         "HTTP_SP_HOST",
};

namespace {

std::optional<std::string> ask(const VariableLookup& lookup, std::string_view name)
{
    // Calling an empty std::function throws, so an unset lookup counts as a variable that does not
    // exist.
    if (!lookup) return std::nullopt;
    return lookup(name);
}

// The pieces of a list such as "unknown, 192.0.2.1": runs of commas and
// blanks separate, and none of them is a piece.
std::vector<std::string_view> split_list(std::string_view value)
{
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos < value.size()) {
        size_t start = value.find_first_not_of(", ", pos);
        if (start == std::string_view::npos) break;
        size_t end = value.find_first_of(", ", start);
        if (end == std::string_view::npos) end = value.size();
        pieces.push_back(value.substr(start, end - start));
        pos = end;
    }
    return pieces;
}

}  // namespace

std::string connection_address(const RequestSources& sources)
{
    return sources.anywhere ? sources.anywhere("REMOTE_ADDR") : std::string();
}

std::string client_address(const RequestSources& sources)
{
    std::optional<std::string> chosen;
    for (std::string_view name : proxy_variables) {
        chosen = ask(sources.request, name);
        if (chosen && !common::ascii_iequal(*chosen, "(null)")) break;
        // Dropping a "(null)" value matters most for the last name: the loop then ends with
        // nothing chosen, and the connection's address is used.
        chosen.reset();
    }
    if (!chosen) return connection_address(sources);
    if (chosen->find(',') == std::string::npos) return std::move(*chosen);

    std::vector<std::string_view> pieces = split_list(*chosen);
    // A list that names no client at all (only separators, or "unknown"
    // and nothing after it) leaves the connection as the best answer.
    if (pieces.empty()) return connection_address(sources);
    if (!common::ascii_iequal(pieces[0], "unknown")) return std::string(pieces[0]);
    if (pieces.size() > 1) return std::string(pieces[1]);
    return connection_address(sources);
}

bool parse_ipv4(std::string_view text, unsigned char (&address)[4])
{
    // inet_aton stops at an embedded NUL and would read a different
    // address than the text names.
    if (text.find('\0') != std::string_view::npos) return false;
    std::string terminated(text);
    in_addr parsed{};
    if (inet_aton(terminated.c_str(), &parsed) == 0) return false;
    // s_addr is already in network order, so "127.1" is stored as 127, 0, 0, 1 whatever the host's
    // byte order.
    std::memcpy(address, &parsed.s_addr, 4);
    return true;
}

std::optional<std::string> reverse_lookup(const unsigned char (&address)[4])
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr.s_addr, address, 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise getnameinfo would hand back
    // the numeric text as the host.
    int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (rc != 0) return std::nullopt;
    return std::string(host);
}

std::optional<std::string> get_hostname(CallContext& ctx, const RequestSources& sources, bool resolve,
                                        std::optional<std::string_view> address, const ReverseLookup& lookup)
{
    std::string text;
    if (address) {
        if (address->empty()) {
            ctx.warn("address is null value");
            return std::nullopt;
        }
        text.assign(address->data(), address->size());
    } else {
        text = client_address(sources);
    }
    if (!resolve || text.empty()) return text;
    unsigned char ipv4[4];
    // Text that is not IPv4, such as an IPv6 address, is returned unchanged and never reaches the
    // lookup.
    if (!parse_ipv4(text, ipv4)) return text;
    std::optional<std::string> name = lookup(ipv4);
    if (!name || name->empty()) return text;
    return name;
}

}  // namespace velmar::client

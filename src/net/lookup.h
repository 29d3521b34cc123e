// Host and mail exchanger lookups that end within a deadline, whatever the
// name servers do: a resolver that never answers holds a request no longer
// than default_socket_timeout. /etc/hosts and /etc/resolv.conf are read as
// the system's own resolver reads them.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/stream.h"

namespace velmar::net {

// Every lookup takes `servers`: the name servers to ask instead of those
// /etc/resolv.conf names, as "address:port" items separated by commas (a
// test's own resolver); empty, the system's.

// The first IPv4 address of a host name (or of a dotted address) with the
// port set; none when the name is empty, holds a NUL, is unknown, or the
// deadline passes first.
std::optional<sockaddr_in> lookup_ipv4(std::string_view host, uint16_t port, const Deadline& deadline,
                                       std::string_view servers = {});

// The DNS response (RFC 1035 wire form) to a query for the MX records of
// the domain, under the resolver's search rules; none when the lookup fails,
// the domain has no MX record or the deadline passes first.
std::optional<std::vector<unsigned char>> query_mx(std::string_view domain, const Deadline& deadline,
                                                   std::string_view servers = {});

// The canonical name of a host name (what AI_CANONNAME gives), or none.
std::optional<std::string> canonical_name(std::string_view host, const Deadline& deadline,
                                          std::string_view servers = {});

}  // namespace velmar::net

// Which host receives the mail of an address: the mail exchanger of its
// domain with the lowest preference, from a DNS query for MX records, or the
// domain itself when the query names none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/stream.h"

namespace velmar::mail {

// The text after the last "@", or the whole address when it has none.
std::string_view mail_domain(std::string_view address);

// The best exchanger a DNS response (RFC 1035 wire form, `length` bytes)
// names, or "" when it names none. Every MX record of every section counts:
// the lowest preference wins and the first of equal preferences stays. An
// exchanger written as the root name counts as none, so the next MX record
// takes its place whatever its preference. The records are those the
// header's counts announce, each followed by the next at the end of its data
// (its data length); an MX record whose owner or exchanger name does not
// expand, whose exchanger name runs past its data or whose data is too short
// is skipped. A response whose records stop making sense (a name that does
// not end, a record cut short) ends the walk there, with the best found up
// to there. Names, compression pointers included, are read only from the
// bytes up to the end of the last record taken; nothing past `length` is
// read.
std::string best_exchanger(const unsigned char* response, size_t length);

// The host to connect to for the address: the best exchanger of its domain,
// or the domain when the lookup fails, finds no MX record or takes longer
// than `limit` (milliseconds; negative: no limit of its own).
std::string find_mail_exchanger(std::string_view address, net::Millis limit);
// The same within a deadline the caller shares with the address lookup
// that follows, so that both together end within one limit.
std::string find_mail_exchanger(std::string_view address, const net::Deadline& deadline);

}  // namespace velmar::mail

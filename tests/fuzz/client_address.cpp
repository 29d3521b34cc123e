// The client's address behind proxies, and get_hostname over it. The
// request's variables come from the input: records split at line feeds,
// each a selector byte and a value (selector % 12: 0-8 the proxy variables
// in their order, 9 REMOTE_ADDR among the request variables, 10 in the
// environment, 11 in $_SERVER; the first record for a name counts). Byte 0:
// bit 0 asks for the reverse lookup, bit 1 passes the first record's value
// as the address argument.
//
// The answer must be an address the request names: the first proxy
// variable that exists (a "(null)" value does not), whole when it holds no
// comma, else the first piece of its comma and blank list (the second
// after an "unknown"); the connection's address where the list names no
// client or no proxy variable exists. Resolving changes the answer only to
// a name the resolver gave for a text that reads as an IPv4 address.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/address.h"
#include "common/strings.h"
#include "fuzz_check.h"

namespace {

using Variables = std::map<std::string, std::string, std::less<>>;

velmar::client::VariableLookup lookup_in(const Variables& vars)
{
    return [&vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::vector<std::string_view> pieces_of(std::string_view list)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && (list[at] == ',' || list[at] == ' ')) ++at;
        std::size_t end = at;
        while (end < list.size() && list[end] != ',' && list[end] != ' ') ++end;
        if (end > at) pieces.push_back(list.substr(at, end - at));
        at = end;
    }
    return pieces;
}

std::string expected_address(const Variables& request, const Variables& environment, const Variables& server)
{
    std::string connection;
    for (const Variables* source : {&request, &environment, &server}) {
        auto it = source->find("REMOTE_ADDR");
        if (it != source->end()) {
            connection = it->second;
            break;
        }
    }
    for (std::string_view name : velmar::client::proxy_variables) {
        auto it = request.find(name);
        if (it == request.end() || velmar::common::ascii_iequal(it->second, "(null)")) continue;
        const std::string& value = it->second;
        if (value.find(',') == std::string::npos) return value;
        const std::vector<std::string_view> pieces = pieces_of(value);
        if (pieces.empty()) return connection;
        if (!velmar::common::ascii_iequal(pieces[0], "unknown")) return std::string(pieces[0]);
        return pieces.size() > 1 ? std::string(pieces[1]) : connection;
    }
    return connection;
}

// The resolver's answer by the address's last byte: none, an empty name,
// or a name made from the address.
std::optional<std::string> fake_lookup(const unsigned char (&a)[4])
{
    if (a[3] % 3 == 0) return std::nullopt;
    if (a[3] % 3 == 1) return std::string();
    return "host-" + std::to_string(a[0]) + "-" + std::to_string(a[1]) + "-" + std::to_string(a[2]) + "-" +
           std::to_string(a[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const bool resolve = data[0] & 1;
    const bool address_given = data[0] & 2;
    const std::string_view input = fuzz::text_of(data + 1, size - 1);

    Variables request, environment, server;
    std::optional<std::string_view> address;
    std::size_t at = 0;
    bool first = true;
    while (at <= input.size()) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view record = input.substr(at, end - at);
        at = end + 1;
        if (first && address_given) {
            address = record;
            first = false;
            continue;
        }
        first = false;
        if (record.empty()) continue;
        const unsigned selector = static_cast<unsigned char>(record[0]) % 12;
        const std::string value(record.substr(1));
        if (selector < 9) {
            request.emplace(std::string(velmar::client::proxy_variables[selector]), value);
        } else {
            Variables& source = selector == 9 ? request : selector == 10 ? environment : server;
            source.emplace("REMOTE_ADDR", value);
        }
    }

    // Everywhere else a variable is looked up in the interface's variables,
    // then the environment, then $_SERVER.
    const velmar::client::ValueLookup anywhere = [&](std::string_view name) {
        for (const Variables* source : {&request, &environment, &server}) {
            auto it = source->find(name);
            if (it != source->end()) return it->second;
        }
        return std::string();
    };
    const velmar::client::RequestSources sources{lookup_in(request), anywhere};
    const std::string want = expected_address(request, environment, server);
    fuzz::expect_same(velmar::client::client_address(sources), want, "client_address", input);

    velmar::CallContext ctx;
    const std::optional<std::string> name = velmar::client::get_hostname(ctx, sources, resolve, address, fake_lookup);
    if (address && address->empty()) {
        if (name || ctx.warnings.size() != 1 || ctx.warnings[0] != "address is null value") {
            fuzz::fail("get_hostname with an empty address: no warning, or a result");
        }
        return 0;
    }
    if (!name) fuzz::fail("get_hostname gave no result for %s", fuzz::shown(input).c_str());
    const std::string text = address ? std::string(*address) : want;
    std::string resolved = text;
    unsigned char ipv4[4];
    if (resolve && !text.empty() && velmar::client::parse_ipv4(text, ipv4)) {
        const std::optional<std::string> found = fake_lookup(ipv4);
        if (found && !found->empty()) resolved = *found;
    }
    fuzz::expect_same(*name, resolved, "get_hostname", input);

    // A dotted quad in its strict form is read as inet_pton reads it; a NUL
    // inside a text makes it no address at all.
    in_addr strict{};
    if (text.find('\0') == std::string::npos && inet_pton(AF_INET, text.c_str(), &strict) == 1) {
        if (!velmar::client::parse_ipv4(text, ipv4) || std::memcmp(ipv4, &strict.s_addr, 4) != 0) {
            fuzz::fail("parse_ipv4 misreads the dotted quad %s", fuzz::shown(text).c_str());
        }
    }
    if (text.find('\0') != std::string::npos && velmar::client::parse_ipv4(text, ipv4)) {
        fuzz::fail("parse_ipv4 reads %s, which holds a NUL", fuzz::shown(text).c_str());
    }
    return 0;
}

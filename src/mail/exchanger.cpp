#include "mail/exchanger.h"

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <optional>
#include <vector>

#include "net/lookup.h"

namespace velmar::mail {

namespace {

constexpr size_t header_length = 12;
constexpr int type_mx = 15;

unsigned read_u16(const unsigned char* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

}  // namespace

std::string_view mail_domain(std::string_view address)
{
    const size_t at = address.rfind('@');
    return at == std::string_view::npos ? address : address.substr(at + 1);
}

std::string best_exchanger(const unsigned char* response, size_t length)
{
    if (length < header_length) return "";
    const unsigned char* const end = response + length;
    const unsigned char* pos = response + header_length;

    const unsigned questions = read_u16(response + 4);
    for (unsigned i = 0; i < questions; ++i) {
        const int name = dn_skipname(pos, end);
        if (name < 0 || size_t(end - pos) < size_t(name) + 4) return "";
        pos += name + 4;  // the name, then its type and class
    }

    std::string best;
    unsigned best_preference = 0;
    while (pos < end) {
        const int owner = dn_skipname(pos, end);
        if (owner < 0) break;
        pos += owner;
        // Type 2, class 2, time to live 4, data length 2, then the data.
        if (end - pos < 10) break;
        const unsigned type = read_u16(pos);
        const unsigned data_length = read_u16(pos + 8);
        if (size_t(end - pos) - 10 < data_length) break;  // the data runs past the end
        if (type != type_mx) {
            pos += 10 + data_length;
            continue;
        }
        if (data_length < 2) break;
        const unsigned preference = read_u16(pos + 10);
        char name[NS_MAXDNAME];
        const int used = dn_expand(response, end, pos + 12, name, sizeof name);
        if (used < 0) break;
        pos += 12 + used;
        if (best.empty() || preference < best_preference) {
            best = name;
            best_preference = preference;
        }
    }
    return best;
}

std::string find_mail_exchanger(std::string_view address, net::Millis limit)
{
    return find_mail_exchanger(address, net::Deadline(limit));
}

std::string find_mail_exchanger(std::string_view address, const net::Deadline& deadline)
{
    const std::string domain(mail_domain(address));
    // An empty name would ask for the root's exchangers, and the resolver
    // would read a name holding a NUL byte only up to it.
    if (domain.empty() || domain.find('\0') != std::string::npos) return domain;

    const std::optional<std::vector<unsigned char>> response = net::query_mx(domain, deadline);
    if (!response) return domain;
    std::string best = best_exchanger(response->data(), response->size());
    return best.empty() ? domain : best;
}

}  // namespace velmar::mail

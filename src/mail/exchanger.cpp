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

struct Exchanger {
    unsigned preference = 0;
    std::string name;
};

// An MX record's preference and exchanger, or none for a record that the
// resolver's own parser refuses or whose data is no MX data: an owner name
// that does not expand, data too short for the preference, an exchanger
// name that does not expand or runs past the data. Compression pointers may
// point anywhere before `end` (the end of the records), as DNS allows; the
// name's own bytes must lie within the record.
std::optional<Exchanger> read_mx(const unsigned char* response, const unsigned char* end, const unsigned char* owner,
                                 const unsigned char* data, unsigned data_length)
{
    char name[NS_MAXDNAME];
    if (dn_expand(response, end, owner, name, sizeof name) < 0) return std::nullopt;
    if (data_length < 2) return std::nullopt;
    const int used = dn_expand(response, end, data + 2, name, sizeof name);
    if (used < 0 || unsigned(used) > data_length - 2) return std::nullopt;
    return Exchanger{read_u16(data), name};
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
    const unsigned char* end = response + length;
    const unsigned char* pos = response + header_length;

    const unsigned questions = read_u16(response + 4);
    for (unsigned i = 0; i < questions; ++i) {
        const int name = dn_skipname(pos, end);
        if (name < 0 || size_t(end - pos) < size_t(name) + 4) return "";
        pos += name + 4;  // the name, then its type and class
    }

    // The answer, authority and additional sections: as many records as
    // their counts say, each ending where its data length says, up to the
    // first that does not frame. Bytes after those are no part of the
    // answer, and no name is read from them.
    const unsigned char* const first_record = pos;
    const unsigned long counted =
        static_cast<unsigned long>(read_u16(response + 6)) + read_u16(response + 8) + read_u16(response + 10);
    unsigned long records = 0;
    for (; records < counted; ++records) {
        const int owner = dn_skipname(pos, end);
        // Type 2, class 2, time to live 4, data length 2, then the data.
        if (owner < 0 || end - (pos + owner) < 10) break;
        const unsigned data_length = read_u16(pos + owner + 8);
        if (size_t(end - (pos + owner)) - 10 < data_length) break;  // the data runs past the end
        pos += owner + 10 + data_length;
    }
    end = pos;

    std::string best;
    unsigned best_preference = 0;
    pos = first_record;
    for (unsigned long r = 0; r < records; ++r) {
        const unsigned char* const owner = pos;
        pos += dn_skipname(pos, end);
        const unsigned type = read_u16(pos);
        const unsigned data_length = read_u16(pos + 8);
        const unsigned char* const data = pos + 10;
        // The next record starts where the data length says, whatever the
        // data holds: a name that ends early leaves bytes that are no record.
        pos = data + data_length;
        if (type != type_mx) continue;
        std::optional<Exchanger> mx = read_mx(response, end, owner, data, data_length);
        if (!mx) continue;
        if (best.empty() || mx->preference < best_preference) {
            best = std::move(mx->name);
            best_preference = mx->preference;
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

// Host and exchanger lookups against a name server of the test's own on
// loopback: answers, names that do not exist, and a server that never
// answers, which must not hold a lookup past its deadline.
#include "net/lookup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mail/exchanger.h"

namespace {

using velmar::net::Deadline;
using Clock = std::chrono::steady_clock;

// The record type numbers as they travel in a DNS question and answer, so they can be compared
// with a query's type field directly.
constexpr unsigned type_a = 1, type_cname = 5, type_mx = 15;

// Puts a length byte before each label and a zero byte at the end: "mx1.mail.test" becomes 3 mx1,
// 4 mail, 4 test, 0. An empty name gives just the zero. The length goes out unchecked, so labels
// must stay within the 63 bytes DNS allows.
std::vector<unsigned char> wire_name(const std::string& name)
{
    std::vector<unsigned char> out;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        // The last label has no dot after it, so the end of the name closes it; start then lands
        // one past the size and the loop ends.
        if (dot == std::string::npos) dot = name.size();
        out.push_back(static_cast<unsigned char>(dot - start));
        out.insert(out.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

// The owner is dotted text, matched against the question and encoded on reply. The data is already
// in wire form, so answer() can copy it as it is.
struct Record {
    std::string owner;
    unsigned type;
    std::vector<unsigned char> data;
};

Record a_record(const std::string& owner, const char* address)
{
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    // inet_pton stores the address in network order, so the four bytes are copied as they lie in
    // memory, with no swapping.
    const auto* b = reinterpret_cast<const unsigned char*>(&a);
    return {owner, type_a, {b, b + 4}};
}

Record mx_record(const std::string& owner, unsigned preference, const std::string& exchanger)
{
    // An MX record's data is a 16-bit preference, high byte first, then the exchanger's name: 20
    // goes out as 0, 20.
    std::vector<unsigned char> data{static_cast<unsigned char>(preference >> 8),
                                    static_cast<unsigned char>(preference)};
    const auto name = wire_name(exchanger);
    data.insert(data.end(), name.begin(), name.end());
    return {owner, type_mx, data};
}

Record cname_record(const std::string& owner, const std::string& target)
{
    return {owner, type_cname, wire_name(target)};
}

// A UDP name server on 127.0.0.1. For each question it answers with the
// records whose owner is the name asked (a CNAME is followed within the
// zone); a name it holds no record of at all is NXDOMAIN. Silent, it reads
// every query and answers none.
class NameServer {
public:
    // The socket is bound and servers_ filled in before the thread starts, so a query sent at once
    // waits in the socket until serve() reads it. The zone and the silent flag do not change after
    // this, so the thread reads them without a lock.
    NameServer(std::vector<Record> zone, bool silent = false) : zone_(std::move(zone)), silent_(silent)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port is still zero here, so the kernel picks a free one and getsockname reads back
        // which. Servers in tests running side by side do not collide.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        servers_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        thread_ = std::thread([this] { serve(); });
    }
    ~NameServer()
    {
        // The order matters: the flag ends the loop, the join waits for it, and the descriptor is
        // closed last so that serve() cannot poll one that is gone.
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    const std::string& servers() const { return servers_; }
    int queries() const { return queries_; }

private:
    void serve()
    {
        // An idle round lasts about 10 ms, so the thread notices stop_ quickly. The limit of 2000
        // rounds, about 20 seconds when idle, ends it even if the flag is never set.
        for (int i = 0; i < 2000 && !stop_; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            unsigned char query[512];
            sockaddr_in from{};
            socklen_t from_size = sizeof from;
            const ssize_t n = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
            // A DNS header takes 12 bytes. This also drops a failed recvfrom, whose result is
            // negative.
            if (n < 12) continue;
            // Counted before the silent check, so a test can tell a server that was asked and said
            // nothing from one that was never asked.
            ++queries_;
            if (silent_) continue;
            const std::vector<unsigned char> reply = answer(query, size_t(n));
            if (!reply.empty())
                sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
        }
    }

    // Builds the whole reply to one query, or returns an empty vector when the question is cut
    // short, in which case serve() sends nothing.
    std::vector<unsigned char> answer(const unsigned char* query, size_t length) const
    {
        // The question: labels, then type and class.
        size_t pos = 12;
        std::string name;
        while (pos < length && query[pos] != 0) {
            const size_t label = query[pos];
            if (pos + 1 + label > length) return {};
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<const char*>(query + pos + 1), label);
            pos += 1 + label;
        }
        // Five bytes must remain: the zero that ends the name, two of type and two of class. A
        // name that ran off the end of the query fails here too.
        if (pos + 5 > length) return {};
        const unsigned type = (unsigned(query[pos + 1]) << 8) | query[pos + 2];
        const size_t question_end = pos + 5;

        std::vector<const Record*> answers;
        bool known = false;
        std::string owner = name;
        for (int hops = 0; hops < 4; ++hops) {
            const Record* alias = nullptr;
            for (const Record& r : zone_) {
                if (strcasecmp(r.owner.c_str(), owner.c_str()) != 0) continue;
                // Set by a record of any type, so nomx.test asked for MX gets a successful reply
                // with no answers rather than NXDOMAIN.
                known = true;
                if (r.type == type) answers.push_back(&r);
                else if (r.type == type_cname) alias = &r;
            }
            // A question for the CNAME itself already has its answer from the loop above, so the
            // alias is not followed.
            if (!alias || type == type_cname) break;
            answers.push_back(alias);
            // The target, read back from the record's own wire form.
            std::string target;
            for (size_t at = 0; at < alias->data.size() && alias->data[at] != 0; at += 1 + alias->data[at]) {
                if (!target.empty()) target += '.';
                target.append(reinterpret_cast<const char*>(&alias->data[at + 1]), alias->data[at]);
            }
            owner = target;
        }

        // Copying the query keeps its id and question, by which a resolver matches the reply.
        // Whatever followed the question is left out.
        std::vector<unsigned char> out(query, query + question_end);
        out[2] = 0x81;                 // a response, recursion desired
        out[3] = known ? 0x80 : 0x83;  // recursion available; NXDOMAIN when unknown
        out[4] = 0, out[5] = 1;        // one question
        // Just the low byte of the count is written, so a reply can hold at most 255 answers.
        out[6] = 0, out[7] = static_cast<unsigned char>(answers.size());
        // No authority or additional records follow, so their counts must be zero even if the
        // query carried an additional record.
        out[8] = out[9] = out[10] = out[11] = 0;
        for (const Record* r : answers) {
            const auto owner_name = wire_name(r->owner);
            out.insert(out.end(), owner_name.begin(), owner_name.end());
            // In order: type, class 1 (Internet), a time to live of 256 seconds (0, 0, 1, 0), and
            // the length of the data, high byte first.
            const unsigned char fixed[] = {0,
                                           static_cast<unsigned char>(r->type),
                                           0,
                                           1,
                                           0,
                                           0,
                                           1,
                                           0,
                                           static_cast<unsigned char>(r->data.size() >> 8),
                                           static_cast<unsigned char>(r->data.size())};
            out.insert(out.end(), fixed, fixed + sizeof fixed);
            out.insert(out.end(), r->data.begin(), r->data.end());
        }
        return out;
    }

    std::vector<Record> zone_;
    bool silent_;
    int fd_ = -1;
    std::string servers_;
    // The flag and the query count are shared between the test's thread and the server's, hence
    // atomic.
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

std::string dotted(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

TEST(Lookup, DottedAddressesNeedNoResolverAndNoTime)
{
    struct Case {
        const char* host;
        const char* address;  // null: none
    } const cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"10.1.2.3", "10.1.2.3"},
        {"127.1", "127.0.0.1"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // A deadline passed already: an address is no lookup.
        const auto found = velmar::net::lookup_ipv4(c.host, 2525, Deadline(0));
        if (!c.address) {
            EXPECT_FALSE(found) << c.host;
            continue;
        }
        ASSERT_TRUE(found) << c.host;
        EXPECT_EQ(dotted(*found), c.address);
        EXPECT_EQ(ntohs(found->sin_port), 2525);
        EXPECT_EQ(found->sin_family, AF_INET);
    }
    EXPECT_FALSE(velmar::net::lookup_ipv4(std::string_view("127.0.0.1\0evil", 14), 25, Deadline(1000)));
    EXPECT_FALSE(velmar::net::query_mx(std::string_view("a.test\0b", 8), Deadline(1000)));
    EXPECT_FALSE(velmar::net::query_mx("", Deadline(1000)));
    EXPECT_FALSE(velmar::net::canonical_name("", Deadline(1000)));
}

TEST(Lookup, NamesComeFromTheNameServer)
{
    // The exchanger with preference 20 is listed before the one with 10, so choosing mx1 below
    // shows that the lower preference wins, not the first record.
    NameServer dns({a_record("host.test", "192.0.2.7"), cname_record("www.alias.test", "host.real.test"),
                    a_record("host.real.test", "192.0.2.8"), mx_record("mail.test", 20, "mx2.mail.test"),
                    mx_record("mail.test", 10, "mx1.mail.test"), a_record("nomx.test", "192.0.2.9")});
    const auto host = velmar::net::lookup_ipv4("host.test", 25, Deadline(3000), dns.servers());
    ASSERT_TRUE(host);
    EXPECT_EQ(dotted(*host), "192.0.2.7");
    EXPECT_EQ(ntohs(host->sin_port), 25);

    const auto alias = velmar::net::lookup_ipv4("www.alias.test", 80, Deadline(3000), dns.servers());
    ASSERT_TRUE(alias);
    EXPECT_EQ(dotted(*alias), "192.0.2.8");
    EXPECT_EQ(velmar::net::canonical_name("www.alias.test", Deadline(3000), dns.servers()).value_or("(none)"),
              "host.real.test");

    EXPECT_FALSE(velmar::net::lookup_ipv4("unknown.test", 25, Deadline(3000), dns.servers()));

    // The MX answer in wire form, as the exchanger choice reads it.
    const auto mx = velmar::net::query_mx("mail.test", Deadline(3000), dns.servers());
    ASSERT_TRUE(mx);
    EXPECT_EQ(velmar::mail::best_exchanger(mx->data(), mx->size()), "mx1.mail.test");
    // A name with no MX record, and no name at all.
    EXPECT_FALSE(velmar::net::query_mx("nomx.test", Deadline(3000), dns.servers()));
    EXPECT_FALSE(velmar::net::query_mx("unknown.test", Deadline(3000), dns.servers()));
}

TEST(Lookup, ASilentNameServerHoldsNoLookupPastItsDeadline)
{
    NameServer dns({}, true);
    const auto timed = [](auto&& lookup) {
        const auto start = Clock::now();
        const bool found = lookup();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return std::make_pair(found, took);
    };
    // Each Deadline is made inside its lambda, so its 300 ms start with its own lookup and not
    // while an earlier one is waiting.
    const std::pair<bool, long long> results[] = {
        timed([&] { return bool(velmar::net::lookup_ipv4("never.resolves.test", 25, Deadline(300), dns.servers())); }),
        timed([&] { return bool(velmar::net::query_mx("never.resolves.test", Deadline(300), dns.servers())); }),
        timed([&] { return bool(velmar::net::canonical_name("never.resolves.test", Deadline(300), dns.servers())); }),
    };
    for (const auto& [found, took] : results) {
        EXPECT_FALSE(found);
        // The lower bound shows that the lookup really waited instead of failing early; the upper
        // one leaves a busy machine some room.
        EXPECT_GE(took, 290);
        EXPECT_LT(took, 1000);
    }
    EXPECT_GT(dns.queries(), 0);  // it was asked, and kept quiet
}

TEST(Lookup, TheHostsFileComesBeforeTheNameServer)
{
    std::ifstream hosts("/etc/hosts");
    std::string text((std::istreambuf_iterator<char>(hosts)), std::istreambuf_iterator<char>());
    if (text.find("localhost") == std::string::npos) GTEST_SKIP() << "/etc/hosts names no localhost";
    // With a silent server, the hosts file is the one source that can answer. Waiting on the
    // server first would use up the 2000 ms deadline and break the limit of 1000 below.
    NameServer dns({}, true);
    const auto start = Clock::now();
    const auto found = velmar::net::lookup_ipv4("localhost", 25, Deadline(2000), dns.servers());
    ASSERT_TRUE(found);
    EXPECT_EQ(dotted(*found), "127.0.0.1");
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 1000);
}

}  // namespace

namespace {

// Eight threads share one server, which answers their queries one at a time. The threads just
// count successes, and the check comes after the join, so a single failed lookup shows as a total
// below 8.
TEST(Lookup, LookupsOnManyThreadsAtOnce)
{
    NameServer dns({a_record("host.test", "192.0.2.7"), mx_record("mail.test", 10, "mx1.mail.test")});
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            const auto host = velmar::net::lookup_ipv4("host.test", 25, Deadline(5000), dns.servers());
            const auto mx = velmar::net::query_mx("mail.test", Deadline(5000), dns.servers());
            // Both results are tested before they are dereferenced, so a failed lookup leaves the
            // count short instead of crashing the thread.
            if (host && dotted(*host) == "192.0.2.7" && mx &&
                velmar::mail::best_exchanger(mx->data(), mx->size()) == "mx1.mail.test") {
                ++good;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good, 8);
}

}  // namespace

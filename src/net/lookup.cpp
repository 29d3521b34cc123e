#include "net/lookup.h"

#include <arpa/inet.h>
#include <ares.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace velmar::net {

namespace {

bool library_ready()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS; });
    return ready;
}

// A name the resolver can be asked about: not empty, and without a NUL
// byte, which would end the name early on its way through C strings.
bool askable(std::string_view host)
{
    return !host.empty() && host.find('\0') == std::string_view::npos;
}

// A resolver channel of one lookup's own (threads never share one),
// cancelled and destroyed on every way out: the callbacks of queries still
// running fire then, while the frame that waits for them is still alive.
// The channel tells which of its sockets it waits on through a callback
// (every c-ares from 1.18 to today has that, unlike its other ways).
class Channel {
public:
    explicit Channel(std::string_view servers)
    {
        if (!library_ready()) return;
        ares_options options{};
        options.sock_state_cb = on_socket_state;
        options.sock_state_cb_data = &sockets_;
        // Otherwise the system's configuration, read afresh: a namespace's
        // own resolv.conf and hosts (ip netns exec) are the ones it sees.
        ready_ = ares_init_options(&channel_, &options, ARES_OPT_SOCK_STATE_CB) == ARES_SUCCESS;
        if (ready_ && !servers.empty()) {
            ready_ = ares_set_servers_ports_csv(channel_, std::string(servers).c_str()) == ARES_SUCCESS;
        }
    }
    ~Channel()
    {
        if (!channel_) return;
        ares_cancel(channel_);
        ares_destroy(channel_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool ready() const { return ready_; }
    ares_channel get() const { return channel_; }

    // Drives the channel until `done` or the deadline.
    template <class Done> void run(const Deadline& deadline, Done&& done)
    {
        while (!done()) {
            if (deadline.passed()) return;
            // A copy: processing may open and close sockets as it goes.
            std::vector<pollfd> fds = sockets_;
            // The resolver's own next retry, or the deadline, whichever comes first.
            timeval wanted{};
            const timeval* next = ares_timeout(channel_, nullptr, &wanted);
            int wait = deadline.remaining_ms();
            if (next) {
                const long long resolver_ms = (long long)next->tv_sec * 1000 + (next->tv_usec + 999) / 1000;
                if (wait < 0 || resolver_ms < wait) wait = int(resolver_ms);
            }
            if (fds.empty() && !next) return;  // nothing running and nothing to wait for
            const int n = poll(fds.data(), fds.size(), wait);
            if (n < 0 && errno != EINTR) return;
            bool any = false;
            for (size_t i = 0; n > 0 && i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                any = true;
                const bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
                const bool writable = fds[i].revents & (POLLOUT | POLLERR | POLLHUP);
                ares_process_fd(channel_, readable ? fds[i].fd : ARES_SOCKET_BAD,
                                writable ? fds[i].fd : ARES_SOCKET_BAD);
            }
            // Time-outs and retries are handled on a call with no socket.
            if (!any) ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
        }
    }

private:
    static void on_socket_state(void* data, ares_socket_t fd, int readable, int writable)
    {
        auto& sockets = *static_cast<std::vector<pollfd>*>(data);
        auto found = std::find_if(sockets.begin(), sockets.end(), [fd](const pollfd& p) { return p.fd == fd; });
        const short events = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
        if (events == 0) {
            if (found != sockets.end()) sockets.erase(found);
        } else if (found != sockets.end()) {
            found->events = events;
        } else {
            sockets.push_back(pollfd{fd, events, 0});
        }
    }

    ares_channel channel_ = nullptr;
    bool ready_ = false;
    std::vector<pollfd> sockets_;
};

struct AddressResult {
    bool done = false;
    std::optional<sockaddr_in> address;
    std::optional<std::string> canonical;
};

void on_addresses(void* arg, int status, int, ares_addrinfo* result)
{
    auto* out = static_cast<AddressResult*>(arg);
    out->done = true;
    if (status == ARES_SUCCESS && result) {
        for (const ares_addrinfo_node* node = result->nodes; node; node = node->ai_next) {
            if (node->ai_family == AF_INET && node->ai_addr && node->ai_addrlen >= sizeof(sockaddr_in)) {
                sockaddr_in address{};
                std::memcpy(&address, node->ai_addr, sizeof address);
                out->address = address;
                break;
            }
        }
        // The official name: the target of the last alias when there were
        // aliases, else the name the host is known by.
        if (result->name && result->name[0]) out->canonical = std::string(result->name);
        for (const ares_addrinfo_cname* c = result->cnames; c; c = c->next) {
            if (c->name && c->name[0]) out->canonical = std::string(c->name);
        }
    }
    if (result) ares_freeaddrinfo(result);
}

AddressResult resolve(std::string_view host, int family, int flags, const Deadline& deadline, std::string_view servers)
{
    AddressResult result;
    Channel channel(servers);
    if (!channel.ready()) return result;
    ares_addrinfo_hints hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    const std::string name(host);
    ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, on_addresses, &result);
    channel.run(deadline, [&] { return result.done; });
    return result;
}

struct QueryResult {
    bool done = false;
    std::optional<std::vector<unsigned char>> response;
};

#if ARES_VERSION >= 0x011c00
// c-ares 1.28 and later hand over the answer as a parsed record (the raw
// forms are deprecated there); written back in wire form, the exchanger
// choice reads it as it reads any DNS message.
void on_record(void* arg, ares_status_t status, size_t, const ares_dns_record_t* record)
{
    auto* out = static_cast<QueryResult*>(arg);
    out->done = true;
    if (status != ARES_SUCCESS || !record || ares_dns_record_rr_cnt(record, ARES_SECTION_ANSWER) == 0) return;
    unsigned char* wire = nullptr;
    size_t length = 0;
    if (ares_dns_write(record, &wire, &length) == ARES_SUCCESS && wire) out->response.emplace(wire, wire + length);
    ares_free_string(wire);
}

void search_mx(ares_channel channel, const std::string& name, QueryResult& result)
{
    ares_dns_record_t* question = nullptr;
    if (ares_dns_record_create(&question, 0, ARES_FLAG_RD, ARES_OPCODE_QUERY, ARES_RCODE_NOERROR) != ARES_SUCCESS) {
        result.done = true;
        return;
    }
    if (ares_dns_record_query_add(question, name.c_str(), ARES_REC_TYPE_MX, ARES_CLASS_IN) != ARES_SUCCESS ||
        ares_search_dnsrec(channel, question, on_record, &result) != ARES_SUCCESS) {
        result.done = true;
    }
    ares_dns_record_destroy(question);
}
#else
constexpr int class_internet = 1;
constexpr int type_mx = 15;

void on_response(void* arg, int status, int, unsigned char* answer, int length)
{
    auto* out = static_cast<QueryResult*>(arg);
    out->done = true;
    if (status == ARES_SUCCESS && answer && length > 0) out->response.emplace(answer, answer + length);
}

void search_mx(ares_channel channel, const std::string& name, QueryResult& result)
{
    ares_search(channel, name.c_str(), class_internet, type_mx, on_response, &result);
}
#endif

}  // namespace

std::optional<sockaddr_in> lookup_ipv4(std::string_view host, uint16_t port, const Deadline& deadline,
                                       std::string_view servers)
{
    if (!askable(host)) return std::nullopt;
    const std::string name(host);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // A dotted address needs no resolver (and no time). inet_aton reads the
    // short forms ("127.1") the system's resolver reads; text after a
    // blank is not an address.
    if (name.find_first_of(" \t\r\n\v\f") == std::string::npos && inet_aton(name.c_str(), &address.sin_addr) != 0) {
        address.sin_port = htons(port);
        return address;
    }
    AddressResult found = resolve(host, AF_INET, 0, deadline, servers);
    if (!found.address) return std::nullopt;
    found.address->sin_family = AF_INET;
    found.address->sin_port = htons(port);
    return found.address;
}

std::optional<std::vector<unsigned char>> query_mx(std::string_view domain, const Deadline& deadline,
                                                   std::string_view servers)
{
    if (!askable(domain)) return std::nullopt;
    QueryResult result;
    {
        Channel channel(servers);
        if (!channel.ready()) return std::nullopt;
        search_mx(channel.get(), std::string(domain), result);
        channel.run(deadline, [&] { return result.done; });
    }
    return std::move(result.response);
}

std::optional<std::string> canonical_name(std::string_view host, const Deadline& deadline, std::string_view servers)
{
    if (!askable(host)) return std::nullopt;
    AddressResult found = resolve(host, AF_UNSPEC, ARES_AI_CANONNAME, deadline, servers);
    return found.canonical;
}

}  // namespace velmar::net

#include "net/lookup.h"

#include <arpa/inet.h>
#include <ares.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace velmar::net {

namespace {

constexpr int class_internet = 1;
constexpr int type_mx = 15;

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
class Channel {
public:
    explicit Channel(std::string_view servers)
    {
        if (!library_ready()) return;
        // The system's configuration, read afresh: a namespace's own
        // resolv.conf and hosts (ip netns exec) are the ones it sees.
        ready_ = ares_init(&channel_) == ARES_SUCCESS;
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
    template <class Done>
    void run(const Deadline& deadline, Done&& done)
    {
        while (!done()) {
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            const int mask = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
            pollfd fds[ARES_GETSOCK_MAXNUM];
            nfds_t count = 0;
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                short events = 0;
                if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
                if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
                if (events == 0) continue;
                fds[count++] = pollfd{sockets[i], events, 0};
            }
            if (deadline.passed()) return;
            // The resolver's own next retry, or the deadline, whichever comes first.
            timeval wanted{};
            const timeval* next = ares_timeout(channel_, nullptr, &wanted);
            int wait = deadline.remaining_ms();
            if (next) {
                const long long resolver_ms = (long long)next->tv_sec * 1000 + (next->tv_usec + 999) / 1000;
                if (wait < 0 || resolver_ms < wait) wait = int(resolver_ms);
            }
            if (count == 0 && !next) return;  // nothing running and nothing to wait for
            const int n = poll(fds, count, wait);
            if (n < 0 && errno != EINTR) return;
            bool any = false;
            for (nfds_t i = 0; n > 0 && i < count; ++i) {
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
    ares_channel channel_ = nullptr;
    bool ready_ = false;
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

void on_response(void* arg, int status, int, unsigned char* answer, int length)
{
    auto* out = static_cast<QueryResult*>(arg);
    out->done = true;
    if (status == ARES_SUCCESS && answer && length > 0) out->response.emplace(answer, answer + length);
}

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
        const std::string name(domain);
        ares_search(channel.get(), name.c_str(), class_internet, type_mx, on_response, &result);
        channel.run(deadline, [&] { return result.done; });
    }
    return std::move(result.response);
}

std::optional<std::string> canonical_name(std::string_view host, const Deadline& deadline,
                                          std::string_view servers)
{
    if (!askable(host)) return std::nullopt;
    AddressResult found = resolve(host, AF_UNSPEC, ARES_AI_CANONNAME, deadline, servers);
    return found.canonical;
}

}  // namespace velmar::net

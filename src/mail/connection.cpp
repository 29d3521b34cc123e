/*
 * Resolves a host to an IPv4 address, opens one non-blocking TCP socket to it and exchanges SMTP
 * text over it. Because the socket never blocks, each wait on it goes through wait_for, which
 * polls against a Deadline. Callers run create, then connect, then send_all and read_reply in
 * turn. Bytes received past the end of one reply stay in pending_, where the next read_reply
 * starts.
 */
#include "mail/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace velmar::mail {

namespace {

using Clock = std::chrono::steady_clock;

// The time left until a deadline, as poll() takes it (-1: no limit).
class Deadline {
public:
    explicit Deadline(Millis limit) : unlimited_(limit < 0), end_(Clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit)) {}
    int remaining() const
    {
        if (unlimited_) return -1;
        // The cast drops fractions, so less than one millisecond left counts as expired. The upper
        // cap keeps the value within poll's int.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0) return 0;
        return left > 1000000000 ? 1000000000 : int(left);
    }

private:
    bool unlimited_;
    Clock::time_point end_;
};

// Waits for the events on fd; false when the time ran out or poll failed.
bool wait_for(int fd, short events, const Deadline& deadline)
{
    // A signal only interrupts the poll. The next round asks the deadline again, so repeated
    // signals do not stretch the limit.
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, deadline.remaining());
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<sockaddr_in> lookup_ipv4(std::string_view host, uint16_t port)
{
    if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    // getaddrinfo was given no service name, so the port is filled in here, in network byte order.
    address.sin_port = htons(port);
    return address;
}

size_t reply_end(std::string_view received)
{
    size_t start = 0;
    for (;;) {
        const size_t lf = received.find('\n', start);
        if (lf == std::string_view::npos) return std::string_view::npos;
        const std::string_view line = received.substr(start, lf - start);
        // For "250-a\r\n250 b\r\n" the first line has "-" at index 3, so the scan restarts at 7;
        // the second ends the reply and 14 is returned. A line under four bytes counts as last.
        if (line.size() < 4 || line[3] != '-') return lf + 1;
        start = lf + 1;
    }
}

Connection::~Connection() { close(); }

void Connection::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Connection::create()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool Connection::connect(const sockaddr_in& address, Millis limit)
{
    const Deadline deadline(limit);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!wait_for(fd_, POLLOUT, deadline)) return false;
    // Writable means only that the attempt has finished; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool Connection::send_all(std::string_view data, Millis limit)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole process.
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A new Deadline for each wait: the limit bounds a stall, not the whole transfer.
            if (!wait_for(fd_, POLLOUT, Deadline(limit))) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool Connection::read_reply(Millis limit, std::string& received)
{
    const Deadline deadline(limit);
    std::string reply = std::move(pending_);
    pending_.clear();
    for (;;) {
        const size_t end = reply_end(reply);
        if (end != std::string::npos) {
            pending_ = reply.substr(end);
            reply.resize(end);
            received = std::move(reply);
            return true;
        }
        // Tested before each read, so the buffer ends at most 4096 bytes past the limit.
        if (reply.size() > max_reply_bytes) break;
        if (!wait_for(fd_, POLLIN, deadline)) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Closed (or failed): what came before is the server's last word.
        received = std::move(reply);
        return !received.empty();
    }
    received = std::move(reply);
    return false;
}

}  // namespace velmar::mail

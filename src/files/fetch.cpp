#include "files/fetch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace velmar::files {

// ---- the collected reply -----------------------------------------------------

namespace {

size_t page_size()
{
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

size_t round_to_pages(size_t n)
{
    const size_t page = page_size();
    return (n + page - 1) / page * page;
}

}  // namespace

Reply::~Reply() { release(); }

Reply::Reply(Reply&& other) noexcept : base_(other.base_), size_(other.size_), capacity_(other.capacity_)
{
    other.base_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

Reply& Reply::operator=(Reply&& other) noexcept
{
    if (this != &other) {
        release();
        base_ = other.base_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.base_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void Reply::release()
{
    if (base_) munmap(base_, capacity_);
    base_ = nullptr;
    size_ = capacity_ = 0;
}

void Reply::append(const char* bytes, size_t length)
{
    if (length == 0) return;
    if (length > std::numeric_limits<size_t>::max() / 4 - size_) throw std::bad_alloc();
    if (size_ + length > capacity_) {
        // Twice the size each time: the mapping is moved a logarithmic
        // number of times, and pages never written are never resident.
        const size_t wanted = round_to_pages(std::max(size_ + length, std::max<size_t>(capacity_ * 2, 64 * 1024)));
        void* grown = base_ ? mremap(base_, capacity_, wanted, MREMAP_MAYMOVE)
                            : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }
    std::memcpy(base_ + size_, bytes, length);
    size_ += length;
}

void Reply::drain_into(char* out)
{
    size_t done = 0;
    size_t given_back = 0;
    while (done < size_) {
        const size_t step = std::min(kDrainBlock, size_ - done);
        std::memcpy(out + done, base_ + done, step);
        done += step;
        // The whole pages copied so far go back to the system now.
        const size_t copied_pages = done / page_size() * page_size();
        if (copied_pages > given_back) {
            madvise(base_ + given_back, copied_pages - given_back, MADV_DONTNEED);
            given_back = copied_pages;
        }
    }
    release();
}

// ---- the connection ------------------------------------------------------------

std::string_view url_host_part(std::string_view url)
{
    std::string_view rest = url.size() > 7 ? url.substr(7) : std::string_view();
    return rest.substr(0, rest.find('/'));
}

namespace {

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList()
    {
        if (list) freeaddrinfo(list);
    }
};

// Waits bounded by one time limit, measured on the monotonic clock so that
// a signal that interrupts poll does not restart the wait from the start.
class Deadline {
public:
    explicit Deadline(double seconds) : unbounded_(!(seconds > 0)), seconds_(seconds) {}
    void start() { clock_gettime(CLOCK_MONOTONIC, &start_); }
    // Milliseconds left for poll: -1 when unbounded, 0 once passed.
    int remaining_ms() const
    {
        if (unbounded_) return -1;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed = static_cast<double>(now.tv_sec - start_.tv_sec) +
                               static_cast<double>(now.tv_nsec - start_.tv_nsec) / 1e9;
        const double left = (seconds_ - elapsed) * 1000.0;
        if (left <= 0) return 0;
        if (left >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
        return static_cast<int>(std::ceil(left));
    }

private:
    bool unbounded_;
    double seconds_;
    timespec start_{};
};

enum class Wait { ready, timed_out, failed };

// One wait for the socket, restarted after a signal with the time left.
Wait wait_for(int fd, short events, double seconds)
{
    Deadline deadline(seconds);
    deadline.start();
    for (;;) {
        pollfd p{fd, events, 0};
        const int ms = deadline.remaining_ms();
        const int n = poll(&p, 1, ms);
        if (n > 0) return Wait::ready;
        if (n == 0) return Wait::timed_out;
        if (errno != EINTR) return Wait::failed;
    }
}

std::string host_not_found(std::string_view host)
{
    std::string text = "host name \"";
    text.append(host);
    text += "\" not found\n";
    return text;
}

// Looks the host part up, connects to port 80 and sends the request line.
// A socket that stands, or -1 with the failure warned.
int open_request(std::string_view url, const FetchOptions& options, CallContext& ctx)
{
    // A control byte (CR, LF, NUL...) would add lines to the request or cut
    // the host name short: refused before anything goes out.
    if (std::any_of(url.begin(), url.end(), [](char c) { return is_control_byte(static_cast<unsigned char>(c)); })) {
        ctx.warn("URL holds a control character; nothing was fetched");
        return -1;
    }
    const std::string host(url_host_part(url));

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &addresses.list) != 0 || !addresses.list) {
        ctx.warn(host_not_found(host));
        return -1;
    }
    sockaddr_in address{};
    std::memcpy(&address, addresses.list->ai_addr, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(80);

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ctx.warn("Failed to create socket\n");
        return -1;
    }
    Socket sock(fd);
    const std::string connect_failed = "Failed connect " + std::string(url) + "\n";
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EINPROGRESS) {
            ctx.warn(connect_failed);
            return -1;
        }
        if (wait_for(fd, POLLOUT, options.timeout_seconds) != Wait::ready) {
            ctx.warn(connect_failed);
            return -1;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ctx.warn(connect_failed);
            return -1;
        }
    }

    // "GET " + URL + CR LF: a simple request, no version and no headers.
    std::string line;
    line.reserve(url.size() + 6);
    line += "GET ";
    line.append(url);
    line += "\r\n";
    size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Wait w = wait_for(fd, POLLOUT, options.timeout_seconds);
            if (w == Wait::ready) continue;
            if (w == Wait::timed_out) {
                ctx.warn("Timed out sending the request to " + std::string(url));
                return -1;
            }
        }
        // A send that fails shows in the receive that follows: the reply is
        // what the server made of it, if anything.
        break;
    }
    return sock.release();  // the caller owns the socket from here
}

// Receives until the server closes, handing each chunk to sink. true on an
// orderly close; false (warned) on a time-out, or on a receive error once
// data began. A receive error before any data is an empty reply. sink
// returns false to stop reading early (no warning).
template <class Sink>
bool receive_all(int fd, std::string_view url, const FetchOptions& options, CallContext& ctx, Sink&& sink)
{
    // Large blocks: a document of megabytes takes few system calls.
    static thread_local char block[64 * 1024];
    size_t total = 0;
    for (;;) {
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n > 0) {
            total += static_cast<size_t>(n);
            if (!sink(block, static_cast<size_t>(n))) return true;
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Wait w = wait_for(fd, POLLIN, options.timeout_seconds);
            if (w == Wait::ready) continue;
            if (w == Wait::timed_out) {
                ctx.warn("Timed out waiting for data from " + std::string(url));
                return false;
            }
        }
        if (total == 0) return true;
        ctx.warn("Transfer from " + std::string(url) + " was cut off");
        return false;
    }
}

struct FileCloser {
    FILE* file;
    ~FileCloser()
    {
        if (file) std::fclose(file);
    }
};

}  // namespace

std::optional<Reply> fetch_remote(std::string_view url, const FetchOptions& options, CallContext& ctx)
{
    const int fd = open_request(url, options, ctx);
    if (fd < 0) return std::nullopt;
    Socket sock(fd);
    Reply reply;
    const bool whole = receive_all(fd, url, options, ctx, [&](const char* bytes, size_t length) {
        reply.append(bytes, length);
        return options.max_bytes == 0 || reply.size() <= options.max_bytes;
    });
    if (!whole || reply.empty()) return std::nullopt;
    return reply;
}

bool fetch_remote_to_file(std::string_view url, const std::string& file_name, const FetchOptions& options,
                          CallContext& ctx)
{
    const int fd = open_request(url, options, ctx);
    if (fd < 0) return false;
    Socket sock(fd);
    const std::string cannot_create = "Can't create temp file " + file_name + " of remote file";
    // A name holding NUL would create another file than the one named.
    if (file_name.empty() || file_name.find('\0') != std::string::npos) throw Fatal(cannot_create);
    FileCloser out{std::fopen(file_name.c_str(), "wb")};
    if (!out.file) throw Fatal(cannot_create);
    bool written = true;
    const bool whole = receive_all(fd, url, options, ctx, [&](const char* bytes, size_t length) {
        written = std::fwrite(bytes, 1, length, out.file) == length;
        return written;
    });
    FILE* file = out.file;
    out.file = nullptr;
    const bool closed = std::fclose(file) == 0;
    if (whole && (!written || !closed)) {
        ctx.warn("Error writing to file " + file_name);
        return false;
    }
    return whole;
}

}  // namespace velmar::files

#include "files/fetch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "net/lookup.h"
#include "net/stream.h"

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

Reply::~Reply()
{
    release();
}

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

bool is_control_byte(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// default_socket_timeout as each wait's limit: none when not positive.
net::Millis wait_limit(const FetchOptions& options)
{
    return options.timeout_seconds > 0 ? net::seconds_to_millis(options.timeout_seconds) : -1;
}

std::string host_not_found(std::string_view host)
{
    std::string text = "host name \"";
    text.append(host);
    text += "\" not found\n";
    return text;
}

// Looks the host part up, connects to port 80 and sends the request line.
// true when the connection stands (the request sent as far as it would
// go), false with the failure warned.
bool open_request(net::Stream& stream, std::string_view url, const FetchOptions& options, CallContext& ctx)
{
    // A control byte (CR, LF, NUL...) would add lines to the request or cut
    // the host name short: refused before anything goes out.
    if (std::any_of(url.begin(), url.end(), [](char c) { return is_control_byte(static_cast<unsigned char>(c)); })) {
        ctx.warn("URL holds a control character; nothing was fetched");
        return false;
    }
    const std::string host(url_host_part(url));
    const net::Millis limit = wait_limit(options);

    // The lookup too ends within the time limit, whatever the name servers do.
    const std::optional<sockaddr_in> address = net::lookup_ipv4(host, 80, net::Deadline(limit));
    if (!address) {
        ctx.warn(host_not_found(host));
        return false;
    }
    if (!stream.create()) {
        ctx.warn("Failed to create socket\n");
        return false;
    }
    if (!stream.connect(*address, net::Deadline(limit))) {
        ctx.warn("Failed connect " + std::string(url) + "\n");
        return false;
    }

    // "GET " + URL + CR LF: a simple request, no version and no headers.
    std::string line;
    line.reserve(url.size() + 6);
    line += "GET ";
    line.append(url);
    line += "\r\n";
    if (!stream.send_all(line, limit) && stream.send_timed_out()) {
        ctx.warn("Timed out sending the request to " + std::string(url));
        return false;
    }
    // A send that fails otherwise shows in the receive that follows: the
    // reply is what the server made of it, if anything.
    return true;
}

// Receives until the server closes, handing each chunk to sink. true on an
// orderly close; false (warned) on a time-out, or on a receive error once
// data began. A receive error before any data is an empty reply. sink
// returns false to stop reading early (no warning).
template <class Sink>
bool receive_all(net::Stream& stream, std::string_view url, const FetchOptions& options, CallContext& ctx, Sink&& sink)
{
    // Large blocks: a document of megabytes takes few system calls.
    static thread_local char block[64 * 1024];
    const net::Millis limit = wait_limit(options);
    size_t total = 0;
    for (;;) {
        size_t got = 0;
        // Each wait for more has the whole limit: a long document that
        // keeps coming is not cut off.
        switch (stream.receive(block, sizeof block, got, net::Deadline(limit))) {
        case net::Received::data:
            total += got;
            if (!sink(block, got)) return true;
            continue;
        case net::Received::closed:
            return true;
        case net::Received::timed_out:
            ctx.warn("Timed out waiting for data from " + std::string(url));
            return false;
        case net::Received::failed:
            if (total == 0) return true;
            ctx.warn("Transfer from " + std::string(url) + " was cut off");
            return false;
        }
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
    net::Stream stream;
    if (!open_request(stream, url, options, ctx)) return std::nullopt;
    Reply reply;
    const bool whole = receive_all(stream, url, options, ctx, [&](const char* bytes, size_t length) {
        reply.append(bytes, length);
        return options.max_bytes == 0 || reply.size() <= options.max_bytes;
    });
    if (!whole || reply.empty()) return std::nullopt;
    return reply;
}

FileFetch fetch_remote_to_file(std::string_view url, const std::string& file_name, const FetchOptions& options,
                               CallContext& ctx)
{
    net::Stream stream;
    if (!open_request(stream, url, options, ctx)) return FileFetch::failed;
    const std::string cannot_create = "Can't create temp file " + file_name + " of remote file";
    // A name holding NUL would create another file than the one named.
    if (file_name.empty() || file_name.find('\0') != std::string::npos) throw Fatal(cannot_create);
    FileCloser out{std::fopen(file_name.c_str(), "wb")};
    if (!out.file) throw Fatal(cannot_create);
    bool written = true;
    bool over_bound = false;
    size_t total = 0;
    const bool whole = receive_all(stream, url, options, ctx, [&](const char* bytes, size_t length) {
        written = std::fwrite(bytes, 1, length, out.file) == length;
        total += length;
        over_bound = options.max_bytes != 0 && total > options.max_bytes;
        return written && !over_bound;
    });
    FILE* file = out.file;
    out.file = nullptr;
    const bool closed = std::fclose(file) == 0;
    if (whole && (!written || !closed)) {
        ctx.warn("Error writing to file " + file_name);
        return FileFetch::failed;
    }
    if (!whole) return FileFetch::failed;
    return over_bound ? FileFetch::over_bound : FileFetch::whole;
}

}  // namespace velmar::files

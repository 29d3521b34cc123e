// The module's HTTP client: one simple request line, and the reply taken
// verbatim until the server closes the connection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::files {

struct FetchOptions {
    double timeout_seconds = 60;  // default_socket_timeout, read by the handler; <= 0 waits without end
    // A reply longer than this is not read further: in memory it could not
    // be handed to the script anyway (memory_limit); in a file it could not
    // be what the caller wants of it. 0: no bound.
    size_t max_bytes = 0;
};

// The collected reply. Its bytes live in an anonymous mapping that the
// kernel grows in place or moves (no copy through user space), and that is
// given back block by block as the bytes are drained into their final home,
// so a reply and its copy are never resident whole at the same time.
class Reply {
public:
    Reply() = default;
    ~Reply();
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&& other) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {base_, size_}; }
    // Throws std::bad_alloc when the mapping cannot grow.
    void append(const char* bytes, size_t length);
    // Copies all bytes to out (size() of them), releasing each copied block
    // of the mapping as it goes; the reply is empty afterwards.
    void drain_into(char* out);

    // The bytes copied per step of drain_into, and so the most that is
    // resident twice at any moment.
    static constexpr size_t kDrainBlock = 256 * 1024;

private:
    void release();

    char* base_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Memory mode: the reply's bytes, or nothing (an empty reply: no warning; a
// failure: warned in ctx).
std::optional<Reply> fetch_remote(std::string_view url, const FetchOptions& options, CallContext& ctx);

// How a copy into a file ended.
enum class FileFetch {
    whole,      // the reply up to the server's close is in the file
    failed,     // warned in ctx, or a cut transfer
    over_bound  // the reply passed options.max_bytes; the file holds its first part (no warning: the caller's bound)
};

// File mode: the reply written to file_name, opened "wb" only once the
// connection stands; reading stops once more than options.max_bytes have
// come. Throws velmar::Fatal("Can't create temp file %s of remote file").
FileFetch fetch_remote_to_file(std::string_view url, const std::string& file_name, const FetchOptions& options,
                               CallContext& ctx);

// The host part of an "http://" URL: the text after the scheme up to the
// first "/", a colon and port included.
std::string_view url_host_part(std::string_view url);

}  // namespace velmar::files

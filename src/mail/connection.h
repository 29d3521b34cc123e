// One connection to a mail exchanger or relay over the module's socket
// layer, with every wait bounded: the connect, each send that makes no
// progress, each whole reply, and the TLS handshake.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/stream.h"

namespace velmar::mail {

using Millis = net::Millis;

// Where the last line of an SMTP reply ends in `received` (just past its
// line end), or npos while the reply is not whole. A line whose code is
// followed by "-" has more lines after it; any other line is the last.
size_t reply_end(std::string_view received);

// Longest reply taken: a server that sends more has no reply worth reading.
constexpr size_t max_reply_bytes = 64 * 1024;

// The replies in the bytes a server sends, however the bytes arrive: what a
// connection holds between reads, apart from the socket.
class ReplyBuffer {
public:
    // Bytes as they came.
    void add(const char* bytes, size_t length) { held_.append(bytes, length); }
    // The first whole reply, its last line included, taken out; none while
    // no reply is whole.
    std::optional<std::string> take();
    // More than max_reply_bytes held and no reply whole among them.
    bool overgrown() const { return held_.size() > max_reply_bytes; }
    // Everything held, taken out: a closed connection's last word, or what
    // came of a reply that never ended.
    std::string take_rest();
    void clear() { held_.clear(); }

private:
    std::string held_;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool create();
    bool connect(const sockaddr_in& address, Millis limit);
    // The whole of `data`, each wait for room bounded by the limit.
    bool send_all(std::string_view data, Millis limit);
    // One whole reply, its last line included, all within the limit; bytes
    // that came after it wait for the next call. What came before the
    // server closed the connection counts as the reply; none when nothing
    // came, the limit passed first, or the reply outgrew max_reply_bytes.
    // `received` gets what arrived either way, for the transcript.
    bool read_reply(Millis limit, std::string& received);
    // The TLS handshake (after the server's 220 to STARTTLS, or at once on
    // a port that speaks TLS from the first byte). Bytes the server sent
    // ahead of the handshake are dropped unread: in the clear, anyone on
    // the path could have put them there to pose as replies to the
    // commands sent once the session is private. On failure `error` says
    // why and the connection is closed.
    bool start_tls(const net::TlsOptions& options, Millis limit, std::string& error);
    // The stream beneath, for tls_version() and tls_cipher().
    const net::Stream& stream() const { return stream_; }
    void close();

private:
    net::Stream stream_;
    ReplyBuffer replies_;
};

}  // namespace velmar::mail

// One TCP connection to a peer with every wait bounded by a deadline: the
// connect, each send that makes no progress, each receive, and the TLS
// handshake. The HTTP fetch and mail delivery both talk through it; TLS
// (OpenSSL) sits on top of the same socket once a peer asks for it.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmar::net {

// A time limit in milliseconds; negative means none.
using Millis = long long;

// default_socket_timeout (seconds, negative or NaN: none) as a limit.
Millis seconds_to_millis(double seconds);

// A point in time on the monotonic clock, and what is left until it as
// poll() takes it: -1 for no limit, 0 once it has passed. A wait interrupted
// by a signal goes on with the time left, not from the start.
class Deadline {
public:
    explicit Deadline(Millis limit);
    static Deadline none() { return Deadline(-1); }
    int remaining_ms() const;
    bool passed() const { return remaining_ms() == 0; }

private:
    bool unlimited_;
    std::chrono::steady_clock::time_point end_;
};

// How a TLS session is begun.
struct TlsOptions {
    // Check the peer's certificate chain (against cafile, or the system's
    // CA store when cafile is empty) and that it names `server_name`. When
    // false the session is encrypted but the peer unproven (RFC 7435).
    bool verify = false;
    std::string server_name;  // also sent as SNI when it is a name, not an address
    std::string cafile;
};

enum class Received { data, closed, timed_out, failed };

class Stream {
public:
    Stream();
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A non-blocking IPv4 TCP socket; false when none can be made.
    bool create();
    // Connects the socket made by create(); false on refusal, an
    // unreachable peer or when the deadline passes first.
    bool connect(const sockaddr_in& address, const Deadline& deadline);
    // The whole of `data` (through TLS once it is on), each wait for room
    // bounded by the deadline.
    bool send_all(std::string_view data, const Deadline& deadline);
    // The same with each wait for room bounded by `progress_limit` on its
    // own: a peer that takes a long message slowly but steadily is not cut
    // off, one that stops taking it is.
    bool send_all(std::string_view data, Millis progress_limit);
    // Whether the last send_all failed because a wait for room ran out of
    // time (rather than the peer refusing the bytes).
    bool send_timed_out() const { return send_timed_out_; }
    // Up to `capacity` bytes as they come: `got` is set for Received::data;
    // closed is an orderly end (also a TLS close_notify or a peer that shuts
    // the TCP connection under TLS without one).
    Received receive(char* buffer, size_t capacity, size_t& got, const Deadline& deadline);

    // A TLS 1.2-or-later client handshake over the connected socket. On
    // failure `error` says why in words for a warning (a certificate that
    // does not verify, a name that does not match, a peer that stopped
    // answering, no common protocol) and the stream is no longer usable.
    bool start_tls(const TlsOptions& options, const Deadline& deadline, std::string& error);
    bool tls_active() const;
    // "TLSv1.3", "TLS_AES_256_GCM_SHA384"; empty without TLS.
    std::string tls_version() const;
    std::string tls_cipher() const;

    void close();

private:
    bool send_loop(std::string_view data, const std::function<Deadline()>& next_wait);

    struct Tls;
    int fd_ = -1;
    bool send_timed_out_ = false;
    std::unique_ptr<Tls> tls_;
};

}  // namespace velmar::net

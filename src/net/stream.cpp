#include "net/stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace velmar::net {

// ---- time ------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Far enough for any wait a script asks for, near enough that the clock's
// arithmetic cannot overflow.
constexpr Millis longest_limit = Millis(1000) * 1000 * 1000 * 1000;

}  // namespace

Millis seconds_to_millis(double seconds)
{
    if (!(seconds >= 0)) return -1;
    if (seconds * 1000 >= double(longest_limit)) return longest_limit;
    return Millis(std::llround(seconds * 1000));
}

Deadline::Deadline(Millis limit)
    : unlimited_(limit < 0),
      end_(Clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : std::min(limit, longest_limit)))
{}

int Deadline::remaining_ms() const
{
    if (unlimited_) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end_ - Clock::now()).count();
    if (left <= 0) return 0;
    // Rounded up: a wait of the truncated time would wake just before the
    // end and poll again with nothing left to wait for.
    const long long ms = (left + 999) / 1000;
    return ms > 1000000000 ? 1000000000 : int(ms);
}

// ---- waiting on the socket ---------------------------------------------------------

namespace {

enum class Wait { ready, timed_out, failed };

// One wait for the socket, restarted after a signal with the time left. An
// error or hang-up counts as ready: the call that follows reports it.
Wait wait_for(int fd, short events, const Deadline& deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, deadline.remaining_ms());
        if (n > 0) return Wait::ready;
        if (n == 0) return Wait::timed_out;
        if (errno != EINTR) return Wait::failed;
    }
}

// ---- TLS: the socket as OpenSSL sees it ----------------------------------------------

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when
// the peer has gone; a server whose SAPI does not ignore that signal would
// lose the whole process to one closed connection. This one sends with
// MSG_NOSIGNAL and is otherwise the plain non-blocking socket.
int bio_write(BIO* bio, const char* data, int length)
{
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
        return -1;
    }
}

int bio_read(BIO* bio, char* data, int length)
{
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = ::recv(fd, data, size_t(length), 0);
        // OpenSSL asks BIO_eof whether a read of nothing was the end.
        if (n == 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
        if (n >= 0) return int(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
        return -1;
    }
}

long bio_ctrl(BIO* bio, int command, long, void*)
{
    switch (command) {
    // Writes go straight to the socket, so there is never anything to flush.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
        return 0;
    }
}

int bio_create(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socket_method()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velmar socket");
        if (m) {
            BIO_meth_set_write(m, bio_write);
            BIO_meth_set_read(m, bio_read);
            BIO_meth_set_ctrl(m, bio_ctrl);
            BIO_meth_set_create(m, bio_create);
        }
        return m;
    }();
    return method;
}

// One client context per way of checking the peer, made on first use and
// kept for the life of the process: loading the system's CA store takes
// far longer than a handshake.
struct ContextCache {
    std::mutex mutex;
    std::map<std::pair<bool, std::string>, SSL_CTX*> contexts;
};

ContextCache& context_cache()
{
    static ContextCache* cache = new ContextCache;  // never destroyed: threads may still hold its contexts
    return *cache;
}

std::string openssl_reason()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return "";
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
}

// What is wrong with a CA file OpenSSL would not load, in the system's
// words where the file cannot be opened at all ("system lib" says nothing).
std::string ca_file_fault(const std::string& cafile)
{
    std::FILE* file = std::fopen(cafile.c_str(), "r");
    if (!file) return "the CA file " + cafile + " cannot be read: " + std::strerror(errno);
    std::fclose(file);
    return "the CA file " + cafile + " holds no usable certificate";
}

// A context with a reference for the caller, or null with `error` set.
SSL_CTX* client_context(bool verify, const std::string& cafile, std::string& error)
{
    ContextCache& cache = context_cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto key = std::make_pair(verify, verify ? cafile : std::string());
    auto found = cache.contexts.find(key);
    if (found == cache.contexts.end()) {
        ERR_clear_error();
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            error = "TLS is not available: " + openssl_reason();
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        // A peer that shuts the connection without close_notify has still
        // ended it: the reader sees an orderly close.
        SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
        SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (verify) {
            const bool loaded = cafile.empty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                               : SSL_CTX_load_verify_locations(ctx, cafile.c_str(), nullptr) == 1;
            if (!loaded) {
                const std::string reason = openssl_reason();
                SSL_CTX_free(ctx);
                if (cafile.empty()) {
                    error = "the system's CA certificates could not be loaded";
                    if (!reason.empty()) error += " (" + reason + ")";
                } else {
                    error = ca_file_fault(cafile);
                }
                // Not kept: the file may be put right while the process runs.
                return nullptr;
            }
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        } else {
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        }
        found = cache.contexts.emplace(key, ctx).first;
    }
    SSL_CTX_up_ref(found->second);
    return found->second;
}

bool is_address(const std::string& name)
{
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

}  // namespace

struct Stream::Tls {
    SSL* ssl = nullptr;
    ~Tls()
    {
        if (ssl) SSL_free(ssl);
    }
};

// ---- the stream ----------------------------------------------------------------------

Stream::Stream() = default;

Stream::~Stream()
{
    close();
}

void Stream::close()
{
    if (tls_ && tls_->ssl && fd_ >= 0) {
        // One try at close_notify, never a wait: the peer may be gone.
        ERR_clear_error();
        SSL_shutdown(tls_->ssl);
        ERR_clear_error();
    }
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Stream::create()
{
    close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd_ >= 0;
}

bool Stream::connect(const sockaddr_in& address, const Deadline& deadline)
{
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // Interrupted, a non-blocking connect goes on by itself.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (wait_for(fd_, POLLOUT, deadline) != Wait::ready) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool Stream::send_all(std::string_view data, const Deadline& deadline)
{
    return send_loop(data, [&deadline] { return deadline; });
}

bool Stream::send_all(std::string_view data, Millis progress_limit)
{
    return send_loop(data, [progress_limit] { return Deadline(progress_limit); });
}

bool Stream::send_loop(std::string_view data, const std::function<Deadline()>& next_wait)
{
    send_timed_out_ = false;
    if (fd_ < 0) return false;
    auto wait = [&](short events) {
        const Wait w = wait_for(fd_, events, next_wait());
        send_timed_out_ = w == Wait::timed_out;
        return w == Wait::ready;
    };
    if (tls_) {
        while (!data.empty()) {
            ERR_clear_error();
            size_t written = 0;
            if (SSL_write_ex(tls_->ssl, data.data(), data.size(), &written) == 1) {
                data.remove_prefix(written);
                continue;
            }
            const int why = SSL_get_error(tls_->ssl, 0);
            ERR_clear_error();
            if (why == SSL_ERROR_WANT_WRITE) {
                if (!wait(POLLOUT)) return false;
            } else if (why == SSL_ERROR_WANT_READ) {
                if (!wait(POLLIN)) return false;
            } else {
                return false;
            }
        }
        return true;
    }
    while (!data.empty()) {
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait(POLLOUT)) return false;
            continue;
        }
        return false;
    }
    return true;
}

Received Stream::receive(char* buffer, size_t capacity, size_t& got, const Deadline& deadline)
{
    got = 0;
    // No room would read as an orderly close (recv gives 0), which it is not.
    if (fd_ < 0 || capacity == 0) return Received::failed;
    if (tls_) {
        for (;;) {
            ERR_clear_error();
            if (SSL_read_ex(tls_->ssl, buffer, capacity, &got) == 1) return Received::data;
            const int why = SSL_get_error(tls_->ssl, 0);
            short events = 0;
            if (why == SSL_ERROR_ZERO_RETURN) return Received::closed;
            if (why == SSL_ERROR_WANT_READ) events = POLLIN;
            else if (why == SSL_ERROR_WANT_WRITE) events = POLLOUT;
            else {
                ERR_clear_error();
                return Received::failed;
            }
            const Wait w = wait_for(fd_, events, deadline);
            if (w == Wait::timed_out) return Received::timed_out;
            if (w == Wait::failed) return Received::failed;
        }
    }
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, capacity, 0);
        if (n > 0) {
            got = size_t(n);
            return Received::data;
        }
        if (n == 0) return Received::closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Received::failed;
        const Wait w = wait_for(fd_, POLLIN, deadline);
        if (w == Wait::timed_out) return Received::timed_out;
        if (w == Wait::failed) return Received::failed;
    }
}

bool Stream::start_tls(const TlsOptions& options, const Deadline& deadline, std::string& error)
{
    error.clear();
    if (fd_ < 0) {
        error = "no connection to begin TLS on";
        return false;
    }
    if (tls_) {
        error = "TLS is already on";
        return false;
    }
    if (options.verify && options.server_name.empty()) {
        error = "no server name to check the certificate against";
        close();
        return false;
    }
    auto fail = [&](std::string why) {
        error = std::move(why);
        ERR_clear_error();
        close();
        return false;
    };

    SSL_CTX* ctx = client_context(options.verify, options.cafile, error);
    if (!ctx) return fail(error);
    auto tls = std::make_unique<Tls>();
    tls->ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session holds its own reference
    BIO* bio = socket_method() ? BIO_new(socket_method()) : nullptr;
    if (!tls->ssl || !bio) {
        if (bio) BIO_free(bio);
        return fail("TLS is not available: " + openssl_reason());
    }
    BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(fd_)));
    SSL_set_bio(tls->ssl, bio, bio);

    const std::string& name = options.server_name;
    const bool address = is_address(name);
    if (!name.empty() && !address && name.find('\0') == std::string::npos) {
        SSL_set_tlsext_host_name(tls->ssl, name.c_str());
    }
    if (options.verify) {
        X509_VERIFY_PARAM* param = SSL_get0_param(tls->ssl);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const bool set = address ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1
                                 : X509_VERIFY_PARAM_set1_host(param, name.data(), name.size()) == 1;
        if (!set) return fail("\"" + name + "\" cannot be checked against a certificate");
    }

    for (;;) {
        ERR_clear_error();
        const int rc = SSL_connect(tls->ssl);
        if (rc == 1) break;
        const int why = SSL_get_error(tls->ssl, rc);
        short events = 0;
        if (why == SSL_ERROR_WANT_READ) events = POLLIN;
        else if (why == SSL_ERROR_WANT_WRITE) events = POLLOUT;
        if (events != 0) {
            const Wait w = wait_for(fd_, events, deadline);
            if (w == Wait::timed_out) return fail("TLS handshake timed out");
            if (w == Wait::failed) return fail("TLS handshake failed: the connection could not be watched");
            continue;
        }
        const long verified = SSL_get_verify_result(tls->ssl);
        if (options.verify && verified != X509_V_OK) {
            if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH) {
                return fail("the server's certificate does not name " + name);
            }
            return fail(std::string("certificate verify failed: ") + X509_verify_cert_error_string(verified));
        }
        // With nothing in OpenSSL's queue, the peer hung up mid-handshake.
        std::string reason = openssl_reason();
        if (reason.empty()) reason = "the server closed the connection";
        return fail("TLS handshake failed: " + reason);
    }
    tls_ = std::move(tls);
    return true;
}

bool Stream::tls_active() const
{
    return tls_ != nullptr;
}

std::string Stream::tls_version() const
{
    return tls_ ? SSL_get_version(tls_->ssl) : "";
}

std::string Stream::tls_cipher() const
{
    if (!tls_) return "";
    const SSL_CIPHER* cipher = SSL_get_current_cipher(tls_->ssl);
    const char* name = cipher ? SSL_CIPHER_get_name(cipher) : nullptr;
    return name ? name : "";
}

}  // namespace velmar::net

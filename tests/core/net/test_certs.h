// Throw-away certificates and a loopback TLS peer for tests: a CA made in
// memory, leaf certificates it signs for the names a test asks for, PEM
// files in a temporary folder, a listener on an ephemeral loopback port
// whose connections are served on a thread, and the server side of a TLS
// session over an accepted socket (at once, or after a plain-text prologue
// such as SMTP's STARTTLS).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmar::test {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmar-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to a file of the folder and gives its path.
    std::string write(const std::string& name, std::string_view text) const
    {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline Key make_key()
{
    // P-256: made in well under a millisecond, where RSA takes tens of them.
    Key key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

inline std::string cert_pem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, size_t(length));
    BIO_free(bio);
    return text;
}

inline std::string key_pem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, size_t(length));
    BIO_free(bio);
    return text;
}

// What a server presents: its certificate and private key, as PEM text.
struct Credentials {
    std::string cert_pem;
    std::string key_pem;
};

class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& common_name = "Velmar Test CA") : key_(make_key())
    {
        cert_ = start_cert(common_name, key_.get());
        X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
        add_extension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(cert_.get(), key_.get(), EVP_sha256()) == 0) throw std::runtime_error("CA signing failed");
    }

    std::string pem() const { return cert_pem(cert_.get()); }

    // A server certificate naming each of `names` (host names, or dotted
    // addresses as IP entries); the first is also its common name.
    Credentials issue(const std::vector<std::string>& names) const
    {
        Key key = make_key();
        Cert cert = start_cert(names.empty() ? "unnamed" : names.front(), key.get());
        X509_set_issuer_name(cert.get(), X509_get_subject_name(cert_.get()));
        add_extension(cert.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), cert_.get(), NID_authority_key_identifier, "keyid");
        std::string alt;
        for (const std::string& name : names) {
            in_addr ignored{};
            if (!alt.empty()) alt += ",";
            alt += (inet_pton(AF_INET, name.c_str(), &ignored) == 1 ? "IP:" : "DNS:") + name;
        }
        if (!alt.empty()) add_extension(cert.get(), cert_.get(), NID_subject_alt_name, alt);
        if (X509_sign(cert.get(), key_.get(), EVP_sha256()) == 0) throw std::runtime_error("signing failed");
        return {cert_pem(cert.get()), key_pem(key.get())};
    }

private:
    static Cert start_cert(const std::string& common_name, EVP_PKEY* key)
    {
        static std::atomic<long> serial{1};
        Cert cert(X509_new());
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
        X509_NAME* subject = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
        X509_set_pubkey(cert.get(), key);
        return cert;
    }

    static void add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
    {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (!ext) throw std::runtime_error("bad extension " + value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    Key key_;
    Cert cert_;
};

// The server side of one TLS session over a connected socket (blocking or
// not; the handshake waits up to `timeout_ms` for the client).
class ServerTls {
public:
    // `max_version` 0: whatever OpenSSL offers. Versions below 1.2 need
    // OpenSSL's lowest security level, which the context then takes.
    explicit ServerTls(const Credentials& credentials, int min_version = TLS1_2_VERSION, int max_version = 0)
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_) throw std::runtime_error("SSL_CTX_new failed");
        if (min_version < TLS1_2_VERSION) SSL_CTX_set_security_level(ctx_, 0);
        SSL_CTX_set_min_proto_version(ctx_, min_version);
        if (max_version) SSL_CTX_set_max_proto_version(ctx_, max_version);
        BIO* cert_bio = BIO_new_mem_buf(credentials.cert_pem.data(), int(credentials.cert_pem.size()));
        X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
        BIO_free(cert_bio);
        BIO* key_bio = BIO_new_mem_buf(credentials.key_pem.data(), int(credentials.key_pem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
        BIO_free(key_bio);
        const bool ok =
            cert && key && SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        if (!ok) throw std::runtime_error("server credentials rejected");
    }
    ~ServerTls()
    {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        SSL_CTX_free(ctx_);
    }
    ServerTls(const ServerTls&) = delete;
    ServerTls& operator=(const ServerTls&) = delete;

    // The handshake; false when the client gave up, refused or never came.
    bool accept(int fd, int timeout_ms = 5000)
    {
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd);
        fd_ = fd;
        for (;;) {
            const int rc = SSL_accept(ssl_);
            if (rc == 1) return true;
            const int why = SSL_get_error(ssl_, rc);
            if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                return false;
            }
            pollfd p{fd, short(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (poll(&p, 1, timeout_ms) <= 0) return false;
        }
    }

    // Up to `capacity` bytes; 0 on close, -1 on failure or after `timeout_ms`.
    long read(char* buffer, size_t capacity, int timeout_ms = 5000)
    {
        for (;;) {
            size_t got = 0;
            if (SSL_read_ex(ssl_, buffer, capacity, &got) == 1) return long(got);
            const int why = SSL_get_error(ssl_, 0);
            if (why == SSL_ERROR_ZERO_RETURN) return 0;
            if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                return -1;
            }
            pollfd p{fd_, short(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (poll(&p, 1, timeout_ms) <= 0) return -1;
        }
    }

    // One line up to and including "\n" (or what came before the end).
    std::string read_line(int timeout_ms = 5000)
    {
        std::string line;
        char c;
        while (line.size() < 65536 && read(&c, 1, timeout_ms) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

    bool write(std::string_view data, int timeout_ms = 5000)
    {
        while (!data.empty()) {
            size_t written = 0;
            if (SSL_write_ex(ssl_, data.data(), data.size(), &written) == 1) {
                data.remove_prefix(written);
                continue;
            }
            const int why = SSL_get_error(ssl_, 0);
            if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) {
                ERR_clear_error();
                return false;
            }
            pollfd p{fd_, short(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (poll(&p, 1, timeout_ms) <= 0) return false;
        }
        return true;
    }

    SSL* ssl() const { return ssl_; }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
};

// A TCP listener on 127.0.0.1 at a port the system picks. Each of the
// first `connections` connections is accepted and handed to `handler` on
// the server's thread, then closed. The destructor stops accepting and
// waits for the thread; a handler must itself end (bounded reads).
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int fd)> handler, int connections = 1)
        : handler_(std::move(handler)), connections_(connections)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        address_ = address;
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    const sockaddr_in& address() const { return address_; }
    uint16_t port() const { return ntohs(address_.sin_port); }
    // Connections the handler has finished with.
    int served() const { return served_; }

private:
    void serve()
    {
        // A peer that hung up turns the server's next write into SIGPIPE;
        // blocked here, it stays on this thread and the write just fails.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (int i = 0; i < connections_ && !stopping_; ++i) {
            pollfd p{listener_, POLLIN, 0};
            // Bounded, so a test whose client never comes still ends.
            if (poll(&p, 1, 10000) <= 0 || stopping_) return;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            handler_(fd);
            ::close(fd);
            ++served_;
        }
    }

    std::function<void(int)> handler_;
    int connections_;
    int listener_ = -1;
    sockaddr_in address_{};
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

// A peer that takes one connection on 127.0.0.1 and says nothing on it,
// for five seconds at most or until the peer goes: its destructor lets the
// server's thread end at once.
class SilentPeer {
public:
    SilentPeer()
        : server_([this](int) {
              for (int i = 0; i < 500 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          })
    {}
    ~SilentPeer() { released_ = true; }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    const sockaddr_in& address() const { return server_.address(); }

private:
    std::atomic<bool> released_{false};  // before server_, which waits for its thread as it goes
    LoopbackServer server_;
};

}  // namespace velmar::test

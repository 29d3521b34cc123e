// A scripted SMTP server on a loopback port, run on a thread of its own for
// one test: it sends a greeting, answers each command line as the script
// says, and records what it received. It can take up TLS after its "220"
// to STARTTLS, or from the first byte, with a certificate made for the
// test. Every wait is bounded, so a test that goes wrong ends instead of
// hanging.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmar::mail::testing {

// A throw-away certificate authority and server certificates it signs,
// made in memory for one test run (P-256 keys: quick to make).
class TestPki {
public:
    TestPki()
        : ca_key_(new_key(), EVP_PKEY_free),
          ca_(make_cert(ca_key_.get(), nullptr, nullptr, "Velmar test CA", {}, true), X509_free)
    {}

    // A certificate for these subjectAltName entries ("DNS:localhost",
    // "IP:127.0.0.1"), signed by the CA, and a server context that uses it.
    std::shared_ptr<SSL_CTX> server_context(const std::vector<std::string>& names) const
    {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(new_key(), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(
            make_cert(key.get(), ca_key_.get(), ca_.get(), "mx.velmar.test", names, false), X509_free);
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
            throw std::runtime_error("test TLS context");
        }
        return std::shared_ptr<SSL_CTX>(ctx, SSL_CTX_free);
    }

    // The CA certificate in a PEM file of its own (removed with the PKI).
    const std::string& ca_file()
    {
        if (ca_file_.empty()) {
            char name[] = "/tmp/velmar-test-ca.XXXXXX";
            const int fd = mkstemp(name);
            if (fd < 0) throw std::runtime_error("mkstemp");
            FILE* f = fdopen(fd, "w");
            PEM_write_X509(f, ca_.get());
            fclose(f);
            ca_file_ = name;
        }
        return ca_file_;
    }

    ~TestPki()
    {
        if (!ca_file_.empty()) unlink(ca_file_.c_str());
    }
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

private:
    static EVP_PKEY* new_key()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        if (!key) throw std::runtime_error("test key");
        return key;
    }

    static X509* make_cert(EVP_PKEY* key, EVP_PKEY* issuer_key, X509* issuer, const char* common_name,
                           const std::vector<std::string>& names, bool is_ca)
    {
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        static std::atomic<long> serial{1};
        ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
        auto add = [&](int nid, const std::string& value) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
            if (!ext) throw std::runtime_error("test certificate extension " + value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        };
        add(NID_basic_constraints, is_ca ? "critical,CA:TRUE" : "CA:FALSE");
        if (is_ca) add(NID_key_usage, "critical,keyCertSign,cRLSign");
        std::string san;
        for (const std::string& n : names) san += (san.empty() ? "" : ",") + n;
        if (!san.empty()) add(NID_subject_alt_name, san);
        if (X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) == 0) throw std::runtime_error("sign");
        return cert;
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ca_key_{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> ca_{nullptr, X509_free};
    std::string ca_file_;
};

struct Script {
    // Sent in pieces with a pause between them; no pieces: the server
    // never says anything.
    std::vector<std::string> greeting{"220 mx.velmar.test ready\r\n"};
    // The answer to a command line (without its line end), or to the data
    // (is_data, ending in the "." line), in pieces; no pieces: the server
    // closes the connection without answering.
    std::function<std::vector<std::string>(int connection, const std::string& text, bool is_data)> answer;
    std::chrono::milliseconds pause{40};
    int connections = 1;
    // With a context, a "220" answer to STARTTLS is followed by the
    // server's side of the handshake (recorded as the item "<TLS>");
    // from_first_byte: the handshake comes before the greeting.
    std::shared_ptr<SSL_CTX> tls;
    bool tls_from_first_byte = false;
    // After its "220" to STARTTLS the server closes instead.
    bool break_handshake = false;
    // Where to listen; port 0: any free one.
    uint32_t address = INADDR_LOOPBACK;
    uint16_t port = 0;
};

// The usual answers: 250 to everything, 354 to data, 221 to quit, 220 to
// STARTTLS.
inline std::vector<std::string> usual_answer(const std::string& text, bool is_data)
{
    if (is_data) return {"250 queued\r\n"};
    if (text == "data") return {"354 go ahead\r\n"};
    if (text == "quit") return {"221 bye\r\n"};
    if (text == "STARTTLS") return {"220 go ahead\r\n"};
    return {"250 ok\r\n"};
}

// An EHLO reply listing these extensions.
inline std::string ehlo_reply(const std::vector<std::string>& extensions)
{
    std::string reply = extensions.empty() ? "250 mx.velmar.test\r\n" : "250-mx.velmar.test\r\n";
    for (size_t i = 0; i < extensions.size(); ++i) {
        reply += (i + 1 < extensions.size() ? "250-" : "250 ") + extensions[i] + "\r\n";
    }
    return reply;
}

class ScriptedServer {
public:
    explicit ScriptedServer(Script script) : script_(std::move(script))
    {
        // A client that goes away mid-write must not end the test process.
        signal(SIGPIPE, SIG_IGN);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(script_.address);
        address.sin_port = htons(script_.port);
        listening_ =
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0;
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            if (listening_) serve();
        });
    }
    ~ScriptedServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    // False when the address could not be bound (a privileged port).
    bool listening() const { return listening_; }
    uint16_t port() const { return port_; }
    // What each connection received, item by item (command lines with their
    // line ends, and the data as one item). Call after the delivery.
    std::vector<std::vector<std::string>> received()
    {
        stop_ = true;
        thread_.join();
        thread_ = std::thread([] {});
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    static bool wait_readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }

    // The connection's bytes, plain or through TLS.
    struct Io {
        int fd;
        SSL* ssl = nullptr;
        ~Io()
        {
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
        }
        ssize_t receive(char* buffer, size_t size)
        {
            if (!(ssl && SSL_pending(ssl) > 0) && !wait_readable(fd, 5000)) return -1;
            if (!ssl) return ::recv(fd, buffer, size, 0);
            const int n = SSL_read(ssl, buffer, int(size));
            return n > 0 ? n : -1;
        }
        void send(const std::string& data)
        {
            if (ssl) SSL_write(ssl, data.data(), int(data.size()));
            else ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        }
        bool accept_tls(SSL_CTX* ctx)
        {
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            return SSL_accept(ssl) == 1;
        }
    };

    void send_pieces(Io& io, const std::vector<std::string>& pieces)
    {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i) std::this_thread::sleep_for(script_.pause);
            io.send(pieces[i]);
        }
    }

    void record(int c, std::string item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_[size_t(c)].push_back(std::move(item));
    }

    void serve()
    {
        for (int c = 0; c < script_.connections; ++c) {
            // Connections the delivery made are waiting by the time it
            // has returned; after that no more come.
            bool ready = false;
            for (int waited = 0; waited < 5000 && !ready; waited += 20) {
                ready = wait_readable(listener_, 20);
                if (!ready && stop_) return;
            }
            if (!ready) return;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            // The handshake and the reads under TLS block, for 5 s at most.
            timeval five{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &five, sizeof five);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &five, sizeof five);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.emplace_back();
            }
            {
                Io io{fd};
                talk(c, io);
            }
            close(fd);
        }
    }

    void talk(int c, Io& io)
    {
        if (script_.tls_from_first_byte) {
            if (!io.accept_tls(script_.tls.get())) return;
            record(c, "<TLS>");
        }
        if (script_.greeting.empty()) {
            // Silent: wait (bounded) until the client gives up.
            char byte;
            while (io.receive(&byte, 1) > 0) {}
            return;
        }
        send_pieces(io, script_.greeting);
        std::string buffer;
        bool in_data = false;
        for (;;) {
            size_t end;
            if (in_data) {
                end = buffer.find("\r\n.\r\n");
                end = end == std::string::npos ? end : end + 5;
                if (buffer.rfind(".\r\n", 0) == 0) end = 3;
            } else {
                end = buffer.find("\r\n");
                end = end == std::string::npos ? end : end + 2;
            }
            if (end == std::string::npos) {
                char chunk[4096];
                const ssize_t n = io.receive(chunk, sizeof chunk);
                if (n <= 0) return;
                buffer.append(chunk, size_t(n));
                continue;
            }
            const std::string item = buffer.substr(0, end);
            buffer.erase(0, end);
            record(c, item);
            const bool was_data = in_data;
            const std::string text = was_data ? item : item.substr(0, item.size() - 2);
            const std::vector<std::string> reply =
                script_.answer ? script_.answer(c, text, was_data) : usual_answer(text, was_data);
            if (reply.empty()) return;
            send_pieces(io, reply);
            in_data = !was_data && text == "data" && reply[0].rfind("354", 0) == 0;
            if (!was_data && text == "STARTTLS" && reply[0].rfind("220", 0) == 0 && script_.tls && !io.ssl) {
                if (script_.break_handshake) return;
                // What the client sent ahead of the handshake is not taken
                // as commands under TLS.
                buffer.clear();
                if (!io.accept_tls(script_.tls.get())) {
                    record(c, "<TLS failed>");
                    return;
                }
                record(c, "<TLS>");
            }
        }
    }

    Script script_;
    int listener_ = -1;
    bool listening_ = false;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmar::mail::testing

// TLS over the socket layer against a loopback server with throw-away
// certificates: what is checked when, what a failure says, and the session
// it reports once it stands.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "mail/connection.h"
#include "net/stream.h"
#include "net/test_certs.h"

namespace {

using velmar::net::Deadline;
using velmar::net::Received;
using velmar::net::Stream;
using velmar::net::TlsOptions;
using velmar::test::CertificateAuthority;
using velmar::test::Credentials;
using velmar::test::LoopbackServer;
using velmar::test::ServerTls;
using velmar::test::SilentPeer;
using velmar::test::TempDir;
using Clock = std::chrono::steady_clock;

// The folder of the shared CA's file, removed when the test process exits
// (the CAs themselves are never freed: a server thread may still use one).
TempDir& pki_dir()
{
    // Built on the first call and shared by later ones, so files written by Pki and by single
    // tests land in the same folder.
    static TempDir dir;
    return dir;
}

// Member order matters: ca_file's initialiser calls ca.pem(), so ca has to be declared, and
// thereby built, before it.
struct Pki {
    CertificateAuthority ca{"Velmar Test CA"};
    // Its certificate is not in ca_file, so a leaf it signs has no chain for a client that
    // verifies against that file.
    CertificateAuthority stranger{"Someone Else's CA"};
    std::string ca_file = pki_dir().write("ca.pem", ca.pem());
};

Pki& pki()
{
    static Pki* shared = new Pki;  // one CA for the whole run: its key takes a moment
    return *shared;
}

// A server that completes the handshake, then answers one line with
// "echo: " + the line and closes with close_notify. It records the name the
// client asked for (SNI) and whether the handshake held.
struct EchoServer {
    // Runs on the listener's thread for a single connection, the LoopbackServer default. Leaving
    // the handler by either path destroys ServerTls first, whose SSL_shutdown sends close_notify
    // after a good session, and then the listener closes the socket.
    explicit EchoServer(Credentials credentials, int min_version = TLS1_2_VERSION, int max_version = 0)
        : tls_credentials(std::move(credentials)), server([this, min_version, max_version](int fd) {
              ServerTls tls(tls_credentials, min_version, max_version);
              if (!tls.accept(fd, 3000)) return;
              // Set after accept() has succeeded, so it stays false when the client refuses the
              // protocol or the certificate.
              handshook = true;
              // Null when the client sent no name; stored as "" below, so a test can compare it
              // with an empty string. It is recorded before the answer goes out, hence a client
              // that has read the echo finds it in place.
              const char* sni = SSL_get_servername(tls.ssl(), TLSEXT_NAMETYPE_host_name);
              {
                  std::lock_guard<std::mutex> lock(mutex);
                  server_name = sni ? sni : "";
              }
              // The line keeps its newline: "hi\n" comes back as "echo: hi\n".
              const std::string line = tls.read_line(3000);
              tls.write("echo: " + line, 3000);
          })
    {}
    Credentials tls_credentials;
    std::atomic<bool> handshook{false};
    std::mutex mutex;
    std::string server_name;
    // Declared last because its constructor starts the thread whose handler uses the members
    // above. It is also destroyed first, and its destructor joins that thread while the mutex and
    // the strings still exist.
    LoopbackServer server;
};

// Connects, begins TLS with `options`, and on success sends "hi\n" and
// reads to the end. Returns the error ("" on success) and what was read.
std::string talk(const EchoServer& server, const TlsOptions& options, Stream& stream, std::string* reply = nullptr)
{
    // The stream belongs to the caller, which can still ask it for its TLS state after talk()
    // returns.
    if (!stream.create() || !stream.connect(server.server.address(), Deadline(2000))) return "no connection";
    std::string error;
    // An empty text would read as success to the callers, so a failure that left no words gets
    // some here.
    if (!stream.start_tls(options, Deadline(3000), error)) return error.empty() ? "failed without words" : error;
    if (!stream.send_all("hi\n", Deadline(2000))) return "send failed";
    std::string got_all;
    char buffer[256];
    Received r = Received::data;
    // Starts as data to enter the loop and goes on until the stream reports something else. The
    // cap of 100 receives keeps a misbehaving peer from holding the test; reaching it leaves r at
    // data, which is reported below as a missing close.
    for (int i = 0; i < 100 && r == Received::data; ++i) {
        size_t got = 0;
        r = stream.receive(buffer, sizeof buffer, got, Deadline(2000));
        if (r == Received::data) got_all.append(buffer, got);
    }
    if (r != Received::closed) return "reply did not end with a close";
    if (reply) *reply = got_all;
    return "";
}

TEST(Tls, UnverifiedSessionsTakeAnyCertificate)
{
    // Another CA's certificate for another name: encrypted, unproven.
    EchoServer server(pki().stranger.issue({"elsewhere.example"}));
    Stream stream;
    std::string reply;
    TlsOptions options;
    options.server_name = "mail.test";
    EXPECT_EQ(talk(server, options, stream, &reply), "");
    EXPECT_EQ(reply, "echo: hi\n");
    // Asked after talk() has read up to the server's close: the session still counts as active
    // then, and its version and cipher can still be read.
    EXPECT_TRUE(stream.tls_active());
    EXPECT_EQ(stream.tls_version(), "TLSv1.3");
    EXPECT_FALSE(stream.tls_cipher().empty());
}

TEST(Tls, VerifiedSessionsCheckTheChainAndTheName)
{
    // Each row runs against its own server. The wildcard pair marks the limit: *.relay.test covers
    // smtp.relay.test, but not a.b.relay.test, where the star would have to stand for two labels.
    // In the last row the name fits, so the refusal can come from the chain alone.
    struct Case {
        const char* what;
        bool stranger_signs;
        std::vector<std::string> cert_names;
        std::string asked;
        std::string error;  // "" for success, else its beginning
    } const cases[] = {
        {"right CA, right name", false, {"mail.test"}, "mail.test", ""},
        {"a second name of the certificate", false, {"mx.test", "mail.test"}, "mail.test", ""},
        {"a wildcard", false, {"*.relay.test"}, "smtp.relay.test", ""},
        {"an address entry", false, {"127.0.0.1"}, "127.0.0.1", ""},
        {"another name", false, {"mail.test"}, "other.test", "the server's certificate does not name other.test"},
        {"a wildcard is one label deep",
         false,
         {"*.relay.test"},
         "a.b.relay.test",
         "the server's certificate does not name a.b.relay.test"},
        {"another address", false, {"127.0.0.2"}, "127.0.0.1", "the server's certificate does not name 127.0.0.1"},
        {"another CA",
         true,
         {"mail.test"},
         "mail.test",
         "certificate verify failed: unable to get local issuer certificate"},
    };
    for (const Case& c : cases) {
        EchoServer server((c.stranger_signs ? pki().stranger : pki().ca).issue(c.cert_names));
        Stream stream;
        TlsOptions options;
        options.verify = true;
        options.server_name = c.asked;
        // The same file in every row, whoever signed; this is what makes the stranger's
        // certificate unverifiable.
        options.cafile = pki().ca_file;
        const std::string error = talk(server, options, stream);
        // Success needs its own branch: the prefix comparison below, given an expected "", would
        // compare two empty strings and pass for any error.
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.what;
            EXPECT_TRUE(stream.tls_active()) << c.what;
        } else {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
            EXPECT_FALSE(stream.tls_active()) << c.what;
            // Refused, the stream is closed for good.
            EXPECT_FALSE(stream.send_all("x", Deadline(100))) << c.what;
        }
    }
}

TEST(Tls, TheSystemStoreDoesNotKnowATestCa)
{
    EchoServer server(pki().ca.issue({"mail.test"}));
    Stream stream;
    TlsOptions options;
    // No cafile is set, unlike in the table test above, so nothing tells the client about the CA
    // that signed this certificate.
    options.verify = true;
    options.server_name = "mail.test";
    const std::string error = talk(server, options, stream);
    // rfind with position 0 matches at the very start or not at all, which makes it a starts-with
    // test. The reason after the prefix is left open.
    EXPECT_EQ(error.rfind("certificate verify failed: ", 0), 0u) << error;
}

TEST(Tls, ServerNameIsSentForNamesOnly)
{
    // Verification is off, so all three handshakes succeed although the certificate names just
    // mail.test. The server name extension carries host names, not address literals, so the
    // address must arrive as no name, like the empty string.
    for (const std::string& name : {std::string("mail.test"), std::string("127.0.0.1"), std::string()}) {
        EchoServer server(pki().ca.issue({"mail.test"}));
        Stream stream;
        TlsOptions options;
        options.server_name = name;
        EXPECT_EQ(talk(server, options, stream), "") << name;
        // The handler's thread may still be running here, finishing its session.
        std::lock_guard<std::mutex> lock(server.mutex);
        EXPECT_EQ(server.server_name, name == "mail.test" ? name : "") << name;
    }
}

TEST(Tls, OldProtocolsAreRefusedAndTls12IsTaken)
{
    {
        // The server offers TLS 1.0 and 1.1 and nothing newer. A minimum below 1.2 also makes
        // ServerTls lower the security level, so the server side is willing and the refusal is the
        // client's.
        EchoServer server(pki().ca.issue({"mail.test"}), TLS1_VERSION, TLS1_1_VERSION);
        Stream stream;
        const std::string error = talk(server, TlsOptions{}, stream);
        EXPECT_EQ(error.rfind("TLS handshake failed: ", 0), 0u) << error;
        EXPECT_FALSE(server.handshook);
    }
    {
        // Equal minimum and maximum pin the server to 1.2, where the client would otherwise settle
        // on 1.3.
        EchoServer server(pki().ca.issue({"mail.test"}), TLS1_2_VERSION, TLS1_2_VERSION);
        Stream stream;
        EXPECT_EQ(talk(server, TlsOptions{}, stream), "");
        EXPECT_EQ(stream.tls_version(), "TLSv1.2");
        EXPECT_FALSE(stream.tls_cipher().empty());
    }
}

TEST(Tls, BadSetUpsSayWhy)
{
    // One server is enough for three connections though it handles just the first: the later ones
    // are completed by the kernel in the listener's backlog, and the expected errors need no
    // answer from the peer.
    EchoServer server(pki().ca.issue({"mail.test"}));
    struct Case {
        TlsOptions options;
        // Compared whole, not by prefix, since the paths in it are known here. The first file is
        // never written; the second is written while the table is built, before any connection.
        std::string error;
    } const cases[] = {
        {{true, "mail.test", (pki_dir().path() / "missing.pem").string()},
         "the CA file " + (pki_dir().path() / "missing.pem").string() + " cannot be read: No such file or directory"},
        {{true, "mail.test", pki_dir().write("empty.pem", "not a certificate\n")},
         "the CA file " + (pki_dir().path() / "empty.pem").string() + " holds no usable certificate"},
        {{true, "", pki().ca_file}, "no server name to check the certificate against"},
    };
    for (const Case& c : cases) {
        Stream stream;
        const std::string error = talk(server, c.options, stream);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(stream.tls_active());
    }
}

TEST(Tls, APeerThatStaysSilentEndsTheHandshakeAtTheDeadline)
{
    SilentPeer server;
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    std::string error;
    const auto start = Clock::now();
    // The peer accepts the connection and sends nothing, so the 200 ms deadline is what has to end
    // the call.
    EXPECT_FALSE(stream.start_tls(TlsOptions{}, Deadline(200), error));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(error, "TLS handshake timed out");
    // The cast to milliseconds rounds down, so the lower bound leaves 10 ms of slack. The upper
    // one stays far below the five seconds after which the peer itself would hang up, so an end
    // caused by that would not pass.
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 1500);
}

TEST(Tls, APeerThatIsNoTlsServerFailsInWords)
{
    // One speaks plain text, one hangs up at once.
    for (const std::string& said : {std::string("220 plain text only\r\n"), std::string()}) {
        // Capturing by reference holds because the server is destroyed, and its thread joined, at
        // the end of each pass, before `said` moves on to the next string.
        LoopbackServer server([&](int fd) {
            if (!said.empty()) ::send(fd, said.data(), said.size(), MSG_NOSIGNAL);
            char buffer[512];
            pollfd p{fd, POLLIN, 0};
            // Waits up to two seconds for the client's first bytes before returning, upon which
            // the listener closes the socket.
            if (poll(&p, 1, 2000) > 0) (void)::recv(fd, buffer, sizeof buffer, 0);
        });
        Stream stream;
        ASSERT_TRUE(stream.create());
        ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
        std::string error;
        EXPECT_FALSE(stream.start_tls(TlsOptions{}, Deadline(2000), error));
        EXPECT_EQ(error.rfind("TLS handshake failed: ", 0), 0u) << error;
        // Something must follow the prefix, even for the peer that closes without sending a byte.
        EXPECT_GT(error.size(), std::string("TLS handshake failed: ").size());
    }
}

TEST(Tls, AHangUpWithoutCloseNotifyIsAnOrderlyEnd)
{
    // Declared before the server, whose handler holds a reference to it: the server goes first at
    // the end of the test and waits for its thread.
    const Credentials credentials = pki().ca.issue({"mail.test"});
    LoopbackServer server([&](int fd) {
        // Its destructor still tries to send close_notify, but by then the sending side is shut
        // and the write fails. The SIGPIPE this would raise is blocked on the listener's thread.
        ServerTls tls(credentials);
        if (!tls.accept(fd, 3000)) return;
        tls.write("last words\n");
        // Ends the TCP connection under the session, no close_notify; what
        // the client still sends is read, so that no reset follows.
        ::shutdown(fd, SHUT_WR);
        char buffer[512];
        // Ends when the client closes, on an error, or after three seconds without data.
        for (int i = 0; i < 100; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        }
    });
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    std::string error;
    ASSERT_TRUE(stream.start_tls(TlsOptions{}, Deadline(3000), error)) << error;
    std::string got_all;
    char buffer[64];
    Received r = Received::data;
    for (int i = 0; i < 100 && r == Received::data; ++i) {
        size_t got = 0;
        r = stream.receive(buffer, sizeof buffer, got, Deadline(2000));
        if (r == Received::data) got_all.append(buffer, got);
    }
    // The stream reports the bare end of the connection just as it does a close_notify, with the
    // data before it intact.
    EXPECT_EQ(r, Received::closed);
    EXPECT_EQ(got_all, "last words\n");
}

TEST(Tls, ALargeBlockCrossesWhole)
{
    const Credentials credentials = pki().ca.issue({"mail.test"});
    // 3 MiB fill 192 TLS records of the largest size, 16 KiB, and the 17 extra bytes leave a short
    // last one, so the block does not end on a record boundary.
    const std::string block(3 * 1024 * 1024 + 17, 'z');
    std::atomic<size_t> taken{0};
    LoopbackServer server([&](int fd) {
        ServerTls tls(credentials);
        if (!tls.accept(fd, 3000)) return;
        char buffer[65536];
        // One read brings a part of the block, so the count decides when it is complete; the cap
        // on passes merely bounds the loop.
        for (int i = 0; i < 10000 && taken < block.size(); ++i) {
            const long n = tls.read(buffer, sizeof buffer, 3000);
            if (n <= 0) return;
            taken += size_t(n);
        }
        // Sent after the last byte has been counted, so a client that reads it knows `taken` is
        // final.
        tls.write("done\n");
    });
    velmar::mail::Connection connection;
    ASSERT_TRUE(connection.create());
    ASSERT_TRUE(connection.connect(server.address(), 2000));
    std::string error;
    ASSERT_TRUE(connection.start_tls(TlsOptions{}, 3000, error)) << error;
    EXPECT_TRUE(connection.send_all(block, 2000));
    std::string reply;
    EXPECT_TRUE(connection.read_reply(3000, reply));
    EXPECT_EQ(reply, "done\n");
    EXPECT_EQ(taken, block.size());
}

// A server that slips a forged reply in behind its answer to STARTTLS:
// what came before the handshake must not be read as coming after it.
TEST(MailConnection, StartTlsDropsWhatCameBeforeTheHandshake)
{
    const Credentials credentials = pki().ca.issue({"mail.test"});
    LoopbackServer server([&](int fd) {
        char buffer[512];
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        // Both replies go out in one send, so the forged one can already be waiting on the
        // client's side when it reads the 220.
        const std::string answer = "220 go ahead\r\n250 forged\r\n";
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);  // in one segment
        ServerTls tls(credentials);
        if (!tls.accept(fd, 3000)) return;
        tls.write("250 real\r\n");
        // Keeps the session open until the client's QUIT line, or three seconds at most.
        tls.read_line(3000);
    });
    velmar::mail::Connection connection;
    ASSERT_TRUE(connection.create());
    ASSERT_TRUE(connection.connect(server.address(), 2000));
    ASSERT_TRUE(connection.send_all("STARTTLS\r\n", 2000));
    std::string reply;
    ASSERT_TRUE(connection.read_reply(2000, reply));
    // One reply is handed over per call; the forged line is not part of this one.
    EXPECT_EQ(reply, "220 go ahead\r\n");
    std::string error;
    ASSERT_TRUE(connection.start_tls(TlsOptions{}, 3000, error)) << error;
    EXPECT_EQ(connection.stream().tls_version(), "TLSv1.3");
    ASSERT_TRUE(connection.read_reply(2000, reply));
    // Had the early bytes survived start_tls, this call would have returned "250 forged\r\n"
    // instead.
    EXPECT_EQ(reply, "250 real\r\n");
    connection.send_all("QUIT\r\n", 2000);
}

}  // namespace

namespace {

// Requests on several threads at once (a thread-safe PHP): each begins its
// own verified session while the shared contexts are made and used.
TEST(Tls, SessionsOnManyThreadsAtOnce)
{
    constexpr int threads = 8;
    const Credentials credentials = pki().ca.issue({"mail.test"});
    // The clients run at once, but the server takes them one after another on its single thread.
    // The last of the eight waits in the backlog for the seven before it, so all the sessions
    // together must fit into the clients' five-second limits.
    LoopbackServer server(
        [&](int fd) {
            ServerTls tls(credentials);
            if (!tls.accept(fd, 5000)) return;
            tls.write("ok " + tls.read_line(5000));
        },
        threads);
    // A cafile of its own, so that this test makes its context afresh.
    TempDir dir;
    const std::string cafile = dir.write("ca.pem", pki().ca.pem());
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < threads; ++i) {
        // `i` is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them thanks to the joins below.
        clients.emplace_back([&, i] {
            velmar::mail::Connection connection;
            std::string error, reply;
            TlsOptions options{true, "mail.test", cafile};
            // A step that fails ends the chain and leaves this client uncounted, so the single
            // check after the joins covers them all. Client 3 sends "3\n" and must read "ok 3\n",
            // which also shows that sessions do not mix.
            if (connection.create() && connection.connect(server.address(), 5000) &&
                connection.start_tls(options, 5000, error) && connection.send_all(std::to_string(i) + "\n", 5000) &&
                connection.read_reply(5000, reply) && reply == "ok " + std::to_string(i) + "\n") {
                ++good;
            }
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(good, threads);
}

}  // namespace

// The fetch against a server in this process, on 127.0.0.1:80 of a network
// namespace of its own (the fetch always uses port 80, so the test process
// leaves the host's network first; it needs root for that).
#include "files/fetch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace {

using velmar::CallContext;
using velmar::files::fetch_remote;
using velmar::files::fetch_remote_to_file;
using velmar::files::FetchOptions;
using velmar::files::FileFetch;
using velmar::files::Reply;

// The work sits in the initializer of a function-level static, so it runs once per process and
// later calls get the same answer. unshare moves only the calling thread, and threads started
// afterwards inherit its namespace. That is why the fixture calls this before a test creates a
// server thread: client and server must share one loopback.
bool enter_private_network()
{
    static const bool entered = [] {
        // Without the needed privilege this fails and the fixture skips the tests.
        if (unshare(CLONE_NEWNET) != 0) return false;
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return false;
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
        ifr.ifr_flags |= IFF_UP;
        up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
        close(s);
        return up;
    }();
    return entered;
}

// What the server does after it has read the request line; even close_at_once reads that line
// before closing.
enum class Behaviour { answer, close_at_once, silent, part_then_silent, part_then_reset };

// Accepts one connection on 127.0.0.1:80, records the request line and acts
// as told. The silent forms stay quiet until the client has gone.
class OneShotServer {
public:
    // The socket is already listening when the constructor returns, so a client may connect as
    // soon as ok() is true, even if the thread has not reached accept yet: the kernel queues the
    // connection.
    OneShotServer(Behaviour behaviour, std::string reply) : behaviour_(behaviour), reply_(std::move(reply))
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        // Each test binds port 80 again, and connections of the previous server may still linger
        // in TIME_WAIT; without this option bind could fail then.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 4) == 0;
        if (ok_) thread_ = std::thread([this] { serve(); });
    }
    // The order matters. shutdown wakes a thread still blocked in accept when no client ever came,
    // join then waits for it to end, and only afterwards is the descriptor closed, so the thread
    // never uses a closed or reused number.
    ~OneShotServer()
    {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    bool ok() const { return ok_; }
    // request_ is written by the server thread, so it is read only after the atomic flag is set,
    // which happens after the last append. Until then the answer is "(none)", which tests use to
    // show that nobody connected.
    std::string request() const { return request_done_ ? request_ : std::string("(none)"); }
    // Call this only when a client has connected or will: otherwise accept keeps blocking and the
    // join does not return. Afterwards thread_ is no longer joinable, so the destructor skips its
    // own join.
    void wait_done()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    void serve()
    {
        const int c = accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        // Bounds each recv on this connection, both while reading the request and while waiting
        // for the client to leave, so a stuck client cannot hang the join for good.
        timeval limit{10, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        // Reads single bytes so that it stops exactly at the first CRLF. The cap leaves room for
        // the longest request in these tests: 4 bytes of "GET ", a 70017-byte URL and the CRLF
        // make 70023.
        while (request_.size() < 100000 && recv(c, &byte, 1, 0) == 1) {
            request_ += byte;
            if (request_.size() >= 2 && request_.compare(request_.size() - 2, 2, "\r\n") == 0) break;
        }
        request_done_ = true;
        switch (behaviour_) {
        case Behaviour::answer:
            send_all(c, reply_);
            break;
        case Behaviour::close_at_once:
            break;
        case Behaviour::silent:
            wait_for_client_to_go(c);
            break;
        case Behaviour::part_then_silent:
            send_all(c, reply_);
            wait_for_client_to_go(c);
            break;
        case Behaviour::part_then_reset: {
            send_all(c, reply_);
            // A reset can discard data still in transit, so the pause gives the client time to
            // receive the first part.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Lingering enabled with a zero timeout makes close send a reset instead of an orderly
            // end, which the client could otherwise take for a complete reply.
            linger hard{1, 0};
            setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        }
        close(c);
    }
    static void send_all(int c, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // The client may leave in the middle of a large reply, as in the bounded copy.
            // MSG_NOSIGNAL turns that into an error return instead of a SIGPIPE that would end the
            // test process. send may also take only part of the bytes, hence the loop.
            const ssize_t n = send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    // recv returns 0 once the client closed (or after the 10 s limit).
    static void wait_for_client_to_go(int c)
    {
        char b[256];
        while (recv(c, b, sizeof b, 0) > 0) {}
    }

    Behaviour behaviour_;
    std::string reply_;
    int listener_ = -1;
    bool ok_ = false;
    std::atomic<bool> request_done_{false};
    std::string request_;
    std::thread thread_;
};

// A skip raised in SetUp keeps the test body from running, so the bodies can rely on the private
// network being up.
class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!enter_private_network()) GTEST_SKIP() << "needs root for a private network namespace";
    }
    // Dereferences without a check, so callers assert that the reply holds a value first.
    std::string text_of(const std::optional<Reply>& reply) { return std::string(reply->view()); }
};

// Builds 300000 bytes that hold every byte value: 7 is odd, so (i * 7) % 256 visits all 256 values
// before repeating (0, 7, 14, ... and 3 at i = 37). The NULs at both ends expose code that treats
// the data as a C string; the last byte would otherwise be 25.
std::string binary_document()
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7) % 256);
    bytes[0] = '\0';
    bytes.back() = '\0';
    return bytes;
}

// The request carries the full URL, scheme included, and no HTTP version. A status line and
// headers in the reply are therefore expected back as part of the body, not parsed away.
TEST_F(Fetch, RequestLineIsTheUrlAsGivenAndTheReplyIsTakenVerbatim)
{
    struct Case {
        const char* url;
        std::string reply;
    } cases[] = {
        {"http://127.0.0.1/a/b.txt?x=1", "plain body"},
        {"HTTP://localhost/Mixed/Case", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbody"},
        {"http://127.0.0.1", "no slash after the host"},
        {"http://localhost/bin", binary_document()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        OneShotServer server(Behaviour::answer, c.reply);
        ASSERT_TRUE(server.ok());
        CallContext ctx;
        std::optional<Reply> reply = fetch_remote(c.url, FetchOptions{5}, ctx);
        server.wait_done();
        EXPECT_EQ(server.request(), std::string("GET ") + c.url + "\r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), c.reply.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole binary document.
        EXPECT_TRUE(text_of(reply) == c.reply);
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

TEST_F(Fetch, LongUrlGoesOutWhole)
{
    const std::string url = "http://127.0.0.1/" + std::string(70000, 'q');
    OneShotServer server(Behaviour::answer, "ok");
    ASSERT_TRUE(server.ok());
    CallContext ctx;
    std::optional<Reply> reply = fetch_remote(url, FetchOptions{5}, ctx);
    server.wait_done();
    EXPECT_EQ(server.request(), "GET " + url + "\r\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(text_of(reply), "ok");
}

// An empty reply yields no value but also no warning, which sets it apart from a timeout or a cut
// transfer.
TEST_F(Fetch, AServerThatClosesAtOnceGivesNothingAndNoWarning)
{
    OneShotServer server(Behaviour::close_at_once, "");
    ASSERT_TRUE(server.ok());
    CallContext ctx;
    EXPECT_FALSE(fetch_remote("http://127.0.0.1/", FetchOptions{5}, ctx));
    EXPECT_TRUE(ctx.warnings.empty());
}

// Bytes that arrived before the failure are not handed out: even after "half of it" the result is
// empty, with exactly one warning. The 3-second ceiling lies well below the server's own 10-second
// limit, so passing shows that the client gave up by itself.
TEST_F(Fetch, SilenceAndCutTransfersFailWithAWarningWithinTheTimeout)
{
    struct Case {
        Behaviour behaviour;
        std::string sent;
        const char* warning;
    } cases[] = {
        {Behaviour::silent, "", "Timed out waiting for data from http://127.0.0.1/x"},
        {Behaviour::part_then_silent, "half of it", "Timed out waiting for data from http://127.0.0.1/x"},
        {Behaviour::part_then_reset, std::string(20000, 'p'), "Transfer from http://127.0.0.1/x was cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        OneShotServer server(c.behaviour, c.sent);
        ASSERT_TRUE(server.ok());
        CallContext ctx;
        const auto start = std::chrono::steady_clock::now();
        std::optional<Reply> reply = fetch_remote("http://127.0.0.1/x", FetchOptions{0.5}, ctx);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(reply);
        ASSERT_EQ(ctx.warnings.size(), 1u);
        EXPECT_EQ(ctx.warnings[0], c.warning);
        EXPECT_LT(seconds, 3.0);
    }
}

TEST_F(Fetch, RefusalsBeforeAnyConnection)
{
    struct Case {
        // A std::string rather than a C string, so that a NUL can be inside. The explicit length
        // 20 covers the 17 bytes up to the slash plus "a", the NUL and "b"; a plain literal would
        // end at "a".
        std::string url;
        std::string warning;
    } cases[] = {
        {std::string("http://127.0.0.1/a\r\nHost: evil"), "URL holds a control character; nothing was fetched"},
        {std::string("http://127.0.0.1/a\0b", 20), "URL holds a control character; nothing was fetched"},
        {"http://127.0.0.1/\x7f", "URL holds a control character; nothing was fetched"},
        {"http://127.0.0.1:8080/x", "host name \"127.0.0.1:8080\" not found\n"},
        {"http://", "host name \"\" not found\n"},
        {"http://no-such-host.invalid/", "host name \"no-such-host.invalid\" not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A working server listens during each refusal, so "(none)" below means that no request
        // was sent, not that none could be. wait_done is not called, since no client is expected;
        // the destructor unblocks accept.
        OneShotServer server(Behaviour::answer, "must not be asked");
        ASSERT_TRUE(server.ok());
        CallContext ctx;
        EXPECT_FALSE(fetch_remote(c.url, FetchOptions{2}, ctx));
        ASSERT_EQ(ctx.warnings.size(), 1u);
        EXPECT_EQ(ctx.warnings[0], c.warning);
        EXPECT_EQ(server.request(), "(none)");
    }
}

// No server is started, and the private namespace has no other listener on port 80, so the
// connection is refused.
TEST_F(Fetch, NobodyListeningIsAConnectFailure)
{
    CallContext ctx;
    EXPECT_FALSE(fetch_remote("http://127.0.0.1/none", FetchOptions{2}, ctx));
    ASSERT_EQ(ctx.warnings.size(), 1u);
    EXPECT_EQ(ctx.warnings[0], "Failed connect http://127.0.0.1/none\n");
}

class FetchToFile : public Fetch {
protected:
    void SetUp() override
    {
        // A skip inside the base SetUp returns only from that function. The lines below still run,
        // so the directory is created for skipped tests too, and TearDown removes it.
        Fetch::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("velmar-fetch-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A missing file also reads as an empty string, so a test that cares about the difference must
    // check for existence separately.
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

TEST_F(FetchToFile, WritesTheReplyByteForByte)
{
    const std::string body = binary_document();
    OneShotServer server(Behaviour::answer, body);
    ASSERT_TRUE(server.ok());
    CallContext ctx;
    const std::string name = (dir_ / "copy").string();
    EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/img.png", name, FetchOptions{5}, ctx), FileFetch::whole);
    server.wait_done();
    EXPECT_EQ(server.request(), "GET http://127.0.0.1/img.png\r\n");
    EXPECT_TRUE(read(name) == body);
    EXPECT_TRUE(ctx.warnings.empty());
}

// Unlike fetch_remote, which returns no value here, the file variant counts an empty reply as
// whole and leaves a file of zero bytes.
TEST_F(FetchToFile, CloseAtOnceLeavesAnEmptyFileAndSucceeds)
{
    OneShotServer server(Behaviour::close_at_once, "");
    ASSERT_TRUE(server.ok());
    CallContext ctx;
    const std::string name = (dir_ / "empty").string();
    EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/", name, FetchOptions{5}, ctx), FileFetch::whole);
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

// In both cases 20000 bytes are sent before the transfer breaks, so a partial copy must still be
// reported as failed, with one warning.
TEST_F(FetchToFile, ACutTransferFails)
{
    for (Behaviour b : {Behaviour::part_then_silent, Behaviour::part_then_reset}) {
        OneShotServer server(b, std::string(20000, 'c'));
        ASSERT_TRUE(server.ok());
        CallContext ctx;
        EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/", (dir_ / "cut").string(), FetchOptions{0.5}, ctx),
                  FileFetch::failed);
        EXPECT_EQ(ctx.warnings.size(), 1u);
    }
}

// The first call fails at connecting because nothing listens, the second on the newline in the
// URL. Both share one context, hence two warnings, and neither may create the file.
TEST_F(FetchToFile, NoFileBeforeTheConnectionStands)
{
    CallContext ctx;
    const std::string name = (dir_ / "never").string();
    EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/", name, FetchOptions{2}, ctx), FileFetch::failed);
    EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/\n", name, FetchOptions{2}, ctx), FileFetch::failed);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(ctx.warnings.size(), 2u);
}

// A max_bytes of 0 means no bound, and the bound itself is still allowed: 300000 bytes under a
// bound of 300000 are whole, while 300001 are over it.
TEST_F(FetchToFile, StopsOnceTheCopyPassesItsBound)
{
    const std::string body = binary_document();  // 300000 bytes
    struct Case {
        const char* what;
        Behaviour behaviour;
        std::string served;
        size_t max_bytes;
        FileFetch want;
    } cases[] = {
        {"no bound", Behaviour::answer, body, 0, FileFetch::whole},
        {"a reply of exactly the bound", Behaviour::answer, body, body.size(), FileFetch::whole},
        {"one byte past the bound", Behaviour::answer, body + "x", body.size(), FileFetch::over_bound},
        // A server that keeps the connection open is not waited for: the
        // copy stops on the bytes alone, long before the time limit.
        {"a server that never closes", Behaviour::part_then_silent, std::string(4 << 20, 'z'), 100000,
         FileFetch::over_bound},
    };
    for (const Case& c : cases) {
        OneShotServer server(c.behaviour, c.served);
        ASSERT_TRUE(server.ok());
        CallContext ctx;
        const std::string name = (dir_ / "bounded").string();
        FetchOptions options{5};
        options.max_bytes = c.max_bytes;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch_remote_to_file("http://127.0.0.1/big", name, options, ctx), c.want) << c.what;
        // Three seconds is less than the 5-second limit in the options, so the server that stays
        // open cannot pass by running into the timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3)) << c.what;
        EXPECT_TRUE(ctx.warnings.empty()) << c.what;  // the bound is the caller's to report
        const std::string copied = read(name);
        if (c.want == FileFetch::whole) {
            EXPECT_TRUE(copied == c.served) << c.what;
        } else {
            // The first part as it came, and no more than one block past the bound.
            EXPECT_GT(copied.size(), c.max_bytes) << c.what;
            // For the 100000-byte bound the file may hold 100001 to 165536 bytes: the block that
            // crosses the bound may be written in full.
            EXPECT_LE(copied.size(), c.max_bytes + 64 * 1024) << c.what;
            EXPECT_TRUE(copied == c.served.substr(0, copied.size())) << c.what;
        }
    }
}

// The server has to be up because the file is created only once the connection stands; without it
// the call would return failed instead of throwing.
TEST_F(FetchToFile, AFileThatCannotBeCreatedIsFatal)
{
    OneShotServer server(Behaviour::answer, "x");
    ASSERT_TRUE(server.ok());
    CallContext ctx;
    const std::string name = (dir_ / "no-such-dir" / "f").string();
    try {
        fetch_remote_to_file("http://127.0.0.1/", name, FetchOptions{5}, ctx);
        ADD_FAILURE() << "no fatal error";
    } catch (const velmar::Fatal& e) {
        EXPECT_EQ(std::string(e.what()), "Can't create temp file " + name + " of remote file");
    }
}

// Needs no network and so no fixture. Chunk sizes run from 1 to 3000 bytes, 4501500 in total, so
// the data must survive growth across many uneven appends.
TEST(Reply, GrowsAndDrainsWhole)
{
    Reply reply;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        std::string chunk(1 + i % 4096, static_cast<char>(i));
        reply.append(chunk.data(), chunk.size());
        expected += chunk;
    }
    ASSERT_EQ(reply.size(), expected.size());
    std::string out(expected.size(), '\xff');
    // drain_into is given no length, so the buffer must already hold size() bytes. Draining also
    // empties the reply, which is why the size is checked before.
    reply.drain_into(out.data());
    EXPECT_TRUE(out == expected);
    EXPECT_TRUE(reply.empty());
}

}  // namespace

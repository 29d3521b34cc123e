// The plain socket layer against peers on loopback: refusals, silence,
// slow and stalled readers, and the end of a reply.
#include "net/stream.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "net/test_certs.h"

namespace {

using velmar::net::Deadline;
using velmar::net::Millis;
using velmar::net::Received;
using velmar::net::Stream;
using velmar::test::LoopbackServer;
using velmar::test::SilentPeer;
using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Deadline, NoneNeverPassesAndZeroHasPassedAlready)
{
    EXPECT_EQ(Deadline::none().remaining_ms(), -1);
    EXPECT_FALSE(Deadline::none().passed());
    EXPECT_EQ(Deadline(0).remaining_ms(), 0);
    EXPECT_TRUE(Deadline(0).passed());
}

TEST(Deadline, CountsDownOnTheMonotonicClock)
{
    const Deadline d(150);
    const int first = d.remaining_ms();
    EXPECT_GT(first, 100);
    EXPECT_LE(first, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(d.passed());
}

TEST(Deadline, SecondsBecomeMillisecondsAndHugeLimitsDoNotWrap)
{
    struct Case {
        double seconds;
        Millis millis;
    } const cases[] = {{-1, -1}, {NAN, -1}, {0, 0}, {0.0004, 0}, {1.5, 1500}, {60, 60000}};
    for (const Case& c : cases) EXPECT_EQ(velmar::net::seconds_to_millis(c.seconds), c.millis) << c.seconds;
    // A year, and more than the clock holds: far off, never already passed.
    for (double seconds : {3.2e7, 1e300, double(INFINITY)}) {
        const Millis ms = velmar::net::seconds_to_millis(seconds);
        EXPECT_GT(ms, Millis(1000) * 3600 * 24 * 300) << seconds;
        EXPECT_GT(Deadline(ms).remaining_ms(), 1000000) << seconds;
    }
}

// A port on loopback where nothing listens (bound, then closed again).
sockaddr_in unused_port()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return address;
}

TEST(Stream, RefusedConnectFailsAtOnce)
{
    Stream stream;
    ASSERT_TRUE(stream.create());
    const auto start = Clock::now();
    EXPECT_FALSE(stream.connect(unused_port(), Deadline(5000)));
    EXPECT_LT(elapsed_ms(start), 1000);
}

TEST(Stream, CallsWithoutASocketFailInsteadOfCrashing)
{
    Stream stream;
    char buffer[16];
    size_t got = 99;
    EXPECT_FALSE(stream.connect(unused_port(), Deadline(100)));
    EXPECT_FALSE(stream.send_all("x", Deadline(100)));
    EXPECT_EQ(stream.receive(buffer, sizeof buffer, got, Deadline(100)), Received::failed);
    EXPECT_EQ(got, 0u);
    std::string error;
    EXPECT_FALSE(stream.start_tls({}, Deadline(100), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(stream.tls_active());
    EXPECT_EQ(stream.tls_version(), "");
    stream.close();
    stream.close();
}

TEST(Stream, APeerThatNeverAnswersEndsAtTheDeadline)
{
    SilentPeer server;
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    char buffer[64];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(stream.receive(buffer, sizeof buffer, got, Deadline(200)), Received::timed_out);
    const long long took = elapsed_ms(start);
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 1500);
}

TEST(Stream, ReceivesUntilThePeerCloses)
{
    const std::string sent(300000, 'r');
    LoopbackServer server([&](int fd) {
        for (size_t at = 0; at < sent.size();) {
            const ssize_t n = ::send(fd, sent.data() + at, std::min<size_t>(7000, sent.size() - at), MSG_NOSIGNAL);
            if (n <= 0) return;
            at += size_t(n);
        }
    });
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    std::string got_all;
    char buffer[4096];
    Received r = Received::data;
    for (int i = 0; i < 10000 && r == Received::data; ++i) {
        size_t got = 0;
        r = stream.receive(buffer, sizeof buffer, got, Deadline(2000));
        if (r == Received::data) got_all.append(buffer, got);
    }
    EXPECT_EQ(r, Received::closed);
    EXPECT_EQ(got_all, sent);
    // A receive with no room fails, rather than passing for the end.
    size_t got = 99;
    EXPECT_EQ(stream.receive(buffer, 0, got, Deadline(100)), Received::failed);
    EXPECT_EQ(got, 0u);
}

// Reads everything a client sends, `pause_ms` between reads of 64 KiB,
// until the client closes or `stop` is set.
struct SlowReader {
    std::atomic<size_t> taken{0};
    std::atomic<bool> stop{false};
    int pause_ms;
    void operator()(int fd)
    {
        char buffer[65536];
        for (int i = 0; i < 20000 && !stop; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            taken += size_t(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        }
    }
};

TEST(Stream, SendAllGivesALargeBlockWholeToASlowButSteadyReader)
{
    // Each wait for room is short, the whole send much longer: a bound on
    // each wait lets it through where a bound on the whole would not.
    const std::string block(8 * 1024 * 1024, 'b');
    SlowReader reader{};
    reader.pause_ms = 3;
    auto handler = [&](int fd) { reader(fd); };
    LoopbackServer server(handler);
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    EXPECT_TRUE(stream.send_all(block, Millis(150)));
    EXPECT_FALSE(stream.send_timed_out());
    stream.close();
    for (int i = 0; i < 500 && reader.taken < block.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(reader.taken, block.size());
}

TEST(Stream, SendAllToAReaderThatStopsEndsWithATimeOut)
{
    SilentPeer server;
    Stream stream;
    ASSERT_TRUE(stream.create());
    ASSERT_TRUE(stream.connect(server.address(), Deadline(2000)));
    // Far more than the socket buffers of both ends hold.
    const std::string block(64 * 1024 * 1024, 's');
    for (bool whole_bound : {false, true}) {
        const auto start = Clock::now();
        const bool sent = whole_bound ? stream.send_all(block, Deadline(200)) : stream.send_all(block, Millis(200));
        EXPECT_FALSE(sent) << whole_bound;
        EXPECT_TRUE(stream.send_timed_out()) << whole_bound;
        EXPECT_LT(elapsed_ms(start), 2000) << whole_bound;
    }
}

TEST(Stream, SendToAPeerThatHasGoneFailsWithoutASignal)
{
    std::atomic<bool> connected{false};
    LoopbackServer server([&](int fd) {
        // The reset waits for the client's connect to finish: a reset that
        // comes first fails the connect itself (a busy machine shows it).
        for (int i = 0; i < 500 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A reset rather than an orderly close: the next send meets EPIPE.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    });
    Stream stream;
    ASSERT_TRUE(stream.create());
    const bool made = stream.connect(server.address(), Deadline(2000));
    connected = true;
    ASSERT_TRUE(made);
    for (int i = 0; i < 100 && server.served() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string block(1024 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 5 && !failed; ++i) failed = !stream.send_all(block, Deadline(1000));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(stream.send_timed_out());
}

}  // namespace

/*
 * Runs the client side of one SMTP conversation on top of a socket stream. Received bytes collect
 * in a ReplyBuffer, where reply_end finds the end of a reply that may span several lines, and
 * read_reply alternates between taking a whole reply out and receiving more. Bytes past that reply
 * stay held for the next call, so opening or closing the socket clears them.
 */
#include "mail/connection.h"

namespace velmar::mail {

size_t reply_end(std::string_view received)
{
    size_t start = 0;
    for (;;) {
        const size_t lf = received.find('\n', start);
        if (lf == std::string_view::npos) return std::string_view::npos;
        const std::string_view line = received.substr(start, lf - start);
        // "250-a" CR LF "250 b" CR LF has a hyphen at index 3 of its first line, so the scan goes
        // on and returns 14.
        if (line.size() < 4 || line[3] != '-') return lf + 1;
        start = lf + 1;
    }
}

std::optional<std::string> ReplyBuffer::take()
{
    const size_t end = reply_end(held_);
    if (end == std::string::npos) return std::nullopt;
    std::string reply = held_.substr(0, end);
    held_.erase(0, end);
    return reply;
}

std::string ReplyBuffer::take_rest()
{
    std::string rest = std::move(held_);
    held_.clear();
    return rest;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    stream_.close();
    replies_.clear();
}

bool Connection::create()
{
    replies_.clear();
    return stream_.create();
}

bool Connection::connect(const sockaddr_in& address, Millis limit)
{
    return stream_.connect(address, net::Deadline(limit));
}

bool Connection::send_all(std::string_view data, Millis limit)
{
    return stream_.send_all(data, limit);
}

bool Connection::read_reply(Millis limit, std::string& received)
{
    // One deadline serves all rounds of the loop, so a reply that trickles in gains no extra time.
    const net::Deadline deadline(limit);
    for (;;) {
        if (std::optional<std::string> reply = replies_.take()) {
            received = std::move(*reply);
            return true;
        }
        // Tested after take(), so a whole reply is still delivered from a buffer over the limit.
        if (replies_.overgrown()) break;
        char buffer[4096];
        size_t got = 0;
        const net::Received r = stream_.receive(buffer, sizeof buffer, got, deadline);
        if (r == net::Received::data) {
            replies_.add(buffer, got);
            continue;
        }
        if (r == net::Received::timed_out) break;
        // Closed (or failed): what came before is the server's last word.
        received = replies_.take_rest();
        return !received.empty();
    }
    received = replies_.take_rest();
    return false;
}

bool Connection::start_tls(const net::TlsOptions& options, Millis limit, std::string& error)
{
    replies_.clear();
    const bool started = stream_.start_tls(options, net::Deadline(limit), error);
    if (!started) replies_.clear();
    return started;
}

}  // namespace velmar::mail

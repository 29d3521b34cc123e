#include "mail/connection.h"

namespace velmar::mail {

size_t reply_end(std::string_view received)
{
    size_t start = 0;
    for (;;) {
        const size_t lf = received.find('\n', start);
        if (lf == std::string_view::npos) return std::string_view::npos;
        const std::string_view line = received.substr(start, lf - start);
        if (line.size() < 4 || line[3] != '-') return lf + 1;
        start = lf + 1;
    }
}

Connection::~Connection() { close(); }

void Connection::close()
{
    stream_.close();
    pending_.clear();
}

bool Connection::create()
{
    pending_.clear();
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
    const net::Deadline deadline(limit);
    std::string reply = std::move(pending_);
    pending_.clear();
    for (;;) {
        const size_t end = reply_end(reply);
        if (end != std::string::npos) {
            pending_ = reply.substr(end);
            reply.resize(end);
            received = std::move(reply);
            return true;
        }
        if (reply.size() > max_reply_bytes) break;
        char buffer[4096];
        size_t got = 0;
        const net::Received r = stream_.receive(buffer, sizeof buffer, got, deadline);
        if (r == net::Received::data) {
            reply.append(buffer, got);
            continue;
        }
        if (r == net::Received::timed_out) break;
        // Closed (or failed): what came before is the server's last word.
        received = std::move(reply);
        return !received.empty();
    }
    received = std::move(reply);
    return false;
}

bool Connection::start_tls(const net::TlsOptions& options, Millis limit, std::string& error)
{
    pending_.clear();
    const bool started = stream_.start_tls(options, net::Deadline(limit), error);
    if (!started) pending_.clear();
    return started;
}

}  // namespace velmar::mail

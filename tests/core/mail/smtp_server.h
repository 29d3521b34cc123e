// A scripted SMTP server on a loopback port, run on a thread of its own for
// one test: it sends a greeting, answers each command line as the script
// says, and records what it received. Every wait is bounded, so a test that
// goes wrong ends instead of hanging.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmar::mail::testing {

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
};

// The usual answers: 250 to everything, 354 to data, 221 to quit.
inline std::vector<std::string> usual_answer(const std::string& text, bool is_data)
{
    if (is_data) return {"250 queued\r\n"};
    if (text == "data") return {"354 go ahead\r\n"};
    if (text == "quit") return {"221 bye\r\n"};
    return {"250 ok\r\n"};
}

class ScriptedServer {
public:
    explicit ScriptedServer(Script script) : script_(std::move(script))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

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

    void send_pieces(int fd, const std::vector<std::string>& pieces)
    {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i) std::this_thread::sleep_for(script_.pause);
            ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
        }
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
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.emplace_back();
            }
            talk(c, fd);
            close(fd);
        }
    }

    void talk(int c, int fd)
    {
        if (script_.greeting.empty()) {
            // Silent: wait (bounded) until the client gives up.
            char byte;
            while (wait_readable(fd, 5000) && ::recv(fd, &byte, 1, 0) > 0) {
            }
            return;
        }
        send_pieces(fd, script_.greeting);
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
                if (!wait_readable(fd, 5000)) return;
                char chunk[4096];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                buffer.append(chunk, size_t(n));
                continue;
            }
            const std::string item = buffer.substr(0, end);
            buffer.erase(0, end);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_[size_t(c)].push_back(item);
            }
            const bool was_data = in_data;
            const std::string text = was_data ? item : item.substr(0, item.size() - 2);
            const std::vector<std::string> reply = script_.answer
                ? script_.answer(c, text, was_data) : usual_answer(text, was_data);
            if (reply.empty()) return;
            send_pieces(fd, reply);
            in_data = !was_data && text == "data" && reply[0].rfind("354", 0) == 0;
        }
    }

    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::vector<std::string>> received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmar::mail::testing

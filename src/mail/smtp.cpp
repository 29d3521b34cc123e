/*
 * Sends one finished message over SMTP, with a separate connection for each recipient. sockmail
 * settles the sender and the recipient list, from its arguments or else from the message's From
 * and To headers, and hands each cleaned address to one Dialogue. That looks up the exchanger,
 * connects, reads the greeting and then sends one command at a time, waiting for an accepted reply
 * before the next. Delivery stops at the first recipient that fails, and its position in the list
 * is the result.
 */
#include "mail/smtp.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "common/strings.h"
#include "mail/connection.h"
#include "mail/exchanger.h"

namespace velmar::mail {

namespace {

bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Negative and NaN both become -1, which the connection takes as no limit; 2.5 becomes 2500. The
// cap of 1e12 ms keeps a huge setting within range when the deadline is later counted in
// nanoseconds.
Millis to_millis(double seconds)
{
    if (seconds < 0 || std::isnan(seconds)) return -1;
    if (seconds > 1e9) return Millis(1e12);
    return Millis(std::llround(seconds * 1000));
}

enum class Kind { helo, mail, rcpt, data, body, quit };

// The text goes in unchanged, so an address must hold no line end, or the server would read the
// rest as another command. sender_address and clean_recipient both remove CR and LF. For data and
// quit the text is ignored.
std::string command_line(Kind kind, std::string_view text)
{
    switch (kind) {
    case Kind::helo: return "HELO " + std::string(text) + "\r\n";
    case Kind::mail: return "MAIL FROM:<" + std::string(text) + ">\r\n";
    case Kind::rcpt: return "RCPT TO:<" + std::string(text) + ">\r\n";
    case Kind::data: return "data\r\n";
    case Kind::body: return data_block(text);
    case Kind::quit: return "quit\r\n";
    }
    return {};
}

const char hyphen_line[] = "----------------------------------------------------------------\r\n\r\n";

// Keeps references to the context and the setup, so both must outlive it. It holds no connection:
// deliver_one makes its own, and that object's destructor closes the socket on each way out.
class Dialogue {
public:
    Dialogue(CallContext& ctx, const SmtpSetup& setup, long debug)
        : ctx_(ctx), setup_(setup), debug_(debug), limit_(to_millis(setup.timeout_seconds))
    {
    }

    // 0 when the recipient took the message, else 1.
    int deliver_one(std::string_view sender, std::string_view recipient, std::string_view message,
                    const std::string& helo)
    {
        // A caller-supplied exchanger function replaces the DNS lookup.
        const std::string host = setup_.exchanger ? setup_.exchanger(recipient) : find_mail_exchanger(recipient);
        const std::optional<sockaddr_in> address = lookup_ipv4(host, setup_.port);
        if (!address) {
            // Warnings appear only when debug is exactly 1, while any nonzero value prints the
            // commands and replies.
            if (debug_ == 1) ctx_.warn("host name \"" + host + "\" not found\n");
            return 1;
        }
        Connection connection;
        if (!connection.create()) {
            if (debug_ == 1) ctx_.warn("Failed to create socket\n");
            return 1;
        }
        if (!connection.connect(*address, limit_)) {
            connection.close();
            if (debug_ == 1) ctx_.warn("Failed connect " + host + "\n");
            return 1;
        }
        std::string greeting;
        // The server speaks first in SMTP, so its greeting has to be taken before HELO; otherwise
        // each reply would be matched with the wrong command.
        const bool greeted = connection.read_reply(limit_, greeting);
        if (debug_ == 1) {
            print("\r\nConnect " + host + " Start\r\n");
            print(hyphen_line);
            print("DEBUG: " + common::trim_space(greeting) + "\r\n");
        }
        // A server that says nothing is no mail exchanger; its code is
        // not tested (a refusal comes back again on HELO).
        if (!greeted) return 1;

        // SMTP requires this order: the envelope (sender, then recipient) before DATA, and the
        // body only after the server has accepted DATA.
        const std::pair<Kind, std::string_view> steps[] = {
            {Kind::helo, helo}, {Kind::mail, sender}, {Kind::rcpt, recipient},
            {Kind::data, "data"}, {Kind::body, message}};
        for (const auto& [kind, text] : steps) {
            if (command(connection, kind, text) != 0) return 1;
        }
        return command(connection, Kind::quit, "quit");
    }

private:
    void print(std::string_view text)
    {
        if (setup_.output) setup_.output(text);
    }

    int command(Connection& connection, Kind kind, std::string_view text)
    {
        const std::string line = command_line(kind, text);
        if (debug_ != 0) print("DEBUG: " + line);
        std::string reply;
        // After a failed send no reply is awaited, so a dead connection does not cost a second
        // full limit.
        bool replied = connection.send_all(line, limit_) && connection.read_reply(limit_, reply);
        if (debug_ != 0) {
            print("DEBUG: " + reply);
            if (reply.empty() || reply.back() != '\n') print("\r\n");
            if (kind == Kind::quit) print("\r\n");
        }
        return replied && reply_accepted(reply) ? 0 : 1;
    }

    CallContext& ctx_;
    const SmtpSetup& setup_;
    long debug_;
    Millis limit_;
};

}  // namespace

std::optional<std::string> header_value(std::string_view message, std::string_view name)
{
    size_t pos = 0;
    while (pos < message.size()) {
        size_t lf = message.find('\n', pos);
        if (lf == std::string_view::npos) lf = message.size();
        std::string_view line = message.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return std::nullopt;  // the end of the header section
        // The length test comes first so that the index of the colon lies inside the line.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            common::ascii_iequal(line.substr(0, name.size()), name)) {
            std::string value(line.substr(name.size() + 1));
            // Continuation lines begin with a blank or a tab; the line end
            // before them goes.
            size_t next = lf + 1;
            while (next < message.size() && (message[next] == ' ' || message[next] == '\t')) {
                size_t end = message.find('\n', next);
                if (end == std::string_view::npos) end = message.size();
                std::string_view more = message.substr(next, end - next);
                if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
                value += more;
                next = end + 1;
            }
            return value;
        }
        pos = lf + 1;
    }
    return std::nullopt;
}

std::string sender_address(std::string_view text)
{
    // The last "<" with at least one byte before the next ">", found in
    // one pass from the end.
    size_t open = std::string_view::npos;
    size_t close = std::string_view::npos;
    size_t next_gt = std::string_view::npos;
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '>') {
            next_gt = i;
        } else if (text[i] == '<' && next_gt != std::string_view::npos && next_gt > i + 1) {
            open = i;
            close = next_gt;
            break;
        }
    }
    std::string address;
    if (close != std::string_view::npos) {
        address.append(text.substr(open + 1, close - open - 1));
        address.append(text.substr(close + 1));
    } else {
        address.assign(text);
    }
    std::string kept;
    kept.reserve(address.size());
    // A line end left inside the address would cut the MAIL FROM command in two.
    for (char c : address) {
        if (c != '\r' && c != '\n') kept.push_back(c);
    }
    return common::trim_space(kept);
}

std::vector<std::string_view> list_items(std::string_view list)
{
    std::vector<std::string_view> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        // An item of white space alone names no one either ("a@b.test, "
        // is one recipient, not two).
        bool blank = true;
        for (char c : item) blank = blank && is_space(static_cast<unsigned char>(c));
        if (!blank) items.push_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string clean_recipient(std::string_view item)
{
    const size_t lt = item.rfind('<');
    if (lt != std::string_view::npos) item.remove_prefix(lt + 1);
    std::string address;
    address.reserve(item.size());
    bool dropping = false;  // from a ">" to the end of its line
    for (char c : item) {
        if (c == '\n') dropping = false;
        else if (c == '>') dropping = true;
        if (!dropping && !is_space(static_cast<unsigned char>(c))) address.push_back(c);
    }
    return address;
}

std::string data_block(std::string_view message)
{
    std::string out;
    out.reserve(message.size() + message.size() / 64 + 5);
    bool line_start = true;
    for (char c : message) {
        // A line holding a single dot ends the body in SMTP, so each leading dot is doubled and
        // the server strips the extra one: ".a" travels as "..a".
        if (line_start && c == '.') out.push_back('.');
        out.push_back(c);
        line_start = c == '\n';
    }
    // The closing dot must stand on a line of its own, so a message without a final CR LF gets
    // one: "hi" becomes "hi\r\n.\r\n".
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out.append("\r\n");
    out.append(".\r\n");
    return out;
}

bool reply_accepted(std::string_view reply)
{
    // The last line's code is the reply's: a server that begins with 250
    // and ends with 550 has refused.
    if (reply.size() >= 2 && reply.back() == '\n') {
        // The search starts before the closing line end, to find the one that precedes the last
        // line. In "250-a\r\n550 b\r\n" it finds index 6, which leaves "550 b\r\n" and a refusal.
        const size_t before = reply.find_last_of('\n', reply.size() - 2);
        if (before != std::string_view::npos) reply.remove_prefix(before + 1);
    }
    const std::string_view code = reply.substr(0, 3);
    // One set serves all commands; 354 is the go-ahead that answers DATA. A reply shorter than
    // three bytes matches none.
    return code == "220" || code == "221" || code == "250" || code == "251" || code == "354";
}

std::string this_host_name()
{
    // Zero-filled, with one byte held back from gethostname, so the name stays terminated even
    // when cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string host(name);
    if (host.find('.') != std::string::npos) return host;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
        // Copied before freeaddrinfo, which releases the text it points to.
        std::string canonical = found->ai_canonname ? found->ai_canonname : "";
        freeaddrinfo(found);
        if (canonical.find('.') != std::string::npos) return canonical;
    }
    return host;
}

// Returns 0 when no delivery failed, which includes an empty recipient list, else the 1-based
// position of the recipient that failed. A result of 3 means the first two were served and those
// after the third were not tried. A missing sender also gives 1. Recipients are checked before the
// sender, so with both missing the result is 0.
long sockmail(CallContext& ctx, std::string_view message, std::string_view sender_argument,
              std::string_view recipients_argument, long debug, const SmtpSetup& setup)
{
    std::string sender;
    if (!sender_argument.empty()) {
        sender = sender_address(sender_argument);
    } else if (std::optional<std::string> from = header_value(message, "From")) {
        sender = sender_address(*from);
    }

    std::string list;
    if (!recipients_argument.empty()) {
        list.assign(recipients_argument);
    } else if (std::optional<std::string> to = header_value(message, "To")) {
        list = std::move(*to);
    } else {
        ctx.warn("no recipients: the recipients argument is empty and the message's header has no To: line");
        return 0;
    }
    // The items point into list, which must not change from here on.
    const std::vector<std::string_view> items = list_items(list);
    if (items.empty()) return 0;
    if (sender.empty()) {
        ctx.warn("no sender address: the sender argument is empty and the message's header has no From: address");
        return 1;
    }

    // Worked out once for all recipients, and only after the early returns, since it may need a
    // name lookup.
    const std::string helo = setup.helo_name ? setup.helo_name() : this_host_name();
    Dialogue dialogue(ctx, setup, debug);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string recipient = clean_recipient(items[i]);
        if (dialogue.deliver_one(sender, recipient, message, helo) != 0) return long(i + 1);
    }
    return 0;
}

}  // namespace velmar::mail

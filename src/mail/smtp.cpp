#include "mail/smtp.h"

#include <unistd.h>

#include "common/ascii.h"
#include "common/base64.h"
#include "common/strings.h"
#include "mail/connection.h"
#include "mail/exchanger.h"
#include "net/lookup.h"
#include "net/stream.h"

namespace velmar::mail {

namespace {

// The last line of a reply without its line end, for a warning.
std::string last_line(std::string_view reply)
{
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
    const size_t lf = reply.rfind('\n');
    if (lf != std::string_view::npos) reply.remove_prefix(lf + 1);
    std::string line;
    for (char c : reply.substr(0, 300)) line.push_back(c == '\r' || c == '\0' ? ' ' : c);
    return line.empty() ? "no reply" : "\"" + line + "\"";
}

// A host name fit for EHLO and HELO: printable ASCII without blanks, so
// that it fills its own command line and nothing else.
bool is_helo_name(std::string_view name)
{
    if (name.empty() || name.size() > 255) return false;
    for (unsigned char c : name) {
        if (c <= ' ' || c >= 0x7f) return false;
    }
    return true;
}

enum class Kind { helo, ehlo, starttls, auth, secret, mail, rcpt, data, body, quit };

std::string command_line(Kind kind, std::string_view text)
{
    switch (kind) {
    case Kind::helo:
        return "HELO " + std::string(text) + "\r\n";
    case Kind::ehlo:
        return "EHLO " + std::string(text) + "\r\n";
    case Kind::starttls:
        return "STARTTLS\r\n";
    case Kind::auth:
    case Kind::secret:
        return std::string(text) + "\r\n";
    case Kind::mail:
        return "MAIL FROM:<" + std::string(text) + ">\r\n";
    case Kind::rcpt:
        return "RCPT TO:<" + std::string(text) + ">\r\n";
    case Kind::data:
        return "data\r\n";
    case Kind::body:
        return data_block(text);
    case Kind::quit:
        return "quit\r\n";
    }
    return {};
}

// The line as the transcript shows it: a credential never appears there,
// only the mechanism's name.
std::string shown_line(Kind kind, const std::string& line)
{
    if (kind == Kind::secret) return "****\r\n";
    if (kind == Kind::auth) {
        const size_t second_blank = line.find(' ', 5);
        if (second_blank != std::string::npos) return line.substr(0, second_blank) + " ****\r\n";
    }
    return line;
}

const char hyphen_line[] = "----------------------------------------------------------------\r\n\r\n";

// How a dialogue ended.
enum class Step { ok, failed, retry_plain };

class Dialogue {
public:
    // helo: the name for EHLO and HELO; empty: this host's own, looked up
    // when the first dialogue needs it.
    Dialogue(CallContext& ctx, const SmtpSetup& setup, long debug, std::string helo, TlsMode mode)
        : ctx_(ctx), setup_(setup), debug_(debug), limit_(net::seconds_to_millis(setup.timeout_seconds)),
          helo_(std::move(helo)), mode_(mode)
    {}

    // Direct delivery: 0 when the recipient took the message, else 1.
    int deliver_one(std::string_view sender, std::string_view recipient, std::string_view message)
    {
        // The lookups before a connection share one limit: a name server
        // that never answers holds the call for default_socket_timeout, not
        // for that once per lookup.
        const net::Deadline lookups(limit_);
        const std::string host =
            setup_.exchanger ? setup_.exchanger(recipient) : find_mail_exchanger(recipient, lookups);
        const std::optional<sockaddr_in> address = net::lookup_ipv4(host, setup_.port, lookups, setup_.name_servers);
        if (!address) {
            if (debug_ == 1) ctx_.warn("host name \"" + host + "\" not found\n");
            return 1;
        }
        name_this_host(lookups);
        failure_.clear();
        Step step = deliver_direct(host, *address, sender, recipient, message, false);
        // The exchanger offered TLS and could not finish the handshake: as
        // mail servers do, the message goes again in the clear.
        if (step == Step::retry_plain) step = deliver_direct(host, *address, sender, recipient, message, true);
        if (step == Step::ok) return 0;
        show_failure();
        return 1;
    }

    // Through the relay, one transaction for all recipients: 0 when all
    // were taken, k when the relay refused recipient k (those before it got
    // the message, those after were not offered), 1 when the relay could
    // not be used at all.
    long deliver_relayed(const RelayAddress& relay, std::string_view sender, const std::vector<std::string>& recipients,
                         std::string_view message)
    {
        failure_.clear();
        const long result = relay_transaction(relay, sender, recipients, message);
        if (result != 0) show_failure();
        return result;
    }

private:
    long relay_transaction(const RelayAddress& relay, std::string_view sender,
                           const std::vector<std::string>& recipients, std::string_view message)
    {
        const std::string where = relay.host + ":" + std::to_string(relay.port);
        const net::Deadline lookups(limit_);
        const std::optional<sockaddr_in> address =
            net::lookup_ipv4(relay.host, relay.port, lookups, setup_.name_servers);
        if (!address) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay): host name \"" + relay.host + "\" not found");
            return 1;
        }
        name_this_host(lookups);
        Connection connection;
        if (!connection.create()) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay): failed to create socket");
            return 1;
        }
        if (!connection.connect(*address, limit_)) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay): cannot connect");
            return 1;
        }
        // Port 465 speaks TLS from the first byte (RFC 8314).
        const bool wrapped = relay.port == 465;
        if (wrapped && !start_tls(connection, relay.host, true, "relay " + where + " (velmar.smtp_relay)", true)) {
            return 1;
        }
        if (!greet(connection, relay.host)) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay): no greeting");
            return 1;
        }
        std::vector<std::string> extensions;
        std::string reply;
        if (!hello(connection, extensions, reply)) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay) refused EHLO: " + last_line(reply));
            return 1;
        }
        if (!wrapped) {
            if (!offers(extensions, "STARTTLS")) {
                ctx_.warn("relay " + where + " (velmar.smtp_relay) offers no STARTTLS" +
                          std::string(offers(extensions, "AUTH") ? ": the login is never sent in the clear" : ""));
                return 1;
            }
            if (!command(connection, Kind::starttls, "", reply) || reply_code(reply) != "220") {
                ctx_.warn("relay " + where + " (velmar.smtp_relay) refused STARTTLS: " + last_line(reply));
                return 1;
            }
            if (!start_tls(connection, relay.host, true, "relay " + where + " (velmar.smtp_relay)")) return 1;
            if (!command(connection, Kind::ehlo, helo_, reply) || reply_code(reply) != "250") {
                ctx_.warn("relay " + where + " (velmar.smtp_relay) refused EHLO after STARTTLS: " + last_line(reply));
                return 1;
            }
            extensions = ehlo_extensions(reply);
        }
        if (!setup_.settings.user.empty() && !log_in(connection, extensions, where)) return 1;

        // The relay may refuse a sender its login does not own: the
        // administrator has to see that.
        if (!command(connection, Kind::mail, sender, reply) || !reply_accepted(reply)) {
            ctx_.warn("relay " + where + " (velmar.smtp_relay) refused the sender <" + std::string(sender) +
                      ">: " + last_line(reply));
            return 1;
        }
        size_t refused = 0;  // the position of the recipient the relay refused
        for (size_t i = 0; i < recipients.size(); ++i) {
            if (!command(connection, Kind::rcpt, recipients[i], reply) || !reply_accepted(reply)) {
                refused = i + 1;
                break;
            }
        }
        if (refused == 1) return 1;
        if (!command(connection, Kind::data, "data", reply) || !reply_accepted(reply)) return 1;
        if (!command(connection, Kind::body, message, reply) || !reply_accepted(reply)) return 1;
        if (!command(connection, Kind::quit, "quit", reply) || !reply_accepted(reply)) return 1;
        return long(refused);
    }

    void print(std::string_view text)
    {
        if (setup_.output) setup_.output(text);
    }

    // At debug level 1, why the dialogue failed, under it: the last reply
    // that was no success, a command that got none, or the TLS error.
    void show_failure()
    {
        if (debug_ == 1 && !failure_.empty()) print("DEBUG: failed: " + failure_ + "\r\n");
    }

    void name_this_host(const net::Deadline& deadline)
    {
        if (helo_.empty()) helo_ = this_host_name(deadline, setup_.name_servers);
    }

    // One direct dialogue with the exchanger; plain_only: no STARTTLS, the
    // second try after a handshake that failed.
    Step deliver_direct(const std::string& host, const sockaddr_in& address, std::string_view sender,
                        std::string_view recipient, std::string_view message, bool plain_only)
    {
        Connection connection;
        if (!connection.create()) {
            if (debug_ == 1) ctx_.warn("Failed to create socket\n");
            return Step::failed;
        }
        if (!connection.connect(address, limit_)) {
            connection.close();
            if (debug_ == 1) ctx_.warn("Failed connect " + host + "\n");
            return Step::failed;
        }
        // A server that says nothing is no mail exchanger; its code is
        // not tested (a refusal comes back again on HELO).
        if (!greet(connection, host)) return Step::failed;

        std::string reply;
        if (mode_ == TlsMode::off) {
            if (!command(connection, Kind::helo, helo_, reply) || !reply_accepted(reply)) return Step::failed;
        } else {
            std::vector<std::string> extensions;
            if (!hello(connection, extensions, reply)) return Step::failed;
            const std::string required = "TLS required (velmar.smtp_tls) for " + host;
            if (!plain_only && offers(extensions, "STARTTLS")) {
                if (!command(connection, Kind::starttls, "", reply)) return Step::failed;
                if (reply_code(reply) == "220") {
                    if (!start_tls(connection, host, mode_ == TlsMode::required,
                                   mode_ == TlsMode::required ? required : std::string())) {
                        return mode_ == TlsMode::required ? Step::failed : Step::retry_plain;
                    }
                    if (!command(connection, Kind::ehlo, helo_, reply) || reply_code(reply) != "250") {
                        return Step::failed;
                    }
                } else if (mode_ == TlsMode::required) {
                    ctx_.warn(required + ": STARTTLS refused: " + last_line(reply));
                    return Step::failed;
                }
                // Refused under opportunistic TLS: the dialogue goes on in
                // the clear, as RFC 3207 allows.
            } else if (mode_ == TlsMode::required) {
                ctx_.warn(required + ": the exchanger offers no STARTTLS");
                return Step::failed;
            }
        }
        const std::pair<Kind, std::string_view> steps[] = {
            {Kind::mail, sender}, {Kind::rcpt, recipient}, {Kind::data, "data"}, {Kind::body, message}};
        for (const auto& [kind, text] : steps) {
            if (!command(connection, kind, text, reply) || !reply_accepted(reply)) return Step::failed;
        }
        return command(connection, Kind::quit, "quit", reply) && reply_accepted(reply) ? Step::ok : Step::failed;
    }

    // The greeting, and at debug level 1 the banner with it; false when the
    // server said nothing.
    bool greet(Connection& connection, const std::string& host)
    {
        std::string greeting;
        const bool greeted = connection.read_reply(limit_, greeting);
        if (debug_ == 1) {
            print("\r\nConnect " + host + " Start\r\n");
            print(hyphen_line);
            if (!tls_line_.empty()) print(tls_line_);
            print("DEBUG: " + common::trim_space(greeting) + "\r\n");
        } else if (debug_ != 0 && !tls_line_.empty()) {
            print(tls_line_);
        }
        tls_line_.clear();
        return greeted;
    }

    // EHLO, and HELO on the same connection when the server does not know
    // EHLO: a 5yz reply (RFC 5321, section 4.1.4). A 4yz reply (421: the
    // server is closing) or none ends the dialogue as a refused HELO did.
    // The extensions are those EHLO listed; none after HELO. False when the
    // greeting failed; `reply` has the last reply.
    bool hello(Connection& connection, std::vector<std::string>& extensions, std::string& reply)
    {
        extensions.clear();
        if (!command(connection, Kind::ehlo, helo_, reply)) return false;
        const std::string_view code = reply_code(reply);
        if (code == "250") {
            extensions = ehlo_extensions(reply);
            return true;
        }
        if (code.empty() || code[0] != '5') return false;
        return command(connection, Kind::helo, helo_, reply) && reply_accepted(reply);
    }

    // The TLS handshake on the open connection. Without verification the
    // session is only encrypted. A failure is shown in the transcript and,
    // with a `warning` prefix, raised as a warning.
    bool start_tls(Connection& connection, const std::string& host, bool verify, const std::string& warning,
                   bool before_greeting = false)
    {
        net::TlsOptions options;
        options.verify = verify;
        options.server_name = host;
        if (verify) options.cafile = setup_.settings.cafile;
        std::string error;
        if (!connection.start_tls(options, limit_, error)) {
            failure_ = "TLS failed: " + error;
            if (debug_ != 0) print("DEBUG: TLS failed: " + error + "\r\n");
            if (!warning.empty()) ctx_.warn(warning + ": TLS failed: " + error);
            return false;
        }
        const std::string line =
            "DEBUG: TLS " + connection.stream().tls_version() + " " + connection.stream().tls_cipher() + "\r\n";
        // Before the greeting (port 465) the line waits for the banner.
        if (debug_ != 0) {
            if (before_greeting) tls_line_ = line;
            else print(line);
        }
        return true;
    }

    // AUTH PLAIN, or LOGIN where the relay offers only that; false (with a
    // warning) when the relay refuses or offers neither.
    bool log_in(Connection& connection, const std::vector<std::string>& extensions, const std::string& where)
    {
        const SmtpSettings& s = setup_.settings;
        const std::string who = "relay " + where + " (velmar.smtp_relay)";
        std::string reply;
        if (offers_auth(extensions, "PLAIN")) {
            if (command(connection, Kind::auth, "AUTH PLAIN " + plain_credentials(s.user, s.password), reply) &&
                reply_code(reply) == "235") {
                return true;
            }
        } else if (offers_auth(extensions, "LOGIN")) {
            if (command(connection, Kind::auth, "AUTH LOGIN", reply) && reply_code(reply) == "334" &&
                command(connection, Kind::secret, common::base64_encode_buf(s.user), reply) &&
                reply_code(reply) == "334" &&
                command(connection, Kind::secret, common::base64_encode_buf(s.password), reply) &&
                reply_code(reply) == "235") {
                return true;
            }
        } else {
            ctx_.warn(who + " offers no AUTH PLAIN or LOGIN over TLS (velmar.smtp_user is set)");
            return false;
        }
        ctx_.warn(who + " refused the login of \"" + s.user + "\": " + last_line(reply));
        return false;
    }

    // Sends one command and reads its reply; false when no whole reply came.
    // A reply that is no success (nor a step of a login) is remembered as
    // the reason, should the dialogue fail.
    bool command(Connection& connection, Kind kind, std::string_view text, std::string& reply)
    {
        const std::string line = command_line(kind, text);
        const std::string shown = shown_line(kind, line);
        if (debug_ != 0) print("DEBUG: " + shown);
        reply.clear();
        const bool replied = connection.send_all(line, limit_) && connection.read_reply(limit_, reply);
        if (debug_ != 0) {
            print("DEBUG: " + reply);
            if (reply.empty() || reply.back() != '\n') print("\r\n");
            if (kind == Kind::quit) print("\r\n");
        }
        const std::string what = kind == Kind::body     ? "the message"
                                 : kind == Kind::secret ? "the login"
                                                        : shown.substr(0, shown.size() - 2);
        const std::string_view code = reply_code(reply);
        if (!replied) {
            failure_ = "no reply to " + what;
        } else if (!reply_accepted(reply) && code != "235" && code != "334") {
            failure_ = last_line(reply) + " to " + what;
        }
        return replied;
    }

    CallContext& ctx_;
    const SmtpSetup& setup_;
    long debug_;
    Millis limit_;
    std::string helo_;
    TlsMode mode_;
    std::string tls_line_;
    std::string failure_;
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
        for (char c : item) blank = blank && common::is_ascii_space(static_cast<unsigned char>(c));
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
        if (!dropping && !common::is_ascii_space(static_cast<unsigned char>(c))) address.push_back(c);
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

std::optional<TlsMode> tls_mode_named(std::string_view text)
{
    const std::string name = common::trim_space(text);
    if (common::ascii_iequal(name, "opportunistic")) return TlsMode::opportunistic;
    if (common::ascii_iequal(name, "required")) return TlsMode::required;
    if (name.empty() || common::ascii_iequal(name, "off")) return TlsMode::off;
    return std::nullopt;
}

std::optional<RelayAddress> relay_address(std::string_view text)
{
    const std::string trimmed = common::trim_space(text);
    const size_t colon = trimmed.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == trimmed.size()) return std::nullopt;
    RelayAddress relay;
    relay.host = trimmed.substr(0, colon);
    for (unsigned char c : relay.host) {
        if (c <= ' ' || c >= 0x7f || c == ':') return std::nullopt;
    }
    const std::string_view digits = std::string_view(trimmed).substr(colon + 1);
    if (digits.size() > 5) return std::nullopt;
    unsigned long port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + unsigned(c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    relay.port = uint16_t(port);
    return relay;
}

std::vector<std::string> ehlo_extensions(std::string_view reply)
{
    std::vector<std::string> extensions;
    bool first = true;
    size_t pos = 0;
    while (pos < reply.size()) {
        size_t lf = reply.find('\n', pos);
        if (lf == std::string_view::npos) lf = reply.size();
        std::string_view line = reply.substr(pos, lf - pos);
        pos = lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first line greets; each after it is "250-KEYWORD params" or,
        // last, "250 KEYWORD params".
        if (first) {
            first = false;
            continue;
        }
        if (line.size() < 5) continue;
        // Letter case is left as sent: offers() and offers_auth() compare
        // without regard to it.
        std::string extension = common::trim_space(line.substr(4));
        if (!extension.empty()) extensions.push_back(std::move(extension));
    }
    return extensions;
}

namespace {

// The words of an extension line.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && common::is_ascii_space(static_cast<unsigned char>(line[pos]))) ++pos;
        size_t end = pos;
        while (end < line.size() && !common::is_ascii_space(static_cast<unsigned char>(line[end]))) ++end;
        if (end > pos) out.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

}  // namespace

bool offers(const std::vector<std::string>& extensions, std::string_view keyword)
{
    for (const std::string& extension : extensions) {
        const std::vector<std::string_view> w = words(extension);
        if (!w.empty() && common::ascii_iequal(w[0], keyword)) return true;
    }
    return false;
}

bool offers_auth(const std::vector<std::string>& extensions, std::string_view mechanism)
{
    for (const std::string& extension : extensions) {
        const std::vector<std::string_view> w = words(extension);
        if (w.empty() || !common::ascii_iequal(w[0], "AUTH")) continue;
        for (size_t i = 1; i < w.size(); ++i) {
            if (common::ascii_iequal(w[i], mechanism)) return true;
        }
    }
    return false;
}

std::string plain_credentials(std::string_view user, std::string_view password)
{
    std::string message;
    message.reserve(user.size() + password.size() + 2);
    message.push_back('\0');
    message.append(user);
    message.push_back('\0');
    message.append(password);
    return common::base64_encode_buf(message);
}

std::string_view reply_code(std::string_view reply)
{
    if (reply.size() >= 2 && reply.back() == '\n') {
        const size_t before = reply.find_last_of('\n', reply.size() - 2);
        if (before != std::string_view::npos) reply.remove_prefix(before + 1);
    }
    if (reply.size() < 3) return {};
    for (size_t i = 0; i < 3; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return {};
    }
    return reply.substr(0, 3);
}

std::string this_host_name(const net::Deadline& deadline, std::string_view name_servers)
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string host(name);
    if (host.find('.') != std::string::npos) return host;
    const std::optional<std::string> canonical = net::canonical_name(host, deadline, name_servers);
    if (canonical && canonical->find('.') != std::string::npos) return *canonical;
    return host;
}

long sockmail(CallContext& ctx, std::string_view message, std::string_view sender_argument,
              std::string_view recipients_argument, long debug, const SmtpSetup& setup)
{
    // Settings first: a wrong one is the administrator's to see whatever
    // the call brings.
    const SmtpSettings& settings = setup.settings;
    std::optional<TlsMode> mode = tls_mode_named(settings.tls);
    if (!mode) {
        ctx.warn("velmar.smtp_tls is \"" + settings.tls +
                 "\", which is none of opportunistic, required and off; using opportunistic");
        mode = TlsMode::opportunistic;
    }
    std::optional<RelayAddress> relay;
    bool relay_malformed = false;
    if (!common::trim_space(settings.relay).empty()) {
        relay = relay_address(settings.relay);
        if (!relay) {
            ctx.warn("velmar.smtp_relay is \"" + settings.relay +
                     "\", which is not host:port (such as smtp.example.com:587); nothing is sent");
            relay_malformed = true;
        }
    }
    std::string helo = common::trim_space(settings.helo_name);
    if (!helo.empty() && !is_helo_name(helo)) {
        ctx.warn("velmar.helo_name is \"" + settings.helo_name +
                 "\", which is not a host name; this host's own name is used");
        helo.clear();
    }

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
    const std::vector<std::string_view> items = list_items(list);
    if (items.empty()) return 0;
    if (sender.empty()) {
        ctx.warn("no sender address: the sender argument is empty and the message's header has no From: address");
        return 1;
    }
    if (relay_malformed) return 1;

    Dialogue dialogue(ctx, setup, debug, helo, *mode);
    if (relay) {
        std::vector<std::string> recipients;
        recipients.reserve(items.size());
        for (std::string_view item : items) recipients.push_back(clean_recipient(item));
        return dialogue.deliver_relayed(*relay, sender, recipients, message);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string recipient = clean_recipient(items[i]);
        if (dialogue.deliver_one(sender, recipient, message) != 0) return long(i + 1);
    }
    return 0;
}

}  // namespace velmar::mail

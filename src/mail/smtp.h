// Delivery of a finished message over SMTP: straight to each recipient's
// mail exchanger (one connection and one dialogue per recipient, in list
// order, stopping at the first recipient that fails), or through a relay
// in one transaction for every recipient. STARTTLS where the server offers
// it, a login only once TLS is up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"
#include "net/stream.h"

namespace velmar::mail {

// How a direct delivery uses TLS.
enum class TlsMode {
    // STARTTLS whenever the exchanger offers it, its certificate unchecked
    // (an encrypted channel beats a plain one, RFC 7435); in the clear when
    // it offers none or the handshake fails.
    opportunistic,
    // STARTTLS with the certificate verified and its name checked, or the
    // recipient fails.
    required,
    // The plain dialogue: HELO, no TLS.
    off,
};

// A relay as "host:port".
struct RelayAddress {
    std::string host;
    uint16_t port = 0;
};

// The settings as the administrator wrote them (php.ini), read by the
// handler; sockmail interprets and checks them.
struct SmtpSettings {
    std::string helo_name;  // empty: this_host_name()
    // "opportunistic", "required" or "off". Empty is off too: PHP's ini
    // reader turns a bare off (no, false, none) into the empty text.
    std::string tls = "opportunistic";
    std::string cafile;  // empty: the system's CA store
    std::string relay;   // "host:port"; empty: each recipient's exchanger
    std::string user;    // empty: no login
    std::string password;
};

// What a delivery needs from its surroundings. The defaults are the real
// ones; tests put a loopback server in their place.
struct SmtpSetup {
    // default_socket_timeout in seconds: each lookup, the connect, the TLS
    // handshake, every wait for room to send and every whole reply;
    // negative means no limit.
    double timeout_seconds = 60;
    uint16_t port = 25;
    SmtpSettings settings;
    // The host that receives a recipient's mail; empty: find_mail_exchanger.
    std::function<std::string(std::string_view recipient)> exchanger;
    // Name servers for the host lookups, "address:port" items separated by
    // commas; empty: the system's (a test names a resolver of its own).
    std::string name_servers;
    // Page output for the transcript; may throw to end the call.
    std::function<void(std::string_view)> output;
};

// The whole of sockmail_lib: 0 when every recipient took the message (or
// there was none), else the position of the first that did not, counted
// from 1 over the non-empty items of the list.
long sockmail(CallContext& ctx, std::string_view message, std::string_view sender_argument,
              std::string_view recipients_argument, long debug, const SmtpSetup& setup);

// ---- the steps, each on its own ---------------------------------------------

// The TLS mode a setting names (any letter case, blanks around it ignored;
// empty is off); none for any other text.
std::optional<TlsMode> tls_mode_named(std::string_view text);

// "host:port" (blanks around it ignored, a port from 1 to 65535); none when
// the text is not of that form.
std::optional<RelayAddress> relay_address(std::string_view text);

// The extensions an EHLO reply lists, one per line after the greeting line,
// blanks around each removed and letters as sent ("STARTTLS", "AUTH PLAIN
// login", "SIZE 1000").
std::vector<std::string> ehlo_extensions(std::string_view reply);

// Is the keyword (case-insensitive) one of the extensions, and for AUTH, the
// mechanism one it lists?
bool offers(const std::vector<std::string>& extensions, std::string_view keyword);
bool offers_auth(const std::vector<std::string>& extensions, std::string_view mechanism);

// The AUTH PLAIN initial response (RFC 4616): Base64 of NUL, the user, NUL,
// the password.
std::string plain_credentials(std::string_view user, std::string_view password);

// The value of the first header field of that name (any letter case) in the
// message's header section, which ends at the first empty line; folded
// lines are unfolded. None when the header has no such field.
std::optional<std::string> header_value(std::string_view message, std::string_view name);

// The address of a sender text: the text inside the last pair of angle
// brackets, and whatever follows that pair; the whole text when there is
// no pair. Carriage returns and line feeds are removed, then the white
// space around it.
std::string sender_address(std::string_view text);

// The items of a comma-separated list that are not empty or blank, in order.
std::vector<std::string_view> list_items(std::string_view list);

// A recipient item reduced to its address: what follows its last "<", up
// to a ">" (on each line), without any white space.
std::string clean_recipient(std::string_view item);

// The DATA content as sent: a "." doubled at the start of every line that
// begins with one, then the end-of-data line (after a line end of its own
// only where the message does not already end in CR LF, so that the
// receiver stores the message as it is).
std::string data_block(std::string_view message);

// Is the reply one of 220, 221, 250, 251 and 354 (the first three bytes of
// its last line)?
bool reply_accepted(std::string_view reply);

// The code of a reply's last line ("250"), or "" when it has none.
std::string_view reply_code(std::string_view reply);

// This host's fully qualified name, from gethostname and the resolver
// (within the deadline, asking `name_servers` as net::canonical_name does);
// "localhost" when there is none.
std::string this_host_name(const net::Deadline& deadline, std::string_view name_servers = {});

}  // namespace velmar::mail

// Delivery of a finished message straight to each recipient's mail
// exchanger over SMTP: one connection and one dialogue per recipient, in
// list order, stopping at the first recipient that fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"

namespace velmar::mail {

// What a delivery needs from its surroundings. The defaults are the real
// ones; tests put a loopback server in their place.
struct SmtpSetup {
    // default_socket_timeout in seconds: the connect, every wait for room to
    // send and every whole reply; negative means no limit.
    double timeout_seconds = 60;
    uint16_t port = 25;
    // The host that receives a recipient's mail (find_mail_exchanger).
    std::function<std::string(std::string_view recipient)> exchanger;
    // The name given in HELO (this_host_name).
    std::function<std::string()> helo_name;
    // Page output for the transcript; may throw to end the call.
    std::function<void(std::string_view)> output;
};

// The whole of sockmail_lib: 0 when every recipient took the message (or
// there was none), else the position of the first that did not, counted
// from 1 over the non-empty items of the list.
long sockmail(CallContext& ctx, std::string_view message, std::string_view sender_argument,
              std::string_view recipients_argument, long debug, const SmtpSetup& setup);

// ---- the steps, each on its own ---------------------------------------------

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

// This host's fully qualified name, from gethostname and the resolver;
// "localhost" when there is none.
std::string this_host_name();

}  // namespace velmar::mail

// Messages and redirects written into the page: an alert box with a step
// back or a redirect for graphical browsers, plain text with a timed
// redirect otherwise.
#pragma once

#include <string>
#include <string_view>

namespace velmar::html {

// Lynx, Links and w3m show no alert boxes.
bool is_text_browser(std::string_view user_agent);

// The message as the body of a single-quoted JavaScript string inside a
// SCRIPT element: escapes the caller wrote (\n, \t, \xNN, \uNNNN, ...)
// keep their meaning, any other backslash shows as written, and no message
// can end the string or the element or make the script fail to run.
std::string escape_alert(std::string_view message);

// An address made safe for a META refresh attribute: quotes, angle brackets
// and control bytes are percent-encoded; spaces too when asked.
std::string encode_redirect_address(std::string_view address, bool encode_spaces);

// action "1": go back (alert) or nothing (plain); "notice": nothing;
// anything else: the address to go to.
std::string compose_notice(std::string_view message, long script_flag, std::string_view action, long delay,
                           std::string_view user_agent);

// What perror_lib prints: an empty message, action or delay stand for their
// defaults ("Problem in your request!", "1", 5).
std::string perror_text(std::string_view message, long script_flag, std::string_view action, long delay,
                        std::string_view user_agent);

// What pnotice_lib prints; an empty message is a fatal error.
std::string pnotice_text(std::string_view message, long script_flag, std::string_view user_agent);

// What movepage_lib prints; an empty address is a fatal error.
std::string movepage_text(std::string_view url, long delay);

}  // namespace velmar::html

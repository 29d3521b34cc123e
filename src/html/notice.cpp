#include "html/notice.h"

#include "common/call.h"

namespace velmar::html {

namespace {

// The message lands between single quotes, which is why escape_alert escapes that quote and leaves
// double quotes alone.
constexpr std::string_view history_head = "<SCRIPT>\nalert('";
constexpr std::string_view history_tail = "');\nhistory.back();\n</SCRIPT>\n";
constexpr std::string_view alert_head = "<SCRIPT>\nalert('";
constexpr std::string_view alert_tail = "')\n</SCRIPT>\n";
constexpr std::string_view refresh_head = "<META http-equiv=\"refresh\" content=\"";
constexpr std::string_view refresh_tail = "\">\n";

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The address goes into a double-quoted attribute as it is, so callers must encode it first. A
// delay of 5 and "/a" give content="5;URL=/a".
std::string refresh_line(long delay, std::string_view encoded_address)
{
    std::string line;
    line.reserve(refresh_head.size() + 24 + encoded_address.size() + refresh_tail.size());
    line += refresh_head;
    line += std::to_string(delay);
    line += ";URL=";
    line += encoded_address;
    line += refresh_tail;
    return line;
}

}  // namespace

bool is_text_browser(std::string_view user_agent)
{
    return contains(user_agent, "Lynx") || contains(user_agent, "Links") || contains(user_agent, "w3m");
}

namespace {

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// U+2028 and U+2029 in UTF-8. No EUC-KR or CP949 text holds these bytes
// in a row: 0x80 is neither a lead nor a trail byte there.
bool is_line_separator_at(std::string_view text, size_t at)
{
    return at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x80' &&
           (text[at + 2] == '\xA8' || text[at + 2] == '\xA9');
}

// Whether the backslash at `at` and what follows it are an escape that any
// script engine reads as the caller meant, strict mode included. Octal
// escapes and "\0" before a digit are refused by strict code, and in
// Korean text a backslash before a number is a won sign ("\5000"), so
// those are not taken as escapes. A backslash before a line break would
// join the lines in the script, and the break itself is written as an
// escape here, so it is not one either.
bool begins_escape(std::string_view text, size_t at)
{
    const size_t n = text.size();
    if (at + 1 >= n) return false;
    const char c = text[at + 1];
    if (c == '\n' || c == '\r' || is_line_separator_at(text, at + 1)) return false;
    if (c == '0') return at + 2 >= n || !is_digit(text[at + 2]);
    if (c >= '1' && c <= '9') return false;
    if (c == 'x') return at + 3 < n && is_hex(text[at + 2]) && is_hex(text[at + 3]);
    if (c != 'u') return true;
    if (at + 2 < n && text[at + 2] == '{') {
        // a code point of any number of hex digits up to 10FFFF
        size_t k = at + 3;
        unsigned long value = 0;
        while (k < n && is_hex(text[k])) {
            const char h = text[k];
            value = value * 16 + static_cast<unsigned long>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            if (value > 0x10FFFF) return false;
            ++k;
        }
        return k > at + 3 && k < n && text[k] == '}';
    }
    if (at + 5 >= n) return false;
    for (size_t k = at + 2; k < at + 6; ++k) {
        if (!is_hex(text[k])) return false;
    }
    return true;
}

}  // namespace

std::string escape_alert(std::string_view message)
{
    std::string out;
    out.reserve(message.size() + message.size() / 4 + 8);
    size_t i = 0;
    const size_t n = message.size();
    while (i < n) {
        char c = message[i];
        if (c == '\\') {
            // A run of backslashes right before a quote, a "#" or the end
            // would otherwise take the escape meant for that quote, or the
            // closing quote itself; doubled, each shows as one backslash.
            size_t run = i;
            while (run < n && message[run] == '\\') ++run;
            size_t length = run - i;
            if (run == n || message[run] == '\'' || message[run] == '#') {
                out.append(2 * length, '\\');
            } else {
                // Pairs stand for one backslash each; a last one on its own
                // begins an escape with what follows, and is doubled where
                // that is no escape, so the box shows it and the script runs.
                out.append(length, '\\');
                if (length % 2 == 1 && !begins_escape(message, run - 1)) out += '\\';
            }
            i = run;
            continue;
        }
        if (is_line_separator_at(message, i)) {
            // raw, they end the string in older engines
            out += message[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 3;
            continue;
        }
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\'':
            out += "\\'";
            break;
        case '#':
            out += "\\#";
            break;
        case '<':
            out += '<';
            // "</" would end the SCRIPT element and "<!--" would change how
            // the page reads its end; the backslash is invisible in the
            // string.
            if (i + 1 < n && message[i + 1] == '/') {
                out += "\\/";
                ++i;
            } else if (message.substr(i + 1, 3) == "!--") {
                out += "\\!";
                ++i;
            }
            break;
        default:
            out += c;
            break;
        }
        ++i;
    }
    return out;
}

std::string encode_redirect_address(std::string_view address, bool encode_spaces)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(address.size() + 16);
    for (char ch : address) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool encode = c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || (c == ' ' && encode_spaces);
        if (encode) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string compose_notice(std::string_view message, long script_flag, std::string_view action, long delay,
                           std::string_view user_agent)
{
    const bool go_back = action == "1";
    const bool notice = action == "notice";
    const bool alert = script_flag != 0 && !user_agent.empty() && !is_text_browser(user_agent);

    std::string out;
    if (alert) {
        std::string escaped = escape_alert(message);
        out.reserve(escaped.size() + action.size() + 128);
        out += go_back ? history_head : alert_head;
        out += escaped;
        out += go_back ? history_tail : alert_tail;
        out += '\n';
        if (!go_back && !notice) {
            out += refresh_line(0, encode_redirect_address(action, true));
            out += '\n';
        }
    } else {
        out.reserve(message.size() + action.size() + 96);
        out += message;
        out += "\n\n";
        if (!go_back && !notice) {
            out += refresh_line(delay, encode_redirect_address(action, true));
            out += '\n';
        }
    }
    return out;
}

std::string perror_text(std::string_view message, long script_flag, std::string_view action, long delay,
                        std::string_view user_agent)
{
    if (message.empty()) message = "Problem in your request!";
    if (action.empty()) action = "1";
    if (delay == 0) delay = 5;
    std::string out = compose_notice(message, script_flag, action, delay, user_agent);
    out += '\n';
    return out;
}

std::string pnotice_text(std::string_view message, long script_flag, std::string_view user_agent)
{
    if (message.empty()) throw Fatal("Can't use null value of argument 1\n");
    return compose_notice(message, script_flag, "notice", 0, user_agent);
}

std::string movepage_text(std::string_view url, long delay)
{
    if (url.empty()) throw Fatal("Can't permit NULL value of url address\n");
    // Spaces stay as they are here, while compose_notice has them turned into "%20".
    return refresh_line(delay, encode_redirect_address(url, false));
}

}  // namespace velmar::html

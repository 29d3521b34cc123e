// SMTP reply reading: the bytes of a server, cut into pieces as a socket
// might hand them over (the first byte chooses the piece sizes), go through
// the reply buffer a connection keeps. Every reply taken is whole (each line
// before its last has "-" after the code, the last has not, and it ends in a
// line feed), the replies and what is left are the bytes as sent in order,
// and the pieces make no difference. Each reply's code, its acceptance and
// the extensions it would list after EHLO agree with each other; and the
// text read as the relay and TLS settings parses back to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "common/strings.h"
#include "mail/connection.h"
#include "mail/smtp.h"

namespace {

using namespace velmar::mail;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    fuzz::fail("%s: %s", what, fuzz::shown(text).c_str());
}

std::vector<std::string> replies_of(std::string_view bytes, unsigned piece, std::string& rest)
{
    ReplyBuffer buffer;
    std::vector<std::string> replies;
    size_t at = 0;
    // A bounded number of steps: every step adds at least one byte or ends.
    while (at < bytes.size()) {
        const size_t n = piece == 0 ? bytes.size() - at : std::min<size_t>(piece, bytes.size() - at);
        buffer.add(bytes.data() + at, n);
        at += n;
        while (std::optional<std::string> reply = buffer.take()) replies.push_back(std::move(*reply));
        piece = piece * 5 % 13;  // sizes that change from piece to piece
    }
    rest = buffer.take_rest();
    return replies;
}

std::string_view last_line(std::string_view reply)
{
    std::string_view body = reply.substr(0, reply.size() - 1);  // without the final LF
    const size_t lf = body.rfind('\n');
    return lf == std::string_view::npos ? body : body.substr(lf + 1);
}

void check_reply(const std::string& reply)
{
    if (reply.empty() || reply.back() != '\n') fail("a reply taken before its line end", reply);
    std::string_view lines(reply);
    size_t start = 0;
    for (;;) {
        const size_t lf = lines.find('\n', start);
        const std::string_view line = lines.substr(start, lf - start);
        const bool last = lf + 1 == lines.size();
        const bool continues = line.size() >= 4 && line[3] == '-';
        if (continues == last)
            fail(last ? "a reply cut after a continued line" : "a reply runs past its last line", reply);
        if (last) break;
        start = lf + 1;
    }

    const std::string_view code = reply_code(reply);
    const std::string_view final_line = last_line(reply);
    if (!code.empty()) {
        if (code.size() != 3 || final_line.substr(0, 3) != code) fail("a code that is not the last line's", reply);
        for (char c : code)
            if (c < '0' || c > '9') fail("a code that is no number", reply);
    }
    static const std::string_view accepted[] = {"220", "221", "250", "251", "354"};
    bool in_list = false;
    for (std::string_view a : accepted) in_list = in_list || code == a;
    if (reply_accepted(reply) != in_list) fail("acceptance that its code does not give", reply);

    const std::vector<std::string> extensions = ehlo_extensions(reply);
    size_t line_count = 0;
    for (char c : reply) line_count += c == '\n';
    if (extensions.size() + 1 > line_count && !extensions.empty()) fail("more extensions than lines", reply);
    for (const std::string& e : extensions) {
        if (e.empty() || e.find('\n') != std::string::npos) fail("an empty or broken extension", reply);
        if (velmar::common::trim_space(e) != e) fail("an extension with blanks around it", reply);
        // Its keyword is offered, in whatever letter case it is asked for.
        const std::string keyword = e.substr(0, e.find_first_of(" \t\v\f\r"));
        std::string upper = keyword, lower = keyword;
        for (char& c : upper) c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
        for (char& c : lower) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        if (!offers(extensions, keyword) || !offers(extensions, upper) || !offers(extensions, lower))
            fail("an extension that is not offered", e);
    }
    for (std::string_view mechanism : {"PLAIN", "login", "CRAM-MD5"}) {
        if (offers_auth(extensions, mechanism) && !offers(extensions, "auth"))
            fail("a login mechanism without AUTH", reply);
    }
}

void check_settings(std::string_view text)
{
    if (const std::optional<RelayAddress> relay = relay_address(text)) {
        if (relay->port == 0 || relay->host.empty()) fail("a relay without host or port", text);
        const std::string again = relay->host + ":" + std::to_string(relay->port);
        const std::optional<RelayAddress> back = relay_address(again);
        if (!back || back->host != relay->host || back->port != relay->port)
            fail("a relay that does not read back", text);
    }
    if (const std::optional<TlsMode> mode = tls_mode_named(text)) {
        const std::string name = velmar::common::trim_space(text);
        const char* expected = *mode == TlsMode::opportunistic ? "opportunistic"
                               : *mode == TlsMode::required    ? "required"
                                                               : "off";
        if (!velmar::common::ascii_iequal(name, expected) && !(*mode == TlsMode::off && name.empty()))
            fail("a TLS mode that its text does not name", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const unsigned piece = data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string rest, whole_rest;
    const std::vector<std::string> replies = replies_of(bytes, piece, rest);
    const std::vector<std::string> whole = replies_of(bytes, 0, whole_rest);
    if (replies != whole || rest != whole_rest) fail("replies that depend on how the bytes arrive", bytes);
    std::string joined;
    for (const std::string& r : replies) {
        check_reply(r);
        joined += r;
    }
    if (joined + rest != bytes) fail("replies that are not the bytes as sent", bytes);
    if (!rest.empty() && reply_end(rest) != std::string_view::npos) fail("a whole reply left behind", rest);

    // The first line as the relay and TLS settings.
    check_settings(bytes.substr(0, bytes.find('\n')));
    return 0;
}

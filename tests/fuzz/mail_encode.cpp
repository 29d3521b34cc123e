// Encoded words and folding: the Subject and To: encoders and the
// attachment's name in RFC 2047 and RFC 2231 form, each read back by a
// decoder of this target's own. The first byte chooses the charset label;
// the rest, up to a NUL byte, is the subject, the recipient list and the
// file name at once. What is asserted:
// - the subject's encoded words decode to the subject, its lines (after
//   "Subject: ") hold at most 998 characters, and fold with CR LF and a
//   blank;
// - the To: value's lines hold at most 998 characters whenever every item
//   of the list could stand on a line of its own, and fold only with CR LF
//   and a blank;
// - the attachment headers carry no 8-bit byte and no line over 78
//   characters when the name has 8-bit bytes, and both forms of the name
//   (the encoded words of name= and the pieces of filename*=) give back
//   the name as it goes between quotes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "common/call.h"
#include "mail/compose.h"
#include "text_tools.h"

namespace {

using namespace velmar::mail;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    fuzz::fail("%s: %s", what, fuzz::shown(text).c_str());
}

// The concatenated text of every "=?label?B?...?=" word; each must end.
std::string decode_words(std::string_view value, std::string_view label)
{
    const std::optional<std::string> text = velmar::test::decode_words(value, label);
    if (!text) fail("an encoded word without its end", value);
    return *text;
}

// Lines of the text, each checked against `limit`; CR and LF come only as
// a pair, and in a folded value every line after the first begins with a
// blank.
void check_lines(std::string_view text, size_t first_column, size_t limit, const char* what, bool folded = true)
{
    size_t start = 0;
    bool first = true;
    for (;;) {
        const size_t crlf = text.find("\r\n", start);
        const std::string_view line = text.substr(start, crlf == std::string_view::npos ? crlf : crlf - start);
        if (line.find_first_of("\r\n") != std::string_view::npos) fail("a bare CR or LF", text);
        if (folded && !first && (line.empty() || (line[0] != ' ' && line[0] != '\t')))
            fail("a fold without a blank", text);
        if ((first ? first_column : 0) + line.size() > limit) fail(what, text);
        if (crlf == std::string_view::npos) return;
        first = false;
        start = crlf + 2;
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name that the filename*= pieces of a Content-Disposition give back:
// one "filename*=" or the numbered "filename*N*=" in order, the first
// after the charset and "''", each up to its ";" or line end.
std::string rfc2231_name(std::string_view headers, std::string_view label)
{
    const std::string_view rest = headers.substr(headers.find("Content-Disposition: inline;"));
    const std::string prefix = std::string(label) + "''";
    std::string encoded;
    auto piece_at = [&](size_t start, bool first) {
        if (first) {
            if (rest.compare(start, prefix.size(), prefix) != 0) fail("a first piece without its charset", headers);
            start += prefix.size();
        }
        encoded.append(rest.substr(start, rest.find_first_of(";\r", start) - start));
    };
    const size_t single = rest.find("filename*=");
    if (single != std::string_view::npos) {
        piece_at(single + 10, true);
    } else {
        for (unsigned piece = 0; piece < 10000; ++piece) {
            const std::string key = "filename*" + std::to_string(piece) + "*=";
            const size_t at = rest.find(key);
            if (at == std::string_view::npos) break;
            piece_at(at + key.size(), piece == 0);
        }
    }
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        const int hi = i + 2 < encoded.size() ? hex_digit(encoded[i + 1]) : -1;
        const int lo = i + 2 < encoded.size() ? hex_digit(encoded[i + 2]) : -1;
        if (hi < 0 || lo < 0) fail("a bad %XX in filename*", headers);
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

void check_attachment(std::string_view name, std::string_view label)
{
    const std::string quoted = quoted_name_text(name);
    const std::string headers = attachment_headers("application/octet-stream", name, label);
    bool eight_bit = false;
    for (char c : quoted) eight_bit = eight_bit || static_cast<unsigned char>(c) >= 0x80;
    if (!eight_bit) {
        if (headers.find("name=\"" + quoted + "\"\r\n") == std::string::npos ||
            headers.find("filename=\"" + quoted + "\"\r\n") == std::string::npos)
            fail("an ASCII name not quoted as it is", headers);
        return;
    }
    for (char c : headers)
        if (static_cast<unsigned char>(c) >= 0x80) fail("an 8-bit byte in the attachment headers", headers);
    check_lines(std::string_view(headers).substr(0, headers.size() - 2), 0, 78, "an attachment header line over 78",
                false);
    const size_t type_end = headers.find("Content-Transfer-Encoding:");
    if (decode_words(std::string_view(headers).substr(0, type_end), label) != quoted)
        fail("name= words that do not give the name back", headers);
    if (rfc2231_name(headers, label) != quoted) fail("filename*= pieces that do not give the name back", headers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static const std::string_view labels[] = {"EUC-KR", "UTF-8", "US-ASCII"};
    const std::string_view label = labels[data[0] % 3];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));

    velmar::CallContext ctx;
    if (!text.empty()) {
        const std::string subject = encode_subject(text, label);
        if (decode_words(subject, label) != text) fail("subject words that do not give the subject back", subject);
        check_lines(subject, 9, kMaxHeaderLine, "a Subject line over 998");

        std::string list;
        try {
            list = encode_to_list(ctx, text, label);
        } catch (const velmar::Fatal&) {
            // No valid address in it: the script ends, nothing to check.
        }
        if (!list.empty()) {
            // An item holds the address and its name; one of up to 900 bytes
            // fits on a line of its own, whatever is made of it.
            bool foldable = true;
            size_t start = 0;
            while (start <= text.size()) {
                size_t comma = text.find(',', start);
                if (comma == std::string_view::npos) comma = text.size();
                foldable = foldable && comma - start <= 900;
                start = comma + 1;
            }
            check_lines(list, 4, foldable ? kMaxHeaderLine : size_t(-1), "a To: line over 998");
        }
    }
    check_attachment(text, label);
    return 0;
}

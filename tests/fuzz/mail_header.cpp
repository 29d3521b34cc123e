// The header section read for delivery: the From: and To: values as
// sockmail takes them from a message, the sender's address and the
// recipients of the list, each held to what it promises. A value is there
// exactly when a line of the header section (before its first empty line)
// names the field, it holds no line feed, and it begins with what follows
// the colon on that line. The sender's address holds no line break and no
// blank at its ends; the list's items are the non-blank pieces between its
// commas, in order; a recipient's address holds no blank and no "<".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "common/ascii.h"
#include "common/strings.h"
#include "mail/smtp.h"

namespace {

using namespace velmar::mail;
using velmar::common::is_ascii_space;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    fuzz::fail("%s: %s", what, fuzz::shown(text).c_str());
}

// The text after "name:" on the first header line that names the field, or
// none. Written apart from the routine under test: the header section is cut
// off first (before the first line that is empty once a final CR is taken
// off), then its lines are searched back to front, keeping the earliest.
std::optional<std::string_view> field_line(std::string_view message, std::string_view name)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < message.size();) {
        const size_t lf = std::min(message.find('\n', start), message.size());
        std::string_view line = message.substr(start, lf - start);
        if (line == "" || line == "\r") break;
        if (line.back() == '\r') line = line.substr(0, line.size() - 1);
        lines.push_back(line);
        start = lf + 1;
    }
    std::optional<std::string_view> found;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string_view line = *it;
        const size_t colon = line.find(':');
        if (colon != name.size()) continue;
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        bool same = true;
        for (size_t k = 0; k < colon && same; ++k) same = lower(line[k]) == lower(name[k]);
        if (same) found = line.substr(colon + 1);
    }
    return found;
}

bool blank(std::string_view text)
{
    for (char c : text)
        if (!is_ascii_space(static_cast<unsigned char>(c))) return false;
    return true;
}

void check_list(std::string_view list)
{
    const std::vector<std::string_view> items = list_items(list);
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string_view piece = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (!blank(piece)) pieces.push_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (items.size() != pieces.size()) fail("list items that are not its non-blank pieces", list);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].data() != pieces[i].data() || items[i].size() != pieces[i].size())
            fail("a list item out of place", list);
        const std::string address = clean_recipient(items[i]);
        if (address.size() > items[i].size()) fail("a recipient longer than its item", items[i]);
        for (char c : address) {
            if (is_ascii_space(static_cast<unsigned char>(c)) || c == '<')
                fail("a recipient with a blank or '<'", items[i]);
        }
        // Without brackets nothing but the blanks goes.
        if (items[i].find_first_of("<>") == std::string_view::npos) {
            std::string kept;
            for (char c : items[i])
                if (!is_ascii_space(static_cast<unsigned char>(c))) kept.push_back(c);
            if (kept != address) fail("a recipient without brackets that lost more than blanks", items[i]);
        }
    }
}

void check_sender(std::string_view text)
{
    const std::string address = sender_address(text);
    if (address.find_first_of("\r\n") != std::string::npos) fail("a sender address with a line break", text);
    if (velmar::common::trim_space(address) != address) fail("a sender address with blanks at its ends", text);
    if (address.size() > text.size()) fail("a sender address longer than its text", text);
    if (text.find('<') == std::string_view::npos) {
        std::string kept;
        for (char c : text)
            if (c != '\r' && c != '\n') kept.push_back(c);
        if (velmar::common::trim_space(kept) != address) fail("a sender without brackets that changed", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"From", "To"}) {
        const std::optional<std::string> value = header_value(message, name);
        const std::optional<std::string_view> line = field_line(message, name);
        if (value.has_value() != line.has_value()) fail("a field found by one reading and not the other", message);
        if (!value) continue;
        if (value->find('\n') != std::string::npos) fail("a header value with a line feed", *value);
        if (value->compare(0, line->size(), *line) != 0) fail("a value that does not begin with its line", *value);
        if (name == "From") {
            check_sender(*value);
        } else {
            check_list(*value);
        }
    }
    // The whole input as the arguments would give them too.
    check_sender(message);
    check_list(message);
    return 0;
}

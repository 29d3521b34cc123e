#include "mail/compose.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "checks/checks.h"
#include "common/base64.h"
#include "common/patterns.h"
#include "common/strings.h"
#include "mail/mime.h"

namespace velmar::mail {

using common::base64_encode_buf;
using common::base64_lines_size;
using common::trim_space;
using common::write_base64_lines;

namespace {

constexpr std::string_view kCrlf = "\r\n";

const common::Regex& bracket_address_re()
{
    static const common::Regex re("/[^<]*<([^>]+)>.*/i");
    return re;
}

const common::Regex& bracket_name_re()
{
    static const common::Regex re("/([^<]*)<[^>]+>.*/i");
    return re;
}

const common::Replacement& group_one()
{
    static const common::Replacement rep("\\1");
    return rep;
}

// The text the pattern leaves, or the text itself when a run fails (its
// warning is in ctx); such a text then fails the address check.
std::string replaced(CallContext& ctx, const common::Regex& re, const common::Replacement& rep, std::string_view text)
{
    std::optional<std::string> out = common::preg_replace(ctx, re, rep, text);
    return out ? std::move(*out) : std::string(text);
}

struct NamedAddress {
    std::string address;
    std::string name;
};

// "Name <address>" or a bare address.
NamedAddress split_named(CallContext& ctx, std::string_view item)
{
    NamedAddress out;
    if (item.find('<') == std::string_view::npos) {
        out.address = trim_space(item);
        return out;
    }
    out.address = trim_space(replaced(ctx, bracket_address_re(), group_one(), item));
    out.name = trim_space(replaced(ctx, bracket_name_re(), group_one(), item));
    return out;
}

bool valid_address(CallContext& ctx, std::string_view address)
{
    return checks::match_address(ctx, address, 0) == 1;
}

std::string encoded_word(std::string_view bytes, std::string_view label)
{
    std::string out;
    out.reserve(label.size() + 7 + (bytes.size() + 2) / 3 * 4);
    out.append("=?").append(label).append("?B?").append(base64_encode_buf(bytes)).append("?=");
    return out;
}

// Bytes of the character that starts at text[i]: two for a CP949 lead byte
// with a byte after it in EUC-KR text, a whole UTF-8 sequence in other text
// (ASCII is one byte either way), else one.
size_t character_length(std::string_view text, size_t i, bool euc_kr)
{
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t left = text.size() - i;
    if (euc_kr) return c >= 0x81 && c <= 0xFE && left >= 2 ? 2 : 1;
    size_t n = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (c >= 0xF8) n = 1;
    if (n > left) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// A line that holds encoded words has at most 76 characters; each word's
// frame ("=?", the label, "?B?", "?=") takes its share of them.
constexpr size_t kEncodedLine = 76;

// Bytes of the text that fit into one encoded word on a line that already
// has `column` characters: whole groups of three for the Base64 left.
size_t word_bytes(std::string_view label, size_t column)
{
    const size_t frame = label.size() + 7;
    const size_t room = kEncodedLine > column + frame + 4 ? kEncodedLine - column - frame : 4;
    return room / 4 * 3;
}

// The text as encoded words for a header line that has `column` characters
// before them and `tail` after them on the last line: one word when that
// fits in a header line, else words cut between whole characters, each on a
// line of its own after the first (folded with CR LF and one space).
std::string encoded_phrase(std::string_view text, std::string_view label, size_t column, size_t tail)
{
    std::string single = encoded_word(text, label);
    if (column + single.size() + tail <= kMaxHeaderLine) return single;
    const bool euc_kr = label == "EUC-KR";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t budget = word_bytes(label, out.empty() ? column : 1);
        size_t end = i;
        while (end < text.size()) {
            const size_t n = character_length(text, end, euc_kr);
            if (end + n - i > budget && end > i) break;
            end += n;
        }
        if (!out.empty()) out.append("\r\n ");
        out.append(encoded_word(text.substr(i, end - i), label));
        i = end;
    }
    return out;
}

// Characters after the last line break of the text, given that the text
// started at `column`.
size_t column_after(std::string_view text, size_t column)
{
    const size_t brk = text.rfind('\n');
    return brk == std::string_view::npos ? column + text.size() : text.size() - brk - 1;
}

// "=?label?B?name?= <address>" for a name, the address alone without one;
// `after` characters follow it on its last line.
std::string named_entry(const NamedAddress& item, std::string_view label, size_t column, size_t after = 0)
{
    if (item.name.empty()) return item.address;
    std::string out = encoded_phrase(item.name, label, column, item.address.size() + 3 + after);
    out.append(" <").append(item.address).append(">");
    return out;
}

struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    size_t capacity = 0;
};

// The file's bytes, not zeroed before they are read over; `opened` is
// false when it cannot be opened or read.
FileBytes read_whole_file(std::string_view path, bool& opened)
{
    opened = false;
    FileBytes content;
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Only a regular file is attached: a directory does not read, a device
    // or a pipe may never end (/dev/zero) or wait for ever (a FIFO).
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return content;
    // One read as large as the file is now and a byte more: a regular file
    // reads short only at its end, so a file that has not grown is read in
    // one call. One that grows meanwhile is read on until a read returns
    // nothing.
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    for (;;) {
        if (content.size == capacity) capacity = capacity * 2;
        if (capacity != content.capacity) {
            std::unique_ptr<char[]> bigger(new char[capacity]);
            if (content.size) std::memcpy(bigger.get(), content.data.get(), content.size);
            content.data = std::move(bigger);
            content.capacity = capacity;
        }
        const ssize_t got = ::read(fd, content.data.get() + content.size, capacity - content.size);
        if (got < 0 && errno == EINTR) continue;
        // A file whose reading fails is no file to attach either, rather
        // than an empty or cut attachment.
        if (got < 0) return content;
        if (got == 0) break;
        content.size += static_cast<size_t>(got);
        if (content.size < capacity) break;
    }
    opened = true;
    return content;
}

// The path as it is named in a message: a NUL byte written as "\0".
std::string printable_path(std::string_view path)
{
    std::string out;
    for (char c : path) {
        if (c == '\0') {
            out.append("\\0");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

namespace {

// Decimal and hexadecimal digits written with at least `width` digits, as
// printf's %0*lu and %0*lx would, without its format parsing on every
// message.
void append_number(std::string& out, unsigned long value, int width, unsigned base = 10)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    for (int k = n; k < width; ++k) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

// A number of at least `width` characters, the sign among them, as %0*ld.
void append_field(std::string& out, long value, int width)
{
    if (value < 0) {
        out.push_back('-');
        append_number(out, 0UL - static_cast<unsigned long>(value), width - 1);
        return;
    }
    append_number(out, static_cast<unsigned long>(value), width);
}

}  // namespace

std::string_view charset_label(std::string_view language)
{
    const std::string trimmed = trim_space(language);
    for (std::string_view korean : {"ko", "euc-kr", "cp949"})
        if (common::ascii_iequal(trimmed, korean)) return "EUC-KR";
    for (std::string_view utf8 : {"utf-8", "utf8"})
        if (common::ascii_iequal(trimmed, utf8)) return "UTF-8";
    return "US-ASCII";
}

std::string make_boundary(long seconds, long micros)
{
    std::string x;
    append_number(x, static_cast<unsigned long>(micros % 1000000), 5, 16);
    append_number(x, static_cast<unsigned long>(seconds), 7, 16);
    const std::string_view xs(x);
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::string y;
    for (size_t i = 1; i < 9 && i < xs.size(); ++i) y.push_back(up(xs[i]));
    std::string z;
    const size_t tail_start = xs.size() >= 8 ? xs.size() - 8 : 0;
    for (size_t i = xs.size(); i > tail_start; --i) z.push_back(up(xs[i - 1]));
    std::string out = "--=_NextPart_000_0";
    out.push_back(up(xs[3]));
    out.push_back(up(xs[1]));
    out.push_back(up(xs[0]));
    out.append("_").append(y).append(".").append(z);
    return out;
}

std::string make_date(std::time_t t, const TimeZone& zone)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const LocalTime tm = zone.local(t);
    long offset = tm.utc_offset / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    std::string out;
    out.reserve(32);
    out.append(days[tm.weekday % 7]).append(", ");
    append_field(out, tm.day, 2);
    out.append(" ").append(months[(tm.month - 1) % 12]).append(" ");
    append_field(out, tm.year, 4);
    out.push_back(' ');
    append_field(out, tm.hour, 2);
    out.push_back(':');
    append_field(out, tm.minute, 2);
    out.push_back(':');
    append_field(out, tm.second, 2);
    out.push_back(' ');
    out.push_back(sign);
    append_field(out, offset / 60, 2);
    append_field(out, offset % 60, 2);
    return out;
}

std::string id_time_digits(std::time_t t, const TimeZone& zone)
{
    const LocalTime tm = zone.local(t);
    std::string out;
    out.reserve(16);
    append_field(out, tm.year, 4);
    append_field(out, tm.month, 2);
    append_field(out, tm.day, 2);
    append_field(out, tm.hour, 2);
    append_field(out, tm.minute, 2);
    append_field(out, tm.second, 2);
    return out;
}

// The three replacements of the rule, each by "", as one pass over the text
// (the patterns themselves take time quadratic in the text on runs of "<BODY"
// or "<a" that no ">" closes; compose_test holds this to them):
//   ":^.*<BODY[^>]*>:si"   everything up to the first ">" after the last
//                          "<BODY" (any case) that a ">" follows;
//   ":<\/BODY>.*$:si"      the first "</BODY>" and everything after it;
//   ":</?[a-z][^>]*>:si"   "<", maybe "/", a letter, up to the next ">".
std::string html_to_text(std::string_view html)
{
    auto starts_with_nocase = [](std::string_view text, size_t at, std::string_view word) {
        if (text.size() - at < word.size()) return false;
        return common::ascii_iequal(text.substr(at, word.size()), word);
    };
    std::string_view text = html;
    const size_t last_close = text.rfind('>');
    if (last_close != std::string_view::npos) {
        for (size_t at = last_close >= 5 ? last_close - 5 + 1 : 0; at-- > 0;) {
            if (text[at] == '<' && starts_with_nocase(text, at, "<body")) {
                text.remove_prefix(text.find('>', at + 5) + 1);
                break;
            }
        }
    }
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (starts_with_nocase(text, at, "</body>")) {
            text = text.substr(0, at);
            break;
        }
    }
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    size_t next_close = text.find('>');
    for (size_t at = text.find('<'); at != std::string_view::npos && next_close != std::string_view::npos;
         at = text.find('<', at)) {
        size_t letter = at + 1;
        if (letter < text.size() && text[letter] == '/') ++letter;
        if (letter >= text.size() || !is_letter(text[letter])) {
            ++at;
            continue;
        }
        if (next_close < letter) next_close = text.find('>', letter);
        if (next_close == std::string_view::npos) break;
        out.append(text, copied, at - copied);
        copied = at = next_close + 1;
        next_close = text.find('>', at);
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::string encode_from(CallContext& ctx, std::string_view sender, std::string_view label)
{
    if (sender.empty()) throw Fatal("Don't exist FROM address.");
    const NamedAddress from = split_named(ctx, sender);
    if (!valid_address(ctx, from.address)) throw Fatal(from.address + " is invalid email address form.");
    return named_entry(from, label, 6);  // after "From: "
}

std::string encode_to_list(CallContext& ctx, std::string_view recipients, std::string_view label)
{
    if (recipients.empty()) throw Fatal("Don't exist TO address.");
    // The valid items first, so that each is laid out knowing whether a
    // comma follows it.
    std::vector<NamedAddress> entries;
    bool first_item = true;
    size_t start = 0;
    while (start <= recipients.size()) {
        size_t comma = recipients.find(',', start);
        if (comma == std::string_view::npos) comma = recipients.size();
        const std::string_view item = recipients.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        const bool is_first = first_item;
        first_item = false;
        NamedAddress entry = split_named(ctx, item);
        if (!valid_address(ctx, entry.address)) continue;
        // The first item without a name keeps its brackets, rebuilt from the
        // checked address so that nothing else of the item reaches the header.
        if (is_first && entry.name.empty() && item.find('<') != std::string_view::npos)
            entry.address = "<" + entry.address + ">";
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) throw Fatal("Don't exist valid TO address.");

    // Every item but the last leaves room for its comma on the line where
    // it ends. Lines fold after a comma; only after an item that fills a
    // line alone does the comma begin the next line.
    std::string list;
    size_t column = 4;  // after "To: "
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t comma = i + 1 < entries.size() ? 1 : 0;
        if (i == 0) {
            list = named_entry(entries[i], label, column, comma);
            column = column_after(list, column);
            continue;
        }
        if (column + 1 <= kMaxHeaderLine) {
            list.push_back(',');
            ++column;
        } else {
            list.append("\r\n ,");
            column = 2;
        }
        std::string text = named_entry(entries[i], label, column + 1, comma);
        const size_t first_line = std::min(text.find('\r'), text.size());
        const size_t room = first_line == text.size() ? comma : 0;
        if (column + 1 + first_line + room <= kMaxHeaderLine) {
            list.push_back(' ');
            column = column_after(text, column + 1);
        } else {
            list.append("\r\n ");
            text = named_entry(entries[i], label, 1, comma);
            column = column_after(text, 1);
        }
        list.append(text);
    }
    return list;
}

std::string encode_subject(std::string_view subject, std::string_view label)
{
    if (subject.empty()) throw Fatal("Don't exists mail subject.");
    return encoded_phrase(subject, label, 9, 0);  // after "Subject: "
}

std::string_view attachment_file_name(std::string_view path)
{
    size_t cut = path.rfind('/');
    if (cut == std::string_view::npos) cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string quoted_name_text(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\' || b < 0x20 || b == 0x7F) c = '_';
    }
    return out;
}

namespace {

// RFC 2231's attribute-char (RFC 5987 spells it out): what stands for itself
// in an extended parameter value; every other byte is written %XX.
bool attribute_char(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

void append_percent_encoded(std::string& out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (attribute_char(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

size_t percent_encoded_size(std::string_view bytes)
{
    size_t n = 0;
    for (char ch : bytes) n += attribute_char(static_cast<unsigned char>(ch)) ? 1 : 3;
    return n;
}

bool has_8bit(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The header lines a reader may not take longer than this (RFC 5322's
// SHOULD), CR LF not counted; an encoded word has at most 76 characters.
constexpr size_t kFoldedLine = 78;

// "Content-Disposition: inline; filename*=..." for a name with 8-bit bytes:
// on one line when it fits, else numbered continuations on lines of their
// own, each holding whole characters of the label's charset so that every
// piece decodes by itself.
std::string disposition_line(std::string_view name, std::string_view label)
{
    static constexpr std::string_view kStart = "Content-Disposition: inline;";
    std::string single(kStart);
    single.append(" filename*=").append(label).append("''");
    if (single.size() + percent_encoded_size(name) <= kFoldedLine) {
        append_percent_encoded(single, name);
        return single.append(kCrlf);
    }
    const bool euc_kr = label == "EUC-KR";
    std::string out(kStart);
    size_t i = 0;
    for (unsigned piece = 0; i < name.size(); ++piece) {
        std::string line = " filename*" + std::to_string(piece) + "*=";
        if (piece == 0) line.append(label).append("''");
        // Room for the characters and the ";" that follows every piece but
        // the last; a piece holds one character at least.
        size_t end = i;
        size_t used = line.size() + 1;
        while (end < name.size()) {
            const size_t n = character_length(name, end, euc_kr);
            const size_t cost = percent_encoded_size(name.substr(end, n));
            if (used + cost > kFoldedLine && end > i) break;
            used += cost;
            end += n;
        }
        append_percent_encoded(line, name.substr(i, end - i));
        i = end;
        out.append(piece == 0 ? "\r\n" : ";\r\n").append(line);
    }
    return out.append(kCrlf);
}

// "Content-Type: type; name=\"=?label?B?...?=\"" for a name with 8-bit
// bytes: readers that know no RFC 2231 take the name from here. Long names
// are several encoded words, cut between whole characters, separated by
// folding white space inside the quotes.
std::string type_line(std::string_view type, std::string_view name, std::string_view label)
{
    std::string single = std::string("Content-Type: ").append(type).append("; name=\"");
    const std::string word = encoded_word(name, label);
    if (single.size() + word.size() + 1 <= kFoldedLine) return single.append(word).append("\"\r\n");
    const bool euc_kr = label == "EUC-KR";
    std::string out = std::string("Content-Type: ").append(type).append(";\r\n name=\"");
    size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        // After ' name="' or ' ', and a closing '"' on the last line.
        const size_t budget = word_bytes(label, first ? 8 : 2);
        size_t end = i;
        while (end < name.size()) {
            const size_t n = character_length(name, end, euc_kr);
            if (end + n - i > budget && end > i) break;
            end += n;
        }
        if (!first) out.append("\r\n ");
        out.append(encoded_word(name.substr(i, end - i), label));
        first = false;
        i = end;
    }
    return out.append("\"\r\n");
}

}  // namespace

std::string attachment_headers(std::string_view type, std::string_view file_name, std::string_view label)
{
    const std::string quoted = quoted_name_text(file_name);
    if (!has_8bit(quoted)) {
        std::string out = std::string("Content-Type: ").append(type).append("; name=\"").append(quoted);
        out.append("\"\r\nContent-Transfer-Encoding: base64\r\n");
        return out.append("Content-Disposition: inline; filename=\"").append(quoted).append("\"\r\n");
    }
    std::string out = type_line(type, quoted, label);
    out.append("Content-Transfer-Encoding: base64\r\n");
    return out.append(disposition_line(quoted, label));
}

std::string message_id_number()
{
    static std::once_flag drawn;
    static unsigned process_draw = 0;
    static std::atomic<unsigned long> made{0};
    std::call_once(drawn, [] {
        timeval now{};
        gettimeofday(&now, nullptr);
        std::seed_seq seed{static_cast<unsigned>(now.tv_sec), static_cast<unsigned>(now.tv_usec),
                           static_cast<unsigned>(getpid())};
        std::mt19937 generator(seed);
        process_draw = std::uniform_int_distribution<unsigned>(0, 99999)(generator);
    });
    const unsigned long count = made.fetch_add(1, std::memory_order_relaxed) % 1000000;
    std::string out;
    out.reserve(24);
    append_field(out, static_cast<long>(getpid()), 1);
    append_number(out, process_draw, 5);
    append_number(out, count, 6);
    return out;
}

std::string ClockStamps::boundary()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    long seconds = now.tv_sec, micros = now.tv_usec;
    // A clock that has not moved since the last reading, or is behind it,
    // would repeat a boundary: take the microsecond after the last one. The
    // last one may already lie in the next second (many boundaries in the
    // last microseconds of a second run ahead of the clock), so whole
    // readings are compared, not the microseconds of equal seconds alone.
    if (seconds < last_seconds_ || (seconds == last_seconds_ && micros <= last_micros_)) {
        seconds = last_seconds_;
        micros = last_micros_ + 1;
        if (micros >= 1000000) {
            micros = 0;
            ++seconds;
        }
    }
    last_seconds_ = seconds;
    last_micros_ = micros;
    return make_boundary(seconds, micros);
}

std::time_t now_seconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return now.tv_sec;
}

std::time_t ClockStamps::moment()
{
    if (moment_ == -1) moment_ = now_seconds();
    return moment_;
}

std::string ClockStamps::date()
{
    return make_date(moment(), zone_);
}

std::string ClockStamps::message_id(std::string_view local_part)
{
    std::string id = id_time_digits(moment(), zone_);
    id.append(message_id_number()).append("@").append(local_part);
    return id;
}

// ---- the message as pieces ----------------------------------------------

void Message::text(std::string piece)
{
    if (!pieces_.empty() && !pieces_.back().encoded) {
        pieces_.back().bytes_owned.append(piece);
        return;
    }
    Piece p;
    p.bytes_owned = std::move(piece);
    pieces_.push_back(std::move(p));
}

void Message::encoded(std::string_view bytes)
{
    Piece p;
    p.encoded = true;
    p.source = bytes;
    pieces_.push_back(std::move(p));
}

std::string_view Message::keep(std::unique_ptr<char[]> bytes, size_t size)
{
    buffers_.push_back(std::move(bytes));
    return std::string_view(buffers_.back().get(), size);
}

std::string_view Message::keep(std::string bytes)
{
    owned_.push_back(std::make_unique<std::string>(std::move(bytes)));
    return *owned_.back();
}

size_t Message::size() const
{
    size_t total = 0;
    for (const Piece& p : pieces_) total += p.encoded ? base64_lines_size(p.source.size()) : p.bytes_owned.size();
    return total;
}

size_t Message::write(char* out) const
{
    char* at = out;
    for (const Piece& p : pieces_) {
        if (p.encoded) {
            at += write_base64_lines(p.source, at);
        } else {
            std::memcpy(at, p.bytes_owned.data(), p.bytes_owned.size());
            at += p.bytes_owned.size();
        }
    }
    return static_cast<size_t>(at - out);
}

Message compose(CallContext& ctx, const MessageInput& input, Stamps& stamps)
{
    const std::string_view label = charset_label(input.language);
    const std::string from = encode_from(ctx, input.sender, label);
    const std::string to = encode_to_list(ctx, input.recipients, label);
    const std::string subject = encode_subject(input.subject, label);
    const std::string alternative = stamps.boundary();

    Message message;
    const bool attached = !input.attachment_path.empty();
    std::string mixed;
    std::string_view content;
    std::string part_header;
    if (attached) {
        mixed = stamps.boundary();
        bool opened = false;
        FileBytes bytes;
        if (input.attachment_allowed && input.attachment_path.find('\0') == std::string_view::npos)
            bytes = read_whole_file(input.attachment_path, opened);
        if (!opened) throw Fatal("Can't open attach file '" + printable_path(input.attachment_path) + "' in read mode");
        content = message.keep(std::move(bytes.data), bytes.size);
        const std::string_view file_name = attachment_file_name(input.attachment_path);
        part_header = attachment_headers(mime_type_for(file_name), file_name, label);
    }

    // The header section. The sender's address is checked, so its local part
    // is what stands before its "@".
    const NamedAddress sender = split_named(ctx, input.sender);
    const std::string message_id = stamps.message_id(sender.address.substr(0, sender.address.find('@')));
    std::string header;
    header.append("Message-ID: <").append(message_id).append(">\r\n");
    header.append("From: ").append(from).append(kCrlf);
    header.append("MIME-Version: 1.0\r\n");
    header.append("Date: ").append(stamps.date()).append(kCrlf);
    header.append("To: ").append(to).append(kCrlf);
    header.append("Subject: ").append(subject).append(kCrlf);
    header.append("Content-Type: multipart/").append(attached ? "mixed" : "alternative").append(";\r\n");
    header.append("              boundary=\"").append(attached ? mixed : alternative).append("\"\r\n\r\n");

    // The alternative pair.
    if (input.html.empty()) throw Fatal("Don't exist mail body context");
    const std::string_view plain =
        message.keep(input.text.empty() ? trim_space(html_to_text(input.html)) : trim_space(input.text));
    const std::string_view html = message.keep(trim_space(input.html));

    header.append("\r\nThis is a multi-part message in MIME format.\r\n");
    if (attached) {
        header.append("\r\n--").append(mixed).append("\r\nContent-Type: multipart/alternative;\r\n");
        header.append("              boundary=\"").append(alternative).append("\"\r\n\r\n");
    }
    header.append("\r\n--").append(alternative).append("\r\nContent-Type: text/plain; charset=").append(label);
    header.append("\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    message.text(std::move(header));
    message.encoded(plain);
    message.text(std::string("\r\n\r\n--")
                     .append(alternative)
                     .append("\r\nContent-Type: text/html; charset=")
                     .append(label)
                     .append("\r\nContent-Transfer-Encoding: base64\r\n\r\n"));
    message.encoded(html);
    std::string tail = std::string("\r\n\r\n--").append(alternative).append("--\r\n\r\n");
    if (!attached) {
        message.text(std::move(tail));
        return message;
    }
    tail.append("--").append(mixed).append(kCrlf);
    tail.append(part_header).append(kCrlf);
    message.text(std::move(tail));
    message.encoded(content);
    message.text(std::string("\r\n\r\n--").append(mixed).append("--\r\n"));
    return message;
}

std::string compose_message(CallContext& ctx, const MessageInput& input, Stamps& stamps)
{
    const Message message = compose(ctx, input, stamps);
    std::string out(message.size(), '\0');
    out.resize(message.write(out.data()));
    return out;
}

}  // namespace velmar::mail

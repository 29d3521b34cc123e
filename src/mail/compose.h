// Composition of a complete MIME message: header section, a
// multipart/alternative pair of plain text and HTML, and an optional file
// attached in a multipart/mixed frame. Nothing here sends mail.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"
#include "mail/zone.h"

namespace velmar::mail {

// No header line of a composed message is longer than this (CR LF not
// counted), where the parts that make it can be folded.
inline constexpr size_t kMaxHeaderLine = 998;

// The charset label of a message from the language argument, blanks around
// it and letter case aside: "EUC-KR" for "ko", "euc-kr" and "cp949",
// "UTF-8" for "utf-8" and "utf8", else "US-ASCII".
std::string_view charset_label(std::string_view language);

// "--=_NextPart_000_0" + three characters, "_", eight and ".", eight, all
// taken from the seconds and microseconds of the clock reading.
std::string make_boundary(long seconds, long micros);

// "Sat, 01 Mar 2003 17:05:00 +0900": local time of t in the zone, English
// names and a numeric zone whatever the process locale.
std::string make_date(std::time_t t, const TimeZone& zone);

// The 14 digits of local time "%Y%m%d%H%M%S" in the zone.
std::string id_time_digits(std::time_t t, const TimeZone& zone);

// The HTML with everything up to the last body start tag, everything from
// the first body end tag, and every tag removed; character references and
// line breaks stay. Time linear in the text.
std::string html_to_text(std::string_view html);

// The header values. Each throws velmar::Fatal with the message text when
// its input is missing or holds no valid address.
std::string encode_from(CallContext& ctx, std::string_view sender, std::string_view label);
std::string encode_to_list(CallContext& ctx, std::string_view recipients, std::string_view label);
std::string encode_subject(std::string_view subject, std::string_view label);

// The file name of a resolved attachment path: after the last "/", else
// after the last "\", else the whole path.
std::string_view attachment_file_name(std::string_view path);
// The name as it goes between the quotes of name= and filename=: '"', '\',
// and control bytes become "_"; every other byte (EUC-KR too) stays.
std::string quoted_name_text(std::string_view name);

// The attachment part's Content-Type, Content-Transfer-Encoding and
// Content-Disposition lines, each ending in CR LF. A name that is ASCII
// after quoted_name_text goes between quotes as it is; one with 8-bit bytes
// goes into name= as RFC 2047 encoded words and into filename*= in RFC
// 2231 form (numbered continuations when long), labelled with the message's
// charset, so that no header line carries an 8-bit byte.
std::string attachment_headers(std::string_view type, std::string_view file_name, std::string_view label);

// What differs from one message to the next. The clock-driven one below is
// what the module uses; tests give fixed values.
class Stamps {
public:
    virtual ~Stamps() = default;
    // A new boundary on each call; two calls for one message never give the
    // same one.
    virtual std::string boundary() = 0;
    virtual std::string date() = 0;
    // The id without its angle brackets, for the sender's local part.
    virtual std::string message_id(std::string_view local_part) = 0;
};

// The seconds of the clock PHP's time() reads. std::time() may read a coarse
// clock that lags it by a tick, so a script's time() just before a call
// could name the next second where the Date line still named the last.
std::time_t now_seconds();

// The clock's readings; dates in the zone the process started in. The Date
// and the Message-ID's time digits come from one reading of the clock (the
// first either asks for), so they name the same second: one message each.
class ClockStamps : public Stamps {
public:
    explicit ClockStamps(const TimeZone& zone = process_zone()) : zone_(zone) {}
    std::string boundary() override;
    std::string date() override;
    std::string message_id(std::string_view local_part) override;

private:
    std::time_t moment();

    const TimeZone& zone_;
    long last_seconds_ = -1;
    long last_micros_ = -1;
    std::time_t moment_ = -1;
};

// The number between the time digits and "@" of a Message-ID: this process's
// id, five digits drawn once per process from a generator seeded with the
// time, and a six-digit count of the ids this process has made. Ids made in
// one second differ within a process and between processes.
std::string message_id_number();

struct MessageInput {
    std::string_view language;
    std::string_view sender;
    std::string_view recipients;
    std::string_view subject;
    std::string_view html;
    std::string_view text;             // "" derives the plain part from the HTML
    std::string_view attachment_path;  // resolved; "" for none
    bool attachment_allowed = true;    // false: the script may not read it
};

// A composed message as its pieces: header texts, and the bodies and the
// attachment that go out in Base64 lines. It is written once into a buffer
// of its exact size, so a large attachment is not copied from one growing
// text into the next.
class Message {
public:
    size_t size() const;
    // Writes size() bytes and returns how many it wrote.
    size_t write(char* out) const;

    void text(std::string piece);
    // Bytes that go out as common::base64_lines of them; they must outlive the
    // message (input views, or texts handed to keep()).
    void encoded(std::string_view bytes);
    std::string_view keep(std::string bytes);
    std::string_view keep(std::unique_ptr<char[]> bytes, size_t size);

private:
    struct Piece {
        bool encoded = false;
        std::string bytes_owned;
        std::string_view source;
    };
    std::vector<Piece> pieces_;
    std::vector<std::unique_ptr<std::string>> owned_;
    std::vector<std::unique_ptr<char[]>> buffers_;
};

// The whole message. Failures end the script (velmar::Fatal), tested in
// this order: sender, recipients, subject, attachment, HTML body.
Message compose(CallContext& ctx, const MessageInput& input, Stamps& stamps);
// The same message as one text.
std::string compose_message(CallContext& ctx, const MessageInput& input, Stamps& stamps);

}  // namespace velmar::mail

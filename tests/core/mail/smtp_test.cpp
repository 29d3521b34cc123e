// sockmail's steps on their own (settings, EHLO extensions, header fields,
// sender and recipient cleaning, dot-stuffing, reply codes) and whole
// dialogues against scripted loopback servers: EHLO and HELO, STARTTLS,
// relays with a login.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/connection.h"
#include "mail/smtp.h"
#include "smtp_server.h"

namespace {

using namespace velmar::mail;
using velmar::mail::testing::ehlo_reply;
using velmar::mail::testing::Script;
using velmar::mail::testing::ScriptedServer;
using velmar::mail::testing::TestPki;
using velmar::mail::testing::usual_answer;
using Items = std::vector<std::string>;

// Runs the steps of a delivery first as plain functions over tables of inputs and results, then as
// whole deliveries against a ScriptedServer. A dialogue test fills in a Script, starts the server,
// delivers to its port, and compares both what sockmail gave back (result, warnings, transcript)
// and what the server recorded. received() stops the server and joins its thread, so it has to
// come after the delivery. The message below is shared by many tests: its From and To fields
// supply the sender and recipients where those arguments are empty. It ends in a line break, so on
// the wire just ".\r\n" follows it.
const char composed[] = "Message-ID: <20260101090000123@shop>\r\n"
                        "From: =?EUC-KR?B?U2hvcA==?= <shop@mail.test>\r\n"
                        "MIME-Version: 1.0\r\n"
                        "To: a@b.test, =?US-ASCII?B?RGVzaw==?= <c@d.test>\r\n"
                        "Subject: =?US-ASCII?B?SGk=?=\r\n"
                        "\r\n"
                        "body\r\n";

TEST(HeaderValue, FirstFieldOfTheHeaderSectionOnly)
{
    struct Case {
        const char* message;
        const char* name;
        // nullopt means that the header section has no such field; an empty string means that the
        // field is there with nothing after its colon, as in "To:\r\n\r\n". The two must stay
        // apart.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {composed, "From", " =?EUC-KR?B?U2hvcA==?= <shop@mail.test>"},
        {composed, "to", " a@b.test, =?US-ASCII?B?RGVzaw==?= <c@d.test>"},
        {"FROM:x@y.test\r\nFrom: second@y.test\r\n\r\n", "From", "x@y.test"},
        // A Reply-To line is no To line, nor is a To: line in the body or
        // an attachment's name.
        {"Reply-To: evil@x.test\r\nTo: a@b.test\r\n\r\nTo: evil@x.test\r\n", "To", " a@b.test"},
        {"From: a@b.test\r\n\r\nTo: evil@x.test\r\n", "To", std::nullopt},
        {"Content-Type: text/plain; name=\"To:<x@evil.test>.txt\"\r\n\r\n", "To", std::nullopt},
        // Folded lines are unfolded; line feeds alone end lines too.
        {"To: a@b.test,\r\n c@d.test,\r\n\te@f.test\r\nSubject: s\r\n\r\n", "To", " a@b.test, c@d.test,\te@f.test"},
        {"From: a@b.test\nTo: c@d.test\n\nx", "To", " c@d.test"},
        {"To:\r\n\r\n", "To", ""},
        {"", "To", std::nullopt},
        {"To", "To", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(header_value(c.message, c.name), c.expected) << c.message;
}

TEST(SenderAddress, InsideTheLastBracketsTrimmedWithoutLineBreaks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Shop <shop@mail.test>", "shop@mail.test"},
        {"shop@mail.test", "shop@mail.test"},
        {" shop@mail.test", "shop@mail.test"},
        {" =?EUC-KR?B?U2hvcA==?= <shop@mail.test>", "shop@mail.test"},
        {"<a@b.test> <c@d.test>", "c@d.test"},
        {"<a@b.test> x", "a@b.test x"},
        {"<a@b.test> <>", "a@b.test <>"},
        {"sh\r\nop@mail.test\r\n", "shop@mail.test"},
        {"<shop@mail.test\r\nRCPT TO:<x@evil.test>", "x@evil.test"},
        {"<<<<", "<<<<"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sender_address(in), out) << in;
}

TEST(RecipientList, NonEmptyItemsCleanedToTheirAddress)
{
    EXPECT_EQ(list_items(",, a@b.test ,,"), (std::vector<std::string_view>{" a@b.test "}));
    EXPECT_EQ(list_items(",,"), std::vector<std::string_view>{});
    EXPECT_EQ(list_items(" , \t,\r\n"), std::vector<std::string_view>{});
    EXPECT_EQ(list_items("a@b.test, "), std::vector<std::string_view>{"a@b.test"});
    EXPECT_EQ(list_items("a,b"), (std::vector<std::string_view>{"a", "b"}));
    const std::pair<const char*, const char*> cases[] = {
        {" a@b.test ", "a@b.test"},
        {" =?US-ASCII?B?RGVzaw==?= <c@d.test>", "c@d.test"},
        {"x <y> <c@d.test> trailing", "c@d.test"},
        {"a@b.test> rest", "a@b.test"},
        {"a @ b.\ttest\r\n", "a@b.test"},
        {"<a@b.test\r\nRCPT TO:x>y", "a@b.testRCPTTO:x"},
        {"a>x\nb@c.test", "ab@c.test"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_recipient(in), out) << in;
}

TEST(DataBlock, DotsDoubledAndTheMessageKeptWhole)
{
    // A dot at the start of a line is doubled, whether the line before ended in CRLF or a bare
    // line feed; dots elsewhere stay as they are. The closing ".\r\n" must stand on a line of its
    // own, so a message that does not end in CRLF gets one first. "lf only\n.\n" shows both: the
    // dot becomes "..", and the final bare line feed does not count as CRLF, so "\r\n.\r\n" is
    // added.
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        {".first\r\n..two\r\n", "..first\r\n...two\r\n.\r\n"},
        {"no end", "no end\r\n.\r\n"},
        {"lf only\n.\n", "lf only\n..\n\r\n.\r\n"},
        {"a.b\r\n x.\r\n", "a.b\r\n x.\r\n.\r\n"},
        {"", "\r\n.\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(data_block(in), out) << in;
}

TEST(Replies, AcceptedCodesAndWholeReplies)
{
    for (const char* r : {"220 x", "221", "250 ok", "251 forwarded", "354 go"}) EXPECT_TRUE(reply_accepted(r)) << r;
    // Just the first three characters are compared, so "2500" passes as 250, while a leading blank
    // or a text shorter than three characters fails. 252 is refused although it is a 2xx code: the
    // accepted codes are a fixed list, not a range.
    for (const char* r : {"", "25", "252 maybe", "421 closing", "550 no", " 250", "2500"}) {
        EXPECT_EQ(reply_accepted(r), std::string(r) == "2500") << r;
    }
    // In a multi-line reply the last line decides, so a server that starts with "250-" and
    // finishes with 550 has refused.
    EXPECT_TRUE(reply_accepted("250-a\r\n250 b\r\n"));
    EXPECT_FALSE(reply_accepted("250-a\r\n550 b\r\n"));
    // reply_end gives the offset just past the first complete reply, or npos while its last line
    // has not arrived. A hyphen after the code means that more lines follow: three lines of 7
    // bytes each end at 21, and "next" is left for the following reply. A bare line feed ends a
    // line too (6 + 6 = 12). A line without any code, such as "x\r\n", counts as a complete reply,
    // so the reader does not wait for more.
    EXPECT_EQ(reply_end("250 ok\r\n"), 8u);
    EXPECT_EQ(reply_end("250-a\r\n250-b\r\n250 c\r\nnext"), 21u);
    EXPECT_EQ(reply_end("250-a\r\n250"), std::string::npos);
    EXPECT_EQ(reply_end("250-a\n250 b\n"), 12u);
    EXPECT_EQ(reply_end("x\r\n"), 3u);
    // The code is taken from the last line, like the verdict above, and is empty unless that line
    // starts with three digits. Callers can therefore compare it with "235" or "334" without
    // checking the reply's form first.
    const std::pair<const char*, const char*> codes[] = {
        {"250 ok\r\n", "250"},
        {"250-a\r\n535 no\r\n", "535"},
        {"334 VXNlcm5hbWU6\r\n", "334"},
        {"", ""},
        {"25", ""},
        {"2x0 odd\r\n", ""},
        {"hello\r\n", ""},
    };
    for (const auto& [reply, code] : codes) EXPECT_EQ(reply_code(reply), code) << reply;
}

TEST(Settings, TlsModeNames)
{
    // The name is trimmed and compared in any letter case, but it must be one whole mode name:
    // neither a shortened form like "require" nor a list is taken. nullopt leaves the choice of a
    // default to the caller, which BadValuesWarn shows to be opportunistic, with a warning.
    const std::pair<const char*, std::optional<TlsMode>> cases[] = {
        {"opportunistic", TlsMode::opportunistic},
        {" Opportunistic\t", TlsMode::opportunistic},
        {"Required", TlsMode::required},
        {" off ", TlsMode::off},
        {"OFF", TlsMode::off},
        // php.ini reads a bare off as the empty text.
        {"", TlsMode::off},
        {"  ", TlsMode::off},
        {"on", std::nullopt},
        {"yes", std::nullopt},
        {"require", std::nullopt},
        {"off,required", std::nullopt},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(tls_mode_named(text), mode) << text;
}

TEST(Settings, RelayAddresses)
{
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        uint16_t port;
    };
    // The text must be one host, one colon and a port from 1 to 65535 in plain digits. 65535
    // passes and 65536 does not; a sign, a letter or a long run of leading zeros is refused as
    // well. Since a second colon is refused, IPv6 addresses cannot be given, in brackets or
    // without.
    const Case cases[] = {
        {"smtp.example.com:587", "smtp.example.com", 587},
        {" 192.0.2.1:465 ", "192.0.2.1", 465},
        {"relay:65535", "relay", 65535},
        {"smtp.example.com", nullptr, 0},
        {"smtp.example.com:", nullptr, 0},
        {":587", nullptr, 0},
        {"smtp.example.com:0", nullptr, 0},
        {"smtp.example.com:65536", nullptr, 0},
        {"smtp.example.com:5x7", nullptr, 0},
        {"smtp.example.com:+587", nullptr, 0},
        {"smtp.example.com:0000587", nullptr, 0},
        {"smtp example.com:587", nullptr, 0},
        {"[::1]:587", nullptr, 0},
        {"a:b:587", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<RelayAddress> relay = relay_address(c.text);
        ASSERT_EQ(relay.has_value(), c.host != nullptr) << c.text;
        // Refused texts end here: reading host or port from an empty optional is undefined.
        if (!relay) continue;
        EXPECT_EQ(relay->host, c.host) << c.text;
        EXPECT_EQ(relay->port, c.port) << c.text;
    }
}

// What a connection holds between reads: replies come out whole, in order,
// however the bytes were cut on the way, and what follows the last whole
// reply waits (or comes out as the rest).
TEST(ReplyBuffer, WholeRepliesWhereverTheBytesBreak)
{
    // The pieces are added one at a time and the buffer is emptied of whole replies after each, as
    // a reading loop would do. In the second row the first three pieces give nothing, because even
    // "250-b\r\n" announces another line; the fourth completes "250 c\r\n" and the three lines
    // come out as one reply.
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> replies;
        std::string rest;
    } const cases[] = {
        {{"220 ready\r\n"}, {"220 ready\r\n"}, ""},
        {{"250-a\r", "\n250", "-b\r\n25", "0 c\r\n"}, {"250-a\r\n250-b\r\n250 c\r\n"}, ""},
        {{"250 one\r\n354 two\r\n221 th"}, {"250 one\r\n", "354 two\r\n"}, "221 th"},
        {{"250-cut\r\n"}, {}, "250-cut\r\n"},
        {{"", "x\n", ""}, {"x\n"}, ""},
    };
    for (const Case& c : cases) {
        ReplyBuffer buffer;
        std::vector<std::string> replies;
        for (const std::string& piece : c.pieces) {
            buffer.add(piece.data(), piece.size());
            while (std::optional<std::string> reply = buffer.take()) replies.push_back(std::move(*reply));
        }
        EXPECT_EQ(replies, c.replies) << c.pieces[0];
        // take_rest hands over the unfinished bytes and leaves the buffer empty, so the take after
        // it finds nothing.
        EXPECT_EQ(buffer.take_rest(), c.rest) << c.pieces[0];
        EXPECT_FALSE(buffer.take().has_value());
    }
    ReplyBuffer big;
    // Each copy is a continuation line of 1006 bytes (4 + 1000 + 2), so the reply can never become
    // complete. The loop ends only because overgrown() turns true at some size; without such a
    // cap, a server could make the client store bytes for as long as it sends them.
    const std::string line = "250-" + std::string(1000, 'x') + "\r\n";
    while (!big.overgrown()) big.add(line.data(), line.size());
    EXPECT_FALSE(big.take().has_value());
}

TEST(Extensions, WhatAnEhloReplyOffers)
{
    const std::string reply = "250-mx.velmar.test greets client\r\n250-SIZE 1000\r\n250-starttls\r\n"
                              "250-AUTH=LOGIN\r\n250-AUTH  cram-md5 Login\r\n250 8BITMIME\r\n";
    // The first line is the server's own greeting and is skipped. From the other lines the code,
    // the separator and the line end are removed, and the rest is kept letter for letter, double
    // blanks included; ignoring letter case is the business of offers and offers_auth.
    const std::vector<std::string> extensions = ehlo_extensions(reply);
    EXPECT_EQ(extensions,
              (std::vector<std::string>{"SIZE 1000", "starttls", "AUTH=LOGIN", "AUTH  cram-md5 Login", "8BITMIME"}));
    EXPECT_TRUE(offers(extensions, "STARTTLS"));
    EXPECT_TRUE(offers(extensions, "size"));
    EXPECT_FALSE(offers(extensions, "PIPELINING"));
    // Mechanisms are looked for as whole words in both spellings of the line, "AUTH LOGIN" and
    // "AUTH=LOGIN", in any letter case. The keyword must be a word of its own, which is why
    // "AUTHPLAIN" further down offers nothing.
    EXPECT_TRUE(offers_auth(extensions, "LOGIN"));
    EXPECT_TRUE(offers_auth(extensions, "cram-md5"));
    EXPECT_FALSE(offers_auth(extensions, "PLAIN"));
    // The greeting line's words are no extensions, nor is a one-line reply.
    EXPECT_FALSE(offers(ehlo_extensions("250 STARTTLS\r\n"), "STARTTLS"));
    // A server may well be greeting with the word STARTTLS in its text; taking that for an offer
    // would send a command that it does not know.
    EXPECT_FALSE(offers(ehlo_extensions("250-mx STARTTLS\r\n250 SIZE\r\n"), "STARTTLS"));
    EXPECT_FALSE(offers_auth(ehlo_extensions("250-mx\r\n250 AUTHPLAIN\r\n"), "PLAIN"));
    EXPECT_TRUE(ehlo_extensions("").empty());
}

TEST(Extensions, PlainCredentials)
{
    // The AUTH PLAIN text is a zero byte, the user, another zero byte and the password, in Base64.
    // With both empty, just the two zero bytes remain, which encode to "AAA=".
    EXPECT_EQ(plain_credentials("user", "secret"), "AHMyIYPRs7KhncL7");
    EXPECT_EQ(plain_credentials("", ""), "AAA=");
    // Any byte goes, line ends too: Base64 keeps them off the command line.
    EXPECT_EQ(plain_credentials("a", "p\r\nQUIT"), "AGEAcA0KUVVJVA==");
}

struct Outcome {
    // 0 when no recipient failed, otherwise the place of the first one that did, counted from 1. A
    // failure that concerns the whole call, such as a malformed relay setting or a missing sender,
    // counts as a failure of the first.
    long result;
    std::vector<std::string> warnings;
    std::string transcript;
    // Wall-clock time of the sockmail call alone, for the tests that check its time limit.
    double seconds;
};

// Lookups ask this name server, which is not there: no query leaves the
// machine.
const char no_name_server[] = "127.0.0.1:9";

// Runs one sockmail call and gathers all it produced, so a test can compare the parts in any
// order. The settings are passed by value because the HELO name is filled in here; the CallContext
// is local, so its warnings are copied out before it goes.
Outcome deliver(uint16_t port, const std::string& message, const std::string& sender, const std::string& recipients,
                long debug, double timeout = 5, const std::string& host = "127.0.0.1", SmtpSettings settings = {})
{
    velmar::CallContext ctx;
    Outcome run{};
    SmtpSetup setup;
    setup.name_servers = no_name_server;
    setup.port = port;
    setup.timeout_seconds = timeout;
    // Every recipient domain gets the same host as its exchanger, so the delivery reaches the
    // test's server whatever address it is for. An empty or odd host passes through unchanged,
    // which ConnectionFailuresWarnAtLevelOneOnly makes use of.
    setup.exchanger = [host](std::string_view) { return host; };
    // A fixed name keeps the expected "EHLO client.velmar.test" lines independent of the machine
    // the tests run on; left empty, the name would come from the host itself.
    if (settings.helo_name.empty()) settings.helo_name = "client.velmar.test";
    setup.settings = std::move(settings);
    setup.output = [&run](std::string_view text) { run.transcript.append(text); };
    const auto start = std::chrono::steady_clock::now();
    run.result = sockmail(ctx, message, sender, recipients, debug, setup);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.warnings = ctx.warnings;
    return run;
}

// Without a cafile the test CA stays unknown to the client, and the tests of a failing
// verification rely on that.
SmtpSettings tls_mode(const char* mode, std::string cafile = {})
{
    SmtpSettings settings;
    settings.tls = mode;
    settings.cafile = std::move(cafile);
    return settings;
}

// One CA for the whole test program; a server certificate for the
// loopback address the tests connect to.
TestPki& pki()
{
    // Made on first use and kept to the end of the program, because the CA file that the settings
    // name and the certificates that the servers present must come from the same CA. Its
    // destructor removes the PEM file.
    static TestPki instance;
    return instance;
}

std::shared_ptr<SSL_CTX> loopback_tls()
{
    return pki().server_context({"IP:127.0.0.1", "DNS:localhost"});
}

// The usual answers, with this EHLO reply.
Script ehlo_script(const std::vector<std::string>& extensions)
{
    Script script;
    const std::string reply = ehlo_reply(extensions);
    // The reply is captured by value: the script is copied into the server and called on its
    // thread long after this function has returned. Any later EHLO, such as the one under TLS,
    // gets the same list.
    script.answer = [reply](int, const std::string& text, bool is_data) -> Items {
        if (!is_data && text.rfind("EHLO ", 0) == 0) return {reply};
        return usual_answer(text, is_data);
    };
    return script;
}

// What the server records from MAIL to the end of a plain delivery of the shared message to one
// recipient. The server keeps the line ends, and the data is one item with its closing dot. These
// five items come after whatever opened the dialogue.
const Items plain_steps = {"MAIL FROM:<shop@mail.test>\r\n", "RCPT TO:<a@b.test>\r\n", "data\r\n",
                           std::string(composed) + ".\r\n", "quit\r\n"};

Items concat(Items a, const Items& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool has_warning(const std::vector<std::string>& warnings, const std::string& part)
{
    for (const std::string& w : warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

TEST(Dialogue, CommandLinesInOrderAndTheMessageStuffed)
{
    // The default script answers EHLO with a one-line "250 ok". That offers no extensions, so the
    // client goes straight to MAIL without trying TLS.
    ScriptedServer server(Script{});
    // Two lines that test the stuffing: the lone dot would end the message early if it went out as
    // it is, and ".hidden" would lose its dot at the receiver. They arrive as ".." and "..hidden".
    const std::string message = std::string(composed) + ".\r\n.hidden\r\n";
    const Outcome run = deliver(server.port(), message, "", "a@b.test", 0);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.transcript, "");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0],
              (Items{"EHLO client.velmar.test\r\n", "MAIL FROM:<shop@mail.test>\r\n", "RCPT TO:<a@b.test>\r\n",
                     "data\r\n", std::string(composed) + "..\r\n..hidden\r\n.\r\n", "quit\r\n"}));
}

TEST(Dialogue, RecipientsFromTheHeaderOneConnectionEach)
{
    Script script;
    // The server accepts exactly as many connections as the script allows, and without a relay
    // each recipient gets a connection of its own.
    script.connections = 2;
    ScriptedServer server(script);
    EXPECT_EQ(deliver(server.port(), composed, "", "", 0).result, 0);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    // Item 0 is the EHLO, 1 the MAIL and 2 the RCPT. The second address comes out of its brackets,
    // with the encoded display name gone.
    EXPECT_EQ(received[0][2], "RCPT TO:<a@b.test>\r\n");
    EXPECT_EQ(received[1][2], "RCPT TO:<c@d.test>\r\n");
    EXPECT_EQ(received[1][1], "MAIL FROM:<shop@mail.test>\r\n");
}

TEST(Dialogue, StopsAtTheFirstRecipientThatFails)
{
    Script script;
    // One more than the delivery should need, so that a try for the third recipient would be
    // accepted and recorded. The server does not wait for it: once received() is called, it stops
    // when no connection is pending.
    script.connections = 3;
    script.answer = [](int, const std::string& text, bool is_data) -> std::vector<std::string> {
        if (text == "RCPT TO:<two@b.test>") return {"550 no such user\r\n"};
        return usual_answer(text, is_data);
    };
    ScriptedServer server(script);
    const Outcome run =
        deliver(server.port(), composed, "Shop <shop@mail.test>", "one@b.test,, two@b.test, three@b.test", 0);
    EXPECT_EQ(run.result, 2);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);  // the third is not tried
    EXPECT_EQ(received[0].size(), 6u);
    // After the refusal nothing more is sent, QUIT included.
    EXPECT_EQ(received[1],
              (Items{"EHLO client.velmar.test\r\n", "MAIL FROM:<shop@mail.test>\r\n", "RCPT TO:<two@b.test>\r\n"}));
}

TEST(Dialogue, RepliesThatEndTheRecipient)
{
    struct Case {
        const char* what;
        std::vector<std::string> greeting;
        std::function<std::vector<std::string>(const std::string&, bool)> answer;
        long result;
        size_t items;  // what the server received
    };
    // The item counts show where the client stopped. A full delivery leaves 6: EHLO, MAIL, RCPT,
    // data, the message and quit. A refused message leaves 5, since no quit follows a failure. A
    // 421 greeting alone does not stop the client, which still sends its EHLO. A connection closed
    // in place of the quit reply fails the recipient although the message was already accepted.
    const Case cases[] = {
        // 421 means the server is closing: no HELO after it.
        {"421 to EHLO", {"220 hi\r\n"}, [](const std::string&, bool) { return Items{"421 busy\r\n"}; }, 1, 1},
        {"421 greeting, then 421 again",
         {"421 not now\r\n"},
         [](const std::string&, bool) { return Items{"421 not now\r\n"}; },
         1,
         1},
        {"421 greeting, then closed", {"421 not now\r\n"}, [](const std::string&, bool) { return Items{}; }, 1, 1},
        {"EHLO and HELO refused",
         {"220 hi\r\n"},
         [](const std::string& t, bool d) { return t == "quit" || d ? usual_answer(t, d) : Items{"550 go away\r\n"}; },
         1,
         2},
        {"250 to QUIT",
         {"220 hi\r\n"},
         [](const std::string& t, bool d) { return t == "quit" ? Items{"250 bye\r\n"} : usual_answer(t, d); },
         0,
         6},
        {"closed before the QUIT reply",
         {"220 hi\r\n"},
         [](const std::string& t, bool d) { return t == "quit" ? Items{} : usual_answer(t, d); },
         1,
         6},
        {"message refused",
         {"220 hi\r\n"},
         [](const std::string& t, bool d) { return d ? Items{"554 spam\r\n"} : usual_answer(t, d); },
         1,
         5},
        {"multi-line replies in pieces",
         {"220-mx.velmar.test\r\n", "220-second line\r\n", "220 last\r\n"},
         [](const std::string& t, bool d) {
             // The second line is cut in the middle, after "250-SIZE", and the rest comes after
             // the script's pause, so the client has to join separate reads before it can judge
             // the reply.
             return t.rfind("EHLO", 0) == 0 ? Items{"250-hello\r\n250-SIZE", " 1000\r\n", "250 HELP\r\n"}
                                            : usual_answer(t, d);
         },
         0,
         6},
        {"a continuation line of 550",
         {"220 hi\r\n"},
         [](const std::string& t, bool d) {
             return t.rfind("MAIL", 0) == 0 ? Items{"250-fine so far\r\n", "550 but no\r\n"} : usual_answer(t, d);
         },
         1,
         2},
    };
    for (const Case& c : cases) {
        Script script;
        script.greeting = c.greeting;
        // Adapts the two-argument answer to the script's three, leaving out the connection number.
        // The reference to the case is good for as long as the server runs, since the server is
        // destroyed at the end of each round.
        script.answer = [&c](int, const std::string& t, bool d) { return c.answer(t, d); };
        ScriptedServer server(script);
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 0);
        EXPECT_EQ(run.result, c.result) << c.what;
        EXPECT_TRUE(run.warnings.empty()) << c.what;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0].size(), c.items) << c.what;
    }
}

TEST(Dialogue, SilentAndTricklingServersEndWithinTheTimeout)
{
    struct Case {
        const char* what;
        std::vector<std::string> greeting;
    };
    // The second case tells a limit on the whole exchange from a limit on each read. Its nine
    // pieces have eight pauses of 150 ms between them, so the greeting takes 1.2 s. No single gap
    // reaches the 0.4 s limit, yet the delivery must still fail.
    const Case cases[] = {
        {"silent", {}},
        {"a byte at a time", {"2", "2", "0", " ", "s", "l", "o", "w", "\r\n"}},
    };
    for (const Case& c : cases) {
        Script script;
        script.greeting = c.greeting;
        script.pause = std::chrono::milliseconds(150);
        ScriptedServer server(script);
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 0, 0.4);
        EXPECT_EQ(run.result, 1) << c.what;
        EXPECT_LT(run.seconds, 2.0) << c.what;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        // No command may go out before the greeting is complete, so the server has recorded a
        // connection with nothing in it.
        EXPECT_TRUE(received[0].empty()) << c.what;
    }
}

TEST(Dialogue, EndlessReplyIsRefused)
{
    Script script;
    // With the default pause of 40 ms, the 4000 pieces below would take 160 s to send.
    script.pause = std::chrono::milliseconds(0);
    // All 4000 lines have the hyphen, so the reply has no last line. At 66 bytes a line that makes
    // 264,000 bytes, and the client has to give up on the reply instead of collecting it.
    script.answer = [](int, const std::string&, bool) { return Items(4000, "250-" + std::string(60, 'x') + "\r\n"); };
    ScriptedServer server(script);
    EXPECT_EQ(deliver(server.port(), composed, "", "a@b.test", 0).result, 1);
}

// EHLO first; HELO where the server does not know EHLO; HELO alone, and
// no TLS, when TLS is off.
TEST(Greeting, EhloHeloAndOff)
{
    struct Case {
        const char* what;
        const char* mode;
        std::string ehlo_answer;  // "": the usual 250 with STARTTLS offered
        Items before_mail;
    };
    const Case cases[] = {
        {"EHLO accepted", "opportunistic", ehlo_reply({"SIZE 1000", "8BITMIME"}), {"EHLO client.velmar.test\r\n"}},
        {"EHLO unknown: HELO",
         "opportunistic",
         "500 5.5.1 command unrecognized\r\n",
         {"EHLO client.velmar.test\r\n", "HELO client.velmar.test\r\n"}},
        {"EHLO not implemented: HELO",
         "required",
         "502 not implemented\r\n",
         {"EHLO client.velmar.test\r\n", "HELO client.velmar.test\r\n"}},
        {"off: HELO though STARTTLS is offered", "off", "", {"HELO client.velmar.test\r\n"}},
        {"off, any letter case", " OFF ", "", {"HELO client.velmar.test\r\n"}},
    };
    for (const Case& c : cases) {
        Script script;
        const std::string ehlo = c.ehlo_answer;
        // EHLO gets the case's own reply if it has one, otherwise an offer of STARTTLS. The 454 to
        // STARTTLS is there for a client that would ask after all; in the "off" cases the recorded
        // lines show that it does not.
        script.answer = [ehlo](int, const std::string& text, bool is_data) -> Items {
            if (!is_data && text.rfind("EHLO ", 0) == 0 && !ehlo.empty()) return {ehlo};
            if (!is_data && text.rfind("EHLO ", 0) == 0) return {ehlo_reply({"STARTTLS"})};
            if (!is_data && text == "STARTTLS") return {"454 not now\r\n"};
            return usual_answer(text, is_data);
        };
        ScriptedServer server(script);
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 0, 5, "127.0.0.1", tls_mode(c.mode));
        const std::string mode = c.mode;
        // HELO has no list of extensions, so once the client has fallen back to it STARTTLS cannot
        // be offered. In required mode the dialogue therefore ends after the HELO, with a warning
        // and before any MAIL.
        const bool required_without_tls = mode == "required";
        EXPECT_EQ(run.result, required_without_tls ? 1 : 0) << c.what;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u) << c.what;
        EXPECT_EQ(received[0], required_without_tls ? c.before_mail : concat(c.before_mail, plain_steps)) << c.what;
        if (required_without_tls) {
            EXPECT_TRUE(has_warning(run.warnings, "offers no STARTTLS")) << c.what;
        } else {
            EXPECT_TRUE(run.warnings.empty()) << c.what;
        }
    }
}

TEST(Tls, OpportunisticWhenOffered)
{
    Script script = ehlo_script({"STARTTLS", "SIZE 1000"});
    // Both parts are needed: the EHLO reply makes the client ask, and the context lets the server
    // carry on with the handshake after its 220.
    script.tls = loopback_tls();
    ScriptedServer server(script);
    // No mode and no CA file are given, so this also pins the default. Opportunistic TLS goes
    // ahead with a certificate whose issuer the client does not know, and warns about nothing.
    const Outcome run = deliver(server.port(), composed, "", "a@b.test", 2);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.warnings.empty());
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    // EHLO again under TLS (RFC 3207, section 4.2), the message whole.
    EXPECT_EQ(
        received[0],
        concat({"EHLO client.velmar.test\r\n", "STARTTLS\r\n", "<TLS>", "EHLO client.velmar.test\r\n"}, plain_steps));
    // The TLS line comes directly after the 220 and before the second EHLO. The minor version is
    // left open, as it depends on what the two sides agree on.
    EXPECT_NE(run.transcript.find("DEBUG: STARTTLS\r\nDEBUG: 220 go ahead\r\nDEBUG: TLS TLSv1."), std::string::npos)
        << run.transcript;
    // The EHLO reply is shown whole, each time.
    EXPECT_NE(run.transcript.find("DEBUG: 250-mx.velmar.test\r\n250-STARTTLS\r\n250 SIZE 1000\r\nDEBUG: STARTTLS"),
              std::string::npos)
        << run.transcript;
}

TEST(Tls, OpportunisticFallsBackToPlain)
{
    struct Case {
        const char* what;
        bool offered;
        bool break_handshake;
        const char* starttls_answer;
        std::vector<Items> received;
    };
    const std::string ehlo = "EHLO client.velmar.test\r\n";
    // A refused STARTTLS leaves the connection usable, so the delivery goes on in it. After a
    // failed handshake the connection is lost, so the client opens another and skips STARTTLS
    // there even though the server offers it again; skipping it is what keeps the second try from
    // failing in the same way.
    const Case cases[] = {
        {"not offered", false, false, "220 go ahead\r\n", {concat({ehlo}, plain_steps)}},
        {"refused: on in the clear",
         true,
         false,
         "454 4.7.0 TLS not available\r\n",
         {concat({ehlo, "STARTTLS\r\n"}, plain_steps)}},
        // The handshake fails: a second connection, without STARTTLS.
        {"handshake fails: again in the clear",
         true,
         true,
         "220 go ahead\r\n",
         {{ehlo, "STARTTLS\r\n"}, concat({ehlo}, plain_steps)}},
    };
    for (const Case& c : cases) {
        Script script;
        script.tls = loopback_tls();
        script.break_handshake = c.break_handshake;
        // One connection for each expected list, so in the last case the server stays ready for
        // the second try.
        script.connections = int(c.received.size());
        const bool offered = c.offered;
        const std::string starttls = c.starttls_answer;
        script.answer = [offered, starttls](int, const std::string& text, bool is_data) -> Items {
            if (!is_data && text.rfind("EHLO ", 0) == 0) return {ehlo_reply(offered ? Items{"STARTTLS"} : Items{})};
            if (!is_data && text == "STARTTLS") return {starttls};
            return usual_answer(text, is_data);
        };
        ScriptedServer server(script);
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 2);
        EXPECT_EQ(run.result, 0) << c.what;
        EXPECT_TRUE(run.warnings.empty()) << c.what;
        EXPECT_EQ(server.received(), c.received) << c.what;
        // A line naming a TLS version appears only when a handshake succeeded; the failed one
        // leaves the reason checked below.
        EXPECT_EQ(run.transcript.find("DEBUG: TLS TLS"), std::string::npos) << c.what;
        if (c.break_handshake) {
            EXPECT_NE(run.transcript.find("DEBUG: TLS failed: "), std::string::npos) << c.what;
        }
    }
}

TEST(Tls, RequiredVerifiesTheExchanger)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;  // of the server's certificate
        bool with_cafile;
        bool offered;
        const char* starttls_answer;
        long result;
        const char* warning;  // "": none
    };
    // The first row is the good case and each later one breaks a single condition: the name in the
    // certificate, the CA, the offer, or the answer to STARTTLS. The "another name" row has a
    // valid signature from a known CA and still fails, so the name is checked apart from the
    // chain.
    const Case cases[] = {
        {"verified", {"IP:127.0.0.1"}, true, true, "220 go ahead\r\n", 0, ""},
        {"another name", {"DNS:mx.elsewhere.test"}, true, true, "220 go ahead\r\n", 1, "TLS failed: "},
        {"an unknown CA", {"IP:127.0.0.1"}, false, true, "220 go ahead\r\n", 1, "TLS failed: "},
        {"not offered", {"IP:127.0.0.1"}, true, false, "220 go ahead\r\n", 1, "offers no STARTTLS"},
        {"refused",
         {"IP:127.0.0.1"},
         true,
         true,
         "454 4.7.0 TLS not available\r\n",
         1,
         "STARTTLS refused: \"454 4.7.0 TLS not available\""},
    };
    for (const Case& c : cases) {
        Script script;
        script.tls = pki().server_context(c.names);
        const bool offered = c.offered;
        const std::string starttls = c.starttls_answer;
        script.answer = [offered, starttls](int, const std::string& text, bool is_data) -> Items {
            if (!is_data && text.rfind("EHLO ", 0) == 0) return {ehlo_reply(offered ? Items{"STARTTLS"} : Items{})};
            if (!is_data && text == "STARTTLS") return {starttls};
            return usual_answer(text, is_data);
        };
        ScriptedServer server(script);
        // Debug level 0: a failure of the configuration is warned about anyway.
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 0, 5, "127.0.0.1",
                                    tls_mode("required", c.with_cafile ? pki().ca_file() : ""));
        EXPECT_EQ(run.result, c.result) << c.what;
        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u) << c.what;  // no second try in the clear
        if (c.result == 0) {
            EXPECT_TRUE(run.warnings.empty()) << c.what;
            // Four items open the dialogue (EHLO, STARTTLS, the handshake mark and EHLO again),
            // then come the five of plain_steps.
            EXPECT_EQ(received[0].size(), 9u) << c.what;
        } else {
            ASSERT_EQ(run.warnings.size(), 1u) << c.what;
            EXPECT_NE(run.warnings[0].find(c.warning), std::string::npos) << run.warnings[0];
            // The warning names the setting that caused the failure, so that whoever runs the site
            // knows where to look.
            EXPECT_NE(run.warnings[0].find("velmar.smtp_tls"), std::string::npos) << run.warnings[0];
            // Neither sender nor message may leave the client when the required TLS did not come
            // about.
            for (const std::string& item : received[0]) EXPECT_NE(item.rfind("MAIL", 0), 0u) << c.what;
        }
    }
}

// ---- relays ------------------------------------------------------------------

// A relay: EHLO lists `clear` before TLS and `secure` after it; the login
// answers come from `login` (nullptr: 235 to everything).
struct RelayScript {
    Items clear{"STARTTLS", "AUTH PLAIN LOGIN"};
    Items secure{"AUTH PLAIN LOGIN", "SIZE 1000"};
    // Asked before anything else, with "<data>" in place of the message. As an empty result stands
    // for the usual answer, this hook cannot make the server close the connection.
    std::function<Items(const std::string& text)> special;  // empty items: the usual
};

Script relay_script(const RelayScript& relay)
{
    Script script;
    script.tls = loopback_tls();
    // The lambda is copied together with the script and cannot change what it captured by value,
    // so the count sits behind a shared pointer that all copies use. The first EHLO gets the list
    // for the clear, every later one the list for TLS.
    auto ehlo_count = std::make_shared<int>(0);
    script.answer = [relay, ehlo_count](int, const std::string& text, bool is_data) -> Items {
        if (relay.special) {
            Items special = relay.special(is_data ? "<data>" : text);
            if (!special.empty()) return special;
        }
        if (is_data) return usual_answer(text, is_data);
        if (text.rfind("EHLO ", 0) == 0) return {ehlo_reply((*ehlo_count)++ == 0 ? relay.clear : relay.secure)};
        if (text.rfind("AUTH PLAIN ", 0) == 0) return {"235 2.7.0 Authentication successful\r\n"};
        // These three steps fit the user and password of relay_settings. Other credentials would
        // fall through to the usual 250, which is not the answer a login waits for.
        if (text == "AUTH LOGIN") return {"334 VXNlcm5hbWU6\r\n"};
        if (text == "dXNlcg==") return {"334 UGFzc3dvcmQ6\r\n"};
        if (text == "c2VjcmV0") return {"235 2.7.0 Authentication successful\r\n"};
        return usual_answer(text, is_data);
    };
    return script;
}

SmtpSettings relay_settings(uint16_t port, bool with_login = true, std::string host = "127.0.0.1")
{
    SmtpSettings settings;
    settings.relay = host + ":" + std::to_string(port);
    // A relay's certificate is verified, so the client has to know the test CA; through_relay
    // clears this to see the verification fail.
    settings.cafile = pki().ca_file();
    if (with_login) {
        settings.user = "user";
        settings.password = "secret";
    }
    return settings;
}

// The exchanger is never asked: everything goes to the relay.
Outcome relay_deliver(const std::string& recipients, long debug, SmtpSettings settings)
{
    // Port 0 and an exchanger in a range reserved for documentation are dead ends: a delivery that
    // passed the relay by would fail instead of reaching a server by chance.
    return deliver(0, composed, "", recipients, debug, 5, "192.0.2.1", std::move(settings));
}

// The four items that come before a login when the relay does STARTTLS; item 4 is therefore the
// first thing the client says after its second EHLO.
const Items relay_opening = {"EHLO client.velmar.test\r\n", "STARTTLS\r\n", "<TLS>", "EHLO client.velmar.test\r\n"};

// One delivery through a relay that follows `relay`'s script, with the
// relay settings of relay_settings (and no CA file when `with_cafile` is
// false), and what the relay received.
struct RelayRun {
    Outcome outcome;
    std::vector<Items> received;  // one list for each connection
    // Kept because the warnings name the relay as host:port and the port differs from run to run.
    uint16_t port = 0;
};

// The server lives just as long as this call. Its port has to be known before the settings can be
// made, and its record is read after the delivery has returned.
RelayRun through_relay(const RelayScript& relay, const std::string& recipients, long debug = 0, bool with_login = true,
                       bool with_cafile = true)
{
    ScriptedServer server(relay_script(relay));
    SmtpSettings settings = relay_settings(server.port(), with_login);
    if (!with_cafile) settings.cafile.clear();
    RelayRun out;
    out.outcome = relay_deliver(recipients, debug, std::move(settings));
    out.received = server.received();
    out.port = server.port();
    return out;
}

TEST(Relay, OneTransactionForEveryRecipientWithAuthPlain)
{
    const RelayRun run = through_relay({}, "a@b.test, Desk <c@d.test>, e@f.test");
    EXPECT_EQ(run.outcome.result, 0);
    EXPECT_TRUE(run.outcome.warnings.empty());
    // Unlike delivery to exchangers, which takes a connection for each recipient, the relay gets
    // one MAIL, three RCPT lines and the message once. The login comes before MAIL and after the
    // handshake.
    EXPECT_EQ(run.received,
              std::vector<Items>{
                  concat(relay_opening, {"AUTH PLAIN AHMyIYPRs7KhncL7\r\n", "MAIL FROM:<shop@mail.test>\r\n",
                                         "RCPT TO:<a@b.test>\r\n", "RCPT TO:<c@d.test>\r\n", "RCPT TO:<e@f.test>\r\n",
                                         "data\r\n", std::string(composed) + ".\r\n", "quit\r\n"})});
}

TEST(Relay, LoginVariants)
{
    struct Case {
        const char* what;
        RelayScript relay;
        bool with_login;
        Items after_opening;
    };
    const Items rest = {"MAIL FROM:<shop@mail.test>\r\n", "RCPT TO:<a@b.test>\r\n", "data\r\n",
                        std::string(composed) + ".\r\n", "quit\r\n"};
    // PLAIN is chosen even where the server lists LOGIN first, so the order of the offer does not
    // matter. Without a user the client sends no AUTH although the relay offers it.
    const Case cases[] = {
        {"LOGIN where only LOGIN is offered",
         {{"STARTTLS"}, {"AUTH LOGIN"}, {}},
         true,
         concat({"AUTH LOGIN\r\n", "dXNlcg==\r\n", "c2VjcmV0\r\n"}, rest)},
        {"PLAIN preferred",
         {{"STARTTLS"}, {"AUTH LOGIN PLAIN CRAM-MD5"}, {}},
         true,
         concat({"AUTH PLAIN AHMyIYPRs7KhncL7\r\n"}, rest)},
        {"no user: no AUTH", {}, false, rest},
    };
    for (const Case& c : cases) {
        const RelayRun run = through_relay(c.relay, "a@b.test", 0, c.with_login);
        EXPECT_EQ(run.outcome.result, 0) << c.what;
        EXPECT_TRUE(run.outcome.warnings.empty()) << c.what;
        EXPECT_EQ(run.received, std::vector<Items>{concat(relay_opening, c.after_opening)}) << c.what;
    }
}

// Whatever makes the relay unusable fails the first recipient, with a
// warning at every debug level that says why; the credentials never go out
// in the clear.
TEST(Relay, FailuresWarnAndFailTheFirstRecipient)
{
    struct Case {
        const char* what;
        RelayScript relay;
        bool with_cafile;
        Items received;  // by the relay
        const char* warning;
    };
    // Builds a hook that gives one fixed reply to lines beginning with the given text. Matching
    // the beginning lets "AUTH" catch the whole AUTH PLAIN line and "MAIL" any sender; for every
    // other line it returns nothing, which means the usual answer.
    const auto answer = [](const char* command, const char* reply) {
        return [command = std::string(command), reply = std::string(reply)](const std::string& text) {
            return text.rfind(command, 0) == 0 ? Items{reply} : Items{};
        };
    };
    const Case cases[] = {
        {"AUTH offered only in the clear",
         {{"AUTH PLAIN LOGIN"}, {}, {}},
         true,
         {"EHLO client.velmar.test\r\n"},
         "offers no STARTTLS: the login is never sent in the clear"},
        {"AUTH gone under TLS",
         {{"STARTTLS", "AUTH PLAIN"}, {"SIZE 1000"}, {}},
         true,
         relay_opening,
         "offers no AUTH PLAIN or LOGIN over TLS"},
        {"PLAIN refused",
         {{"STARTTLS"}, {"AUTH PLAIN"}, answer("AUTH", "535 5.7.8 Authentication credentials invalid\r\n")},
         true,
         concat(relay_opening, {"AUTH PLAIN AHMyIYPRs7KhncL7\r\n"}),
         "refused the login of \"user\": \"535 5.7.8 Authentication credentials invalid\""},
        {"LOGIN password refused",
         {{"STARTTLS"}, {"AUTH LOGIN"}, answer("c2Vj", "535 5.7.8 no\r\n")},
         true,
         concat(relay_opening, {"AUTH LOGIN\r\n", "dXNlcg==\r\n", "c2VjcmV0\r\n"}),
         "refused the login of \"user\": \"535 5.7.8 no\""},
        {"STARTTLS refused",
         {{"STARTTLS"}, {}, answer("STARTTLS", "454 4.7.0 TLS not available\r\n")},
         true,
         {"EHLO client.velmar.test\r\n", "STARTTLS\r\n"},
         "refused STARTTLS: \"454 4.7.0 TLS not available\""},
        {"certificate from an unknown CA", {}, false, {"EHLO client.velmar.test\r\n", "STARTTLS\r\n"}, "TLS failed: "},
        {"sender refused",
         {{"STARTTLS"}, {"AUTH PLAIN"}, answer("MAIL", "553 5.7.1 sender not owned by user\r\n")},
         true,
         concat(relay_opening, {"AUTH PLAIN AHMyIYPRs7KhncL7\r\n", "MAIL FROM:<shop@mail.test>\r\n"}),
         "refused the sender <shop@mail.test>: \"553 5.7.1 sender not owned by user\""},
        {"EHLO after TLS refused",
         {{"STARTTLS"},
          {},
          [](const std::string& text) {
              // The count runs on through all the deliveries of this case. Each of them sends two
              // EHLOs, so the odd values 1, 3 and so on are the ones under TLS. A change that made
              // a delivery send another number of EHLOs would shift the refusal to the wrong one.
              static int ehlos = 0;
              return text.rfind("EHLO", 0) == 0 && ehlos++ % 2 == 1 ? Items{"554 no\r\n"} : Items{};
          }},
         true,
         relay_opening,
         "refused EHLO after STARTTLS: \"554 no\""},
    };
    for (const Case& c : cases) {
        for (long debug : {0L, 1L}) {
            const RelayRun relayed = through_relay(c.relay, "a@b.test, c@d.test", debug, true, c.with_cafile);
            const Outcome& run = relayed.outcome;
            // Two recipients are given, but the relay is unusable for both: the call ends with the
            // first, after one connection and one warning.
            EXPECT_EQ(run.result, 1) << c.what;
            ASSERT_EQ(run.warnings.size(), 1u) << c.what;
            EXPECT_NE(run.warnings[0].find(c.warning), std::string::npos) << run.warnings[0];
            EXPECT_NE(run.warnings[0].find("relay 127.0.0.1:" + std::to_string(relayed.port)), std::string::npos)
                << run.warnings[0];
            const std::vector<Items>& received = relayed.received;
            ASSERT_EQ(received.size(), 1u) << c.what;
            // The TLS failure leaves the server's handshake half done; what
            // counts is that nothing after it came.
            Items got = received[0];
            if (!got.empty() && got.back() == "<TLS failed>") got.pop_back();
            EXPECT_EQ(got, c.received) << c.what;
        }
    }
}

TEST(Relay, UnreachableOrMalformed)
{
    // The probe takes a free port and gives it up when the block ends, which leaves a port number
    // that nothing listens on.
    uint16_t closed_port;
    {
        ScriptedServer probe(Script{});
        closed_port = probe.port();
        deliver(probe.port(), composed, "", "a@b.test", 0);
    }
    struct Case {
        std::string relay;
        std::string warning;
    };
    // One row for each stage that can fail before a dialogue begins: connecting, finding the host,
    // and reading the setting. Names under ".invalid" are reserved never to exist. In the last row
    // the text is no host:port, so the warning quotes it whole.
    const Case cases[] = {
        {"127.0.0.1:" + std::to_string(closed_port),
         "relay 127.0.0.1:" + std::to_string(closed_port) + " (velmar.smtp_relay): cannot connect"},
        {"no-such-host.invalid:587", "relay no-such-host.invalid:587 (velmar.smtp_relay): host name "
                                     "\"no-such-host.invalid\" not found"},
        {"smtp.example.com", "velmar.smtp_relay is \"smtp.example.com\", which is not host:port"},
    };
    for (const Case& c : cases) {
        SmtpSettings settings;
        settings.relay = c.relay;
        const Outcome run = deliver(closed_port, composed, "", "a@b.test, c@d.test", 0, 2, "127.0.0.1", settings);
        EXPECT_EQ(run.result, 1) << c.relay;
        ASSERT_EQ(run.warnings.size(), 1u) << c.relay;
        // Position 0, not merely somewhere: the warning has to start with the relay or the setting
        // it is about.
        EXPECT_EQ(run.warnings[0].find(c.warning), 0u) << run.warnings[0];
    }
}

TEST(Relay, RefusedRecipientEndsTheListAndTheOthersGetTheMessage)
{
    struct Case {
        const char* refused;
        long result;
        Items after_login;
    };
    const std::string mail = "MAIL FROM:<shop@mail.test>\r\n";
    const Case cases[] = {
        {"RCPT TO:<c@d.test>",
         2,
         {mail, "RCPT TO:<a@b.test>\r\n", "RCPT TO:<c@d.test>\r\n", "data\r\n", std::string(composed) + ".\r\n",
          "quit\r\n"}},
        {"RCPT TO:<a@b.test>", 1, {mail, "RCPT TO:<a@b.test>\r\n"}},
        {"RCPT TO:<e@f.test>",
         3,
         {mail, "RCPT TO:<a@b.test>\r\n", "RCPT TO:<c@d.test>\r\n", "RCPT TO:<e@f.test>\r\n", "data\r\n",
          std::string(composed) + ".\r\n", "quit\r\n"}},
    };
    for (const Case& c : cases) {
        RelayScript relay;
        const std::string refused = c.refused;
        relay.special = [refused](const std::string& text) {
            return text == refused ? Items{"550 5.1.1 no such user\r\n"} : Items{};
        };
        const RelayRun run = through_relay(relay, "a@b.test, c@d.test, e@f.test");
        EXPECT_EQ(run.outcome.result, c.result) << c.refused;
        EXPECT_TRUE(run.outcome.warnings.empty()) << c.refused;
        EXPECT_EQ(run.received,
                  std::vector<Items>{concat(concat(relay_opening, {"AUTH PLAIN AHMyIYPRs7KhncL7\r\n"}), c.after_login)})
            << c.refused;
    }
}

// Replies that an attacker on the path slips in ahead of the handshake are
// not taken for the relay's answers under TLS.
TEST(Relay, BytesAheadOfTheHandshakeAreNoReplies)
{
    RelayScript relay;
    relay.special = [](const std::string& text) {
        // The three lines go out in one write, so the last two can be in the client's buffer when
        // it starts the handshake. If they were kept, "250 AUTH NONE" would pass for the answer to
        // the second EHLO and "235 ok" for a successful login.
        return text == "STARTTLS" ? Items{"220 go ahead\r\n250 AUTH NONE\r\n235 ok\r\n"} : Items{};
    };
    const RelayRun run = through_relay(relay, "a@b.test");
    EXPECT_EQ(run.outcome.result, 0);
    EXPECT_TRUE(run.outcome.warnings.empty());
    const std::vector<Items>& received = run.received;
    ASSERT_EQ(received.size(), 1u);
    ASSERT_GE(received[0].size(), 5u);
    // A login with PLAIN at this place shows that the client read the real EHLO reply under TLS,
    // since the early line did not offer that mechanism.
    EXPECT_EQ(received[0][4], "AUTH PLAIN AHMyIYPRs7KhncL7\r\n");
}

// Port 465 speaks TLS from the first byte. The port is privileged: the
// test needs root, and takes a loopback address of its own so that runs
// side by side do not meet.
TEST(Relay, TlsFromTheFirstByteOnPort465)
{
    const unsigned pid = unsigned(getpid());
    // The process number gives the last two parts. The final one is made odd so that it is never
    // 0: process 4660 is 0x1234, so 0x12 gives 18 and 0x34 gives 52, which becomes 53, and the
    // address is 127.65.18.53.
    const std::string host = "127.65." + std::to_string((pid >> 8) & 0xff) + "." + std::to_string((pid & 0xfe) | 1);
    // There is a single EHLO in this dialogue, and relay_script answers the first one from the
    // list for the clear. AUTH therefore has to stand in that list, although the line is already
    // encrypted.
    Script script = relay_script({{"AUTH PLAIN"}, {}, {}});
    script.tls = pki().server_context({"IP:" + host});
    script.tls_from_first_byte = true;
    // inet_addr returns network byte order, while the script holds the address in host order and
    // the server converts it when it binds.
    script.address = ntohl(inet_addr(host.c_str()));
    script.port = 465;
    ScriptedServer server(script);
    if (!server.listening()) GTEST_SKIP() << "cannot listen on " << host << " port 465 (not root)";
    // Nothing but the port tells the client to start with TLS; the expected lines below have no
    // STARTTLS.
    const Outcome run = relay_deliver("a@b.test", 1, relay_settings(465, true, host));
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.warnings.empty());
    const std::vector<Items> expected{{"<TLS>", "EHLO client.velmar.test\r\n", "AUTH PLAIN AHMyIYPRs7KhncL7\r\n",
                                       "MAIL FROM:<shop@mail.test>\r\n", "RCPT TO:<a@b.test>\r\n", "data\r\n",
                                       std::string(composed) + ".\r\n", "quit\r\n"}};
    EXPECT_EQ(server.received(), expected);
    // The TLS step comes before the greeting, under the banner.
    const std::string banner = "\r\nConnect " + host +
                               " Start\r\n"
                               "----------------------------------------------------------------\r\n\r\n"
                               "DEBUG: TLS TLSv1.";
    EXPECT_EQ(run.transcript.find(banner), 0u) << run.transcript;
    EXPECT_NE(run.transcript.find("\r\nDEBUG: 220 mx.velmar.test ready\r\nDEBUG: EHLO"), std::string::npos)
        << run.transcript;
}

TEST(Transcript, DebugLevels)
{
    const std::string message = "From: shop@mail.test\r\n\r\nhi\r\n";
    const std::string dialogue = "DEBUG: EHLO client.velmar.test\r\nDEBUG: 250 ok\r\n"
                                 "DEBUG: MAIL FROM:<shop@mail.test>\r\nDEBUG: 250 ok\r\n"
                                 "DEBUG: RCPT TO:<a@b.test>\r\nDEBUG: 250 ok\r\n"
                                 "DEBUG: data\r\nDEBUG: 354 go ahead\r\n"
                                 "DEBUG: From: shop@mail.test\r\n\r\nhi\r\n.\r\nDEBUG: 250 queued\r\n"
                                 "DEBUG: quit\r\nDEBUG: 221 bye\r\n\r\n";
    // The greeting line belongs with the banner, not with the dialogue: both appear at level 1 and
    // neither at the other levels.
    const std::string banner = "\r\nConnect 127.0.0.1 Start\r\n"
                               "----------------------------------------------------------------\r\n\r\n"
                               "DEBUG: 220 mx.velmar.test ready\r\n";
    // 0 is silent, 1 shows the banner and the dialogue, and any other value, negative ones
    // included, shows the dialogue alone.
    for (long level : {0L, 1L, 2L, -1L}) {
        ScriptedServer server(Script{});
        const Outcome run = deliver(server.port(), message, "", "a@b.test", level);
        EXPECT_EQ(run.result, 0);
        const std::string expected = level == 0 ? "" : level == 1 ? banner + dialogue : dialogue;
        EXPECT_EQ(run.transcript, expected) << level;
    }
}

// The login as the transcript shows it: the mechanism, never the secret,
// in any form it went out in.
TEST(Transcript, NeverACredential)
{
    const RelayScript variants[] = {{{"STARTTLS"}, {"AUTH PLAIN"}, {}}, {{"STARTTLS"}, {"AUTH LOGIN"}, {}}};
    for (const RelayScript& relay : variants) {
        for (long debug : {1L, 2L}) {
            ScriptedServer server(relay_script(relay));
            const Outcome run = relay_deliver("a@b.test", debug, relay_settings(server.port()));
            EXPECT_EQ(run.result, 0);
            // The password as it is, then the forms in which the two mechanisms send it, and the
            // user name's line of AUTH LOGIN, which is masked too.
            for (const char* secret : {"secret", "c2VjcmV0", "AHMyIYPRs7KhncL7", "dXNlcg=="}) {
                EXPECT_EQ(run.transcript.find(secret), std::string::npos) << secret << " in\n" << run.transcript;
            }
            const bool plain = relay.secure[0] == "AUTH PLAIN";
            // The mechanism and the server's prompts stay readable, and "****" stands in for each
            // line or part of a line that carries a credential. A failed login can still be
            // followed from the transcript this way.
            EXPECT_NE(run.transcript.find(plain ? "DEBUG: AUTH PLAIN ****\r\nDEBUG: 235 "
                                                : "DEBUG: AUTH LOGIN\r\nDEBUG: 334 VXNlcm5hbWU6\r\nDEBUG: ****\r\n"
                                                  "DEBUG: 334 UGFzc3dvcmQ6\r\nDEBUG: ****\r\nDEBUG: 235 "),
                      std::string::npos)
                << run.transcript;
            EXPECT_NE(run.transcript.find("DEBUG: TLS TLSv1."), std::string::npos) << run.transcript;
            if (debug == 1) {
                EXPECT_EQ(run.transcript.find("\r\nConnect 127.0.0.1 Start\r\n"), 0u) << run.transcript;
            }
        }
    }
}

// At debug level 1 a failed dialogue ends with its reason; other levels
// show only the dialogue, and a delivery that succeeds shows no reason.
TEST(Transcript, FailureReasonAtLevelOne)
{
    struct Case {
        const char* what;
        std::function<Items(const std::string&, bool)> answer;
        const char* mode;
        std::string reason;  // "": none
    };
    const Case cases[] = {
        {"refused recipient",
         [](const std::string& t, bool d) {
             return t.rfind("RCPT", 0) == 0 ? Items{"550 5.1.1 no such user\r\n"} : usual_answer(t, d);
         },
         "opportunistic", "DEBUG: failed: \"550 5.1.1 no such user\" to RCPT TO:<a@b.test>\r\n"},
        {"refused message",
         [](const std::string& t, bool d) {
             // Of a reply with several lines the reason quotes the last, the one that decided the
             // outcome.
             return d ? Items{"554-5.7.1 spam\r\n554 5.7.1 really\r\n"} : usual_answer(t, d);
         },
         "opportunistic", "DEBUG: failed: \"554 5.7.1 really\" to the message\r\n"},
        {"no reply to quit", [](const std::string& t, bool d) { return t == "quit" ? Items{} : usual_answer(t, d); },
         "opportunistic", "DEBUG: failed: no reply to quit\r\n"},
        {"TLS required, certificate unknown",
         [](const std::string& t, bool d) {
             return t.rfind("EHLO", 0) == 0 ? Items{ehlo_reply({"STARTTLS"})} : usual_answer(t, d);
         },
         "required", "DEBUG: failed: TLS failed: "},
        {"delivered", [](const std::string& t, bool d) { return usual_answer(t, d); }, "opportunistic", ""},
    };
    for (const Case& c : cases) {
        for (long level : {1L, 2L}) {
            Script script;
            script.tls = loopback_tls();
            script.answer = [&c](int, const std::string& t, bool d) { return c.answer(t, d); };
            ScriptedServer server(script);
            // No CA file is given, so in the "required" row the handshake fails on the unknown
            // issuer. The other rows never get that far, as their EHLO replies offer no STARTTLS.
            const Outcome run =
                deliver(server.port(), composed, "", "a@b.test", level, 5, "127.0.0.1", tls_mode(c.mode));
            EXPECT_EQ(run.result, c.reason.empty() ? 0 : 1) << c.what;
            const size_t at = run.transcript.find("DEBUG: failed: ");
            if (level == 2 || c.reason.empty()) {
                EXPECT_EQ(at, std::string::npos) << c.what << " at " << level;
                continue;
            }
            ASSERT_NE(at, std::string::npos) << c.what << "\n" << run.transcript;
            // The last line of the transcript.
            EXPECT_EQ(run.transcript.substr(at, c.reason.size()), c.reason) << c.what;
            // The first line end after the reason is also the last two bytes of the transcript, so
            // the reason is a single line and nothing comes after it.
            EXPECT_EQ(run.transcript.find("\r\n", at), run.transcript.size() - 2) << c.what;
        }
    }
}

TEST(Transcript, ConnectionFailuresWarnAtLevelOneOnly)
{
    // A port nothing listens on.
    uint16_t closed_port;
    {
        ScriptedServer probe(Script{});
        closed_port = probe.port();
        deliver(probe.port(), composed, "", "a@b.test", 0);
    }
    struct Case {
        std::string host;
        std::string warning;
    };
    // An empty name and one with a zero byte count as not found. The length of 10 is given because
    // the text would otherwise stop at the zero byte; the warning has to show the whole name, not
    // the "mx" before it.
    const Case cases[] = {
        {"127.0.0.1", "Failed connect 127.0.0.1\n"},
        {"", "host name \"\" not found\n"},
        {std::string("mx\0.b.test", 10), "host name \"" + std::string("mx\0.b.test", 10) + "\" not found\n"},
    };
    for (const Case& c : cases) {
        for (long level : {0L, 1L, 2L}) {
            const Outcome run = deliver(closed_port, composed, "", "a@b.test", level, 5, c.host);
            EXPECT_EQ(run.result, 1);
            // Even at level 1 there is no banner, as it is printed once the connection stands.
            EXPECT_EQ(run.transcript, "");
            // Failing to reach an exchanger is reported at level 1 alone, while failures of the
            // relay or of required TLS, which come from the configuration, are reported at every
            // level.
            EXPECT_EQ(run.warnings, level == 1 ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
                << c.warning << " at " << level;
        }
    }
}

// Settings that make no sense are warned about at every debug level; the
// call goes on with the default where there is a safe one.
TEST(Settings, BadValuesWarn)
{
    struct Case {
        SmtpSettings settings;
        long result;
        const char* warning;
        size_t connections;
    };
    SmtpSettings bad_tls;
    bad_tls.tls = "sometimes";
    SmtpSettings bad_helo;
    // Sent as it stands, this name would end the EHLO line and add a command of its own.
    bad_helo.helo_name = "client\r\nRCPT TO:<x@evil.test>";
    SmtpSettings bad_relay;
    bad_relay.relay = "smtp.example.com:smtp";
    // A bad TLS mode or HELO name has a default to go on with, so the mail is still delivered. A
    // bad relay has none: falling back to the exchangers would send mail past the relay that was
    // asked for, so the call fails without connecting.
    const Case cases[] = {
        {bad_tls, 0,
         "velmar.smtp_tls is \"sometimes\", which is none of opportunistic, required and off; "
         "using opportunistic",
         1},
        {bad_helo, 0, "velmar.helo_name is \"client\r\nRCPT TO:<x@evil.test>\", which is not a host name", 1},
        {bad_relay, 1, "velmar.smtp_relay is \"smtp.example.com:smtp\", which is not host:port", 0},
    };
    for (const Case& c : cases) {
        ScriptedServer server(Script{});
        velmar::CallContext ctx;
        SmtpSetup setup;
        setup.port = server.port();
        setup.timeout_seconds = 5;
        setup.exchanger = [](std::string_view) { return std::string("127.0.0.1"); };
        setup.name_servers = no_name_server;
        // sockmail is called directly here, because deliver would fill in a HELO name wherever the
        // case leaves it empty.
        setup.settings = c.settings;
        const long result = sockmail(ctx, composed, "", "a@b.test", 0, setup);
        EXPECT_EQ(result, c.result) << c.warning;
        ASSERT_EQ(ctx.warnings.size(), 1u) << c.warning;
        EXPECT_EQ(ctx.warnings[0].find(c.warning), 0u) << ctx.warnings[0];
        const auto received = server.received();
        ASSERT_EQ(received.size(), c.connections) << c.warning;
        // The bad HELO name is not sent; this host's own name is.
        if (!received.empty()) {
            EXPECT_EQ(received[0][0].find("EHLO client\r"), std::string::npos);
        }
    }
}

TEST(Sockmail, SenderAndRecipientsMissing)
{
    // No connection is made in any of these: the port is never listened on.
    const Outcome no_to = deliver(1, "From: a@b.test\r\n\r\nTo: c@d.test\r\n", "", "", 1);
    EXPECT_EQ(no_to.result, 0);
    EXPECT_EQ(no_to.warnings,
              std::vector<std::string>{
                  "no recipients: the recipients argument is empty and the message's header has no To: line"});
    // A missing sender does fail the call, as result 1, and the warning comes at debug level 0 as
    // well.
    const Outcome no_from = deliver(1, "To: c@d.test\r\n\r\nFrom: a@b.test\r\n", "", "", 0);
    EXPECT_EQ(no_from.result, 1);
    EXPECT_EQ(no_from.warnings,
              std::vector<std::string>{
                  "no sender address: the sender argument is empty and the message's header has no From: address"});
    // The argument is not empty, so the message's own To line is not used in its place; the list
    // just has no items in it, which gives neither a failure nor a warning.
    const Outcome only_commas = deliver(1, composed, "", ",,", 1);
    EXPECT_EQ(only_commas.result, 0);
    EXPECT_TRUE(only_commas.warnings.empty());
}

TEST(Sockmail, OutputThatThrowsEndsTheCall)
{
    ScriptedServer server(Script{});
    velmar::CallContext ctx;
    SmtpSetup setup;
    setup.port = server.port();
    setup.timeout_seconds = 5;
    setup.exchanger = [](std::string_view) { return std::string("127.0.0.1"); };
    setup.settings.helo_name = "client.velmar.test";
    int printed = 0;
    setup.output = [&printed](std::string_view) {
        // The server's record below holds the EHLO and no MAIL, so this third call comes before
        // the MAIL line is sent: the client shows a command first and sends it afterwards.
        if (++printed == 3) throw std::runtime_error("the page went away");
    };
    // The exception from the output function reaches the caller unchanged instead of being turned
    // into a result for the recipient.
    EXPECT_THROW(sockmail(ctx, composed, "", "a@b.test", 2, setup), std::runtime_error);
    // The connection was closed on the way out: the server saw its end.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Items{"EHLO client.velmar.test\r\n"});
}

}  // namespace

// sockmail's steps on their own (header fields, sender and recipient
// cleaning, dot-stuffing, reply codes) and whole dialogues against scripted
// loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/connection.h"
#include "mail/smtp.h"
#include "smtp_server.h"

namespace {

using namespace velmar::mail;
using velmar::mail::testing::Script;
using velmar::mail::testing::ScriptedServer;
using velmar::mail::testing::usual_answer;
using Items = std::vector<std::string>;

const char composed[] =
    "Message-ID: <20260101090000123@shop>\r\n"
    "From: =?EUC-KR?B?U2hvcA==?= <shop@mail.test>\r\n"
    "MIME-Version: 1.0\r\n"
    "To: a@b.test, =?US-ASCII?B?RGVzaw==?= <c@d.test>\r\n"
    "Subject: =?US-ASCII?B?SGk=?=\r\n"
    "\r\n"
    "body\r\n";

TEST(HeaderValue, FirstFieldOfTheHeaderSectionOnly)
{
    // expected tells two outcomes apart: std::nullopt when the header section has no such field,
    // and an empty string when the field is there with nothing after its colon, as in "To:".
    struct Case {
        const char* message;
        const char* name;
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
    // A dot is doubled at the start of any line, also one that follows a bare line feed. For the
    // ending only "\r\n" counts as a finished line: "b\r\n" gets just ".\r\n" added, while "lf
    // only\n.\n" and the empty message get "\r\n.\r\n", so the terminating dot stands on a line of
    // its own.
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
    // Only the first three characters are compared, so "2500" is accepted as a 250 while "25" and
    // " 250" are not. The expected value is true for that one entry and false for the others.
    for (const char* r : {"", "25", "252 maybe", "421 closing", "550 no", " 250", "2500"}) {
        EXPECT_EQ(reply_accepted(r), std::string(r) == "2500") << r;
    }
    // An accepted code on the first line is not enough: the same opening "250-a" is refused when
    // the closing line carries 550.
    EXPECT_TRUE(reply_accepted("250-a\r\n250 b\r\n"));
    EXPECT_FALSE(reply_accepted("250-a\r\n550 b\r\n"));
    // reply_end gives the offset just past a complete reply, or npos while more bytes are needed.
    EXPECT_EQ(reply_end("250 ok\r\n"), 8u);
    // Three lines of 7 bytes make 21. The hyphen after the code continues the reply, the space
    // ends it, and "next" is left unread.
    EXPECT_EQ(reply_end("250-a\r\n250-b\r\n250 c\r\nnext"), 21u);
    // The last line has no line end yet, so the reply is incomplete even though its code is there.
    EXPECT_EQ(reply_end("250-a\r\n250"), std::string::npos);
    EXPECT_EQ(reply_end("250-a\n250 b\n"), 12u);
    // A line too short to have a fourth character cannot ask for continuation, so it ends the
    // reply.
    EXPECT_EQ(reply_end("x\r\n"), 3u);
}

// What one sockmail call left behind, gathered by deliver() so that a test can check the return
// value, the warnings, the debug output and the elapsed time together.
struct Outcome {
    long result;
    std::vector<std::string> warnings;
    std::string transcript;
    double seconds;
};

// Runs sockmail against a loopback port with the name lookups replaced, so no test depends on DNS
// or on the machine's own name. An empty sender or recipients string makes sockmail take them from
// the message's header.
Outcome deliver(uint16_t port, const std::string& message, const std::string& sender, const std::string& recipients,
            long debug, double timeout = 5, const std::string& host = "127.0.0.1")
{
    velmar::CallContext ctx;
    Outcome run{};
    SmtpSetup setup;
    setup.port = port;
    setup.timeout_seconds = timeout;
    // The recipient's domain is ignored, so each recipient reaches the same host. Passing another
    // host, even an empty one, lets a test provoke lookup and connection failures.
    setup.exchanger = [host](std::string_view) { return host; };
    setup.helo_name = [] { return std::string("client.velmar.test"); };
    // Pieces are joined in the order they are printed, so the tests check the text as a whole and
    // not how it was divided into calls.
    setup.output = [&run](std::string_view text) { run.transcript.append(text); };
    const auto start = std::chrono::steady_clock::now();
    run.result = sockmail(ctx, message, sender, recipients, debug, setup);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.warnings = ctx.warnings;
    return run;
}

TEST(Dialogue, CommandLinesInOrderAndTheMessageStuffed)
{
    ScriptedServer server(Script{});
    // Two lines that need stuffing are added at the end. Unstuffed, the lone dot would end the
    // data early in the server, and the rest would be recorded as commands. Stuffed, the message
    // arrives as one item.
    const std::string message = std::string(composed) + ".\r\n.hidden\r\n";
    const Outcome run = deliver(server.port(), message, "", "a@b.test", 0);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.transcript, "");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (Items{"HELO client.velmar.test\r\n", "MAIL FROM:<shop@mail.test>\r\n",
                                  "RCPT TO:<a@b.test>\r\n", "data\r\n",
                                  std::string(composed) + "..\r\n..hidden\r\n.\r\n", "quit\r\n"}));
}

TEST(Dialogue, RecipientsFromTheHeaderOneConnectionEach)
{
    Script script;
    // The server takes only this many connections and then stops accepting, so the second
    // recipient needs the count raised from its default of 1.
    script.connections = 2;
    ScriptedServer server(script);
    EXPECT_EQ(deliver(server.port(), composed, "", "", 0).result, 0);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0][2], "RCPT TO:<a@b.test>\r\n");
    EXPECT_EQ(received[1][2], "RCPT TO:<c@d.test>\r\n");
    EXPECT_EQ(received[1][1], "MAIL FROM:<shop@mail.test>\r\n");
}

TEST(Dialogue, StopsAtTheFirstRecipientThatFails)
{
    Script script;
    // One more than the delivery should use: a third attempt would be accepted and recorded, so
    // the count below proves that none was made.
    script.connections = 3;
    script.answer = [](int, const std::string& text, bool is_data) -> std::vector<std::string> {
        if (text == "RCPT TO:<two@b.test>") return {"550 no such user\r\n"};
        return usual_answer(text, is_data);
    };
    ScriptedServer server(script);
    const Outcome run = deliver(server.port(), composed, "Shop <shop@mail.test>", "one@b.test,, two@b.test, three@b.test", 0);
    EXPECT_EQ(run.result, 2);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);  // the third is not tried
    // A complete delivery is six items: HELO, MAIL FROM, RCPT TO, data, the message and quit.
    EXPECT_EQ(received[0].size(), 6u);
    // After the refusal nothing more is sent, QUIT included.
    EXPECT_EQ(received[1], (Items{"HELO client.velmar.test\r\n", "MAIL FROM:<shop@mail.test>\r\n",
                                  "RCPT TO:<two@b.test>\r\n"}));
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
    // The item counts show where each dialogue stopped. A 421 greeting does not stop it by itself:
    // HELO is still sent, and its answer decides. A refused message ends at 5 items, without quit.
    // The answer to quit matters as well: 250 is as good as 221, but a connection closed before it
    // gives 1 although the message was already queued.
    const Case cases[] = {
        {"421 to HELO", {"220 hi\r\n"}, [](const std::string&, bool) { return Items{"421 busy\r\n"}; }, 1, 1},
        {"421 greeting, then 421 again", {"421 not now\r\n"},
         [](const std::string&, bool) { return Items{"421 not now\r\n"}; }, 1, 1},
        {"421 greeting, then closed", {"421 not now\r\n"}, [](const std::string&, bool) { return Items{}; }, 1, 1},
        {"250 to QUIT", {"220 hi\r\n"},
         [](const std::string& t, bool d) { return t == "quit" ? Items{"250 bye\r\n"} : usual_answer(t, d); }, 0, 6},
        {"closed before the QUIT reply", {"220 hi\r\n"},
         [](const std::string& t, bool d) { return t == "quit" ? Items{} : usual_answer(t, d); }, 1, 6},
        {"message refused", {"220 hi\r\n"},
         [](const std::string& t, bool d) { return d ? Items{"554 spam\r\n"} : usual_answer(t, d); }, 1, 5},
        {"multi-line replies in pieces", {"220-mx.velmar.test\r\n", "220-second line\r\n", "220 last\r\n"},
         [](const std::string& t, bool d) {
             // The pieces break in the middle of a line, so the client has to collect bytes until
             // the reply is complete and cannot treat one read as one line.
             return t.rfind("HELO", 0) == 0 ? Items{"250-hello\r\n250-SIZE", " 1000\r\n", "250 HELP\r\n"}
                                             : usual_answer(t, d);
         }, 0, 6},
        {"a continuation line of 550", {"220 hi\r\n"},
         [](const std::string& t, bool d) {
             return t.rfind("MAIL", 0) == 0 ? Items{"250-fine so far\r\n", "550 but no\r\n"} : usual_answer(t, d);
         }, 1, 2},
    };
    for (const Case& c : cases) {
        Script script;
        script.greeting = c.greeting;
        // Drops the connection number, which these cases do not need. The reference to c is sound
        // because the server ends within the same pass of the loop.
        script.answer = [&c](int, const std::string& t, bool d) { return c.answer(t, d); };
        ScriptedServer server(script);
        const Outcome run = deliver(server.port(), composed, "", "a@b.test", 0);
        EXPECT_EQ(run.result, c.result) << c.what;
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
    // An empty greeting makes the server read without ever answering. The other greeting has nine
    // pieces with eight pauses of 150 ms, 1.2 seconds in all. Each gap is shorter than the 0.4
    // second timeout, so a limit restarted at each read would never expire: the timeout has to
    // cover the whole reply.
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
        // HELO must wait for a complete greeting, so nothing was sent in either case.
        EXPECT_TRUE(received[0].empty()) << c.what;
    }
}

TEST(Dialogue, EndlessReplyIsRefused)
{
    Script script;
    // With the default pause of 40 ms, the 4000 pieces below would take over two and a half
    // minutes to send.
    script.pause = std::chrono::milliseconds(0);
    script.answer = [](int, const std::string&, bool) {
        // Each line has the hyphen that promises another, so the reply never completes: 4000 lines
        // of 66 bytes, 264000 bytes in all.
        return Items(4000, "250-" + std::string(60, 'x') + "\r\n");
    };
    ScriptedServer server(script);
    EXPECT_EQ(deliver(server.port(), composed, "", "a@b.test", 0).result, 1);
}

TEST(Transcript, DebugLevels)
{
    const std::string message = "From: shop@mail.test\r\n\r\nhi\r\n";
    // The message is printed as it goes over the wire, with its closing dot and a single "DEBUG: "
    // in front of the whole block. The reply to quit is followed by one extra blank line.
    const std::string dialogue =
        "DEBUG: HELO client.velmar.test\r\nDEBUG: 250 ok\r\n"
        "DEBUG: MAIL FROM:<shop@mail.test>\r\nDEBUG: 250 ok\r\n"
        "DEBUG: RCPT TO:<a@b.test>\r\nDEBUG: 250 ok\r\n"
        "DEBUG: data\r\nDEBUG: 354 go ahead\r\n"
        "DEBUG: From: shop@mail.test\r\n\r\nhi\r\n.\r\nDEBUG: 250 queued\r\n"
        "DEBUG: quit\r\nDEBUG: 221 bye\r\n\r\n";
    // The greeting belongs to this part, so levels other than 1 do not show it.
    const std::string banner =
        "\r\nConnect 127.0.0.1 Start\r\n"
        "----------------------------------------------------------------\r\n\r\n"
        "DEBUG: 220 mx.velmar.test ready\r\n";
    // Level 1 prints the banner and the dialogue, 0 prints nothing, and the other values tried,
    // negative included, print the dialogue alone. Each level gets a fresh server because one
    // accepts a single connection.
    for (long level : {0L, 1L, 2L, -1L}) {
        ScriptedServer server(Script{});
        const Outcome run = deliver(server.port(), message, "", "a@b.test", level);
        EXPECT_EQ(run.result, 0);
        const std::string expected = level == 0 ? "" : level == 1 ? banner + dialogue : dialogue;
        EXPECT_EQ(run.transcript, expected) << level;
    }
}

TEST(Transcript, ConnectionFailuresWarnAtLevelOneOnly)
{
    // A port nothing listens on.
    uint16_t closed_port;
    {
        // The system picks this port. When probe goes out of scope its destructor closes the
        // listener, which leaves a port number that was just free for the failures below.
        ScriptedServer probe(Script{});
        closed_port = probe.port();
        deliver(probe.port(), composed, "", "a@b.test", 0);
    }
    struct Case {
        std::string host;
        std::string warning;
    };
    // The first host is reachable but refuses the connection; the others fail as names. The last
    // needs its explicit length of 10, since a string built from the bare literal would stop at
    // the NUL after "mx". The warning has to carry the name in full, NUL included.
    const Case cases[] = {
        {"127.0.0.1", "Failed connect 127.0.0.1\n"},
        {"", "host name \"\" not found\n"},
        {std::string("mx\0.b.test", 10), "host name \"" + std::string("mx\0.b.test", 10) + "\" not found\n"},
    };
    for (const Case& c : cases) {
        for (long level : {0L, 1L, 2L}) {
            const Outcome run = deliver(closed_port, composed, "", "a@b.test", level, 5, c.host);
            EXPECT_EQ(run.result, 1);
            // Even level 1 prints no banner here: it appears only once a connection stands.
            EXPECT_EQ(run.transcript, "");
            EXPECT_EQ(run.warnings, level == 1 ? std::vector<std::string>{c.warning} : std::vector<std::string>{})
                << c.warning << " at " << level;
        }
    }
}

TEST(Sockmail, SenderAndRecipientsMissing)
{
    // No connection is made in any of these: the port is never listened on.
    const Outcome no_to = deliver(1, "From: a@b.test\r\n\r\nTo: c@d.test\r\n", "", "", 1);
    // No recipients counts as nothing to do and returns 0, while a missing sender below returns 1.
    // The To: and From: lines in the two bodies must not be taken for header fields.
    EXPECT_EQ(no_to.result, 0);
    EXPECT_EQ(no_to.warnings, std::vector<std::string>{
        "no recipients: the recipients argument is empty and the message's header has no To: line"});
    // The warning about the sender comes at level 0 as well, unlike the connection warnings.
    const Outcome no_from = deliver(1, "To: c@d.test\r\n\r\nFrom: a@b.test\r\n", "", "", 0);
    EXPECT_EQ(no_from.result, 1);
    EXPECT_EQ(no_from.warnings, std::vector<std::string>{
        "no sender address: the sender argument is empty and the message's header has no From: address"});
    // The argument is not empty, so the header's To field is not consulted although composed has
    // one. The list then holds no items, and the call ends with 0 and no warning.
    const Outcome only_commas = deliver(1, composed, "", ",,", 1);
    EXPECT_EQ(only_commas.result, 0);
    EXPECT_TRUE(only_commas.warnings.empty());
}

TEST(Sockmail, OutputThatThrowsEndsTheCall)
{
    ScriptedServer server(Script{});
    velmar::CallContext ctx;
    // Set up by hand because deliver() installs an output that only collects text.
    SmtpSetup setup;
    setup.port = server.port();
    setup.timeout_seconds = 5;
    setup.exchanger = [](std::string_view) { return std::string("127.0.0.1"); };
    setup.helo_name = [] { return std::string("client.velmar.test"); };
    int printed = 0;
    setup.output = [&printed](std::string_view) {
        // Level 2 has no banner, so the first two calls cover HELO and its reply. The third comes
        // before MAIL FROM is sent, which is why the server's record ends with HELO.
        if (++printed == 3) throw std::runtime_error("the page went away");
    };
    EXPECT_THROW(sockmail(ctx, composed, "", "a@b.test", 2, setup), std::runtime_error);
    // The connection was closed on the way out: the server saw its end.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Items{"HELO client.velmar.test\r\n"});
}

}  // namespace

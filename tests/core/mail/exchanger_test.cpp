// The exchanger walk over hand-built DNS responses: every section counts,
// the lowest preference wins and the first of equals stays, compressed names
// expand, each record ends where its data length says, and a malformed
// response ends the walk without a read past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/exchanger.h"

namespace {

using Bytes = std::vector<unsigned char>;
using velmar::mail::best_exchanger;

void u16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xff));
}

// A name in wire form: labels, then either the root or a pointer.
Bytes name(std::initializer_list<std::string> labels, int pointer = -1)
{
    Bytes out;
    for (const std::string& l : labels) {
        out.push_back(static_cast<unsigned char>(l.size()));
        out.insert(out.end(), l.begin(), l.end());
    }
    if (pointer >= 0) {
        u16(out, 0xC000 | unsigned(pointer));
    } else {
        out.push_back(0);
    }
    return out;
}

struct Response {
    Bytes bytes;
    explicit Response(unsigned questions = 1)
    {
        u16(bytes, 0x1234);  // id
        u16(bytes, 0x8180);  // a response, recursion available
        u16(bytes, questions);
        u16(bytes, 0);  // answers: each record() counts itself here
        u16(bytes, 0);
        u16(bytes, 0);
    }
    // The count of answer records the header announces.
    void answers(unsigned count)
    {
        bytes[6] = static_cast<unsigned char>(count >> 8);
        bytes[7] = static_cast<unsigned char>(count & 0xff);
    }
    unsigned answers() const { return (unsigned(bytes[6]) << 8) | bytes[7]; }
    Response& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // The question "b.test MX IN", which starts at offset 12.
    Response& question()
    {
        raw(name({"b", "test"}));
        u16(bytes, 15);
        u16(bytes, 1);
        return *this;
    }
    Response& record(const Bytes& owner, unsigned type, const Bytes& data)
    {
        raw(owner);
        u16(bytes, type);
        u16(bytes, 1);
        u16(bytes, 0);
        u16(bytes, 300);
        u16(bytes, unsigned(data.size()));
        answers(answers() + 1);
        return raw(data);
    }
    Response& mx(unsigned preference, const Bytes& exchanger)
    {
        Bytes data;
        u16(data, preference);
        data.insert(data.end(), exchanger.begin(), exchanger.end());
        return record(name({}, 12), 15, data);
    }
    Response& a(const Bytes& owner) { return record(owner, 1, {192, 0, 2, 1}); }
};

// The walk over exactly these bytes, in a block of their size, so that the
// sanitized build reports any read past them.
std::string walk(const Bytes& bytes)
{
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    return best_exchanger(exact.get(), bytes.size());
}

TEST(MailDomain, TextAfterTheLastAt)
{
    EXPECT_EQ(velmar::mail::mail_domain("user@b.test"), "b.test");
    EXPECT_EQ(velmar::mail::mail_domain("a@b@c.test"), "c.test");
    EXPECT_EQ(velmar::mail::mail_domain("b.test"), "b.test");
    EXPECT_EQ(velmar::mail::mail_domain("user@"), "");
}

TEST(BestExchanger, LowestPreferenceWinsInAnyOrder)
{
    Response r1;
    r1.question().mx(20, name({"mx2", "b", "test"})).mx(10, name({"mx1", "b", "test"}));
    EXPECT_EQ(walk(r1.bytes), "mx1.b.test");
    Response r2;
    r2.question().mx(10, name({"mx1", "b", "test"})).mx(20, name({"mx2", "b", "test"}));
    EXPECT_EQ(walk(r2.bytes), "mx1.b.test");
}

TEST(BestExchanger, FirstOfEqualPreferencesStays)
{
    Response r;
    r.question()
        .mx(10, name({"first", "b", "test"}))
        .mx(10, name({"second", "b", "test"}))
        .mx(30, name({"third", "b", "test"}));
    EXPECT_EQ(walk(r.bytes), "first.b.test");
}

TEST(BestExchanger, CompressedNamesExpand)
{
    // "mx1" followed by a pointer to the question's "b.test".
    Response r;
    r.question().mx(5, name({"mx1"}, 12));
    EXPECT_EQ(walk(r.bytes), "mx1.b.test");
}

TEST(BestExchanger, EverySectionCounts)
{
    // An address record first, then MX records as an authority or
    // additional section would carry them.
    Response r;
    r.question()
        .a(name({}, 12))
        .mx(40, name({"answer", "b", "test"}))
        .record(name({"b", "test"}), 2, name({"ns", "b", "test"}))
        .mx(15, name({"extra", "b", "test"}));
    EXPECT_EQ(walk(r.bytes), "extra.b.test");
}

TEST(BestExchanger, NoMxRecordGivesNothing)
{
    Response r;
    r.question().a(name({}, 12));
    EXPECT_EQ(walk(r.bytes), "");
    Response empty;
    empty.question();
    EXPECT_EQ(walk(empty.bytes), "");
}

TEST(BestExchanger, RootExchangerCountsAsNone)
{
    Response r;
    r.question().mx(0, name({})).mx(50, name({"late", "b", "test"}));
    EXPECT_EQ(walk(r.bytes), "late.b.test");
    Response alone;
    alone.question().mx(0, name({}));
    EXPECT_EQ(walk(alone.bytes), "");
}

TEST(BestExchanger, MalformedResponsesKeepTheBestFoundSoFar)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        Response r;  // data length running past the end
        r.question().mx(10, name({"good", "b", "test"}));
        Bytes bad;
        u16(bad, 5);
        r.record(name({}, 12), 15, bad);
        r.bytes[r.bytes.size() - 4] = 0x40;  // the data length's high byte
        cases.push_back({"data past the end", r.bytes, "good.b.test"});
    }
    {
        Response r;  // a pointer to itself
        r.question().mx(10, name({"good", "b", "test"}));
        const size_t at = r.bytes.size() + 14;  // owner 2, fixed 10, preference 2
        r.mx(1, name({}, int(at)));
        cases.push_back({"pointer loop", r.bytes, "good.b.test"});
    }
    {
        Response r;  // a pointer beyond the response
        r.question().mx(10, name({"good", "b", "test"})).mx(1, name({"x"}, 0x3fff));
        cases.push_back({"pointer outside", r.bytes, "good.b.test"});
    }
    {
        Response r(0xffff);  // more questions than there are bytes
        r.question().mx(10, name({"good", "b", "test"}));
        cases.push_back({"question count", r.bytes, ""});
    }
    {
        Response r;  // an MX record too short for its preference
        r.question().record(name({}, 12), 15, {0});
        cases.push_back({"short data", r.bytes, ""});
    }
    {
        Response r;  // a label running past the end
        r.question().raw({63, 'a', 'b'});
        cases.push_back({"cut label", r.bytes, ""});
    }
    cases.push_back({"shorter than a header", {0x12, 0x34, 0x81}, ""});
    for (const Case& c : cases) EXPECT_EQ(walk(c.bytes), c.expected) << c.what;
}

// Records whose bytes say more than their framing: the exchanger is always
// one that an MX record of the answer names, as the resolver's own parser
// reads it.
TEST(BestExchanger, OnlyTheRecordsTheAnswerHolds)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    std::vector<Case> cases;
    {
        // The data of an MX record holds a whole second MX record after its
        // exchanger; its data length covers both, so the second is data.
        Bytes data;
        u16(data, 30);
        const Bytes real = name({"real", "b", "test"});
        data.insert(data.end(), real.begin(), real.end());
        Response hidden;
        hidden.mx(0, name({"hidden", "b", "test"}));
        data.insert(data.end(), hidden.bytes.begin() + 12, hidden.bytes.end());
        Response r;
        r.question().record(name({}, 12), 15, data).mx(40, name({"other", "b", "test"}));
        cases.push_back({"record hidden in the data", r.bytes, "real.b.test"});
    }
    {
        // The exchanger name runs past the record's data into the next
        // record, whose owner (the root) ends it.
        Bytes data;
        u16(data, 0);
        for (char c : std::string("\x04"
                                  "evil"))
            data.push_back(static_cast<unsigned char>(c));
        Response r;
        r.question().record(name({}, 12), 15, data).record(name({}), 15, [] {
            Bytes good;
            u16(good, 10);
            const Bytes n = name({"good", "b", "test"});
            good.insert(good.end(), n.begin(), n.end());
            return good;
        }());
        cases.push_back({"name past its data", r.bytes, "good.b.test"});
    }
    {
        // A record after those the header counts is no part of the answer.
        Response r;
        r.question().mx(20, name({"counted", "b", "test"})).mx(0, name({"extra", "b", "test"}));
        r.answers(1);
        cases.push_back({"record past the counts", r.bytes, "counted.b.test"});
    }
    {
        // An exchanger name that points into bytes after the records: no
        // name is read from what is no part of the answer.
        Response r;
        r.question().mx(5, name({}, 0)).mx(10, name({"kept", "b", "test"}));
        const size_t pointer = r.bytes.size() - 2 - name({"kept", "b", "test"}).size() - 12 - 2;
        r.bytes[pointer] = static_cast<unsigned char>(0xC0 | (r.bytes.size() >> 8));
        r.bytes[pointer + 1] = static_cast<unsigned char>(r.bytes.size() & 0xff);
        r.raw(name({"far", "b", "test"}));
        cases.push_back({"pointer past the records", r.bytes, "kept.b.test"});
    }
    {
        // An owner name that does not expand (a pointer to itself) makes a
        // record the resolver refuses; the walk goes on after it.
        Response r;
        r.question();
        const size_t at = r.bytes.size();
        r.mx(0, name({"refused", "b", "test"}));
        r.bytes[at] = 0xC0;
        r.bytes[at + 1] = static_cast<unsigned char>(at);
        r.mx(10, name({"after", "b", "test"}));
        cases.push_back({"owner that does not expand", r.bytes, "after.b.test"});
    }
    {
        // Data too short for a preference is skipped the same way.
        Response r;
        r.question().record(name({}, 12), 15, {0}).mx(10, name({"after", "b", "test"}));
        cases.push_back({"short data, then a good record", r.bytes, "after.b.test"});
    }
    for (const Case& c : cases) EXPECT_EQ(walk(c.bytes), c.expected) << c.what;
}

TEST(BestExchanger, EveryCutOfAResponseIsReadWithinItsLength)
{
    Response r;
    r.question().mx(20, name({"mx2"}, 12)).a(name({"mx2"}, 12)).mx(10, name({"mx1", "b", "test"}));
    ASSERT_EQ(walk(r.bytes), "mx1.b.test");
    for (size_t n = 0; n < r.bytes.size(); ++n) {
        const std::string got = walk(Bytes(r.bytes.begin(), r.bytes.begin() + long(n)));
        EXPECT_TRUE(got.empty() || got == "mx2.b.test") << n << " bytes gave " << got;
    }
}

}  // namespace

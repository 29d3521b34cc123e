/*
 * Tests how a client's address is chosen from request variables, how address texts are read as
 * IPv4, and how an address becomes a host name. Plain maps stand for the variables: from() wraps a
 * map as a lookup, and sources() joins two of them into the RequestSources that the client
 * functions take. Host name tests pass a FakeResolver, which answers from its own map and records
 * each question, so they can also check when no question was asked. Only the last test uses the
 * system's resolver.
 */
#include "client/address.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using velmar::CallContext;
using velmar::client::client_address;
using velmar::client::connection_address;
using velmar::client::get_hostname;
using velmar::client::parse_ipv4;
using velmar::client::RequestSources;
using velmar::client::VariableLookup;

using Vars = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so callers may pass a temporary. A missing name gives
// nullopt and an empty value gives an empty string, a difference the address rules depend on.
VariableLookup from(const Vars& vars)
{
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// A request whose web server interface knows `request`; the other places a
// request keeps its variables (the environment, $_SERVER) know `elsewhere`,
// asked only when the interface has no such variable.
RequestSources sources(const Vars& request, const Vars& elsewhere = {})
{
    VariableLookup interface = from(request), others = from(elsewhere);
    // This second lookup returns a plain string, so here a missing variable and an empty one look
    // the same. The interface is captured by value because the lambda outlives this function.
    return RequestSources{interface, [interface, others](std::string_view name) {
                              // Tests for presence, not content: an empty value from the interface
                              // is returned and hides the one elsewhere.
                              if (auto v = interface(name)) return *v;
                              return others(name).value_or("");
                          }};
}

TEST(ClientAddress, ProxyValues)
{
    const std::string remote = "198.51.100.9";
    // In a list with commas, a leading "unknown" is passed over in any letter case, and so are
    // empty items. A last "unknown" with no comma after it is kept as the answer, while a list
    // that runs out, such as "unknown,", falls back to REMOTE_ADDR.
    struct Case {
        Vars request;
        const char* expected;
    } cases[] = {
        {{}, "198.51.100.9"},
        {{{"HTTP_X_FORWARDED_FOR", "203.0.113.7, 198.51.100.2"}}, "203.0.113.7"},
        {{{"HTTP_X_FORWARDED_FOR", "203.0.113.7,198.51.100.2"}}, "203.0.113.7"},
        {{{"HTTP_X_FORWARDED_FOR", "unknown, 203.0.113.7"}}, "203.0.113.7"},
        {{{"HTTP_X_FORWARDED_FOR", "UnKnown,, 203.0.113.7, 10.0.0.1"}}, "203.0.113.7"},
        {{{"HTTP_X_FORWARDED_FOR", "unknown,"}}, "198.51.100.9"},
        {{{"HTTP_X_FORWARDED_FOR", "unknown, unknown"}}, "unknown"},
        {{{"HTTP_X_FORWARDED_FOR", " , "}}, "198.51.100.9"},
        {{{"HTTP_X_FORWARDED_FOR", "unknown"}}, "unknown"},
        // Without a comma the whole value counts, blanks included.
        {{{"HTTP_X_FORWARDED_FOR", " 203.0.113.7 198.51.100.2"}}, " 203.0.113.7 198.51.100.2"},
        {{{"HTTP_FORWARDED", "for=192.0.2.60;proto=http;by=203.0.113.43"}},
         "for=192.0.2.60;proto=http;by=203.0.113.43"},
        {{{"HTTP_FORWARDED", "for=192.0.2.43, for=198.51.100.17"}}, "for=192.0.2.43"},
        // The list order decides, not the order the headers came in.
        {{{"HTTP_X_FORWARDED_FOR", "203.0.113.7"}, {"HTTP_CLIENT_IP", "192.0.2.1"}}, "192.0.2.1"},
        {{{"HTTP_SP_HOST", "192.0.2.9"}, {"HTTP_COMING_FROM", "192.0.2.8"}}, "192.0.2.8"},
        // "(null)" in any case is absent; an empty value is present.
        {{{"HTTP_CLIENT_IP", "(NULL)"}, {"HTTP_X_FORWARDED_FOR", "203.0.113.7"}}, "203.0.113.7"},
        {{{"HTTP_CLIENT_IP", "(null)"}}, "198.51.100.9"},
        {{{"HTTP_CLIENT_IP", ""}, {"HTTP_X_FORWARDED_FOR", "203.0.113.7"}}, ""},
        {{{"REMOTE_ADDR", "192.0.2.200"}}, "192.0.2.200"},
    };
    for (Case& c : cases) {
        Vars request = c.request;
        // Filled in only where a case has not set its own, which lets the last case replace the
        // default. The copy leaves c.request as written for the failure message.
        if (!request.count("REMOTE_ADDR")) request["REMOTE_ADDR"] = remote;
        EXPECT_EQ(client_address(sources(request)), c.expected) << (c.request.empty() ? "" : c.request.begin()->second);
    }
}

TEST(ClientAddress, EveryProxyVariableInOrder)
{
    // Each variable wins over all those after it.
    for (size_t i = 0; i < 9; ++i) {
        Vars request;
        for (size_t j = i; j < 9; ++j) {
            request[std::string(velmar::client::proxy_variables[j])] = "192.0.2." + std::to_string(j + 1);
        }
        EXPECT_EQ(client_address(sources(request)), "192.0.2." + std::to_string(i + 1));
    }
}

TEST(ClientAddress, ConnectionAddressSources)
{
    // REMOTE_ADDR wherever the request keeps it; an empty one is kept.
    EXPECT_EQ(connection_address(sources({{"REMOTE_ADDR", "192.0.2.1"}}, {{"REMOTE_ADDR", "192.0.2.2"}})), "192.0.2.1");
    EXPECT_EQ(connection_address(sources({}, {{"REMOTE_ADDR", "192.0.2.2"}})), "192.0.2.2");
    EXPECT_EQ(connection_address(sources({{"REMOTE_ADDR", ""}}, {{"REMOTE_ADDR", "192.0.2.2"}})), "");
    EXPECT_EQ(connection_address(sources({})), "");
    // Sources with neither lookup set must still give an empty address.
    EXPECT_EQ(connection_address(RequestSources{}), "");
    // Proxy variables come from the web server interface only.
    EXPECT_EQ(client_address(sources({}, {{"HTTP_X_FORWARDED_FOR", "203.0.113.8"},
                                          {"HTTP_CLIENT_IP", "203.0.113.9"},
                                          {"REMOTE_ADDR", "192.0.2.3"}})),
              "192.0.2.3");
    // "unknown," falls back to the connection's address wherever it is kept.
    EXPECT_EQ(client_address(sources({{"HTTP_X_FORWARDED_FOR", "unknown,"}}, {{"REMOTE_ADDR", "192.0.2.3"}})),
              "192.0.2.3");
}

TEST(ClientAddress, LongValuesAreKeptWhole)
{
    std::string list = "unknown, " + std::string(5000, 'a') + ", 192.0.2.1";
    // The first item is "unknown", so the answer is the second, all 5000 characters of it, without
    // the blank before it.
    EXPECT_EQ(client_address(sources({{"HTTP_X_FORWARDED_FOR", list}})), std::string(5000, 'a'));
    std::string single(100000, '9');
    EXPECT_EQ(client_address(sources({{"HTTP_X_FORWARDED_FOR", single}})), single);
}

TEST(Ipv4, ReadAsInetAtonReadsIt)
{
    // With fewer than four parts, the last one fills the remaining bytes: in "10.65535" it covers
    // three, giving 0, 255, 255. A lone number covers all four: 3221225991 is 192 * 16777216 + 2 *
    // 256 + 7, so 192.0.2.7. A leading 0 means octal (0300 is 192) and 0x means hexadecimal. Text
    // after a blank is ignored, but text joined to the number is refused.
    struct Case {
        const char* text;
        bool ok;
        unsigned char bytes[4];
    } cases[] = {
        {"192.0.2.7", true, {192, 0, 2, 7}},
        {"127.1", true, {127, 0, 0, 1}},
        {"10.65535", true, {10, 0, 255, 255}},
        {"0x7f.0.0.1", true, {127, 0, 0, 1}},
        {"0300.0.02.07", true, {192, 0, 2, 7}},
        {"3221225991", true, {192, 0, 2, 7}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"192.0.2.7 trailing words", true, {192, 0, 2, 7}},
        {"192.0.2.256", false, {}},
        {"192.0.2.7x", false, {}},
        {"host.example", false, {}},
        {"unknown", false, {}},
        {"", false, {}},
        {"::1", false, {}},
    };
    for (const Case& c : cases) {
        unsigned char got[4] = {};
        ASSERT_EQ(parse_ipv4(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::vector<unsigned char>(got, got + 4), std::vector<unsigned char>(c.bytes, c.bytes + 4))
                << c.text;
        }
    }
    unsigned char got[4];
    EXPECT_FALSE(parse_ipv4(std::string("192.0.2.7\0.9", 12), got));
}

struct FakeResolver {
    std::map<std::string, std::string> names;  // dotted quad -> name
    std::vector<std::string> asked;

    // The returned function points back to this object, so the resolver must outlive it. Questions
    // from several calls collect in `asked`, in order.
    velmar::client::ReverseLookup lookup()
    {
        return [this](const unsigned char(&a)[4]) -> std::optional<std::string> {
            std::string quad = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                               std::to_string(a[3]);
            // Recorded before the search, so addresses without a name are listed too.
            asked.push_back(quad);
            auto it = names.find(quad);
            if (it == names.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(GetHostname, ResolveAndAddressArgument)
{
    FakeResolver dns{{{"192.0.2.7", "known.example"}, {"127.0.0.1", "localhost"}, {"192.0.2.8", ""}}, {}};
    RequestSources req = sources({{"REMOTE_ADDR", "192.0.2.7"}});
    // No address argument means the client's own address, here 192.0.2.7. The order of the cases
    // matters, because the list of questions at the end is compared in sequence.
    struct Case {
        bool resolve;
        std::optional<std::string> address;
        const char* expected;
    } cases[] = {
        {false, std::nullopt, "192.0.2.7"},
        {true, std::nullopt, "known.example"},
        {true, std::string("127.1"), "localhost"},
        {true, std::string("192.0.2.9"), "192.0.2.9"},  // no name: the address
        {true, std::string("192.0.2.8"), "192.0.2.8"},  // an empty name is none
        {true, std::string("known.example"), "known.example"},
        {true, std::string("unknown"), "unknown"},
        {false, std::string("192.0.2.7"), "192.0.2.7"},
    };
    for (const Case& c : cases) {
        CallContext ctx;
        std::optional<std::string_view> arg;
        // The view points into the case's own string, which lives as long as the loop.
        if (c.address) arg = *c.address;
        auto got = get_hostname(ctx, req, c.resolve, arg, dns.lookup());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected) << (c.address ? *c.address : "(client)");
        EXPECT_TRUE(ctx.warnings.empty());
    }
    // Only texts that read as IPv4 reach the resolver.
    EXPECT_EQ(dns.asked, (std::vector<std::string>{"192.0.2.7", "127.0.0.1", "192.0.2.9", "192.0.2.8"}));
}

TEST(GetHostname, EmptyAddressArgumentWarns)
{
    FakeResolver dns;
    CallContext ctx;
    // An empty argument is not a missing one: it gives no result and a warning, where nullopt
    // would turn to the request's address.
    EXPECT_FALSE(get_hostname(ctx, sources({}), true, std::string_view(), dns.lookup()));
    EXPECT_EQ(ctx.warnings, std::vector<std::string>{"address is null value"});
}

TEST(GetHostname, NoAddressAnywhere)
{
    FakeResolver dns;
    CallContext ctx;
    // With no address to be found the result is an empty string, not a failure, and the resolver
    // is left alone.
    EXPECT_EQ(get_hostname(ctx, sources({}), true, std::nullopt, dns.lookup()).value(), "");
    EXPECT_TRUE(dns.asked.empty());
    EXPECT_TRUE(ctx.warnings.empty());
}

TEST(GetHostname, LoopbackThroughTheSystemResolver)
{
    // The one address every host names the same way, through /etc/hosts.
    CallContext ctx;
    // Leaving out the last argument selects the default lookup.
    auto got = get_hostname(ctx, sources({}), true, std::string_view("127.0.0.1"));
    ASSERT_TRUE(got.has_value());
    EXPECT_NE(*got, "");
    // An address without a name comes back as itself, so a different text shows that a name was
    // found. The name is not fixed here because it depends on the host.
    EXPECT_NE(*got, "127.0.0.1") << "no name for 127.0.0.1 in this host's resolver";
}

}  // namespace

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/strings.h"
#include "mail/dkim.h"

using namespace std::string_view_literals;
namespace dkim = velmar::mail::dkim;

namespace {

// ---- fixtures: keys made here, written as PEM files -------------------------

struct TempDir {
    std::string path;
    TempDir()
    {
        char name[] = "/tmp/velmar-dkim-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

EVP_PKEY* make_key(const char* type, size_t bits = 0)
{
    return bits ? EVP_PKEY_Q_keygen(nullptr, nullptr, type, bits) : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
}

void write_pem(EVP_PKEY* key, const std::string& path, bool encrypted = false)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    static char pass[] = "secret";
    ASSERT_EQ(PEM_write_PrivateKey(f, key, encrypted ? EVP_aes_128_cbc() : nullptr,
                                   encrypted ? reinterpret_cast<unsigned char*>(pass) : nullptr, encrypted ? 6 : 0,
                                   nullptr, nullptr),
              1);
    std::fclose(f);
}

void write_file(const std::string& path, std::string_view text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// ---- an independent reading of a signature ---------------------------------
// Written straight from RFC 6376's rules, one character at a time, without
// the signer's fast paths.

std::string test_relaxed_body(std::string_view body)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            line.push_back(body[i]);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::string out;
    std::vector<std::string> canon;
    for (const std::string& l : lines) {
        std::string c;
        for (char ch : l) {
            const bool ws = ch == ' ' || ch == '\t';
            if (ws) {
                if (c.empty() || c.back() != ' ') c.push_back(' ');
            } else {
                c.push_back(ch);
            }
        }
        while (!c.empty() && c.back() == ' ') c.pop_back();
        canon.push_back(c);
    }
    while (!canon.empty() && canon.back().empty()) canon.pop_back();
    for (const std::string& c : canon) out += c + "\r\n";
    return out;
}

std::string sha256(std::string_view data)
{
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), n);
}

std::string unbase64(std::string_view text)
{
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean.push_back(c);
    std::string out(clean.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    size_t pad = 0;
    while (pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// The field's value with folding undone.
std::string unfolded(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

std::string tag(std::string_view value, std::string_view name)
{
    const std::string v = unfolded(value);
    size_t at = 0;
    while (at < v.size()) {
        size_t end = v.find(';', at);
        if (end == std::string::npos) end = v.size();
        std::string item = v.substr(at, end - at);
        const size_t eq = item.find('=');
        std::string key = velmar::common::trim_space(item.substr(0, eq));
        if (key == name) return velmar::common::trim_space(item.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

std::string test_relaxed_header(std::string name, std::string_view value)
{
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string v;
    for (char ch : unfolded(value)) {
        if (ch == ' ' || ch == '\t') {
            if (!v.empty() && v.back() != ' ') v.push_back(' ');
        } else {
            v.push_back(ch);
        }
    }
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return name + ":" + v + "\r\n";
}

// A header field by name in the header section: its value (after the
// colon, up to the CR LF that ends it).
std::string field_value(std::string_view header, std::string_view name)
{
    size_t at = 0;
    while (at < header.size()) {
        size_t end = at;
        for (;;) {
            end = header.find("\r\n", end);
            if (end == std::string::npos || end + 2 >= header.size() ||
                (header[end + 2] != ' ' && header[end + 2] != '\t'))
                break;
            end += 2;
        }
        if (end == std::string::npos) end = header.size();
        const std::string_view field = header.substr(at, end - at);
        const size_t colon = field.find(':');
        if (velmar::common::ascii_iequal(field.substr(0, colon), name)) return std::string(field.substr(colon + 1));
        at = end + 2;
    }
    return {};
}

// Whether the signed message verifies with the public half of the key.
bool verifies(std::string_view signed_message, EVP_PKEY* key)
{
    const size_t split = signed_message.find("\r\n\r\n");
    const std::string_view header = signed_message.substr(0, split + 2), body = signed_message.substr(split + 4);
    const std::string sig_value = field_value(header, "DKIM-Signature");
    if (sig_value.empty()) return false;
    std::string bh;
    {
        std::string b64(64, '\0');
        const std::string hash = sha256(test_relaxed_body(body));
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                        reinterpret_cast<const unsigned char*>(hash.data()), 32);
        bh = b64.c_str();
    }
    if (tag(sig_value, "bh") != bh) return false;
    std::string data;
    const std::string h = tag(sig_value, "h");
    size_t at = 0;
    while (at <= h.size()) {
        size_t end = h.find(':', at);
        if (end == std::string::npos) end = h.size();
        const std::string name = h.substr(at, end - at);
        data += test_relaxed_header(name, field_value(header, name));
        at = end + 1;
    }
    // The signature field itself with b='s value taken out.
    std::string without_b = sig_value;
    for (size_t p = 0; p + 1 < without_b.size(); ++p) {
        if (without_b[p] != 'b' || without_b[p + 1] != '=') continue;
        size_t q = p;
        while (q > 0 && std::isspace(static_cast<unsigned char>(without_b[q - 1]))) --q;
        if (q == 0 || without_b[q - 1] == ';') {
            const size_t end = without_b.find(';', p);
            without_b.erase(p + 2, end == std::string::npos ? std::string::npos : end - p - 2);
            break;
        }
    }
    std::string canon = test_relaxed_header("DKIM-Signature", without_b);
    canon.resize(canon.size() - 2);
    data += canon;
    const std::string signature = unbase64(tag(sig_value, "b"));
    const bool ed = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519;
    if (tag(sig_value, "a") != (ed ? "ed25519-sha256" : "rsa-sha256")) return false;
    const std::string input = ed ? sha256(data) : data;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, ed ? nullptr : EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

const std::string kMessage = "Message-ID: <2003030117050012345@shop>\r\n"
                             "From: =?UTF-8?B?7Ie87ZWR?= <shop@mail.test>\r\n"
                             "MIME-Version: 1.0\r\n"
                             "Date: Sat, 01 Mar 2003 17:05:00 +0900\r\n"
                             "To: a@b.test,\r\n b@c.test\r\n"
                             "Subject: =?UTF-8?B?7KO866y4?=\r\n"
                             "Content-Type: multipart/alternative;\r\n"
                             "              boundary=\"--=_NextPart_000_04E1_E2403E5F.008FF5E3\"\r\n"
                             "\r\n"
                             "\r\nThis is a multi-part message in MIME format.\r\n"
                             "\r\n----=_NextPart_000_04E1_E2403E5F.008FF5E3\r\n"
                             "Content-Type: text/plain; charset=UTF-8\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n"
                             "7KO866y4IO2ZleyduA==\r\n\r\n"
                             "----=_NextPart_000_04E1_E2403E5F.008FF5E3--\r\n\r\n";

// ---- the tests ---------------------------------------------------------------

TEST(DkimCanonical, RelaxedBodyAndHeaderByTheRules)
{
    struct Case {
        std::string_view body, canonical;
    } const cases[] = {
        {""sv, ""sv},
        {"\r\n"sv, ""sv},
        {"\r\n\r\n \t \r\n"sv, ""sv},
        {" C \r\nD \t E\r\n\r\n\r\n"sv, " C\r\nD E\r\n"sv},  // RFC 6376 §3.4.5
        {"x"sv, "x\r\n"sv},
        {"a\r\n \r\nb"sv, "a\r\n\r\nb\r\n"sv},
        {"a\r\n\r\n\r\nb\r\n\r\n"sv, "a\r\n\r\n\r\nb\r\n"sv},
        {"a\tb  c\t\r\n"sv, "a b c\r\n"sv},
        {"a\rb\nc\r\n"sv, "a\rb\nc\r\n"sv},  // a lone CR or LF is no line end
        {"tail  "sv, "tail\r\n"sv},
        {"  \r\nx"sv, "\r\nx\r\n"sv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dkim::relaxed_body(c.body), c.canonical) << c.body;
        EXPECT_EQ(dkim::relaxed_body(c.body), test_relaxed_body(c.body)) << c.body;
    }
    // Long runs of Base64 lines between blank lines, as composed bodies are.
    std::string big;
    for (int i = 0; i < 500; ++i)
        big += std::string(60, static_cast<char>('A' + i % 26)) + (i % 97 ? "\r\n" : " \r\n\r\n");
    EXPECT_EQ(dkim::relaxed_body(big), test_relaxed_body(big));

    EXPECT_EQ(dkim::relaxed_header("A", " X"), "a:X\r\n");  // RFC 6376 §3.4.5
    EXPECT_EQ(dkim::relaxed_header("B ", " Y\t\r\n\tZ  "), "b:Y Z\r\n");
    EXPECT_EQ(dkim::relaxed_header("Content-Type", " multipart/mixed;\r\n              boundary=\"x\""),
              "content-type:multipart/mixed; boundary=\"x\"\r\n");

    // SHA-256 of nothing: an empty body and one of blank lines alike.
    EXPECT_EQ(dkim::body_hash(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(dkim::body_hash("\r\n\r\n"), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(DkimSign, RsaAndEd25519SignaturesVerifyWithThePublicKey)
{
    TempDir dir;
    struct Case {
        const char* type;
        size_t bits;
        std::string_view algorithm;
    } const cases[] = {
        {"RSA", 2048, "rsa-sha256"sv}, {"RSA", 1024, "rsa-sha256"sv}, {"ED25519", 0, "ed25519-sha256"sv}};
    for (const Case& c : cases) {
        EVP_PKEY* pkey = make_key(c.type, c.bits);
        ASSERT_NE(pkey, nullptr);
        const std::string path = dir.path + "/" + c.type + std::to_string(c.bits) + ".pem";
        write_pem(pkey, path);
        std::string error;
        const auto key = dkim::load_key(path, error);
        ASSERT_NE(key, nullptr) << error;
        EXPECT_EQ(key->algorithm(), c.algorithm);
        const std::string field = dkim::signature_field(kMessage, "mail.test", "velmar2027", *key, 1046506000, error);
        ASSERT_FALSE(field.empty()) << error;
        EXPECT_EQ(
            field.rfind("DKIM-Signature: v=1; a=" + std::string(c.algorithm) + "; c=relaxed/relaxed; d=mail.test;", 0),
            0u)
            << field;
        for (std::string_view part :
             {"s=velmar2027;"sv, "t=1046506000;"sv, "h=from:to:subject:date:message-id:mime-version:content-type;"sv})
            EXPECT_NE(unfolded(field).find(part), std::string::npos) << part << "\n" << field;
        size_t start = 0;
        while (start < field.size()) {
            const size_t end = field.find("\r\n", start);
            EXPECT_LE(end - start, 78u) << field;
            start = end + 2;
        }
        const std::string signed_message = field + kMessage;
        EXPECT_TRUE(verifies(signed_message, pkey)) << c.type << c.bits << "\n" << field;

        // A changed body, subject or folded recipient line no longer verifies;
        // white space that relaxed canonicalisation ignores still does.
        std::string body_changed = signed_message;
        body_changed.replace(body_changed.find("7KO866y4IO2Z"), 4, "8KO8");
        EXPECT_FALSE(verifies(body_changed, pkey));
        std::string subject_changed = signed_message;
        subject_changed.replace(subject_changed.find("Subject: =?UTF-8?B?7"), 20, "Subject: =?UTF-8?B?8");
        EXPECT_FALSE(verifies(subject_changed, pkey));
        std::string to_changed = signed_message;
        to_changed.replace(to_changed.find(" b@c.test"), 9, " x@c.test");
        EXPECT_FALSE(verifies(to_changed, pkey));
        std::string spaced = signed_message;
        spaced.replace(spaced.find("To: a@b.test,"), 13, "To:   a@b.test,  ");
        EXPECT_TRUE(verifies(spaced, pkey));
        EVP_PKEY_free(pkey);
    }
}

TEST(DkimKey, KeysThatCannotBeUsedSayWhy)
{
    TempDir dir;
    EVP_PKEY* small = make_key("RSA", 512);
    EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    EVP_PKEY* good = make_key("ED25519");
    ASSERT_TRUE(small && ec && good);
    write_pem(small, dir.path + "/small.pem");
    write_pem(ec, dir.path + "/ec.pem");
    write_pem(good, dir.path + "/locked.pem", true);
    write_file(dir.path + "/text.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    write_file(dir.path + "/empty.pem", "");
    struct Case {
        std::string file;
        std::string_view reason;
    } const cases[] = {
        {"missing.pem", "cannot be opened: No such file or directory"sv},
        {"", "is not a regular file"sv},  // the directory itself
        {"small.pem", "has 512 bits"sv},
        {"ec.pem", "is EC, not an RSA or Ed25519 key"sv},
        {"locked.pem", "no PEM private key that can be read without a passphrase"sv},
        {"text.pem", "no PEM private key"sv},
        {"empty.pem", "no PEM private key"sv},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(dkim::load_key(dir.path + "/" + c.file, error), nullptr) << c.file;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(dir.path), std::string::npos) << "names the file: " << error;
    }
    EVP_PKEY_free(small);
    EVP_PKEY_free(ec);
    EVP_PKEY_free(good);
}

TEST(DkimKey, ReadOncePerFileUntilItChanges)
{
    TempDir dir;
    const std::string path = dir.path + "/key.pem";
    EVP_PKEY* first = make_key("ED25519");
    EVP_PKEY* second = make_key("RSA", 2048);
    write_pem(first, path);
    std::string error;
    const auto a = dkim::load_key(path, error);
    const auto b = dkim::load_key(path, error);
    ASSERT_NE(a, nullptr) << error;
    EXPECT_EQ(a, b);
    write_pem(second, path);  // another size: another key
    const auto c = dkim::load_key(path, error);
    ASSERT_NE(c, nullptr) << error;
    EXPECT_NE(a, c);
    EXPECT_FALSE(c->ed25519());
    // A file that turned unusable is refused, not served from memory.
    write_file(path, "garbage");
    EXPECT_EQ(dkim::load_key(path, error), nullptr);
    EVP_PKEY_free(first);
    EVP_PKEY_free(second);
}

TEST(DkimKey, ThreadsLoadAndSignAtOnce)
{
    TempDir dir;
    EVP_PKEY* pkey = make_key("ED25519");
    const std::string path = dir.path + "/key.pem";
    write_pem(pkey, path);
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                std::string error;
                const auto key = dkim::load_key(path, error);
                if (!key) continue;
                const std::string field = dkim::signature_field(kMessage, "mail.test", "s", *key, 1, error);
                if (!field.empty()) ++good[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 50);
    std::string error;
    const auto key = dkim::load_key(path, error);
    ASSERT_NE(key, nullptr) << error;
    EXPECT_TRUE(verifies(dkim::signature_field(kMessage, "mail.test", "s", *key, 1, error) + kMessage, pkey));
    EVP_PKEY_free(pkey);
}

TEST(DkimSettings, AllThreeOrNoneAndNamesFitForAHeader)
{
    struct Case {
        std::string_view domain, selector, key;
        dkim::Wanted wanted;
        std::string_view error;
    } const cases[] = {
        {""sv, ""sv, ""sv, dkim::Wanted::no, ""sv},
        {"mail.test"sv, "s1"sv, "/k.pem"sv, dkim::Wanted::yes, ""sv},
        {"mail.test"sv, ""sv, ""sv, dkim::Wanted::incomplete, "needs velmar.dkim_selector and velmar.dkim_key"sv},
        {""sv, "s1"sv, "/k.pem"sv, dkim::Wanted::incomplete, "needs velmar.dkim_domain as well"sv},
        {"mail.test"sv, "s1"sv, ""sv, dkim::Wanted::incomplete, "needs velmar.dkim_key as well"sv},
        {"mail.test; h=to"sv, "s1"sv, "/k.pem"sv, dkim::Wanted::incomplete, "velmar.dkim_domain is no domain name"sv},
        {"mail.test"sv, "s 1"sv, "/k.pem"sv, dkim::Wanted::incomplete, "velmar.dkim_selector is no selector name"sv},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(dkim::wanted({c.domain, c.selector, c.key}, error), c.wanted) << c.domain << "|" << c.selector;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
        }
    }
    struct Name {
        std::string_view name;
        bool valid;
    } const names[] = {
        {"mail.test"sv, true}, {"a"sv, true},     {"sel-2027._domainkey"sv, true},
        {"x1.y2.z3"sv, true},  {""sv, false},     {"."sv, false},
        {"a..b"sv, false},     {".a"sv, false},   {"a."sv, false},
        {"-a.b"sv, false},     {"a-.b"sv, false}, {"a b"sv, false},
        {"a;b"sv, false},      {"a=b"sv, false},  {"\xed\x95\x9c.kr"sv, false},
        {"a\r\nb"sv, false},
    };
    for (const Name& n : names) EXPECT_EQ(dkim::valid_name(n.name), n.valid) << n.name;
    EXPECT_TRUE(dkim::valid_name(std::string(63, 'a') + ".test"));
    EXPECT_FALSE(dkim::valid_name(std::string(64, 'a') + ".test"));
}

// The flow from settings to a signed message or one refusal, with a host
// that resolves paths into the fixture's folder (DIR in the texts) and
// refuses those under forbidden/ with a warning of its own, as
// open_basedir does.
TEST(DkimSigning, SettingsToSignatureOrOneRefusal)
{
    TempDir dir;
    EVP_PKEY* pkey = make_key("ED25519");
    ASSERT_NE(pkey, nullptr);
    write_pem(pkey, dir.path + "/k.pem");
    write_file(dir.path + "/not-a-key.pem", "hello");

    struct Case {
        std::string_view domain, selector, key;
        bool wanted, asks_for_key, signs;
        std::vector<std::string> warnings;
    } const cases[] = {
        {""sv, ""sv, ""sv, false, false, false, {}},
        {"mail.test"sv, "s1"sv, "k.pem"sv, true, true, true, {}},
        {"mail.test"sv, ""sv, "k.pem"sv, true, false, false, {"DKIM signing needs velmar.dkim_selector as well"}},
        {"mail test"sv, "s1"sv, "k.pem"sv, true, false, false, {"velmar.dkim_domain is no domain name: 'mail test'"}},
        {"mail.test"sv,
         "s1"sv,
         "forbidden/k.pem"sv,
         true,
         true,
         false,
         {"open_basedir says no", "DKIM key 'forbidden/k.pem' may not be opened by this script"}},
        {"mail.test"sv,
         "s1"sv,
         "missing.pem"sv,
         true,
         true,
         false,
         {"DKIM key 'DIR/missing.pem' cannot be opened: No such file or directory"}},
        {"mail.test"sv,
         "s1"sv,
         "not-a-key.pem"sv,
         true,
         true,
         false,
         {"DKIM key 'DIR/not-a-key.pem' holds no PEM private key that can be read without a passphrase"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + "|" + std::string(c.selector) + "|" + std::string(c.key));
        std::vector<std::string> asked;
        auto resolve = [&](std::string_view path, velmar::CallContext& ctx) -> std::optional<std::string> {
            asked.emplace_back(path);
            if (path.rfind("forbidden/", 0) == 0) {
                ctx.warn("open_basedir says no");
                return std::nullopt;
            }
            return dir.path + "/" + std::string(path);
        };
        int writes = 0;
        auto write = [&] {
            ++writes;
            return kMessage;
        };
        velmar::CallContext ctx;
        const dkim::Signing signing = dkim::sign_if_wanted(ctx, {c.domain, c.selector, c.key}, resolve, write,
                                                           [] { return std::time_t{1046506000}; });
        EXPECT_EQ(signing.wanted, c.wanted);
        EXPECT_EQ(asked, c.asks_for_key ? std::vector<std::string>{std::string(c.key)} : std::vector<std::string>{});
        // The message is written out only to be signed.
        EXPECT_EQ(writes, c.signs ? 1 : 0);
        std::vector<std::string> warnings = ctx.warnings;
        for (std::string& w : warnings)
            if (const size_t at = w.find(dir.path); at != std::string::npos) w.replace(at, dir.path.size(), "DIR");
        EXPECT_EQ(warnings, c.warnings);
        if (c.signs) {
            EXPECT_EQ(signing.message, kMessage);
            EXPECT_NE(unfolded(signing.signature).find("t=1046506000;"), std::string::npos) << signing.signature;
            EXPECT_TRUE(verifies(signing.signature + signing.message, pkey)) << signing.signature;
        } else {
            EXPECT_EQ(signing.signature, "");
        }
    }
    EVP_PKEY_free(pkey);
}

}  // namespace

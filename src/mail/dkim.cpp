/*
 * Produces the DKIM-Signature field for a written message, or the reason why there is none.
 * sign_if_wanted drives the work: it checks the settings, loads the key, has the message written
 * and hands both to signature_field. That function splits the message at its first blank line,
 * hashes the canonical body, and signs the canonical header fields together with the still
 * unsigned signature field. Loaded keys sit in a process-wide cache behind a mutex and are shared
 * by pointer, so a key replaced there lives on while a caller holds it.
 */
#include "mail/dkim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/base64.h"
#include "common/strings.h"

namespace velmar::mail::dkim {

// Defined here so that the header needs no OpenSSL include.
struct Key::Raw {
    EVP_PKEY* pkey;
};

Key::~Key()
{
    // A Key is the sole owner of the wrapper and of the library's key. Copying is deleted, so both
    // are freed once, when the last shared pointer goes.
    EVP_PKEY_free(raw_->pkey);
    delete raw_;
}

namespace {

bool is_wsp(char c)
{
    return c == ' ' || c == '\t';
}

// A key file larger than this is no key.
constexpr size_t kMaxKeyFile = 64 * 1024;

// Keys already read, by path, with what the file looked like then.
struct CachedKey {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    std::shared_ptr<const Key> key;
};

std::mutex& cache_lock()
{
    // Guards the map returned by cache(); hold it for every lookup and every change.
    static std::mutex lock;
    return lock;
}

std::map<std::string, CachedKey, std::less<>>& cache()
{
    // The map is never destroyed, so its keys are not freed during static destruction, when
    // OpenSSL may already have cleaned up after itself.
    static auto* keys = new std::map<std::string, CachedKey, std::less<>>();
    return *keys;
}

bool same_file(const CachedKey& c, const struct stat& st)
{
    // A file moved into place at the same path shows up by its device and inode, one rewritten in
    // place by its size or modification time down to the nanosecond.
    return c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
           c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// An encrypted key would ask for its passphrase on the terminal.
int no_passphrase(char*, int, int, void*)
{
    // The return value is the passphrase's length: none is supplied, and load_key reports a key
    // that cannot be decrypted that way.
    return 0;
}

std::string sha256(std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(md), n);
}

// The relaxed body handed on in pieces as long as the input allows: runs of
// lines that canonicalisation leaves alone go out as one piece of the
// input itself, so that a body of Base64 lines costs a few calls.
template <class Out> void canonical_body(std::string_view body, Out&& out)
{
    // The stretch of input accepted but not yet handed on. It points into the body, so no bytes
    // are copied.
    const char* run = nullptr;
    size_t run_size = 0;
    auto flush = [&] {
        if (run_size) out(run, run_size);
        run = nullptr;
        run_size = 0;
    };
    auto put_input = [&](const char* p, size_t n) {
        // Input that directly follows the pending run only lengthens it: "a" CR LF "b" CR LF goes
        // out as one piece of 6 bytes, not two of 3.
        if (run && run + run_size == p) {
            run_size += n;
            return;
        }
        flush();
        run = p;
        run_size = n;
    };
    auto put_made = [&](std::string_view text) {
        // The pending run comes earlier in the body, so it must go out before the made text. `out`
        // has to use the bytes before it returns, because the text may lie in scratch, which a
        // later line overwrites.
        flush();
        out(text.data(), text.size());
    };
    // Empty lines wait until a line with content follows; at the end they
    // are dropped. nullptr: a line of white space only, written as CR LF.
    std::vector<const char*> empty_lines;
    std::string scratch;
    const char* const base = body.data();
    const size_t size = body.size();
    // Where the next space, tab and CR stand from a position on: each
    // looked up again only once the scan has passed it.
    struct Next {
        size_t at = 0;
        bool known = false;
    } next_space, next_tab, next_cr;
    // The positions asked of one Next must not go backwards, since a stored hit counts as the
    // first one from there on. `size` stands for no further hit, and keeping it spares a body
    // without tabs a fresh search to its end on every line.
    auto next_of = [&](Next& next, char c, size_t from) {
        if (!next.known || next.at < from) {
            const void* p = from < size ? std::memchr(base + from, c, size - from) : nullptr;
            next.at = p ? static_cast<size_t>(static_cast<const char*>(p) - base) : size;
            next.known = true;
        }
        return next.at;
    };
    size_t i = 0;
    while (i < size) {
        // Only CR LF ends a line; a CR on its own is content. In "a" CR "b" CR LF the CR at 1 is
        // passed over and the line ends at 3. Without any CR LF the line runs to the end of the
        // body.
        size_t line_end = next_of(next_cr, '\r', i);
        while (line_end < size && !(line_end + 1 < size && base[line_end + 1] == '\n'))
            line_end = next_of(next_cr, '\r', line_end + 1);
        const bool has_break = line_end < size;
        const size_t next = has_break ? line_end + 2 : size;
        // With no space or tab before its end, the line is already canonical and can go out
        // straight from the input.
        const bool plain = next_of(next_space, ' ', i) >= line_end && next_of(next_tab, '\t', i) >= line_end;
        std::string_view canonical;
        if (plain) {
            canonical = std::string_view(base + i, line_end - i);
        } else {
            // White space is noted and written as one space only when another character follows,
            // which drops it at the line's end: "a", space, tab, "b", space becomes "a b". A run
            // at the start of the line is kept as one space.
            scratch.clear();
            bool in_space = false;
            for (size_t k = i; k < line_end; ++k) {
                if (is_wsp(base[k])) {
                    in_space = true;
                    continue;
                }
                if (in_space) scratch.push_back(' ');
                in_space = false;
                scratch.push_back(base[k]);
            }
            canonical = scratch;
        }
        if (canonical.empty()) {
            empty_lines.push_back(plain && has_break ? base + i : nullptr);
        } else {
            for (const char* e : empty_lines) {
                if (e) {
                    // The 2 bytes are the empty line's own CR LF, which adjoins the lines around
                    // it, so a run of plain lines stays in one piece across it.
                    put_input(e, 2);
                } else {
                    put_made("\r\n");
                }
            }
            empty_lines.clear();
            if (plain && has_break) {
                put_input(base + i, next - i);
            } else {
                if (plain) {
                    put_input(base + i, line_end - i);
                } else {
                    put_made(canonical);
                }
                // Reached by a line that was rewritten or by a last line without a break; neither
                // has a CR LF of its own in what was just handed on.
                put_made("\r\n");
            }
        }
        i = next;
    }
    flush();
}

// The fields of the header section in order, each as its name and its
// value (everything after the colon, continuation lines included).
struct Field {
    std::string_view name, value;
};

// The views point into `header`, which must outlive the result. A field without a colon is
// skipped. Folds stay in the value for relaxed_header to undo; only the CR LF that ends the field
// is cut.
std::vector<Field> header_fields(std::string_view header)
{
    std::vector<Field> fields;
    size_t i = 0;
    while (i < header.size()) {
        size_t end = i;
        // A field runs on over lines that begin with white space.
        for (;;) {
            const size_t crlf = header.find("\r\n", end);
            if (crlf == std::string_view::npos) {
                end = header.size();
                break;
            }
            end = crlf + 2;
            // "Subject: a" CR LF " b" CR LF "To: x" continues after the first CR LF, because a
            // space follows, and ends at the second, because "T" does.
            if (end >= header.size() || !is_wsp(header[end])) break;
        }
        const std::string_view field = header.substr(i, end - i);
        const size_t colon = field.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = field.substr(colon + 1);
            if (value.size() >= 2 && value.substr(value.size() - 2) == "\r\n") value.remove_suffix(2);
            fields.push_back({field.substr(0, colon), value});
        }
        i = end;
    }
    return fields;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string base64(std::string_view bytes)
{
    return common::base64_encode_buf(bytes);
}

}  // namespace

// `error` is written only for incomplete. With just the domain set, it names the selector and the
// key, joined by " and ".
Wanted wanted(const Settings& settings, std::string& error)
{
    const bool domain = !settings.domain.empty(), selector = !settings.selector.empty(),
               key = !settings.key_path.empty();
    if (!domain && !selector && !key) return Wanted::no;
    if (domain && selector && key) {
        // Both names are placed unescaped in the d= and s= tags, so a semicolon, a space or a line
        // break in them would break up the field.
        if (!valid_name(settings.domain)) {
            error = "velmar.dkim_domain is no domain name: '" + std::string(settings.domain) + "'";
            return Wanted::incomplete;
        }
        if (!valid_name(settings.selector)) {
            error = "velmar.dkim_selector is no selector name: '" + std::string(settings.selector) + "'";
            return Wanted::incomplete;
        }
        return Wanted::yes;
    }
    std::string missing;
    auto name = [&](bool set, const char* setting) {
        if (set) return;
        if (!missing.empty()) missing.append(" and ");
        missing.append(setting);
    };
    name(domain, "velmar.dkim_domain");
    name(selector, "velmar.dkim_selector");
    name(key, "velmar.dkim_key");
    error = "DKIM signing needs " + missing + " as well";
    return Wanted::incomplete;
}

bool valid_name(std::string_view name)
{
    if (name.empty() || name.size() > 253) return false;
    size_t label = 0;
    // Runs one step past the last character, so that the final label goes through the same checks
    // as one ended by a dot. `label` counts the characters since the last dot: "a..b" fails at
    // index 2 with a count of 0, and a trailing dot fails likewise.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (label == 0 || label > 63) return false;
            // The label is not empty here, so i - 1 is its last character and i - label its first.
            if (name[i - 1] == '-' || name[i - label] == '-') return false;
            label = 0;
            continue;
        }
        const char c = name[i];
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
        ++label;
    }
    return true;
}

std::shared_ptr<const Key> load_key(std::string_view path, std::string& error)
{
    const std::string where(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
    // below then turns it away.
    const int fd = ::open(where.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "DKIM key '" + where + "' cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asked of the open descriptor rather than the path, so type, size and times belong to the
    // very file that is read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "DKIM key '" + where + "' is not a regular file";
        return nullptr;
    }
    {
        // The lock covers only the lookup, not the reading and parsing. Two threads may therefore
        // load the same key at once; the later one replaces the entry, and both keys work.
        std::lock_guard<std::mutex> hold(cache_lock());
        auto found = cache().find(where);
        if (found != cache().end() && same_file(found->second, st)) return found->second.key;
    }
    if (st.st_size > static_cast<off_t>(kMaxKeyFile)) {
        error = "DKIM key '" + where + "' is too large for a key file";
        return nullptr;
    }
    std::string pem(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < pem.size()) {
        const ssize_t n = ::read(fd, pem.data() + got, pem.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "DKIM key '" + where + "' cannot be read: " + std::strerror(errno);
            return nullptr;
        }
        // The file has become shorter since fstat; what was read goes to the parser, which decides
        // whether it is a key.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    pem.resize(got);

    // The BIO reads from `pem` without copying it, so the string must stay unchanged until
    // BIO_free. The size fits an int because of the limit above.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, no_passphrase, nullptr) : nullptr;
    BIO_free(bio);
    if (!pkey) {
        error = "DKIM key '" + where + "' holds no PEM private key that can be read without a passphrase";
        return nullptr;
    }
    const int type = EVP_PKEY_get_base_id(pkey);
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_ED25519) {
        const char* name = EVP_PKEY_get0_type_name(pkey);
        error = "DKIM key '" + where + "' is " + (name ? std::string(name) : std::string("another kind of")) +
                ", not an RSA or Ed25519 key";
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    // RFC 8301: verifiers refuse RSA keys under 1024 bits.
    if (type == EVP_PKEY_RSA && EVP_PKEY_get_bits(pkey) < 1024) {
        error = "DKIM key '" + where + "' has " + std::to_string(EVP_PKEY_get_bits(pkey)) +
                " bits; RSA keys for DKIM need 1024 at least (2048 is usual)";
        EVP_PKEY_free(pkey);
        return nullptr;
    }
    // From here the Key owns pkey; the rejections above had to free it themselves. The constructor
    // is private and open to this function as a friend, which std::make_shared is not.
    std::shared_ptr<const Key> key(new Key(new Key::Raw{pkey}, type == EVP_PKEY_ED25519));
    std::lock_guard<std::mutex> hold(cache_lock());
    // The values of `st` were taken before the read. If the file changes its size or modification
    // time meanwhile, the next lookup finds a difference and loads it again.
    cache()[where] = CachedKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim, key};
    return key;
}

std::string Key::sign(std::string_view data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    std::string signature;
    // RFC 8463: Ed25519 signs the SHA-256 hash of the data (pure Ed25519,
    // no hash of its own); RSA signs the data with SHA-256 in PKCS #1 v1.5.
    const std::string hashed = ed25519_ ? sha256(data) : std::string();
    const std::string_view input = ed25519_ ? std::string_view(hashed) : data;
    size_t size = 0;
    // Ed25519 takes no digest here, and OpenSSL signs with it only in one call over the whole
    // input, hence EVP_DigestSign rather than updates. Each call has a context of its own, so the
    // shared key itself keeps no signing state.
    if (EVP_DigestSignInit(ctx, nullptr, ed25519_ ? nullptr : EVP_sha256(), nullptr, raw_->pkey) == 1 &&
        EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
        signature.resize(size);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
            signature.resize(size);
        } else {
            signature.clear();
        }
    }
    EVP_MD_CTX_free(ctx);
    return signature;
}

std::string relaxed_body(std::string_view body)
{
    std::string out;
    canonical_body(body, [&](const char* p, size_t n) { out.append(p, n); });
    return out;
}

std::string relaxed_header(std::string_view name, std::string_view value)
{
    while (!name.empty() && is_wsp(name.back())) name.remove_suffix(1);
    // Name "Subject " with value " A  b", CR LF, " c " gives "subject:A b c" and CR LF: the fold
    // vanishes, but the space after it still parts the words.
    std::string out = lower(name);
    out.push_back(':');
    bool in_space = false;
    bool started = false;
    for (char c : value) {
        if (c == '\r' || c == '\n') continue;  // unfolded
        if (is_wsp(c)) {
            in_space = true;
            continue;
        }
        // `started` drops the space before the first character; a run at the end is never written,
        // since nothing follows it.
        if (in_space && started) out.push_back(' ');
        in_space = false;
        started = true;
        out.push_back(c);
    }
    return out.append("\r\n");
}

// Feeds the canonical pieces to the digest as they come, so the body is not copied whole. An empty
// body still has a hash, so an empty result can only mean that the library failed.
std::string body_hash(std::string_view body)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return {};
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    // After the first failed update the remaining pieces are passed over, and the final step is
    // skipped as well.
    canonical_body(body, [&](const char* p, size_t n) { ok = ok && EVP_DigestUpdate(ctx, p, n) == 1; });
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, md, &n) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? base64(std::string_view(reinterpret_cast<const char*>(md), n)) : std::string();
}

std::string signature_field(std::string_view message, std::string_view domain, std::string_view selector,
                            const Key& key, std::time_t t, std::string& error)
{
    size_t header_end = message.find("\r\n\r\n");
    // The header keeps the CR LF of its last field, and the body starts after the blank line. For
    // "A: b" CR LF CR LF "Hi" the match is at 4, the header takes 6 bytes and the body begins at
    // 8. Without a blank line all of it is header and the body is empty.
    const std::string_view header = header_end == std::string_view::npos ? message : message.substr(0, header_end + 2);
    const std::string_view body =
        header_end == std::string_view::npos ? std::string_view() : message.substr(header_end + 4);

    const std::string bh = body_hash(body);
    if (bh.empty()) {
        error = "DKIM signing failed: no body hash";
        return {};
    }
    const std::vector<Field> fields = header_fields(header);
    std::string signed_names;
    std::string data;
    for (std::string_view wanted_name : kSignedFields) {
        // The last one, should a field stand twice (RFC 6376 §5.4.2).
        const Field* found = nullptr;
        for (const Field& f : fields)
            if (common::ascii_iequal(f.name, wanted_name)) found = &f;
        // An absent field is left out of both h= and the data. The two must list the same fields
        // in the same order, because a verifier rebuilds the data from h=.
        if (!found) continue;
        if (!signed_names.empty()) signed_names.push_back(':');
        signed_names.append(wanted_name);
        data.append(relaxed_header(found->name, found->value));
    }

    // The tags folded between them so that no line passes 78 characters.
    const std::string tags[] = {
        "v=1;",
        "a=" + std::string(key.algorithm()) + ";",
        "c=relaxed/relaxed;",
        "d=" + std::string(domain) + ";",
        "s=" + std::string(selector) + ";",
        "t=" + std::to_string(static_cast<long long>(t)) + ";",
        "bh=" + bh + ";",
        "h=" + signed_names + ";",
        "b=",
    };
    constexpr size_t kLine = 78;
    std::string field = "DKIM-Signature:";
    size_t column = field.size();
    for (const std::string& tag : tags) {
        // The 1 is the space before the tag. With RSA the line stands at column 53 after the c=
        // tag, so a d= tag of up to 24 characters still fits and one of 25 starts a new line.
        if (column + 1 + tag.size() > kLine) {
            field.append("\r\n ");
            // The space that begins the continuation line counts as its first column.
            column = 1;
        } else {
            field.push_back(' ');
            ++column;
        }
        field.append(tag);
        column += tag.size();
    }
    // Signed with b= empty, the field's own CR LF left out (§3.7).
    std::string unsigned_field = relaxed_header("DKIM-Signature", field.substr(field.find(':') + 1));
    unsigned_field.resize(unsigned_field.size() - 2);
    // The signature field goes last, after the fields that h= names, as verifiers put it there
    // too.
    data.append(unsigned_field);

    const std::string signature = key.sign(data);
    if (signature.empty()) {
        error = "DKIM signing failed in the crypto library";
        return {};
    }
    const std::string b = base64(signature);
    size_t at = 0;
    while (at < b.size()) {
        // The Base64 text fills the rest of the line that holds "b=", then goes on in lines of one
        // space and up to 77 characters.
        if (column >= kLine) {
            field.append("\r\n ");
            column = 1;
        }
        const size_t n = std::min(kLine - column, b.size() - at);
        field.append(b, at, n);
        column += n;
        at += n;
    }
    return field.append("\r\n");
}

Signing sign_if_wanted(CallContext& ctx, const Settings& settings, const ResolveScriptPath& resolve,
                       const std::function<std::string()>& write_message, std::time_t (*now)())
{
    Signing signing;
    std::string error;
    const Wanted want = wanted(settings, error);
    if (want == Wanted::no) return signing;
    signing.wanted = true;
    std::shared_ptr<const Key> key;
    // With incomplete settings `key` stays null and `error` already holds the reason from
    // wanted(), so control falls through to the common warning.
    if (want == Wanted::yes) {
        if (const std::optional<std::string> resolved = resolve(settings.key_path, ctx)) {
            key = load_key(*resolved, error);
        } else {
            error = "DKIM key '" + std::string(settings.key_path) + "' may not be opened by this script";
        }
    }
    if (key) {
        // Kept in the result because the signature covers exactly these bytes; the caller has to
        // send this text and not compose another. The time is read only after the writing is done.
        signing.message = write_message();
        signing.signature = signature_field(signing.message, settings.domain, settings.selector, *key, now(), error);
    }
    // The one exit for every failure, whether of settings, path, key or signing. Clearing the
    // message leaves the caller no text to send unsigned; `wanted` with an empty signature tells a
    // refusal from signing that was not asked for.
    if (signing.signature.empty()) {
        ctx.warn(error);
        signing.message.clear();
    }
    return signing;
}

}  // namespace velmar::mail::dkim

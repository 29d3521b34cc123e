// DKIM signatures (RFC 6376) of composed messages: relaxed/relaxed
// canonicalisation, rsa-sha256, and ed25519-sha256 as RFC 8463 gives it.
// The key comes from a PEM file; nothing here reads a setting.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/call.h"

namespace velmar::mail::dkim {

// The signing domain, the selector and the key file's path, as the site
// configured them ("" each when unset).
struct Settings {
    std::string_view domain;
    std::string_view selector;
    std::string_view key_path;  // as configured: opened as the script's own files are
};

// Whether the settings ask for a signature: all three set. All three empty
// is no signature; anything between is a mistake that `error` names.
enum class Wanted { no, yes, incomplete };
Wanted wanted(const Settings& settings, std::string& error);

// The header fields signed, in this order, each that the message holds.
inline constexpr std::string_view kSignedFields[] = {"from",       "to",           "subject",     "date",
                                                     "message-id", "mime-version", "content-type"};

// A loaded private key: RSA of 1024 bits or more, or Ed25519.
class Key {
public:
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    bool ed25519() const { return ed25519_; }
    // "rsa-sha256" or "ed25519-sha256".
    std::string_view algorithm() const { return ed25519_ ? "ed25519-sha256" : "rsa-sha256"; }
    // The signature of the canonical header data (for Ed25519 over its
    // SHA-256 hash); empty when the library fails.
    std::string sign(std::string_view data) const;

    struct Raw;  // the library's key, wrapped

private:
    friend std::shared_ptr<const Key> load_key(std::string_view path, std::string& error);
    Key(Raw* raw, bool ed25519) : raw_(raw), ed25519_(ed25519) {}
    Raw* raw_;
    bool ed25519_;
};

// The key in the PEM file at the path, or nothing with `error` saying why
// (no such file, unreadable, not a PEM private key, a type other than RSA
// or Ed25519, an RSA key under 1024 bits). A key is read once per process
// for each file as long as its modification time and size stay the same.
std::shared_ptr<const Key> load_key(std::string_view path, std::string& error);

// Whether the name is a domain name of DNS labels (letters, digits,
// hyphens, underscores; dots between labels): what may stand in d= and s=.
bool valid_name(std::string_view name);

// RFC 6376 §3.4.4: white space runs as one space, none at line ends, no
// empty lines at the end, CR LF after a non-empty last line.
std::string relaxed_body(std::string_view body);
// RFC 6376 §3.4.2 for one field: the name in lower case, the value
// unfolded, white space runs as one space and none around the value;
// "name:value" with CR LF.
std::string relaxed_header(std::string_view name, std::string_view value);

// The Base64 of the SHA-256 of the relaxed body.
std::string body_hash(std::string_view body);

// The "DKIM-Signature: ..." field (CR LF at its end, lines of at most 78
// characters) for the whole message (header section, blank line, body),
// signed at time t; empty with `error` set when the signing fails.
std::string signature_field(std::string_view message, std::string_view domain, std::string_view selector,
                            const Key& key, std::time_t t, std::string& error);

// What a composed message becomes under the settings.
struct Signing {
    bool wanted = false;    // false: no signature asked for; the message goes out as composed
    std::string signature;  // the DKIM-Signature field; empty when signing was refused (warned)
    std::string message;    // the message it signs, as written; to follow the field
};

// mailsource_lib's signing: settings checked (wanted), the key file's path
// resolved as the script's own files are (against its working directory,
// within open_basedir) and its key loaded, the message written out by
// `write_message` and signed at the time `now` gives. A message that was
// meant to be signed never leaves unsigned: any failure on the way warns
// once, its reason in ctx after whatever resolving warned, and leaves the
// signature empty. The message is written only when there is a key.
Signing sign_if_wanted(CallContext& ctx, const Settings& settings, const ResolveScriptPath& resolve,
                       const std::function<std::string()>& write_message, std::time_t (*now)());

}  // namespace velmar::mail::dkim

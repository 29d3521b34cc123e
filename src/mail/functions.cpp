// Script functions of the mail group.
#include "module/binding.h"

#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/strings.h"
#include "mail/compose.h"
#include "mail/dkim.h"
#include "mail/smtp.h"

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

namespace {

// The attachment's path as PHP's own file functions take it; a path that is
// refused (a NUL byte, outside open_basedir: warned already) stays as given
// and is marked, so that composition ends with its own error for it.
std::string resolve_attachment(const std::string& path, bool& allowed, velmar::CallContext& ctx)
{
    // Set anew on each call, so the caller's earlier value does not count; only a refusal below
    // clears it.
    allowed = true;
    // No attachment was given: the path stays allowed and the resolver is not asked.
    if (path.empty()) return path;
    std::optional<std::string> resolved = velmar::module::resolve_script_path(path, ctx);
    if (!resolved) {
        allowed = false;
        return path;
    }
    return *resolved;
}

// The composed message as one text, for the signer to read.
std::string whole_text(const velmar::mail::Message& message)
{
    // The buffer has size() bytes and is then cut to the count write() returns, so size() must
    // never be less than what write() stores.
    std::string whole(message.size(), '\0');
    whole.resize(message.write(whole.data()));
    return whole;
}

// The two texts one after the other, copied once into the result.
void set_joined(Result& result, std::string_view first, std::string_view second)
{
    // With texts of 3 and 5 bytes, 8 are asked for, the second text starts at out + 3 and 8 is
    // returned as the length written.
    result.fill_string(first.size() + second.size(), [&](char* out) {
        std::memcpy(out, first.data(), first.size());
        std::memcpy(out + first.size(), second.data(), second.size());
        return first.size() + second.size();
    });
}

}  // namespace

// Composes a mail message from the trimmed arguments and returns its text, with a DKIM signature
// in front when signing is wanted. The script gets false when signing was wanted but gave no
// signature.
PHP_FUNCTION(mailsource_lib)
{
    velmar::module::run(execute_data, return_value, 5, 7, [&](Args& args, Result& result, CallContext& ctx) {
        using velmar::common::trim_space;
        // A missing argument reads as empty, and so does one of white space alone.
        auto arg = [&](uint32_t i) { return trim_space(args.string_or(i, {})); };
        const std::string language = arg(0), sender = arg(1), recipients = arg(2), subject = arg(3), html = arg(4),
                          text = arg(5);
        bool allowed = true;
        // A refused path still goes into the input, together with the cleared flag, so compose()
        // learns of the refusal.
        const std::string attachment = resolve_attachment(arg(6), allowed, ctx);
        const velmar::mail::MessageInput input{language, sender, recipients, subject, html, text, attachment, allowed};
        velmar::mail::ClockStamps stamps;
        const velmar::mail::Message message = velmar::mail::compose(ctx, input, stamps);

        const std::string domain = velmar::module::setting("velmar.dkim_domain"),
                          selector = velmar::module::setting("velmar.dkim_selector"),
                          key_path = velmar::module::setting("velmar.dkim_key");
        // The message text and the time are passed as functions, which leaves it to the signer
        // whether the full copy of the message is made.
        const velmar::mail::dkim::Signing signing = velmar::mail::dkim::sign_if_wanted(
            ctx, {domain, selector, key_path}, velmar::module::resolve_script_path, [&] { return whole_text(message); },
            [] { return velmar::mail::now_seconds(); });
        // Without signing the message is written straight into the result, with no copy in
        // between.
        if (!signing.wanted) return result.fill_string(message.size(), [&](char* out) { return message.write(out); });
        // The script never gets an unsigned message in place of a signed one.
        if (signing.signature.empty()) return result.set_false();
        // The text joined to the signature is the one the signer handed back, not a second write
        // of the message.
        set_joined(result, signing.signature, signing.message);
    });
}

// Returns what sockmail() returns: 0 when every recipient was served, or the position of the one
// that failed. If the third of five fails in direct delivery, the result is 3, the first two have
// the message and the last two were not tried.
PHP_FUNCTION(sockmail_lib)
{
    velmar::module::run(execute_data, return_value, 1, 4, [&](Args& args, Result& result, CallContext& ctx) {
        const std::string_view message = args.string(0);
        // Empty is a meaningful default here and below: sockmail() then takes the address from the
        // message's From: or To: header.
        const std::string_view sender = args.string_or(1, {});
        const std::string_view recipients = args.string_or(2, {});
        const long debug = args.integer_or(3, 0);
        velmar::mail::SmtpSetup setup;
        setup.timeout_seconds = velmar::module::default_socket_timeout();
        velmar::mail::SmtpSettings& settings = setup.settings;
        settings.helo_name = velmar::module::setting("velmar.helo_name");
        // Settings go in as raw text; sockmail() checks them and warns about a wrong one.
        settings.tls = velmar::module::setting("velmar.smtp_tls");
        settings.cafile = velmar::module::setting("velmar.smtp_cafile");
        settings.relay = velmar::module::setting("velmar.smtp_relay");
        settings.user = velmar::module::setting("velmar.smtp_user");
        settings.password = velmar::module::setting("velmar.smtp_password");
        setup.output = [](std::string_view text) { velmar::module::write_output(text); };
        result.set_integer(velmar::mail::sockmail(ctx, message, sender, recipients, debug, setup));
    });
}

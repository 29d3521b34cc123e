// Script functions of the mail group.
#include "module/binding.h"

#include <cstring>
#include <ctime>
#include <memory>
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
    allowed = true;
    if (path.empty()) return path;
    std::optional<std::string> resolved = velmar::module::resolve_script_path(path, ctx);
    if (!resolved) {
        allowed = false;
        return path;
    }
    return *resolved;
}

}  // namespace

PHP_FUNCTION(mailsource_lib)
{
    velmar::module::run(execute_data, return_value, 5, 7, [&](Args& args, Result& result, CallContext& ctx) {
        using velmar::common::trim_space;
        auto arg = [&](uint32_t i) { return i < args.count() ? trim_space(args.string(i)) : std::string(); };
        const std::string language = arg(0), sender = arg(1), recipients = arg(2), subject = arg(3),
                          html = arg(4), text = arg(5);
        bool allowed = true;
        const std::string attachment = resolve_attachment(arg(6), allowed, ctx);
        velmar::mail::MessageInput input;
        input.language = language;
        input.sender = sender;
        input.recipients = recipients;
        input.subject = subject;
        input.html = html;
        input.text = text;
        input.attachment_path = attachment;
        input.attachment_allowed = allowed;
        velmar::mail::ClockStamps stamps;
        const velmar::mail::Message message = velmar::mail::compose(ctx, input, stamps);

        namespace dkim = velmar::mail::dkim;
        const std::string domain = velmar::module::setting("velmar.dkim_domain"),
                          selector = velmar::module::setting("velmar.dkim_selector"),
                          key_path = velmar::module::setting("velmar.dkim_key");
        std::string error;
        const dkim::Wanted wanted = dkim::wanted({domain, selector, key_path}, error);
        if (wanted == dkim::Wanted::no) {
            result.fill_string(message.size(), [&](char* out) { return message.write(out); });
            return;
        }
        // A message that was meant to be signed never leaves unsigned.
        std::shared_ptr<const dkim::Key> key;
        if (wanted == dkim::Wanted::yes) {
            // The key file is opened as the script's own files are: against
            // its working directory, within open_basedir.
            const std::optional<std::string> resolved = velmar::module::resolve_script_path(key_path, ctx);
            if (resolved) {
                key = dkim::load_key(*resolved, error);
            } else {
                error = "DKIM key '" + key_path + "' may not be opened by this script";
            }
        }
        std::string signature;
        std::string whole;
        if (key) {
            whole.resize(message.size());
            whole.resize(message.write(whole.data()));
            signature = dkim::signature_field(whole, domain, selector, *key, std::time(nullptr), error);
        }
        if (signature.empty()) {
            ctx.warn(error);
            result.set_bool(false);
            return;
        }
        result.fill_string(signature.size() + whole.size(), [&](char* out) {
            std::memcpy(out, signature.data(), signature.size());
            std::memcpy(out + signature.size(), whole.data(), whole.size());
            return signature.size() + whole.size();
        });
    });
}

PHP_FUNCTION(sockmail_lib)
{
    velmar::module::run(execute_data, return_value, 1, 4,
        [&](velmar::module::Args& args, velmar::module::Result& result, velmar::CallContext& ctx) {
            const std::string_view message = args.string(0);
            const std::string_view sender = args.count() > 1 ? args.string(1) : std::string_view();
            const std::string_view recipients = args.count() > 2 ? args.string(2) : std::string_view();
            const long debug = args.count() > 3 ? args.integer(3) : 0;
            velmar::mail::SmtpSetup setup;
            setup.timeout_seconds = velmar::module::default_socket_timeout();
            velmar::mail::SmtpSettings& settings = setup.settings;
            settings.helo_name = velmar::module::setting("velmar.helo_name");
            settings.tls = velmar::module::setting("velmar.smtp_tls");
            settings.cafile = velmar::module::setting("velmar.smtp_cafile");
            settings.relay = velmar::module::setting("velmar.smtp_relay");
            settings.user = velmar::module::setting("velmar.smtp_user");
            settings.password = velmar::module::setting("velmar.smtp_password");
            setup.output = [](std::string_view text) { velmar::module::write_output(text); };
            result.set_integer(velmar::mail::sockmail(ctx, message, sender, recipients, debug, setup));
        });
}

<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Files\Paths;
use Velmar\Polyfill\Files\Quiet;
use Velmar\Polyfill\Mail\Compose;
use Velmar\Polyfill\Mail\Dkim;
use Velmar\Polyfill\Mail\Smtp;

/** The mail group: MIME composition and SMTP delivery. */
final class Mail
{
    private function __construct()
    {
    }

    public static function mailsource_lib(mixed ...$args): string|false|null
    {
        $count = \count($args);
        if ($count < 5 || $count > 7) {
            return Host::wrongCount('mailsource_lib');
        }
        $texts = [];
        for ($i = 0; $i < 7; ++$i) {
            $v = $i < $count ? $args[$i] : '';
            $texts[] = Compose::trim(Host::str($v));
        }
        [$language, $sender, $recipients, $subject, $html, $text, $attachment] = $texts;
        $allowed = true;
        if ($attachment !== '') {
            $resolved = Paths::resolve('mailsource_lib', $attachment);
            if ($resolved === null) {
                $allowed = false;
            } else {
                $attachment = $resolved;
            }
        }
        $compose = new Compose();
        $message = $compose->message($language, $sender, $recipients, $subject, $html, $text, $attachment, $allowed);
        foreach ($compose->warnings as $warning) {
            Host::warn('mailsource_lib', $warning);
        }
        if ($message === null) {
            Host::fatal('mailsource_lib', (string) $compose->fatal);
        }
        $domain = Host::setting('velmar.dkim_domain');
        $selector = Host::setting('velmar.dkim_selector');
        $key = Host::setting('velmar.dkim_key');
        if ($domain === '' && $selector === '' && $key === '') {
            return $message;
        }
        $error = null;
        if ($domain === '' || $selector === '' || $key === '') {
            $missing = [];
            foreach (['velmar.dkim_domain' => $domain, 'velmar.dkim_selector' => $selector, 'velmar.dkim_key' => $key]
                     as $name => $value) {
                if ($value === '') {
                    $missing[] = $name;
                }
            }
            $error = 'DKIM signing needs ' . implode(' and ', $missing) . ' as well';
        } elseif (!Dkim::validName($domain)) {
            $error = "velmar.dkim_domain is no domain name: '" . $domain . "'";
        } elseif (!Dkim::validName($selector)) {
            $error = "velmar.dkim_selector is no selector name: '" . $selector . "'";
        } else {
            $resolved = Paths::resolve('mailsource_lib', $key);
            if ($resolved === null) {
                $error = "DKIM key '" . $key . "' may not be opened by this script";
            } else {
                $loaded = Dkim::loadKey($resolved, $error);
                if ($loaded !== null) {
                    $field = Dkim::field($message, $domain, $selector, $loaded, time(), $error);
                    if ($field !== '') {
                        return $field . $message;
                    }
                }
            }
        }
        Host::warn('mailsource_lib', (string) $error);
        return false;
    }

    public static function sockmail_lib(mixed ...$args): ?int
    {
        $count = \count($args);
        if ($count < 1 || $count > 4) {
            return Host::wrongCount('sockmail_lib');
        }
        $message = Host::str($args[0]);
        $sender = $count > 1 ? Host::str($args[1]) : '';
        $recipients = $count > 2 ? Host::str($args[2]) : '';
        $debug = $count > 3 ? Host::int($args[3]) : 0;
        $settings = [];
        foreach (['helo_name', 'smtp_tls', 'smtp_cafile', 'smtp_relay', 'smtp_user', 'smtp_password'] as $name) {
            $settings[$name] = Host::setting('velmar.' . $name);
        }
        $smtp = new Smtp($debug, $settings, (float) ini_get('default_socket_timeout'));
        // PHP's own messages of the sockets and the resolver stay out of the
        // script's sight: the extension reports in its own words, after the work.
        Quiet::on();
        try {
            $result = $smtp->send($message, $sender, $recipients);
        } finally {
            Quiet::off();
        }
        foreach ($smtp->warnings as $warning) {
            Host::warn('sockmail_lib', $warning);
        }
        return $result;
    }
}

<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Files\Paths;
use Velmar\Polyfill\Mail\Compose;

/** The mail group: MIME composition. */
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
            $texts[] = Compose::trim(\is_string($v) ? $v : (string) $v);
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
        if ($domain === '' || $selector === '' || $key === '') {
            $missing = [];
            foreach (['velmar.dkim_domain' => $domain, 'velmar.dkim_selector' => $selector, 'velmar.dkim_key' => $key]
                     as $name => $value) {
                if ($value === '') {
                    $missing[] = $name;
                }
            }
            Host::warn('mailsource_lib', 'DKIM signing needs ' . implode(' and ', $missing) . ' as well');
            return false;
        }
        Host::warn('mailsource_lib', 'DKIM signing is not available without the extension');
        return false;
    }
}

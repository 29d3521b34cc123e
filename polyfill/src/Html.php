<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Html\Arguments;
use Velmar\Polyfill\Html\Autolink;
use Velmar\Polyfill\Html\Notice;
use Velmar\Polyfill\Html\Patterns;

/**
 * The HTML output: alerts, notices and redirects written into the page,
 * and automatic linking.
 *
 * perror_lib and movepage_lib end the script as exit does once they have
 * written: shutdown functions and destructors run, and the status is
 * exit's own.
 */
final class Html
{
    private function __construct()
    {
    }

    public static function perror_lib(mixed ...$args): null
    {
        $count = \count($args);
        if ($count < 1 || $count > 4) {
            return Host::wrongCount('perror_lib');
        }
        $args += [1 => 0, 2 => '1', 3 => 5];
        if (\is_string($args[0]) && \is_int($args[1]) && \is_string($args[2]) && \is_int($args[3])) {
            [$message, $flag, $action, $delay] = $args;
        } else {
            [$message, $flag, $action, $delay] = (new Arguments($args, 'sisi'))->values;
        }
        $agent = (string) Host::requestValue('HTTP_USER_AGENT');
        echo Notice::perrorText($message, $flag, $action, $delay, $agent);
        exit();
    }

    public static function pnotice_lib(mixed ...$args): null
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('pnotice_lib');
        }
        $args += [1 => 0];
        if (\is_string($args[0]) && \is_int($args[1])) {
            [$message, $flag] = $args;
        } else {
            [$message, $flag] = (new Arguments($args, 'si'))->values;
        }
        $agent = (string) Host::requestValue('HTTP_USER_AGENT');
        if ($message === '') {
            Host::fatal('pnotice_lib', "Can't use null value of argument 1\n");
        }
        echo Notice::compose($message, $flag, 'notice', 0, $agent);
        return null;
    }

    public static function movepage_lib(mixed ...$args): null
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('movepage_lib');
        }
        $args += [1 => 0];
        if (\is_string($args[0]) && \is_int($args[1])) {
            [$url, $delay] = $args;
        } else {
            [$url, $delay] = (new Arguments($args, 'si'))->values;
        }
        if ($url === '') {
            Host::fatal('movepage_lib', "Can't permit NULL value of url address\n");
        }
        echo Notice::refreshLine($delay, Notice::encodeAddress($url, false));
        exit();
    }

    public static function autolink_lib(mixed ...$args): string|false|null
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('autolink_lib');
        }
        $msie = Autolink::isMsie((string) Host::requestValue('HTTP_USER_AGENT'));
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'autolink_lib', 1);
        $patterns = Patterns::enter();
        try {
            $linked = Autolink::link($text, $msie);
        } finally {
            Patterns::leave($patterns);
        }
        if ($linked === null) {
            // No half-linked text is handed back.
            Host::warn('autolink_lib', preg_last_error_msg());
            return false;
        }
        return $linked;
    }
}

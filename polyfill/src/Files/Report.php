<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

use Velmar\Polyfill\Host;

/**
 * A call's arguments and reports the way the extension's binding handles a
 * conversion that throws (an object without __toString, a __toString that
 * throws): the text counts as empty, the call does its work, raises none of
 * its own warnings, and the exception reaches the script once the call
 * returns. A fatal error ends the script first, after PHP's report of the
 * exception that was still pending.
 */
final class Report
{
    private static ?\Throwable $pending = null;

    private function __construct()
    {
    }

    /** An argument as a text. */
    public static function text(mixed $v): string
    {
        if (\is_string($v)) {
            return $v;
        }
        try {
            return (string) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            return '';
        }
    }

    public static function warn(string $function, string $message): void
    {
        if (self::$pending === null) {
            Host::warn($function, $message);
        }
    }

    public static function fatal(string $function, string $message): never
    {
        $e = self::$pending;
        self::$pending = null;
        if ($e !== null) {
            // PHP reports an exception still pending at a fatal error past
            // the script's error handler.
            set_error_handler(null);
            trigger_error('Uncaught ' . $e . "\n  thrown", E_USER_WARNING);
        }
        Host::fatal($function, $message);
    }

    /** The call's result, or the exception a conversion threw during it. */
    public static function done(mixed $result): mixed
    {
        $e = self::$pending;
        if ($e !== null) {
            self::$pending = null;
            throw $e;
        }
        return $result;
    }
}

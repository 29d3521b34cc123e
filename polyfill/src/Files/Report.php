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

    /**
     * An argument as an integer. A warning of the conversion itself (an
     * object, a float no integer holds) that the script's handler turns
     * into an exception is held the same way; the value is then the one
     * the conversion gives past its warning.
     */
    public static function int(mixed $v): int
    {
        if (\is_int($v)) {
            return $v;
        }
        try {
            return (int) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            return \is_object($v) ? 1 : 0;
        }
    }

    public static function float(mixed $v): float
    {
        if (\is_float($v)) {
            return $v;
        }
        try {
            return (float) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            return \is_object($v) ? 1.0 : 0.0;
        }
    }

    public static function flag(mixed $v): bool
    {
        return self::int($v) !== 0;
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
        Host::fatal($function, $message, $e);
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

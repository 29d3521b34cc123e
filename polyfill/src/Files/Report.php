<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

use Velmar\Polyfill\Host;

/**
 * A call's arguments and reports the way the extension's binding handles
 * them. A conversion that throws (an object without __toString, a
 * __toString that throws, an error handler that throws on PHP's conversion
 * warning) ends the call there, as it ends a call of PHP's own functions:
 * the exception leaves at once, before any of the call's work and warnings.
 */
final class Report
{
    private function __construct()
    {
    }

    /** An argument as a text. */
    public static function text(mixed $v): string
    {
        return \is_string($v) ? $v : (string) $v;
    }

    /** An argument as an integer. */
    public static function int(mixed $v): int
    {
        return \is_int($v) ? $v : (int) $v;
    }

    public static function float(mixed $v): float
    {
        return \is_float($v) ? $v : (float) $v;
    }

    public static function flag(mixed $v): bool
    {
        return self::int($v) !== 0;
    }

    public static function warn(string $function, string $message): void
    {
        Host::warn($function, $message);
    }

    public static function fatal(string $function, string $message): never
    {
        Host::fatal($function, $message);
    }

    /** The call's result: nothing is held back for after the call. */
    public static function done(mixed $result, string $function): mixed
    {
        return $result;
    }
}
